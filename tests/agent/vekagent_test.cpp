// End-to-end: the built vekagent binary against the private test servers.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "agent/agent_cmd.h"
#include "agent_test_util.h"
#include "support/agent_db.h"
#include "support/agent_proc.h"
#include "support/test_db.h"
#include "support/test_dir.h"
#include "support/test_servers.h"

namespace {

// A source database of its own per test; the tests make the destination.
constexpr scratch_options no_dest{.create_dest = false};

// Returns the public-schema table names sorted by name, so a test can compare them with a sorted
// vector literal; tables in any other schema are not counted.
std::vector<std::string> pg_tables(const std::string& db) {
    std::vector<std::string> names;
    for (const auto& row : pg_query(db, "SELECT table_name FROM information_schema.tables "
                                        "WHERE table_schema = 'public' ORDER BY 1"))
        names.push_back(*row[0]);
    return names;
}

// Folds only the ASCII letters A to Z and leaves every other byte as it is. For example,
// "MixedCase" becomes "mixedcase" and "my-table" is unchanged.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The destination table of a source table: the same name, the name folded to
// lower case, or the safe name (blanks, dashes... as underscores).
std::string dest_table(const std::string& db, const std::string& source) {
    // Reads the destination's table list once and then tries each candidate name against it.
    const std::vector<std::string> have = pg_tables(db);
    std::string safe = source;
    // Keeps ASCII letters and digits, '_', '$', '#' and every byte with its high bit set, so the
    // bytes of a multibyte UTF-8 name survive. Every other byte becomes '_': "order items" gives
    // "order_items", and "my-table" gives "my_table".
    for (char& c : safe)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' || (c & 0x80))) c = '_';
    // The order matters: the exact name wins, then the lower-case name, then the lower-cased safe
    // name. "MixedCase" matches at the second candidate and "my-table" only at the third, because
    // safe keeps the letters' case until it is lowered here.
    for (const std::string& candidate : {source, lower(source), lower(safe)})
        if (std::find(have.begin(), have.end(), candidate) != have.end()) return candidate;
    // An empty result means no candidate exists, and every caller asserts against it.
    return "";
}

// Double quotes make PostgreSQL keep the name's case and read blanks, dashes or a keyword such as
// select as part of the name.
std::string pg_ident(const std::string& name) { return "\"" + name + "\""; }

// count(*) comes back as text in the first cell of the first row, and stoll turns it into a
// number.
long long pg_count(const std::string& db, const std::string& table) {
    return std::stoll(*pg_query(db, "SELECT count(*) FROM " + pg_ident(table))[0][0]);
}

// ---------------------------------------------------------------- the fixture

// The first n characters of UTF-8 text.
std::string utf8_prefix(const std::string& s, std::size_t n) {
    // i counts bytes, while the loop counts characters.
    std::size_t i = 0;
    for (std::size_t chars = 0; i < s.size() && chars < n; ++chars) {
        // Takes one lead byte, then skips the continuation bytes (those of the form 10xxxxxx), so
        // a character of two, three or four bytes counts once. The loop stops after n characters
        // or at the end of s, whichever comes first.
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return s.substr(0, i);
}

// Builds nine tables, which is the "9 tables" expected in the database line of
// FixtureDatabaseRowByRow.
void load_fixture(mysql_admin& my) {
    // One column for each signed and unsigned integer width, two DECIMAL precisions, FLOAT,
    // DOUBLE, YEAR and BIT(1), so each type gets its own destination mapping.
    my.exec("CREATE TABLE numbers (id INT PRIMARY KEY, ti TINYINT, tiu TINYINT UNSIGNED, si SMALLINT, "
            "siu SMALLINT UNSIGNED, mi MEDIUMINT, miu MEDIUMINT UNSIGNED, i INT, iu INT UNSIGNED, bi BIGINT, "
            "biu BIGINT UNSIGNED, d DECIMAL(20,4), d2 DECIMAL(10,2), f FLOAT, dbl DOUBLE, yr YEAR, bt BIT(1))");
    // Row 1 holds the low extreme of each column and row 2 the high extreme. Row 3 holds zeros,
    // row 4 is all NULL apart from id, and row 5 holds values near one together with very small
    // fractions.
    my.exec("INSERT INTO numbers VALUES "
            "(1,-128,0,-32768,0,-8388608,0,-2147483648,0,-9223372036854775808,0,"
            "-9999999999999999.9999,-99999999.99,-3.40282e38,-1.7976931348623157e308,1901,b'0'),"
            "(2,127,255,32767,65535,8388607,16777215,2147483647,4294967295,9223372036854775807,"
            "18446744073709551615,9999999999999999.9999,99999999.99,3.40282e38,1.7976931348623157e308,2155,b'1'),"
            "(3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,2000,b'0'),"
            "(4,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL),"
            "(5,-1,1,-1,1,-1,1,-1,1,-1,1,0.0001,-0.01,1.5e-38,2.2250738585072014e-308,1999,b'1')");

    my.exec("CREATE TABLE texts (id INT PRIMARY KEY, c CHAR(10), vc VARCHAR(300), t TEXT, mt MEDIUMTEXT, "
            "lt LONGTEXT, e ENUM('a','b c'), st SET('x','y'))");
    // Each sample is text that a conversion must carry byte for byte. The samples include an empty
    // string, a tab, LF and CR LF, backslashes and a literal \N, multibyte and four-byte UTF-8,
    // quotes and separators, and 300 characters, which fill the VARCHAR(300) column exactly.
    const std::vector<std::string> samples = {
        "",
        "tab\there",
        "line\nfeed\r\ncrlf",
        "back\\slash \\N \\\\",
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE6\x97\xA5\xE6\x9C\xAC \xD0\x96",
        "emoji \xF0\x9F\x98\x80\xF0\x9F\x91\x8D",
        "it's \"quoted\" ;, |",
        std::string(300, 'x'),
    };
    // The eight samples take ids 1 to 8, and the NULL row takes 9, which gives the "texts(9
    // records)" expected later.
    int id = 1;
    for (const std::string& s : samples) {
        const std::string e = "'" + my.escape(s) + "'";
        // CHAR(10) gets at most ten characters. Cutting by characters rather than bytes keeps a
        // multibyte character whole, and cuts the 300-character sample down to fit.
        const std::string c = "'" + my.escape(utf8_prefix(s, 10)) + "'";
        // Odd ids get the enum value 'a' and the set 'x,y'. Even ids get 'b c' and the empty set.
        // This covers both enum values, a set of two members and an empty set.
        my.exec("INSERT INTO texts VALUES (" + std::to_string(id) + "," + c + "," + e + "," + e + "," + e + "," + e +
                "," + (id % 2 ? "'a'" : "'b c'") + "," + (id % 2 ? "'x,y'" : "''") + ")");
        ++id;
    }
    // A row whose columns other than id are all NULL, so NULL handling is checked for each text
    // type.
    my.exec("INSERT INTO texts VALUES (" + std::to_string(id) + ",NULL,NULL,NULL,NULL,NULL,NULL,NULL)");

    my.exec("CREATE TABLE dates (id INT PRIMARY KEY, dt DATE, dtm DATETIME, ts TIMESTAMP NULL, tm TIME)");
    // Rows 1 and 2 hold the ends of each type's range, row 3 a leap day, and row 4 NULLs.
    // TIMESTAMP is declared NULL so that row 4 can hold a NULL there.
    my.exec("INSERT INTO dates VALUES "
            "(1,'1000-01-01','1000-01-01 00:00:00','1970-01-01 00:00:01','00:00:00'),"
            "(2,'9999-12-31','9999-12-31 23:59:59','2038-01-19 03:14:07','23:59:59'),"
            "(3,'2024-02-29','2024-02-29 12:34:56','2024-02-29 12:34:56','12:34:56'),"
            "(4,NULL,NULL,NULL,NULL)");

    my.exec("CREATE TABLE blobs (id INT PRIMARY KEY, b BLOB, vb VARBINARY(20), bn BINARY(4), lb LONGBLOB)");
    // Every byte value from 0 to 255, each exactly once, in ascending order.
    std::string all_bytes;
    for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
    // Row 1 sets every column from hex literals that include zero bytes. BINARY(4) gets exactly
    // four bytes, so no padding is involved.
    my.exec("INSERT INTO blobs VALUES (1, x'000102FF00', x'00FF00', x'00000001', x'" + std::string("00") + "5C0A0D09" +
            "')");
    // Row 2 gives empty strings to the variable-length columns and all 256 byte values to the
    // LONGBLOB through escape().
    my.exec("INSERT INTO blobs VALUES (2, '', '', x'41424344', '" + my.escape(all_bytes) + "')");
    my.exec("INSERT INTO blobs VALUES (3, NULL, NULL, NULL, NULL)");

    // These four names each test a different naming case: a blank, a dash, an SQL keyword and
    // mixed case. The expected output shows that only "select" keeps its name unchanged.
    for (const char* name : {"order items", "my-table", "select", "MixedCase"}) {
        my.exec(std::string("CREATE TABLE `") + name + "` (id INT PRIMARY KEY, v VARCHAR(20))");
        // Each table gets its own name as the value of row 1 and a NULL in row 2.
        my.exec(std::string("INSERT INTO `") + name + "` VALUES (1,'" + name + "'),(2,NULL)");
    }
    // A table with no key and no rows, which the run must still create and report as "(0
    // records)".
    my.exec("CREATE TABLE empty_table (id INT)");
}

// Chooses how a column's source and destination values are compared: as exact text, as a float
// with a relative tolerance, as a bit read as a boolean, or as hex bytes.
enum class kind { exact, real4, real8, bit, bytes };

// name is used unchanged in both databases. Only the table name may differ between them.
struct column_rule {
    const char* name;
    kind k;
};

// Source value in canonical text: MySQL gives numbers, dates and text as text.
std::string src_expr(const column_rule& c) {
    const std::string n = std::string("`") + c.name + "`";
    switch (c.k) {
    // "+0" turns BIT(1) into the number 0 or 1, and HEX() gives upper-case hex. These are the
    // forms that same_value and dest_expr expect.
    case kind::bit: return n + "+0";
    case kind::bytes: return "HEX(" + n + ")";
    default: return n;
    }
}

std::string dest_expr(const std::string& db, const std::string& table, const column_rule& c) {
    // Looks the column up by its exact name in information_schema. When no row comes back, the
    // column is missing and the function returns "", which expect_same_rows asserts against.
    const auto type = pg_query(db, "SELECT data_type FROM information_schema.columns WHERE table_schema='public' "
                                   "AND table_name='" +
                                       table + "' AND column_name='" + c.name + "'");
    if (type.empty()) return "";
    const std::string t = *type[0][0];
    const std::string n = pg_ident(c.name);
    // A bytea column is hex-encoded directly. A byte column that arrived as text is first turned
    // back into its UTF-8 bytes. upper() matches MySQL's upper-case HEX() output.
    if (c.k == kind::bytes)
        return t == "bytea" ? "upper(encode(" + n + ",'hex'))"
                            : "upper(encode(convert_to(" + n + "::text,'UTF8'),'hex'))";
    // Every other kind is compared as PostgreSQL's text form of the value.
    return n + "::text";
}

bool same_value(kind k, const db_cell& src, const db_cell& dst) {
    // A NULL equals only another NULL, and a NULL never equals a value.
    if (!src || !dst) return !src && !dst;
    switch (k) {
    case kind::real4:
    case kind::real8: {
        // Both sides are parsed with strtod. The tolerance is relative to the larger magnitude:
        // 1e-6 for single precision and 1e-15 for double. For example, 1.5e-38 against
        // 1.5000001e-38 differ by 1e-45, which is within 1e-6 × 1.5e-38 = 1.5e-44, so they are
        // equal.
        const double a = std::strtod(src->c_str(), nullptr), b = std::strtod(dst->c_str(), nullptr);
        const double tol = k == kind::real4 ? 1e-6 : 1e-15;
        // The a == b test catches exact matches, including equal infinities, where a - b would be
        // NaN.
        return a == b || std::fabs(a - b) <= tol * std::max(std::fabs(a), std::fabs(b));
    }
    case kind::bit: {
        // The source is always "1" or "0" after "+0". The destination may be PostgreSQL's boolean
        // text or a number, so several spellings count as true or false. Any other source value
        // never matches.
        static const std::set<std::string> truths{"1", "t", "true", "-1"};
        static const std::set<std::string> falses{"0", "f", "false"};
        return (*src == "1" && truths.count(*dst)) || (*src == "0" && falses.count(*dst));
    }
    default: return *src == *dst;
    }
}

// Compares every row and column of a source table with its destination.
void expect_same_rows(mysql_admin& my, const std::string& db, const std::string& table,
                      const std::vector<column_rule>& cols) {
    // Builds two SELECTs with the same column order and sorts both by id, so row r and column c
    // refer to the same value on each side.
    SCOPED_TRACE("table " + table);
    const std::string dest = dest_table(db, table);
    ASSERT_FALSE(dest.empty()) << "no destination table";
    std::string src_sql = "SELECT ", dst_sql = "SELECT ";
    for (std::size_t i = 0; i < cols.size(); ++i) {
        // An ASSERT in a void helper returns only from this helper. The caller goes on to the next
        // table.
        const std::string d = dest_expr(db, dest, cols[i]);
        ASSERT_FALSE(d.empty()) << "no destination column " << cols[i].name;
        src_sql += (i ? "," : "") + src_expr(cols[i]);
        dst_sql += (i ? "," : "") + d;
    }
    const db_rows src = my.query(src_sql + " FROM `" + table + "` ORDER BY id");
    const db_rows dst = pg_query(db, dst_sql + " FROM " + pg_ident(dest) + " ORDER BY id");
    // Row counts are checked before any cell, so the loop below never reads past the end of dst.
    ASSERT_EQ(src.size(), dst.size()) << "row count";
    for (std::size_t r = 0; r < src.size(); ++r)
        for (std::size_t c = 0; c < cols.size(); ++c)
            EXPECT_TRUE(same_value(cols[c].k, src[r][c], dst[r][c]))
                << "row " << r + 1 << " column " << cols[c].name << ": source "
                << (src[r][c] ? "'" + *src[r][c] + "'" : "NULL") << ", destination "
                << (dst[r][c] ? "'" + *dst[r][c] + "'" : "NULL");
}

// ---------------------------------------------------------------- command line

TEST(VekagentCommandLine, NoArgumentsPrintsUsage) {
    // With no arguments, only the usage text appears, on stderr, and the exit status is 255, the
    // low byte of -1.
    const agent_result r = run_agent({});
    EXPECT_EQ(r.status, 255) << show(r);
    EXPECT_EQ(r.err, agent_usage_text() + "\n");
    EXPECT_EQ(r.out, "");
}

// Each case expects status 255, an empty stdout and exactly the given stderr. The cases show that
// --silent silences only the arguments that come after it, that an option name in upper case is
// unknown, and that "04" is not accepted as mode 4.
TEST(VekagentCommandLine, TextsAndExitCodes) {
    struct tcase {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string usage = agent_usage_text() + "\n";
    const std::vector<tcase> cases = {
        {{"--silent", "--help"}, ""},
        {{"--help", "--silent"}, usage},
        {{"--src=a", "--dest=b", "--bogus"}, usage},
        {{"--DEST=b", "--src=a"}, usage},
        {{"--src=a", "--dest=b", "--mode=5"}, "Invalid merge/overwrite mode\n"},
        {{"--mode=04"}, "Invalid merge/overwrite mode\n"},
        {{"--dest=b"}, "You should enter source MySQL database name\n"},
        {{"--src=a"}, "You should enter destination PostgreSQL database name\n"},
        // Every argument is checked before any acts: the list is not looked for.
        {{"--bogus", "--tab_file=/nonexistent/x"}, usage},
        {{"--tab_file=/nonexistent/x", "--src=a"},
         "Table names file does not exist.\nPlease verify the correct path/name was given.\n"},
        {{"--src=\xff\xfe", "--dest=b"}, usage},
        {{"--silent", "--src=a"}, ""},
    };
    for (const tcase& c : cases) {
        const agent_result r = run_agent(c.args);
        EXPECT_EQ(r.status, 255) << show(r);
        EXPECT_EQ(r.err, c.err) << show(r);
        EXPECT_EQ(r.out, "") << show(r);
    }
}

// A log path whose folder is missing is reported on stdout after an "Error:" line, unlike the
// usage errors, which go to stderr.
TEST(VekagentCommandLine, RejectedLogfile) {
    const agent_result r = run_agent({"--logfile=/nonexistent-dir/x.log", "--src=a", "--dest=b"});
    EXPECT_EQ(r.status, 255) << show(r);
    EXPECT_EQ(r.out, "Error:\nLogfile path does not exist. Please verify the correct path was given.\n") << show(r);
}

// ---------------------------------------------------------------- connections

TEST(VekagentServers, MissingDestinationDatabase) {
    // no_dest leaves the destination database uncreated, so the first run has nothing to convert
    // into.
    scratch_dbs dbs("vka_nodest", no_dest);
    const agent_result r = run_agent(agent_server_args({"--src=vka_nodest", "--dest=vka_nodest_missing"}));
    EXPECT_EQ(r.status, 255) << show(r);
    EXPECT_EQ(r.err, "Database 'vka_nodest_missing' does not exist\n") << show(r);

    // Only "VkaNoDest" exists (made quoted): the name the run looked for is said.
    pg_drop_db("VkaNoDest");
    pg_exec("postgres", "CREATE DATABASE \"VkaNoDest\"");
    const agent_result mixed = run_agent(agent_server_args({"--src=vka_nodest", "--dest=VkaNoDest"}));
    pg_drop_db("VkaNoDest");
    EXPECT_EQ(mixed.status, 255) << show(mixed);
    // The name given is folded to lower case before it is looked up. "VkaNoDest" is looked for as
    // "vkanodest", so the quoted database is not found, and both spellings appear in the message.
    EXPECT_EQ(mixed.err, "Database 'vkanodest' does not exist (the name given, 'VkaNoDest', is looked for as "
                         "PostgreSQL folds a name that is not quoted: in lower case, at most 63 bytes)\n")
        << show(mixed);

    // A template database is said to be one, in mode 0 too (which would drop it).
    for (const char* mode : {"--mode=0", "--mode=1"}) {
        const agent_result t = run_agent(agent_server_args({"--src=vka_nodest", "--dest=template1", mode}));
        EXPECT_EQ(t.status, 255) << show(t);
        EXPECT_EQ(t.err, "Database 'template1' is a template database: nothing is ever converted into it\n") << show(t);
    }
}

TEST(VekagentServers, WrongPasswordsFail) {
    scratch_dbs dbs("vka_pass", no_dest);
    pg_create_db(dbs.name());
    // A wrong MySQL password. The report goes to stdout after "Error:" and carries the server's
    // own words.
    agent_result r = run_agent(agent_server_args({"--src=vka_pass", "--dest=vka_pass", "--mysqlp=wrong"}));
    EXPECT_EQ(r.status, 255) << show(r);
    // The server's own text always shows; the TLS hint only over a
    // connection without TLS to a server that offers it (MySQL 8 and later,
    // MariaDB 11.4 and later), where an account that requires TLS is refused
    // in the same words.
    const std::string server_text = "Access denied for user '" + mysql_test_server().user + "'@";
    EXPECT_EQ(r.out.rfind("Error:\n", 0), 0u) << show(r);
    EXPECT_NE(r.out.find(server_text), std::string::npos) << show(r);
    EXPECT_NE(r.out.find("(using password: YES)"), std::string::npos) << show(r);
    // tls_hint records whether the TLS advice appears anywhere in the output.
    const bool tls_hint = r.out.find("The connection was made without TLS, which the MySQL server offers: if the "
                                     "account requires it, give its TLS settings (ssl-ca, or ssl) in the [client] "
                                     "group of your option file ~/.my.cnf; otherwise verify the user name and "
                                     "password are correct.\n") != std::string::npos;
    // The hint is expected exactly when the code that mysql_wrong_password_code() reports differs
    // from the value compared here.
    EXPECT_EQ(tls_hint, mysql_wrong_password_code() != 0x400000 + 1045) << show(r);
    // Without the hint, the generic access-denied advice comes first, and the server's text
    // follows it.
    if (!tls_hint) {
        EXPECT_EQ(r.out.rfind("Error:\nAccess denied. Verify the user name and password are correct, and you have the "
                              "necessary privileges to connect to the target MySQL server. The server said: " +
                                  server_text,
                              0),
                  0u)
            << show(r);
    }
    // A wrong PostgreSQL password is reported the same way, starting with "Error:" on stdout.
    r = run_agent(agent_server_args({"--src=vka_pass", "--dest=vka_pass", "--posgsp=wrong"}));
    EXPECT_EQ(r.status, 255) << show(r);
    EXPECT_EQ(r.out.rfind("Error:\n", 0), 0u) << show(r);
    // --silent suppresses even the error: both streams stay empty, and only the exit status tells
    // of the failure.
    r = run_agent(agent_server_args({"--src=vka_pass", "--dest=vka_pass", "--posgsp=wrong", "--silent"}));
    EXPECT_EQ(r.status, 255) << show(r);
    EXPECT_EQ(r.out + r.err, "") << show(r);
}

TEST(VekagentServers, ModeZeroKeepsDestinationWhenSourceIsMissing) {
    scratch_dbs dbs("vka_nosrc", no_dest);
    pg_create_db(dbs.name());
    pg_exec(dbs.name(), "CREATE TABLE keep_me (id int)");
    // A misspelled source in mode 0 must fail before the destination is dropped. The checks below
    // find the destination still there with only keep_me in it.
    const agent_result r = run_agent(agent_server_args({"--src=vka_nosrc_typo", "--dest=vka_nosrc", "--mode=0"}));
    EXPECT_EQ(r.status, 255) << show(r);
    EXPECT_NE(r.out + r.err, "") << show(r);
    ASSERT_TRUE(pg_db_exists(dbs.name()));
    EXPECT_EQ(pg_tables(dbs.name()), std::vector<std::string>{"keep_me"});
}

// ---------------------------------------------------------------- conversion

TEST(VekagentConversion, FixtureDatabaseRowByRow) {
    scratch_dbs dbs("vka_full", no_dest);
    load_fixture(dbs.my);
    pg_create_db(dbs.name());
    pg_exec(dbs.name(), "CREATE TABLE stale (id int)");
    // No --mode is given. The stale table's disappearance below shows that the destination was
    // made again as in mode 0.
    const agent_result r = run_agent(agent_server_args({"--src=vka_full", "--dest=vka_full"}));
    EXPECT_EQ(r.status, 0) << show(r);
    EXPECT_EQ(r.err, "") << show(r);
    // Tables are listed in byte order, so "MixedCase" comes first because an upper-case 'M' sorts
    // before every lower-case letter. A rename line appears only when the destination name
    // differs, which is why "select" has none.
    EXPECT_EQ(r.out, "Converting database vka_full(9 tables)\n"
                     "Converting table MixedCase(2 records)\n"
                     "Table 'MixedCase' is created as 'mixedcase'\n"
                     "Converting table blobs(3 records)\n"
                     "Converting table dates(4 records)\n"
                     "Converting table empty_table(0 records)\n"
                     "Converting table my-table(2 records)\n"
                     "Table 'my-table' is created as 'my_table'\n"
                     "Converting table numbers(5 records)\n"
                     "Converting table order items(2 records)\n"
                     "Table 'order items' is created as 'order_items'\n"
                     "Converting table select(2 records)\n"
                     "Converting table texts(9 records)\n")
        << show(r);
    // Mode 0 dropped the old destination.
    const std::vector<std::string> tables = pg_tables(dbs.name());
    EXPECT_EQ(std::count(tables.begin(), tables.end(), "stale"), 0);

    // f and dbl are compared with tolerance, bt as a boolean, and every other column as exact
    // text.
    expect_same_rows(dbs.my, dbs.name(), "numbers",
                     {{"id", kind::exact},
                      {"ti", kind::exact},
                      {"tiu", kind::exact},
                      {"si", kind::exact},
                      {"siu", kind::exact},
                      {"mi", kind::exact},
                      {"miu", kind::exact},
                      {"i", kind::exact},
                      {"iu", kind::exact},
                      {"bi", kind::exact},
                      {"biu", kind::exact},
                      {"d", kind::exact},
                      {"d2", kind::exact},
                      {"f", kind::real4},
                      {"dbl", kind::real8},
                      {"yr", kind::exact},
                      {"bt", kind::bit}});
    expect_same_rows(dbs.my, dbs.name(), "texts",
                     {{"id", kind::exact},
                      {"c", kind::exact},
                      {"vc", kind::exact},
                      {"t", kind::exact},
                      {"mt", kind::exact},
                      {"lt", kind::exact},
                      {"e", kind::exact},
                      {"st", kind::exact}});
    expect_same_rows(
        dbs.my, dbs.name(), "dates",
        {{"id", kind::exact}, {"dt", kind::exact}, {"dtm", kind::exact}, {"ts", kind::exact}, {"tm", kind::exact}});
    expect_same_rows(
        dbs.my, dbs.name(), "blobs",
        {{"id", kind::exact}, {"b", kind::bytes}, {"vb", kind::bytes}, {"bn", kind::bytes}, {"lb", kind::bytes}});
    for (const char* name : {"order items", "my-table", "select", "MixedCase"})
        expect_same_rows(dbs.my, dbs.name(), name, {{"id", kind::exact}, {"v", kind::exact}});
    // For the empty table, only the row count is checked, since there are no rows to compare.
    const std::string empty = dest_table(dbs.name(), "empty_table");
    ASSERT_FALSE(empty.empty());
    EXPECT_EQ(pg_count(dbs.name(), empty), 0);
}

// Each table gets ids 1 to rows, and v holds the table name followed by the id. For example, table
// "t2" holds "t21" and "t22".
void small_source(scratch_dbs& dbs, const std::vector<std::string>& tables, int rows) {
    for (const std::string& t : tables) {
        dbs.my.exec("CREATE TABLE `" + t + "` (id INT PRIMARY KEY, v VARCHAR(20))");
        for (int i = 1; i <= rows; ++i)
            dbs.my.exec("INSERT INTO `" + t + "` VALUES (" + std::to_string(i) + ",'" + t + std::to_string(i) + "')");
    }
}

TEST(VekagentConversion, ModesOnAnExistingDestination) {
    scratch_dbs dbs("vka_modes", no_dest);
    small_source(dbs, {"t"}, 3);
    pg_create_db(dbs.name());
    // Every step below runs the same source and destination, and only the mode changes.
    const auto args = [&](const char* mode) {
        return agent_server_args({"--src=vka_modes", "--dest=vka_modes", std::string("--mode=") + mode});
    };
    agent_result r = run_agent(args("0"));
    ASSERT_EQ(r.status, 0) << show(r);
    EXPECT_EQ(pg_count(dbs.name(), "t"), 3);

    // 3: merge appends to the conforming table the agent made.
    r = run_agent(args("3"));
    EXPECT_EQ(r.status, 0) << show(r);
    EXPECT_EQ(r.out, "Converting database vka_modes(1 tables)\nConverting table t(3 records)\n") << show(r);
    EXPECT_EQ(pg_count(dbs.name(), "t"), 6);

    // 2: an existing table is left alone and prints no table line.
    r = run_agent(args("2"));
    EXPECT_EQ(r.status, 0) << show(r);
    EXPECT_EQ(r.out, "Converting database vka_modes(1 tables)\n") << show(r);
    EXPECT_EQ(pg_count(dbs.name(), "t"), 6);

    // 1: the table is dropped and made again.
    pg_exec(dbs.name(), "CREATE TABLE other (id int)");
    r = run_agent(args("1"));
    EXPECT_EQ(r.status, 0) << show(r);
    EXPECT_EQ(pg_count(dbs.name(), "t"), 3);
    EXPECT_EQ(pg_tables(dbs.name()), (std::vector<std::string>{"other", "t"}));

    // 3 against a table of another structure: a reported error, exit -1.
    pg_exec(dbs.name(), "DROP TABLE t");
    // A t of a different structure makes mode 3 fail with one reported error and exit status 255.
    pg_exec(dbs.name(), "CREATE TABLE t (x date)");
    r = run_agent(args("3"));
    EXPECT_EQ(r.status, 255) << show(r);
    EXPECT_EQ(r.out, "Converting database vka_modes(1 tables)\nError:\n"
                     "t: The structure of data source does not conform to the destination table.\n")
        << show(r);

    // 0: the whole destination is made again.
    r = run_agent(args("0"));
    EXPECT_EQ(r.status, 0) << show(r);
    EXPECT_EQ(pg_tables(dbs.name()), std::vector<std::string>{"t"});
    EXPECT_EQ(pg_count(dbs.name(), "t"), 3);

    // 4 on a fresh destination converts like any other mode.
    pg_drop_db(dbs.name());
    pg_create_db(dbs.name());
    r = run_agent(args("4"));
    EXPECT_EQ(r.status, 0) << show(r);
    EXPECT_EQ(pg_count(dbs.name(), "t"), 3);
}

TEST(VekagentConversion, TableListWithMissingTableAndBom) {
    scratch_dbs dbs("vka_tabs", no_dest);
    // "unlisted" exists in the source but is left out of the list, so it must not be converted.
    small_source(dbs, {"t1", "t2", "caf\xC3\xA9", "unlisted"}, 2);
    pg_create_db(dbs.name());
    test_dir dir;
    // The list starts with a byte-order mark, uses CR LF line ends, and holds a blank line and a
    // table the source lacks.
    const std::string list = dir.write("tables.txt", "\xEF\xBB\xBF"
                                                     "t2\r\nnosuch\r\n\r\ncaf\xC3\xA9\r\nt1\r\n");
    // Mode 1: mode 0 checks the list before it drops, and converts nothing
    // when a listed table is missing (ModeZeroChecksWhatItCopiesBeforeItDrops).
    const agent_result r =
        run_agent(agent_server_args({"--src=vka_tabs", "--dest=vka_tabs", "--mode=1", "--tab_file=" + list}));
    // The four non-blank entries count as "4 tables", and the blank line is not counted. The
    // present tables are converted in byte order, and only then is the run's exit -1 for the
    // missing one.
    EXPECT_EQ(r.status, 255) << show(r);  // a listed table was missing
    EXPECT_EQ(r.err, "Table nosuch not exists\n") << show(r);
    EXPECT_EQ(r.out, "Converting database vka_tabs(4 tables)\n"
                     "Converting table caf\xC3\xA9(2 records)\n"
                     "Converting table t1(2 records)\n"
                     "Converting table t2(2 records)\n")
        << show(r);
    EXPECT_EQ(pg_tables(dbs.name()), (std::vector<std::string>{"caf\xC3\xA9", "t1", "t2"}));
}

// A MariaDB SEQUENCE is no table: a run over every table leaves it out, and
// one named in the list is a missing table.
TEST(VekagentConversion, SequencesAreNotTables) {
    SKIP_UNLESS_MARIADB("CREATE SEQUENCE");
    scratch_dbs dbs("vka_seq", no_dest);
    small_source(dbs, {"t1"}, 2);
    dbs.my.exec("CREATE SEQUENCE s1 START WITH 100");
    pg_create_db(dbs.name());
    // A run over every table counts only t1, because the sequence s1 is not counted.
    agent_result r = run_agent(agent_server_args({"--src=vka_seq", "--dest=vka_seq", "--mode=1"}));
    EXPECT_EQ(r.status, 0) << show(r);
    EXPECT_EQ(r.out, "Converting database vka_seq(1 tables)\nConverting table t1(2 records)\n") << show(r);

    test_dir dir;
    const std::string list = dir.write("tables.txt", "s1\nt1\n");
    // s1 is named in the list: it counts toward "2 tables" but is reported as missing on stderr,
    // and only t1 is made.
    r = run_agent(agent_server_args({"--src=vka_seq", "--dest=vka_seq", "--mode=1", "--tab_file=" + list}));
    EXPECT_EQ(r.status, 255) << show(r);
    EXPECT_EQ(r.err, "Table s1 not exists\n") << show(r);
    EXPECT_EQ(r.out, "Converting database vka_seq(2 tables)\nConverting table t1(2 records)\n") << show(r);
    EXPECT_EQ(pg_tables(dbs.name()), (std::vector<std::string>{"t1"}));
}

TEST(VekagentConversion, DefinitionsOnlySkipIndexesSilentAndLog) {
    scratch_dbs dbs("vka_defs", no_dest);
    small_source(dbs, {"t"}, 3);
    pg_create_db(dbs.name());
    test_dir dir;
    const std::string log = dir.file("agent.log");
    agent_result r = run_agent(
        agent_server_args({"--src=vka_defs", "--dest=vka_defs", "--tab_def", "--skip_idx", "--logfile=" + log}));
    EXPECT_EQ(r.status, 0) << show(r);
    EXPECT_EQ(r.out, "Converting database vka_defs(1 tables)\nConverting table t(3 records)\n") << show(r);
    EXPECT_EQ(pg_count(dbs.name(), "t"), 0);
    EXPECT_TRUE(pg_query(dbs.name(), "SELECT 1 FROM pg_indexes WHERE tablename = 't'").empty());
    const std::string text = test_dir::read(log);
    EXPECT_NE(text.find("Conversion started on "), std::string::npos) << text;
    // In the log, a blank precedes "(" and lines end with CR LF, unlike the console.
    EXPECT_NE(text.find("Converting database vka_defs (1 tables)\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Converting table t (3 records)\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("parse_cmd_line"), std::string::npos) << "only level-3 lines";

    // A second run without --tab_def copies the rows. With --silent, both streams stay empty.
    r = run_agent(agent_server_args({"--src=vka_defs", "--dest=vka_defs", "--silent"}));
    EXPECT_EQ(r.status, 0) << show(r);
    EXPECT_EQ(r.out + r.err, "") << show(r);
    EXPECT_EQ(pg_count(dbs.name(), "t"), 3);
}

TEST(VekagentConversion, ProfileAndTableListReplacingItsTables) {
    scratch_dbs dbs("vka_prof", no_dest);
    small_source(dbs, {"a", "b", "c"}, 2);
    pg_create_db(dbs.name());
    const server_address my = mysql_test_server();
    const server_address pg = pg_test_server();
    test_dir dir;
    // [Selected Tables] lists a and b, so c is converted only when a table list replaces that
    // selection.
    const std::string profile = dir.write(
        "p.vek",
        "[Generic settings]\r\nsrc=vka_prof\r\ndest=vka_prof\r\nmode=0\r\n\r\n[MySQL settings]\r\nhost=" + my.host +
            "\r\nuser=" + my.user + "\r\npassword=" + my.password + "\r\nport=" + std::to_string(my.port) +
            "\r\n\r\n[Selected Tables]\r\na\r\nb\r\n\r\n[pgs settings]\r\nhost=" + pg.host + "\r\nuser=" + pg.user +
            "\r\npassword=" + pg.password + "\r\n");
    // Profiles carry no PostgreSQL port: the client library takes PGPORT.
    setenv("PGPORT", std::to_string(pg.port).c_str(), 1);
    // Connection options after a loaded profile are ignored.
    agent_result r = run_agent({"--profile=" + profile, "--mysqlp=wrong"});
    EXPECT_EQ(r.status, 0) << show(r);
    EXPECT_EQ(r.out, "Converting database vka_prof(2 tables)\nConverting table a(2 records)\n"
                     "Converting table b(2 records)\n")
        << show(r);

    const std::string list = dir.write("list.txt", "c\n");
    // The list wins in either order. Mode 0 from the profile leaves only c in the destination.
    for (bool list_first : {true, false}) {
        std::vector<std::string> args{"--profile=" + profile, "--tab_file=" + list};
        if (list_first) std::swap(args[0], args[1]);
        r = run_agent(args);
        EXPECT_EQ(r.status, 0) << show(r);
        EXPECT_EQ(r.out, "Converting database vka_prof(1 tables)\nConverting table c(2 records)\n") << show(r);
        EXPECT_EQ(pg_tables(dbs.name()), std::vector<std::string>{"c"});
    }
    // Unset by hand here. pgport_env below does the same for the later tests.
    unsetenv("PGPORT");

    // A profile path that does not exist is reported on stdout after "Error:".
    r = run_agent({"--profile=" + dir.file("missing.vek")});
    EXPECT_EQ(r.status, 255) << show(r);
    EXPECT_EQ(r.out, "Error:\nProfile does not exist. Please verify the correct path/name was given.\n") << show(r);
}

// ---------------------------------------------------------------- definitions only, line order, mode 0 checks

// Profiles carry no PostgreSQL port: the client library takes PGPORT.
class pgport_env {
public:
    // Sets PGPORT for as long as the object lives and unsets it in the destructor; copying is
    // deleted so that only one object unsets it. The value that was there before is not restored.
    pgport_env() { setenv("PGPORT", std::to_string(pg_test_server().port).c_str(), 1); }
    ~pgport_env() { unsetenv("PGPORT"); }
    pgport_env(const pgport_env&) = delete;
    pgport_env& operator=(const pgport_env&) = delete;
};

// ---------------------------------------------------------------- refused command lines, piped files

// A command line refused for a bad argument changes nothing: the usage text,
// exit code 255, the log file as it was (not emptied, nothing written) and
// the destination as it was (mode 0 would drop it), whatever the number of
// bad arguments and wherever they stand, also after a profile.
TEST(VekagentConversion, ARefusedCommandLineTouchesNeitherTheLogNorTheDestination) {
    scratch_dbs dbs("vka_refused");
    small_source(dbs, {"t"}, 2);
    pg_exec(dbs.dest(), "CREATE TABLE keep_me (id int)");
    pgport_env pgport;
    test_dir dir;
    // The log starts with known text, so any emptying or writing by a refused run shows as a
    // difference.
    const std::string log = dir.write("run.log", "an earlier run\n");
    const std::string profile = write_profile(dir, "p.vek", {dbs.src(), dbs.dest(), "mode=0\r\n", ""});
    // 21 stray words after valid options, as a case with many bad arguments.
    std::vector<std::string> many = dbs.agent_args({"--mode=0", "--logfile=" + log});
    for (int i = 0; i < 21; ++i) many.push_back("x" + std::to_string(i));
    // The cases cover bad bytes in a name after a profile, --bogus at the end or at the start, and
    // the long list. The log and mode 0 come before the bad argument in several cases, so nothing
    // may act while the arguments are still being read.
    const std::vector<std::vector<std::string>> cases = {
        {"--profile=" + profile, "--logfile=" + log, "--src=\xff\xfe"},
        {"--profile=" + profile, "--logfile=" + log, "--dest=\xff\xfe"},
        {"--logfile=" + log, "--profile=" + profile, "--tab_file=\xc3"},
        dbs.agent_args({"--mode=0", "--logfile=" + log, "--bogus"}),
        dbs.agent_args({"--bogus", "--logfile=" + log, "--mode=0"}),
        many,
    };
    for (const auto& args : cases) {
        // The last argument names the case in a failure message.
        SCOPED_TRACE(args.back());
        const agent_result r = run_agent(args, 120);
        EXPECT_EQ(r.status, 255) << show(r);
        EXPECT_EQ(r.err, agent_usage_text() + "\n") << show(r);
        EXPECT_EQ(r.out, "") << show(r);
        EXPECT_EQ(test_dir::read(log), "an earlier run\n");
        EXPECT_EQ(pg_tables(dbs.dest()), std::vector<std::string>{"keep_me"});
    }
    // The same profile with a good name converts.
    const agent_result r = run_agent({"--profile=" + profile, "--logfile=" + log});
    EXPECT_EQ(r.status, 0) << show(r);
    EXPECT_EQ(pg_tables(dbs.dest()), std::vector<std::string>{"t"});
}

// Writes the text into a named pipe from a thread of its own, as a shell's
// `<(command)` does: the reader gets it once, from its start.
class pipe_writer {
public:
    // The writer's open() on a FIFO blocks until a reader opens it. For that reason, it runs on
    // its own thread while the agent, the reader, is started.
    pipe_writer(const std::string& path, std::string text) {
        if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path);
        // The thread owns copies of path and text, so it does not depend on the constructor's
        // arguments after the constructor returns.
        m_thread = std::thread([path, text = std::move(text)] {
            const int fd = ::open(path.c_str(), O_WRONLY);
            if (fd < 0) return;
            // write() may take less than asked. The loop resumes from done and stops at the first
            // error or zero-byte write.
            for (std::size_t done = 0; done < text.size();) {
                const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            ::close(fd);
        });
    }
    // Joining waits for the writer to finish, so the scope that holds the object ends only after
    // the agent has read the text.
    ~pipe_writer() { m_thread.join(); }
    pipe_writer(const pipe_writer&) = delete;
    pipe_writer& operator=(const pipe_writer&) = delete;

private:
    std::thread m_thread;
};

TEST(VekagentConversion, ATableListOrAProfileFromAPipeIsReadWhole) {
    scratch_dbs dbs("vka_piped");
    small_source(dbs, {"a", "b", "c"}, 2);
    pgport_env pgport;
    test_dir dir;
    {
        // The list arrives through the FIFO once. Its two names are converted in byte order, a
        // before c.
        pipe_writer list(dir.file("list"), "c\na\n");
        const agent_result r = run_agent(dbs.agent_args({"--mode=0", "--tab_file=" + dir.file("list")}), 120);
        EXPECT_EQ(r.status, 0) << show(r);
        EXPECT_EQ(r.out, "Converting database vka_piped(2 tables)\nConverting table a(2 records)\n"
                         "Converting table c(2 records)\n")
            << show(r);
    }
    {
        // The profile is first written to a file, then read back and fed through a second FIFO, so
        // its text is exactly what write_profile makes.
        std::string text = test_dir::read(write_profile(dir, "p.vek", {dbs.src(), dbs.dest(), "mode=0\r\n", "b\r\n"}));
        pipe_writer profile(dir.file("profile"), std::move(text));
        const agent_result r = run_agent({"--profile=" + dir.file("profile")}, 120);
        EXPECT_EQ(r.status, 0) << show(r);
        EXPECT_EQ(r.out, "Converting database vka_piped(1 tables)\nConverting table b(2 records)\n") << show(r);
        EXPECT_EQ(pg_tables(dbs.dest()), std::vector<std::string>{"b"});
    }
}

// The database line counts what the run converts: its named queries too, and
// a table listed twice once.
TEST(VekagentConversion, TheDatabaseLineCountsWhatTheRunConverts) {
    scratch_dbs dbs("vka_count");
    small_source(dbs, {"a", "b"}, 2);
    pgport_env pgport;
    test_dir dir;
    // A profile that selects only two named queries. Each query becomes a table named after its
    // key, and the database line counts them as "2 tables".
    const std::string queries = write_profile(
        dir, "q.vek", {dbs.src(), dbs.dest(), "mode=0\r\n", "qa=SELECT id FROM a\r\nqb=SELECT v FROM b\r\n"});
    agent_result r = run_agent({"--profile=" + queries}, 120);
    EXPECT_EQ(r.status, 0) << show(r);
    EXPECT_EQ(r.out, "Converting database vka_count(2 tables)\nConverting table qa(2 records)\n"
                     "Converting table qb(2 records)\n")
        << show(r);
    // b is listed twice but converted once: the count is 2, and a comes before b.
    const std::string list = dir.write("list.txt", "b\na\nb\n");
    r = run_agent(dbs.agent_args({"--mode=0", "--tab_file=" + list}), 120);
    EXPECT_EQ(r.status, 0) << show(r);
    EXPECT_EQ(r.out, "Converting database vka_count(2 tables)\nConverting table a(2 records)\n"
                     "Converting table b(2 records)\n")
        << show(r);
}

// Row 2 holds a NUL character, which a PostgreSQL text cannot: a run that
// reads the rows reports it.
void table_with_a_nul(mysql_admin& my) {
    my.exec("CREATE TABLE notes (id INT PRIMARY KEY, v VARCHAR(20))");
    // The zero byte sits in the middle of row 2's value, so rows 1 and 3 are ordinary and the
    // failing record number is 2.
    my.exec("INSERT INTO notes VALUES (1, 'a'), (2, CONCAT('x', CHAR(0), 'y')), (3, 'c')");
}

// Appending '!' keeps the zero byte, so query q's row 2 carries it as well.
constexpr const char* nul_query = "q=SELECT id, CONCAT(v, '!') AS w FROM notes";

TEST(VekagentConversion, DefinitionsOnlyReadsNoRowSoABadValueIsNoError) {
    scratch_dbs dbs("vka_defbad", no_dest);
    table_with_a_nul(dbs.my);
    small_source(dbs, {"t"}, 2);
    pg_create_db(dbs.name());
    test_dir dir;
    const pgport_env port;
    const std::string list = dir.write("list.txt", "notes\nt\n");
    // The profile selects notes, t and the query q, and asks for definitions only.
    const std::string profile = write_profile(
        dir, "defs.vek",
        {dbs.name(), dbs.name(), "only definitions=1\r\n", std::string("notes\r\nt\r\n") + nul_query + "\r\n"});
    const std::string log = dir.file("run.log");
    const struct {
        const char* how;
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {"--tab_def", agent_server_args({"--src=vka_defbad", "--dest=vka_defbad", "--tab_def", "--tab_file=" + list}),
         "Converting database vka_defbad(2 tables)\nConverting table notes(3 records)\n"
         "Converting table t(2 records)\n"},
        {"profile",
         {"--profile=" + profile, "--logfile=" + log},
         "Converting database vka_defbad(3 tables)\nConverting table notes(3 records)\n"
         "Converting table q(3 records)\nConverting table t(2 records)\n"},
    };
    // Both ways of asking for definitions only must exit 0 with an empty stderr, even though a row
    // of notes holds the zero byte: no row is read into the destination. The table lines still
    // give the source counts.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const agent_result r = run_agent(c.args);
        EXPECT_EQ(r.status, 0) << show(r);
        EXPECT_EQ(r.out, c.out) << show(r);
        EXPECT_EQ(r.err, "") << show(r);
        EXPECT_EQ(pg_count(dbs.name(), "notes"), 0);
        EXPECT_EQ(pg_count(dbs.name(), "t"), 0);
    }
    // After both runs, q exists too, made by the profile run, and it is empty like the others.
    EXPECT_EQ(pg_tables(dbs.name()), (std::vector<std::string>{"notes", "q", "t"}));
    EXPECT_EQ(pg_count(dbs.name(), "q"), 0);
    EXPECT_EQ(test_dir::read(log).find("Error"), std::string::npos) << test_dir::read(log);
}

// The columns, defaults and indexes of the destination's tables, to compare
// two destinations.
db_rows pg_definitions(const std::string& db) {
    // Every value is cast to text and both queries are fully ordered, so two destinations compare
    // as equal vectors only when the columns, defaults and indexes all agree.
    db_rows defs = pg_query(db, "SELECT table_name, ordinal_position::text, column_name, data_type, "
                                "character_maximum_length::text, numeric_precision::text, numeric_scale::text, "
                                "datetime_precision::text, is_nullable, column_default FROM information_schema.columns "
                                "WHERE table_schema = 'public' ORDER BY 1, 2");
    // Index rows are appended after the column rows, so a difference in either part makes the
    // vectors differ.
    for (auto& row : pg_query(db, "SELECT tablename, indexname, indexdef FROM pg_indexes "
                                  "WHERE schemaname = 'public' ORDER BY 1, 2"))
        defs.push_back(row);
    return defs;
}

TEST(VekagentConversion, DefinitionsOnlyMakesTheTablesAFullRunMakes) {
    scratch_dbs full("vka_deffull", no_dest);
    load_fixture(full.my);
    // This table adds an auto-increment key, column defaults, a NOT NULL float with precision and
    // a unique key over two columns, so defaults and indexes are part of the comparison.
    full.my.exec("CREATE TABLE defaults (id INT AUTO_INCREMENT PRIMARY KEY, n INT NOT NULL DEFAULT 7, "
                 "s VARCHAR(9) DEFAULT 'x y', d DATETIME DEFAULT CURRENT_TIMESTAMP, fl FLOAT(7,4) NOT NULL, "
                 "UNIQUE KEY sn (s, n))");
    pg_create_db(full.name());
    const std::string defs_db = "vka_deffull_defs";
    // The second destination is dropped first, so pg_create_db starts from nothing.
    pg_exec("postgres", "DROP DATABASE IF EXISTS " + defs_db);
    pg_create_db(defs_db);
    test_dir dir;
    const pgport_env port;
    const std::string query = "joined=SELECT n.id, n.d, n.f, x.vc, x.e FROM numbers n JOIN texts x ON x.id = n.id";
    std::string tables;
    for (const char* t : {"numbers", "texts", "dates", "blobs", "order items", "my-table", "select", "MixedCase",
                          "empty_table", "defaults"})
        tables += std::string(t) + "\r\n";
    // The first profile has no extra setting and copies rows into the first destination. The
    // second asks for definitions only and writes into the second one.
    agent_result r = run_agent(
        {"--profile=" + write_profile(dir, "rows.vek", {full.name(), full.name(), "", tables + query + "\r\n"})});
    ASSERT_EQ(r.status, 0) << show(r);
    r = run_agent(
        {"--profile=" +
         write_profile(dir, "defs.vek", {full.name(), defs_db, "only definitions=1\r\n", tables + query + "\r\n"})});
    EXPECT_EQ(r.status, 0) << show(r);
    const db_rows made_full = pg_definitions(full.name());
    // More than 50 rows, so an equal comparison cannot come from two nearly empty destinations.
    EXPECT_GT(made_full.size(), 50u);
    EXPECT_EQ(pg_definitions(defs_db), made_full);
    EXPECT_EQ(pg_count(defs_db, "joined"), 0);
    // numbers has ids 1 to 5 and texts ids 1 to 9, so the join of the full run holds 5 rows.
    EXPECT_EQ(pg_count(full.name(), "joined"), 5);
    pg_exec("postgres", "DROP DATABASE IF EXISTS " + defs_db);
}

// Whether the parts appear in the text one after the other, in the order given.
bool in_order(const std::string& text, const std::vector<std::string>& parts) {
    // Each search starts just after the previous match, so parts can neither overlap nor go back.
    // For example, "abc" with {"b", "a"} is false.
    std::size_t at = 0;
    for (const std::string& part : parts) {
        at = text.find(part, at);
        if (at == std::string::npos) return false;
        at += part.size();
    }
    return true;
}

TEST(VekagentConversion, TheTableLineComesBeforeWhatIsSaidOfItsRows) {
    scratch_dbs dbs("vka_order", no_dest);
    table_with_a_nul(dbs.my);
    pg_create_db(dbs.name());
    test_dir dir;
    const pgport_env port;
    const std::string log = dir.file("run.log");
    const std::string profile = write_profile(
        dir, "run.vek",
        {dbs.name(), dbs.name(), "logfile=" + log + "\r\n", std::string("notes\r\n") + nul_query + "\r\n"});
    // The run converts notes and then q, both of which hit the zero byte in record 2, so it ends
    // with status 255.
    const agent_result r = run_agent({"--profile=" + profile});
    EXPECT_EQ(r.status, 255) << show(r);
    // The first error must come right after notes' own table line, before any other line.
    EXPECT_EQ(r.out.rfind("Converting database vka_order(2 tables)\n"
                          "Converting table notes(3 records)\n"
                          "Error:\nnotes, record #2: ",
                          0),
              0u)
        << show(r);
    EXPECT_TRUE(in_order(r.out, {"Converting table notes(3 records)\n", "Error:\nnotes, record #2: ",
                                 "Converting table q(3 records)\n", "Error:\nq, record #2: "}))
        << show(r);
    const std::string text = test_dir::read(log);
    // The log holds the same order. Its table lines use the log's spacing and CR LF.
    EXPECT_TRUE(in_order(text, {"Converting table notes (3 records)\r\n", "Error:\nnotes, record #2: ",
                                "Converting table q (3 records)\r\n", "Error:\nq, record #2: "}))
        << text;
}

TEST(VekagentConversion, ModeZeroChecksWhatItCopiesBeforeItDrops) {
    scratch_dbs dbs("vka_m0chk", no_dest);
    small_source(dbs, {"t1", "t2"}, 3);
    pg_create_db(dbs.name());
    // keep_me and its 2 rows exist only in the destination, so they are lost if mode 0 drops
    // before its checks finish.
    pg_exec(dbs.name(), "CREATE TABLE keep_me (id int)");
    pg_exec(dbs.name(), "INSERT INTO keep_me VALUES (1), (2)");
    test_dir dir;
    const pgport_env port;
    const std::string kept = ": the destination database vka_m0chk is left as it is.\n";
    // Each case names a selection that mode 0 must reject before it drops the destination.
    const struct {
        const char* what;
        std::string list;      // the table-list file; none when empty
        std::string selected;  // the profile's selection
        std::string error;     // what the error starts with
    } cases[] = {
        {"a table the source lacks", "t1\nt1x\nt2\n", "", "Error:\nTable t1x not exists" + kept},
        {"a query the server refuses", "", "t1\r\nbad=SELECT nope FROM t1\r\n", "Error:\nQuery bad cannot be read ("},
        {"a statement that is not a query", "", "t1\r\ndel=DELETE FROM t1\r\n",
         "Error:\nQuery del cannot be read (The statement returns no rows.)" + kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args;
        // A non-empty list goes through --tab_file. Otherwise, the selection goes into a profile.
        if (!c.list.empty()) {
            args = agent_server_args(
                {"--src=vka_m0chk", "--dest=vka_m0chk", "--mode=0", "--tab_file=" + dir.write("list.txt", c.list)});
        } else {
            args = {"--profile=" + write_profile(dir, "run.vek", {dbs.name(), dbs.name(), "mode=0\r\n", c.selected})};
        }
        const agent_result r = run_agent(args);
        EXPECT_EQ(r.status, 255) << show(r);
        // Only the start of the error is fixed. For the refused query, the server's own text
        // follows "(".
        EXPECT_EQ(r.out.rfind(c.error, 0), 0u) << show(r);
        EXPECT_TRUE(r.out.ends_with(kept)) << show(r);
        // No "Converting" line may appear, since nothing is converted and the destination is left
        // as it was.
        EXPECT_EQ(r.out.find("Converting"), std::string::npos) << show(r);
        ASSERT_TRUE(pg_db_exists(dbs.name()));
        EXPECT_EQ(pg_tables(dbs.name()), std::vector<std::string>{"keep_me"});
        EXPECT_EQ(pg_count(dbs.name(), "keep_me"), 2);
    }
    // The statement that is not a query never ran.
    EXPECT_EQ(dbs.my.query("SELECT count(*) FROM t1"), (db_rows{{"3"}}));

    // With every entry there, mode 0 makes the destination again.
    const agent_result r = run_agent(
        {"--profile=" +
         write_profile(dir, "run.vek", {dbs.name(), dbs.name(), "mode=0\r\n", "t1\r\nok=SELECT id FROM t2\r\n"})});
    EXPECT_EQ(r.status, 0) << show(r);
    EXPECT_EQ(pg_tables(dbs.name()), (std::vector<std::string>{"ok", "t1"}));
    EXPECT_EQ(pg_count(dbs.name(), "ok"), 3);
}

}  // namespace
