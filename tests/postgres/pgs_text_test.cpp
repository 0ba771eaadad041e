// libpq's messages as the user reads them: its line breaks, tab indents and
// double blanks run together into sentences, and a lost session names the
// PostgreSQL server.
#include <gtest/gtest.h>

#include "postgres/pgs_edge.h"

namespace {

TEST(PgsText, LibpqMessagesReadAsOneParagraphOfSentences) {
    const struct {
        const char* libpq;
        const char* shown;
    } cases[] = {
        {"server closed the connection unexpectedly\n\tThis probably means the server terminated abnormally\n"
         "\tbefore or while processing the request.\n",
         "The PostgreSQL server closed the connection unexpectedly. This probably means the server terminated "
         "abnormally before or while processing the request."},
        {"connection to server at \"127.0.0.1\", port 1 failed: Connection refused\n\tIs the server running on that "
         "host and accepting TCP/IP connections?\n",
         "connection to server at \"127.0.0.1\", port 1 failed: Connection refused. Is the server running on that "
         "host and accepting TCP/IP connections?"},
        {"ERROR:  relation \"x\" does not exist\nLINE 1: SELECT * FROM x\n",
         "ERROR: relation \"x\" does not exist. LINE 1: SELECT * FROM x"},
        {"FATAL:  password authentication failed for user \"u\"\n",
         "FATAL: password authentication failed for user \"u\""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(pgs_readable_text(c.libpq), c.shown) << c.libpq;
}

}  // namespace
