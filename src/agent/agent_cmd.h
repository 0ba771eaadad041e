#pragma once
// The agent's command line: 18 options, every argument read and checked
// first, then handled strictly left to right.

#include <string>

#include "agent/agent_targ.h"
#include "converter/err_map.h"

// The usage text, lines joined by line feeds, no line end after the last.
std::string agent_usage_text();

// True when the run may start, false when the usage text must be shown (an
// unknown argument, an option that takes no value given one, a value that is
// not UTF-8 text); then no option has taken effect but --silent. Texts that
// end the program (--help, an invalid mode, a missing database name, a bad
// table-list file) leave as agent_fatal; the toolkit's exceptions (a rejected
// log file, a missing or unreadable profile) pass through.
bool parse_cmd_line(int argc, char** argv, agent_target& target);

// Ends the program when a profile file exists but does not load (text before
// its first section, a read error) or its path does not convert.
inline constexpr const char* agent_profile_unloadable_text = profile_unloadable_text;
