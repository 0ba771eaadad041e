#pragma once
// The warnings the server gave while it sent a statement's rows. A server
// that cannot send a value whole sends it cut or changed and only warns: a
// JSON document longer than max_allowed_packet arrives as '' (1301), a
// GROUP_CONCAT longer than group_concat_max_len cut (1260), a CAST that does
// not fit as another value (1292). No such value may arrive as if whole.
#include <string>
#include <vector>

struct st_mysql;

struct sql_warning {
    std::string level;  // "Note", "Warning", "Error"
    unsigned code = 0;
    std::string message;
};

// SHOW WARNINGS on the connection: what the last statement left. sql_exception
// when it fails.
std::vector<sql_warning> sql_read_warnings(st_mysql* connection);

// A warning that says a value may have arrived otherwise than stored: any of
// level Warning or Error but a notice of deprecated syntax, which says
// nothing about the values.
bool sql_warning_changes_values(const sql_warning& warning);

// Once a statement's rows have all been read: sql_exception naming the
// statement and the server's first such warning when there is one.
// known_count: the warning count the protocol reported (the text protocol
// does, the binary one does not: nullptr reads the warnings always).
void sql_refuse_changed_values(st_mysql* connection, const std::string& statement, const unsigned* known_count);
