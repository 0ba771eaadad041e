// vekagent appending rows to a table that was already there (modes 3 and 4):
// the rows go as text COPY and the server reads that text by the rules of the
// table's own column types. Every value arrives as MySQL shows it, or it is
// refused alone, or (mode 3) the table is refused before it is touched; never
// a changed value, never a run lost to one valid value.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/agent_db.h"
#include "support/agent_proc.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"
#include "support/test_servers.h"

namespace {

constexpr int exit_failed = 255;  // exit(-1)

class append_dbs : public scratch_dbs {
public:
    explicit append_dbs(const std::string& tag) : scratch_dbs("fa_" + tag, {.unique = true}) {}
    agent_result run(const std::vector<std::string>& options) { return run_agent(agent_args(options), 300); }
    db_rows pg(const std::string& sql) { return pg_query(dest(), sql); }
};

// One source column, the destination column it is appended to, and what each
// of the three rows must read there (as the destination's text).
struct column_case {
    const char* source_type;
    const char* dest_type;
    const char* values[3];  // MySQL literals of rows 1 to 3
    db_cell expected[3];
};

// A value of every kind whose text PostgreSQL reads by rules of its own.
const column_case column_cases[] = {
    // Reals as MySQL shows them: the shortest text of the same double or float.
    {"DOUBLE", "text", {"100", "0.5", "1e-7"}, {"100", "0.5", "0.0000001"}},
    {"DOUBLE", "text", {"1e15", "-1.5e-300", "123456789012345"}, {"1e15", "-1.5e-300", "123456789012345"}},
    {"FLOAT", "text", {"0.1", "1234567", "-0.5"}, {"0.1", "1234567", "-0.5"}},
    {"FLOAT", "real", {"0.1", "3.4e38", "1.17549435e-38"}, {"0.1", "3.4e+38", "1.1754944e-38"}},
    {"DOUBLE",
     "double precision",
     {"0.1", "1.7976931348623157e308", "2.2250738585072014e-308"},
     {"0.1", "1.7976931348623157e+308", "2.2250738585072014e-308"}},
    // Whole reals and decimals into integer columns.
    {"DOUBLE", "integer", {"1", "2", "100"}, {"1", "2", "100"}},
    {"DECIMAL(6,2)", "bigint", {"1.00", "-2.00", "0"}, {"1", "-2", "0"}},
    // Date-times always with their time, and the digits of a second the column has.
    {"DATETIME",
     "text",
     {"'2020-01-01 00:00:00'", "'2020-01-01 10:11:12'", "NULL"},
     {"2020-01-01 00:00:00", "2020-01-01 10:11:12", std::nullopt}},
    {"DATETIME(3)",
     "varchar(30)",
     {"'2020-01-01 00:00:00'", "'2020-01-01 10:11:12.5'", "'2020-01-01 10:11:12.123'"},
     {"2020-01-01 00:00:00.000", "2020-01-01 10:11:12.500", "2020-01-01 10:11:12.123"}},
    {"DATE", "text", {"'2020-01-01'", "'0001-12-31'", "'9999-12-31'"}, {"2020-01-01", "0001-12-31", "9999-12-31"}},
    {"TIME(2)", "text", {"'10:00:00'", "'23:59:59.5'", "'00:00:00'"}, {"10:00:00.00", "23:59:59.50", "00:00:00.00"}},
    // Bit strings into bit columns; as integers anywhere else.
    {"BIT(8)", "bit(8)", {"b'101'", "b'11111111'", "b'0'"}, {"00000101", "11111111", "00000000"}},
    {"BIT(8)", "bit varying(8)", {"b'00000001'", "b'10000000'", "b'0'"}, {"00000001", "10000000", "00000000"}},
    {"BIT(1)", "bit(1)", {"b'1'", "b'0'", "NULL"}, {"1", "0", std::nullopt}},
    {"BIT(8)", "integer", {"b'101'", "b'11111111'", "b'0'"}, {"5", "255", "0"}},
    {"BIT(8)", "text", {"b'101'", "b'11111111'", "b'0'"}, {"5", "255", "0"}},
    // Text into bytea arrives as its own UTF-8 bytes, whatever backslashes it holds.
    {"VARCHAR(20)",
     "bytea",
     {"'\\\\x41'", "'a\\\\101b'", "'C:\\\\temp\\\\new \xC3\xA9'"},
     {"\\x5c783431", "\\x615c31303162", "\\x433a5c74656d705c6e657720c3a9"}},
    {"INT", "bytea", {"5", "-12", "NULL"}, {"\\x35", "\\x2d3132", std::nullopt}},
    {"VARBINARY(4)", "bytea", {"x'00FF'", "x'0102'", "x'5C'"}, {"\\x00ff", "\\x0102", "\\x5c"}},
};

std::string column_name(std::size_t i) { return "c" + std::to_string(i); }

// One source table with a column per case, appended to a destination table
// of the cases' types: each value reads back as the case says. Mode 3 finds
// every one of those columns conforming.
class FaultsAppendValues : public ::testing::TestWithParam<const char*> {};

TEST_P(FaultsAppendValues, EveryValueArrivesAsMySqlShowsIt) {
    append_dbs db(std::string("values") + GetParam()[7]);
    std::string my_cols = "id INT PRIMARY KEY", pg_cols = "id integer";
    for (std::size_t i = 0; i < std::size(column_cases); ++i) {
        my_cols += ", " + column_name(i) + " " + column_cases[i].source_type + " NULL";
        pg_cols += ", " + column_name(i) + " " + column_cases[i].dest_type;
    }
    db.my.exec("CREATE TABLE t (" + my_cols + ")");
    for (int row = 0; row < 3; ++row) {
        std::string values = std::to_string(row + 1);
        for (const column_case& c : column_cases) values += std::string(", ") + c.values[row];
        db.my.exec("INSERT INTO t VALUES (" + values + ")");
    }
    pg_exec(db.dest(), "CREATE TABLE t (" + pg_cols + ")");

    const agent_result r = db.run({GetParam()});
    EXPECT_EQ(r.status, 0) << show(r);
    for (std::size_t i = 0; i < std::size(column_cases); ++i) {
        const column_case& c = column_cases[i];
        SCOPED_TRACE(std::string(c.source_type) + " into " + c.dest_type);
        EXPECT_EQ(db.pg("SELECT " + column_name(i) + "::text FROM t ORDER BY id"),
                  (db_rows{{c.expected[0]}, {c.expected[1]}, {c.expected[2]}}));
    }
}

INSTANTIATE_TEST_SUITE_P(FaultsAppend, FaultsAppendValues, ::testing::Values("--mode=3", "--mode=4"));

// What a destination column cannot take from its source. Mode 3 refuses a
// table whose column reads text by rules of its own (the table is left as it
// is, the run goes on); a value a column cannot hold is refused alone, before
// the COPY, in modes 3 and 4 alike.
TEST(FaultsAppend, ColumnsOfTheirOwnInputRulesDoNotConform) {
    append_dbs db("opaque");
    const char* const types[] = {"uuid",     "inet",      "json",  "jsonb",    "integer[]",
                                 "interval", "int4range", "point", "tsvector", "name",
                                 "mood",     "\"char\"",  "xml",   "bit(8)",   "bit varying(4)"};
    pg_exec(db.dest(), "CREATE TYPE mood AS ENUM ('sad', 'ok')");
    for (std::size_t i = 0; i < std::size(types); ++i) {
        const std::string t = "t" + std::to_string(i);
        db.my.exec("CREATE TABLE " + t + " (id INT PRIMARY KEY, v VARCHAR(100))");
        db.my.exec("INSERT INTO " + t + " VALUES (1, 'the cats running')");
        pg_exec(db.dest(), "CREATE TABLE " + t + " (id integer, v " + types[i] + ")");
    }
    // A BIT(8) source into a bit column of another width.
    db.my.exec("CREATE TABLE u0 (id INT PRIMARY KEY, v BIT(8))");
    pg_exec(db.dest(), "CREATE TABLE u0 (id integer, v bit(4))");
    db.my.exec("CREATE TABLE z_after (id INT PRIMARY KEY)");
    db.my.exec("INSERT INTO z_after VALUES (1), (2)");

    const agent_result r = db.run({"--mode=3"});
    EXPECT_EQ(r.status, exit_failed) << show(r);
    EXPECT_EQ(count_of(r.out + r.err, "does not conform to the destination table"), std::size(types) + 1) << show(r);
    for (std::size_t i = 0; i < std::size(types); ++i)
        EXPECT_EQ(db.pg("SELECT count(*) FROM t" + std::to_string(i)), (db_rows{{"0"}})) << types[i];
    EXPECT_EQ(db.pg("SELECT count(*) FROM z_after"), (db_rows{{"2"}}));
}

TEST(FaultsAppend, ValueAColumnCannotHoldIsRefusedAlone) {
    for (const char* mode : {"--mode=3", "--mode=4"}) {
        SCOPED_TRACE(mode);
        append_dbs db(std::string("alone") + mode[7]);
        // tm: a TIME past a day, which the reader leaves empty: said of the
        // row that is stored, not of the row the destination refuses.
        db.my.exec("CREATE TABLE t (id INT PRIMARY KEY, d DECIMAL(5,2), r DOUBLE, f FLOAT, b TINYINT(1), "
                   "bn TINYINT(1) NOT NULL, tm TIME)");
        db.my.exec("INSERT INTO t VALUES (1, 1.00, 2, 3, 1, 0, '10:00:00'), (2, 1.50, 2.5, 0.5, 2, 1, NULL), "
                   "(3, -7.00, -1e300, 1e10, -1, 1, NULL), (4, 0.01, 3, 4, 0, -1, '30:00:00'), "
                   "(5, 0.01, 3, 4, 0, 1, '30:00:00')");
        db.my.exec("CREATE TABLE z_after (id INT PRIMARY KEY)");
        db.my.exec("INSERT INTO z_after VALUES (1)");
        pg_exec(db.dest(),
                "CREATE TABLE t (id integer, d integer, r bigint, f integer, b boolean, bn boolean NOT NULL, "
                "tm time)");

        const agent_result r = db.run({mode});
        EXPECT_EQ(r.status, exit_failed) << show(r);
        const std::string said = r.out + r.err;
        for (const char* line :
             {"t, record #2: The value 1.50 of column 'd' does not fit integer; the cell is left empty.",
              "t, record #2: The value 2.5 of column 'r' does not fit bigint; the cell is left empty.",
              "t, record #2: The value 0.5 of column 'f' does not fit integer; the cell is left empty.",
              "t, record #2: The value 2 of column 'b' does not fit boolean; the cell is left empty.",
              "t, record #3: The value -1e300 of column 'r' does not fit bigint; the cell is left empty.",
              "t, record #3: The value 10000000000 of column 'f' does not fit integer; the cell is left empty.",
              "t, record #3: The value -1 of column 'b' does not fit boolean; the cell is left empty.",
              "t, record #4: The value -1 of column 'bn' does not fit boolean; the column is NOT NULL, so the row is "
              "not copied.",
              "t, record #5: The value 0.01 of column 'd' does not fit integer; the cell is left empty.",
              "t, record #5: The TIME value '30:00:00' of column 'tm' is not a time of day (00:00:00 to 24:00:00); "
              "the cell is left empty."})
            EXPECT_EQ(count_of(said, line), 1u) << line << "\n" << show(r);
        EXPECT_EQ(count_of(said, "record #"), 10u) << show(r);
        EXPECT_EQ(db.pg("SELECT id, d, r, f, b::text, bn::text, tm::text FROM t ORDER BY id"),
                  (db_rows{{"1", "1", "2", "3", "true", "false", "10:00:00"},
                           {"2", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "true", std::nullopt},
                           {"3", "-7", std::nullopt, std::nullopt, std::nullopt, "true", std::nullopt},
                           {"5", std::nullopt, "3", "4", "false", "true", std::nullopt}}));
        EXPECT_EQ(db.pg("SELECT count(*) FROM z_after"), (db_rows{{"1"}}));
    }
}

// Mode 4 (no conformance test): text into a boolean column is taken when it
// is a word the server reads, into a name or a "char" when the server would
// not cut it; any other is refused alone.
TEST(FaultsAppend, TextIsCheckedAgainstColumnsThatWouldRefuseOrCutIt) {
    append_dbs db("texts");
    const std::string long_name(64, 'n');
    db.my.exec("CREATE TABLE t (id INT PRIMARY KEY, v VARCHAR(20), n VARCHAR(80), c VARCHAR(4))");
    db.my.exec("INSERT INTO t VALUES (1, 'yes', 'short', 'x'), (2, ' OFF ', '" + long_name.substr(1) +
               "', 'xy'), (3, 'maybe', '" + long_name +
               "', '\\\\101'), (4, 't', NULL, NULL), (5, 'o', "
               "'\xC3\xA9', '\xC3\xA9'), (6, '0', 'z', '')");
    pg_exec(db.dest(), "CREATE TABLE t (id integer, v boolean, n name, c \"char\")");
    const agent_result r = db.run({"--mode=4"});
    EXPECT_EQ(r.status, exit_failed) << show(r);
    const std::string said = r.out + r.err;
    for (const char* line :
         {"t, record #3: The text 'maybe' of column 'v' is no boolean; the cell is left empty.",
          "t, record #5: The text 'o' of column 'v' is no boolean; the cell is left empty.",
          "t, record #3: The value of column 'n' is longer than the 63 bytes a name holds; the cell is left empty.",
          "t, record #2: The value of column 'c' is longer than the 1 bytes a \"char\" holds; the cell is left empty.",
          "t, record #3: The value of column 'c' is longer than the 1 bytes a \"char\" holds; the cell is left empty.",
          "t, record #5: The value of column 'c' is longer than the 1 bytes a \"char\" holds; the cell is left empty."})
        EXPECT_EQ(count_of(said, line), 1u) << line << "\n" << show(r);
    EXPECT_EQ(count_of(said, "record #"), 6u) << show(r);
    EXPECT_EQ(db.pg("SELECT v::text, n::text, c::text FROM t ORDER BY id"),
              (db_rows{{"true", "short", "x"},
                       {"false", long_name.substr(1), std::nullopt},
                       {std::nullopt, std::nullopt, std::nullopt},
                       {"true", std::nullopt, std::nullopt},
                       {std::nullopt, "\xC3\xA9", std::nullopt},
                       {"false", "z", ""}}));
}

// A generated column is neither filled nor counted: COPY names the columns
// it fills, and mode 4 pairs the source with the others.
TEST(FaultsAppend, GeneratedColumnsAreComputedByTheServer) {
    for (const char* mode : {"--mode=3", "--mode=4"}) {
        SCOPED_TRACE(mode);
        append_dbs db(std::string("generated") + mode[7]);
        db.my.exec("CREATE TABLE t (id INT PRIMARY KEY, v INT)");
        db.my.exec("INSERT INTO t VALUES (1, 10), (2, 20)");
        db.my.exec("CREATE TABLE p (a INT PRIMARY KEY, b INT)");
        db.my.exec("INSERT INTO p VALUES (1, 5)");
        pg_exec(db.dest(), "CREATE TABLE t (id integer, v integer, twice integer GENERATED ALWAYS AS (v * 2) STORED)");
        // Paired by position: the generated column stands between the two.
        pg_exec(db.dest(), "CREATE TABLE p (x integer, g integer GENERATED ALWAYS AS (x + 1) STORED, y integer)");
        const agent_result r = db.run({mode});
        EXPECT_EQ(r.status, 0) << show(r);
        EXPECT_EQ(db.pg("SELECT id, v, twice FROM t ORDER BY id"), (db_rows{{"1", "10", "20"}, {"2", "20", "40"}}));
        EXPECT_EQ(db.pg("SELECT x, g, y FROM p"), (db_rows{{"1", "2", "5"}}));
    }
}

// A TIMESTAMP is read in the MySQL session's zone and a timestamptz column
// holds the instant it means, whatever zone the destination database has.
TEST(FaultsAppend, TimestampWithTimeZoneHoldsTheInstantMySqlMeans) {
    append_dbs db("zone");
    db.my.exec("SET time_zone = '+00:00'");
    db.my.exec("CREATE TABLE t (id INT PRIMARY KEY, at TIMESTAMP NULL, plain TIMESTAMP NULL)");
    db.my.exec("INSERT INTO t VALUES (1, '2024-06-01 12:00:00', '2024-06-01 12:00:00'), "
               "(2, '2024-12-01 12:00:00', '2024-12-01 12:00:00')");
    pg_exec("postgres", "ALTER DATABASE " + pg_quote_ident(db.dest()) + " SET timezone = 'Pacific/Kiritimati'");
    pg_exec(db.dest(), "CREATE TABLE t (id integer, at timestamptz, plain timestamp)");
    const std::string read = "SELECT to_char(at AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI'), plain::text FROM t "
                             "ORDER BY id";
    // The test server's zone (SYSTEM) is UTC.
    const agent_result r = db.run({"--mode=4"});
    EXPECT_EQ(r.status, 0) << show(r);
    EXPECT_EQ(db.pg(read),
              (db_rows{{"2024-06-01 12:00", "2024-06-01 12:00:00"}, {"2024-12-01 12:00", "2024-12-01 12:00:00"}}));

    // The session's own zone, from the option file's init-command.
    pg_exec(db.dest(), "TRUNCATE t");
    const test_dir home("fa_home");
    const scoped_env home_env("HOME", home.path());
    home.write(".my.cnf", "[client]\ninit-command=SET time_zone='+02:00'\n");
    const agent_result shifted = db.run({"--mode=3"});
    EXPECT_EQ(shifted.status, 0) << show(shifted);
    EXPECT_EQ(db.pg(read),
              (db_rows{{"2024-06-01 12:00", "2024-06-01 14:00:00"}, {"2024-12-01 12:00", "2024-12-01 14:00:00"}}));
}

}  // namespace
