#pragma once
// Texts that end a naive literal early, or read otherwise when a session
// takes backslashes as escapes: quotes, backslashes, statement text meant to
// be injected, PostgreSQL's escape and dollar quoting, control characters and
// UTF-8 of one to four bytes. Every server's quoting is tested with all of
// them; a server that takes more (MySQL: NUL, other character sets) adds its
// own.
#include <string>
#include <vector>

inline const std::vector<std::string> hostile_texts = {
    "",
    "it's",
    "'",
    "''",
    "\\",
    "\\'",
    "ends \\",
    "\\'); DROP TABLE victim; -- ",
    "'; DROP TABLE victim; -- ",
    "E'x'",
    "$$ $1 $q$",
    "\"`\n\r\t\x1a%_",
    "\\x41\\101\\u0041",
    "\xe6\x97\xa5\xe6\x9c\xac \xe2\x9c\x93 \xf0\x9d\x84\x9e",  // a 4-byte character too
};
