// vekagent with values at the edges of what the servers hold: huge cells, a
// wide row, numbers and dates at their limits, text and dates PostgreSQL
// cannot store. Every value either arrives equal (read back from both servers
// and compared row by row) or is reported, and the run exits -1.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "support/agent_db.h"
#include "support/agent_proc.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"
#include "support/test_servers.h"

namespace {

constexpr int exit_failed = 255;  // exit(-1)

std::string cell_text(const db_cell& c) { return c ? "'" + *c + "'" : "NULL"; }

// Row-by-row equality of two read-backs, naming the first difference.
void expect_same_rows(const db_rows& mysql, const db_rows& pg, const std::string& what) {
    ASSERT_EQ(mysql.size(), pg.size()) << what;
    for (std::size_t r = 0; r < mysql.size(); ++r) {
        ASSERT_EQ(mysql[r].size(), pg[r].size()) << what << " row " << r;
        for (std::size_t c = 0; c < mysql[r].size(); ++c)
            EXPECT_EQ(mysql[r][c], pg[r][c]) << what << " row " << r << " column " << c << ": MySQL "
                                             << cell_text(mysql[r][c]) << ", PostgreSQL " << cell_text(pg[r][c]);
    }
}

// A source database in MySQL and its destination in PostgreSQL, both made
// for one test (names carry the process id: runs may share the servers).
class value_dbs : public scratch_dbs {
public:
    explicit value_dbs(const std::string& tag) : scratch_dbs("fv_" + tag, {.unique = true}) {}

    agent_result convert() { return run({"--mode=0"}); }
    agent_result run(const std::vector<std::string>& options) { return run_agent(agent_args(options), 300); }
    // The same through a profile whose "Selected Tables" are `selected`
    // (bare table names, or name=SQL for a named query).
    agent_result convert_selected(const std::string& selected) {
        const std::string profile = write_profile(m_dir, "run.vek", {src(), dest(), "mode=0\r\n", selected});
        const scoped_env port("PGPORT", std::to_string(pg_test_server().port));
        return run_agent({"--profile=" + profile}, 300);
    }
    db_rows pg(const std::string& sql) { return pg_query(name(), sql); }

private:
    test_dir m_dir{"fv_profile"};
};

// A value PostgreSQL cannot hold, or that the existing column it goes to
// cannot: each is reported once with its table and record, never carried
// changed or cut; the cell is left empty, or its row refused where the
// column may not be empty. The table's other rows and the later table arrive,
// and the run exits -1.
struct reported_case {
    const char* tag;
    std::vector<std::string> mysql;     // the source's tables and rows
    std::vector<std::string> postgres;  // a destination table that is there before the run
    const char* mode;
    std::vector<std::string> lines;                      // each said once, and no other record
    std::vector<std::pair<std::string, db_rows>> reads;  // what the destination holds then
};

// Built when asked, as some shapes depend on the MySQL server.
std::vector<reported_case> reported_cases() {
    // MySQL takes a lone surrogate in ucs2 values only: in utf32 text and in
    // defaults it refuses one, so there the NOT NULL cell is ucs2 and the
    // columns have no default.
    const bool mariadb = mysql_test_server_is_mariadb();
    return {
        {"nul",
         {"CREATE TABLE notes (id INT PRIMARY KEY, v VARCHAR(20), tx TEXT)",
          "INSERT INTO notes VALUES (1, 'a', 'b'), (2, CONCAT('x', CHAR(0), 'y'), 'ok'), (3, 'c', CONCAT('x', CHAR(0)))"},
         {},
         "--mode=0",
         {"notes, record #2: The text of column 'v' holds a NUL character",
          "notes, record #3: The text of column 'tx' holds a NUL character"},
         {{"SELECT id, v, tx FROM notes ORDER BY id",
           {{"1", "a", "b"}, {"2", std::nullopt, "ok"}, {"3", "c", std::nullopt}}}}},
        {"baddate",
         {"SET SESSION sql_mode = 'ALLOW_INVALID_DATES'", "CREATE TABLE days (id INT PRIMARY KEY, d DATE, dt DATETIME)",
          "INSERT INTO days VALUES (1, '2024-02-29', '2021-01-01 10:00:00'), (2, '2021-02-30', NULL), "
          "(3, NULL, '2021-04-31 10:00:00'), (4, '2021-03-01', '2021-12-31 23:59:59')"},
         {},
         "--mode=0",
         {"days, record #2: Date value 2021-02-30 is not a calendar date",
          "days, record #3: Date value 2021-04-31 10:00:00 is not a calendar date"},
         {{"SELECT id, d, dt FROM days ORDER BY id",
           {{"1", "2024-02-29", "2021-01-01 10:00:00"}, {"4", "2021-03-01", "2021-12-31 23:59:59"}}}}},
        // A row the reader refuses whole (a zero date in a NOT NULL date) is
        // reported by its refusal alone, not also by the cells left empty in it.
        {"refusedrow",
         {"SET SESSION sql_mode = ''",
          "CREATE TABLE mixed (id INT PRIMARY KEY, n TEXT, d DATE NOT NULL DEFAULT '2000-01-01')",
          "INSERT INTO mixed VALUES (1, 'a', '2021-01-01'), (2, CONCAT('x', CHAR(0)), '0000-00-00'), "
          "(3, CONCAT('y', CHAR(0)), '2021-01-03')"},
         {},
         "--mode=0",
         {"mixed, record #2: The date value '0000-00-00' of column 'd' is MySQL's zero date, which stands for no date; "
          "the column is NOT NULL, so the row is not copied.",
          "mixed, record #3: The text of column 'n' holds a NUL character at byte 1, which a PostgreSQL text cannot "
          "hold; the cell is left empty."},
         {{"SELECT id, n, d FROM mixed ORDER BY id", {{"1", "a", "2021-01-01"}, {"3", std::nullopt, "2021-01-03"}}}}},
        // A ucs2 or utf32 column may hold a lone surrogate, which has no UTF-8
        // form, a long text too; a default holding one is left out.
        {"surrogate",
         {std::string("CREATE TABLE wide_text (id INT PRIMARY KEY, a VARCHAR(10) CHARACTER SET ucs2, "
                      "c VARCHAR(10) CHARACTER SET ") +
              (mariadb ? "utf32" : "ucs2") +
              " NOT NULL, t TEXT CHARACTER SET ucs2, k VARCHAR(10) CHARACTER SET ucs2 NOT NULL" +
              (mariadb ? " DEFAULT _ucs2 0x0078D800" : "") + ", u VARCHAR(10) CHARACTER SET utf32" +
              (mariadb ? " DEFAULT _utf32 0x0000DC00" : "") + ")",
          std::string("INSERT INTO wide_text VALUES (1, 'a1', 'c1', 't1', 'k1', 'u1'), "
                      "(2, _ucs2 0xD800, 'c2', CONCAT(REPEAT(_ucs2 0x00E9, 20000), _ucs2 0xDC00), 'k2', 'u2'), "
                      "(3, 'a3', ") +
              (mariadb ? "_utf32 0x000000630000D800" : "_ucs2 0x0063D800") +
              ", 't3', 'k3', 'u3'), (4, 'a4', 'c4', 't4', 'k4', NULL)"},
         {},
         "--mode=0",
         {"wide_text, record #2: The text of column 'a' is not valid Unicode (a lone surrogate at byte 0), which a "
          "PostgreSQL text cannot hold; the cell is left empty.",
          "wide_text, record #2: The text of column 't' is not valid Unicode (a lone surrogate at byte 40000)",
          "wide_text, record #3: The text of column 'c' is not valid Unicode (a lone surrogate at byte 1), which a "
          "PostgreSQL text cannot hold; the column is NOT NULL, so the row is not copied."},
         {{"SELECT id, a, c, t, k, u FROM wide_text ORDER BY id",
           {{"1", "a1", "c1", "t1", "k1", "u1"},
            {"2", std::nullopt, "c2", std::nullopt, "k2", "u2"},
            {"4", "a4", "c4", "t4", "k4", std::nullopt}}},
          {"SELECT column_name, column_default FROM information_schema.columns WHERE table_name = 'wide_text' "
           "AND column_name IN ('k', 'u') ORDER BY 1",
           {{"k", std::nullopt}, {"u", std::nullopt}}}}},
        // Rows appended to a table that is already there go as text COPY, which
        // the server refuses whole when one value does not fit: what can be
        // checked against the column is checked before (digits of a numeric or
        // integer column after the server's rounding, a text's length, NULL).
        {"narrow",
         {"CREATE TABLE narrow (id INT PRIMARY KEY, n DECIMAL(10,3), nn DECIMAL(10,3) NOT NULL, s INT, "
          "t VARCHAR(20), v INT)",
          "INSERT INTO narrow VALUES (1, 123.456, 1.5, 7, 'abc', 1), (2, 1234.5, 2, 8, 'abd', 2), "
          "(3, 999.995, 3, 9, 'abe', 3), (4, 1.2, 12345.678, 10, 'ab', 4), "
          "(5, 0.001, 0.004, 40000, 'abcd', 5), (6, 2, 2, 1, 'x', NULL), "
          "(7, -999.994, -999.99, -32768, '\xC3\xA9\xC3\xA9\xC3\xA9', 7)"},
         {"CREATE TABLE narrow (id integer, n numeric(5,2), nn numeric(5,2) NOT NULL, s smallint, t varchar(3), "
          "v integer NOT NULL)"},
         "--mode=4",
         {"narrow, record #2: The value 1234.500 of column 'n' does not fit numeric(5,2); the cell is left empty.",
          "narrow, record #3: The value 999.995 of column 'n' does not fit numeric(5,2); the cell is left empty.",
          "narrow, record #4: The value 12345.678 of column 'nn' does not fit numeric(5,2); the column is NOT NULL, "
          "so the row is not copied.",
          "narrow, record #5: The value 40000 of column 's' does not fit smallint; the cell is left empty.",
          "narrow, record #5: The text of column 't' is 4 characters long, more than its type character "
          "varying(3) holds; the cell is left empty.",
          "narrow, record #6: The value of column 'v' is NULL; the column is NOT NULL, so the row is not copied."},
         {{"SELECT * FROM narrow ORDER BY id",
           {{"1", "123.46", "1.50", "7", "abc", "1"},
            {"2", std::nullopt, "2.00", "8", "abd", "2"},
            {"3", std::nullopt, "3.00", "9", "abe", "3"},
            {"5", "0.00", "0.00", std::nullopt, std::nullopt, "5"},
            {"7", "-999.99", "-999.99", "-32768", "\xC3\xA9\xC3\xA9\xC3\xA9", "7"}}}}},
    };
}

TEST(FaultsValues, AValueThatCannotBeCarriedIsReportedNeverChanged) {
    for (const reported_case& c : reported_cases()) {
        SCOPED_TRACE(c.tag);
        value_dbs db(c.tag);
        for (const std::string& sql : c.mysql) db.my.exec(sql);
        db.my.exec("CREATE TABLE z_after (id INT PRIMARY KEY)");
        db.my.exec("INSERT INTO z_after VALUES (1), (2)");
        for (const std::string& sql : c.postgres) pg_exec(db.name(), sql);

        const agent_result r = db.run({c.mode});
        EXPECT_EQ(r.status, exit_failed) << show(r);
        const std::string said = r.out + r.err;
        for (const std::string& line : c.lines) EXPECT_EQ(count_of(said, line), 1u) << line << "\n" << show(r);
        EXPECT_EQ(count_of(said, "record #"), c.lines.size()) << show(r);
        for (const auto& [sql, rows] : c.reads) expect_same_rows(rows, db.pg(sql), sql);
        EXPECT_EQ(db.pg("SELECT count(*) FROM z_after"), (db_rows{{"2"}}));
    }
}

TEST(FaultsValues, ZeroDateArrivesAsNullAndAPartlyZeroOneIsReported) {
    value_dbs db("zerodate");
    db.my.exec("SET SESSION sql_mode = ''");
    db.my.exec("CREATE TABLE zero (id INT PRIMARY KEY, d DATE, dt DATETIME, dt6 DATETIME(6), ts TIMESTAMP NULL)");
    db.my.exec("INSERT INTO zero VALUES (1, '0000-00-00', '0000-00-00 00:00:00', '0000-00-00 00:00:00.000000', "
               "'0000-00-00 00:00:00'), (2, '2021-05-06', '2021-05-06 07:08:09', '2021-05-06 07:08:09.123456', "
               "'2021-05-06 07:08:09')");
    // MySQL's zero date means "no date": NULL, and no error.
    agent_result r = db.convert();
    EXPECT_EQ(r.status, 0) << show(r);
    expect_same_rows({{"1", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                      {"2", "2021-05-06", "2021-05-06 07:08:09", "2021-05-06 07:08:09.123456", "2021-05-06 07:08:09"}},
                     db.pg("SELECT id, d, dt, dt6, ts FROM zero ORDER BY id"), "zero");

    // A date with only some zero fields names a day that is not there.
    db.my.exec("CREATE TABLE partly (id INT PRIMARY KEY, d DATE, dt DATETIME)");
    db.my.exec("INSERT INTO partly VALUES (1, '2021-00-00', '2021-02-00 10:00:00'), (2, '2021-02-00', NULL), "
               "(3, '0000-01-01', '2021-00-15 00:00:00'), (4, '2021-02-03', '2021-02-03 04:05:06')");
    r = db.convert();
    EXPECT_EQ(r.status, exit_failed) << show(r);
    const std::string said = r.out + r.err;
    EXPECT_EQ(count_of(said, "is not a calendar date; the cell is left empty"), 5u) << show(r);
    for (const char* v :
         {"'2021-00-00' of column 'd'", "'2021-02-00 10:00:00' of column 'dt'", "'2021-02-00' of column 'd'",
          "'0000-01-01' of column 'd'", "'2021-00-15 00:00:00' of column 'dt'"})
        EXPECT_NE(said.find(v), std::string::npos) << v << "\n" << show(r);
    EXPECT_NE(said.find("partly, record #3"), std::string::npos) << show(r);
    expect_same_rows({{"1", std::nullopt, std::nullopt},
                      {"2", std::nullopt, std::nullopt},
                      {"3", std::nullopt, std::nullopt},
                      {"4", "2021-02-03", "2021-02-03 04:05:06"}},
                     db.pg("SELECT id, d, dt FROM partly ORDER BY id"), "partly");
}

TEST(FaultsValues, TimeBeyondADayIsReportedAndDaysEndArrivesExactly) {
    value_dbs db("time");
    db.my.exec("CREATE TABLE spans (id INT PRIMARY KEY, t TIME(6))");
    db.my.exec("INSERT INTO spans VALUES (1, '23:59:59.999999'), (2, '24:00:00'), (3, '100:00:00'), "
               "(4, '838:59:59'), (5, '-00:00:01'), (6, '-838:59:59'), (7, '00:00:00')");
    db.my.exec("CREATE TABLE moments (id INT PRIMARY KEY, dt DATETIME(6), ts TIMESTAMP(6) NULL)");
    db.my.exec("INSERT INTO moments VALUES (1, '2021-12-31 23:59:59.999999', '2037-12-31 23:59:59.999999'), "
               "(2, '9999-12-31 23:59:59.999999', NULL), (3, '1000-01-01 00:00:00.000000', "
               "'1970-01-02 00:00:00.000001'), (4, '2024-02-29 23:59:59.999999', '2024-02-29 23:59:59.999999'), "
               "(5, '2021-06-30 23:59:59.000001', NULL)");

    const agent_result r = db.convert();
    EXPECT_EQ(r.status, exit_failed) << show(r);
    const std::string said = r.out + r.err;
    EXPECT_EQ(count_of(said, "is not a time of day (00:00:00 to 24:00:00)"), 4u) << show(r);
    EXPECT_EQ(said.find("spans, record #2:"), std::string::npos) << show(r);
    for (int rec = 3; rec <= 6; ++rec)
        EXPECT_NE(said.find("spans, record #" + std::to_string(rec) + ":"), std::string::npos) << rec;
    // The end of the day is a PostgreSQL time too.
    expect_same_rows({{"1", "23:59:59.999999"},
                      {"2", "24:00:00.000000"},
                      {"3", std::nullopt},
                      {"4", std::nullopt},
                      {"5", std::nullopt},
                      {"6", std::nullopt},
                      {"7", "00:00:00.000000"}},
                     db.pg("SELECT id, to_char(t, 'HH24:MI:SS.US') FROM spans ORDER BY id"), "spans");
    // Never rounded into the next second, day or year.
    expect_same_rows(db.my.query("SELECT id, dt, ts FROM moments ORDER BY id"),
                     db.pg("SELECT id, to_char(dt, 'YYYY-MM-DD HH24:MI:SS.US'), "
                           "to_char(ts, 'YYYY-MM-DD HH24:MI:SS.US') FROM moments ORDER BY id"),
                     "moments");
}

// A cell that cannot be carried in a column that is NOT NULL in the copy
// would fail the whole table's COPY on the constraint: that row alone is
// refused and reported, every other row and the later tables arrive. In a
// nullable column the cell is left empty and reported, as before.
TEST(FaultsValues, CellThatCannotBeCarriedInANotNullColumnRefusesOnlyItsRow) {
    value_dbs db("notnull");
    db.my.exec("SET SESSION sql_mode = ''");
    db.my.exec("CREATE TABLE strict_rows (id INT PRIMARY KEY, s VARCHAR(10) NOT NULL, "
               "t TIME NOT NULL DEFAULT '00:00:00', d DATE NOT NULL DEFAULT '2000-01-01', n TEXT)");
    db.my.exec("INSERT INTO strict_rows SELECT seq, CONCAT('s', seq), '10:00:00', '2021-01-01', 'n' "
               "FROM seq_1_to_5000");
    db.my.exec("UPDATE strict_rows SET s = CONCAT('a', CHAR(0), 'b') WHERE id = 10");
    db.my.exec("UPDATE strict_rows SET t = '25:00:00' WHERE id = 2000");
    db.my.exec("UPDATE strict_rows SET d = '0000-00-00' WHERE id = 3000");
    db.my.exec("UPDATE strict_rows SET d = '2021-02-00' WHERE id = 4999");
    db.my.exec("UPDATE strict_rows SET n = CONCAT('x', CHAR(0)) WHERE id = 100");
    db.my.exec("CREATE TABLE z_after (id INT PRIMARY KEY)");
    db.my.exec("INSERT INTO z_after VALUES (1), (2)");

    const agent_result r = db.convert();
    EXPECT_EQ(r.status, exit_failed) << show(r);
    const std::string said = r.out + r.err;
    for (const char* refused :
         {"strict_rows, record #10: The text of column 's' holds a NUL character at byte 1, which a PostgreSQL "
          "text cannot hold; the column is NOT NULL, so the row is not copied.",
          "strict_rows, record #2000: The TIME value '25:00:00' of column 't' is not a time of day (00:00:00 to "
          "24:00:00); the column is NOT NULL, so the row is not copied.",
          "strict_rows, record #3000: The date value '0000-00-00' of column 'd' is MySQL's zero date, which "
          "stands for no date; the column is NOT NULL, so the row is not copied.",
          "strict_rows, record #4999: The date value '2021-02-00' of column 'd' is not a calendar date; the "
          "column is NOT NULL, so the row is not copied.",
          "strict_rows, record #100: The text of column 'n' holds a NUL character at byte 1, which a PostgreSQL "
          "text cannot hold; the cell is left empty."})
        EXPECT_EQ(count_of(said, refused), 1u) << refused << "\n" << show(r);
    EXPECT_EQ(count_of(said, "record #"), 5u) << show(r);
    EXPECT_EQ(db.pg("SELECT count(*), sum(id) FROM strict_rows"),
              (db_rows{{"4996", std::to_string(5000 * 5001 / 2 - 10 - 2000 - 3000 - 4999)}}));
    expect_same_rows(db.my.query("SELECT id, s, t, d, n FROM strict_rows WHERE id NOT IN (10, 100, 2000, 3000, "
                                 "4999) ORDER BY id"),
                     db.pg("SELECT id, s, t, d, n FROM strict_rows WHERE id <> 100 ORDER BY id"), "strict_rows");
    EXPECT_EQ(db.pg("SELECT s, n FROM strict_rows WHERE id = 100"), (db_rows{{"s100", std::nullopt}}));
    EXPECT_EQ(db.pg("SELECT count(*) FROM z_after"), (db_rows{{"2"}}));
}

// A date or time column without a default stays nullable in the copy, a key
// column too (the destination gets no keys): MySQL's zero date in a DATE
// primary key arrives as NULL, as with --skip_idx, and a TIME beyond the day
// there is left empty and reported, whether the table is read as itself,
// through a named query or through a view. A key column with a default of its
// own stays NOT NULL, so its zero date refuses the row on both sides alike.
TEST(FaultsValues, ZeroDateAndTimeBeyondADayInAKeyColumnAsInAnyOther) {
    value_dbs db("datekey");
    db.my.exec("SET SESSION sql_mode = ''");
    db.my.exec("CREATE TABLE pkd (d DATE NOT NULL PRIMARY KEY, x INT)");
    db.my.exec("INSERT INTO pkd VALUES ('0000-00-00', 1), ('2020-01-01', 2)");
    db.my.exec("CREATE TABLE pkdt (dt DATETIME NOT NULL, i INT NOT NULL, PRIMARY KEY (dt, i))");
    db.my.exec("INSERT INTO pkdt VALUES ('0000-00-00 00:00:00', 1), ('2020-01-01 10:00:00', 2)");
    db.my.exec("CREATE TABLE pkt (t TIME NOT NULL PRIMARY KEY, x INT)");
    db.my.exec("INSERT INTO pkt VALUES ('25:00:00', 1), ('10:00:00', 2), ('-01:00:00', 3)");
    db.my.exec("CREATE TABLE keydef (d DATE NOT NULL DEFAULT '2000-01-01' PRIMARY KEY, x INT)");
    db.my.exec("INSERT INTO keydef VALUES ('0000-00-00', 1), ('2020-01-01', 2)");
    db.my.exec("SET SESSION sql_mode = DEFAULT");
    db.my.exec("CREATE VIEW pkd_view AS SELECT d, x FROM pkd");
    db.my.exec("CREATE TABLE z_after (id INT PRIMARY KEY)");
    db.my.exec("INSERT INTO z_after VALUES (1), (2)");
    const db_rows pkd{{std::nullopt, "1"}, {"2020-01-01", "2"}};
    const db_rows pkt{{std::nullopt, "1"}, {"10:00:00", "2"}, {std::nullopt, "3"}};
    const std::string queries = "pkd\r\npkdt\r\npkt\r\nkeydef\r\nz_after\r\nq_pkd=SELECT d, x FROM pkd\r\n"
                                "v_pkd=SELECT * FROM pkd_view\r\nq_pkt=SELECT t, x FROM pkt ORDER BY t\r\n";

    const struct {
        const char* how;
        bool queries;
        std::vector<std::string> options;
    } runs[] = {
        {"keys", false, {"--mode=0"}}, {"--skip_idx", false, {"--mode=0", "--skip_idx"}}, {"queries", true, {}}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.how);
        const agent_result r = run.queries ? db.convert_selected(queries) : db.run(run.options);
        EXPECT_EQ(r.status, exit_failed) << show(r);
        const std::string said = r.out + r.err;
        // The rows come in key order.
        std::vector<std::string> reported = {
            "pkt, record #1: The TIME value '-01:00:00' of column 't' is not a time of day (00:00:00 to 24:00:00); "
            "the cell is left empty.",
            "pkt, record #3: The TIME value '25:00:00' of column 't' is not a time of day",
            "keydef, record #1: The date value '0000-00-00' of column 'd' is MySQL's zero date, which stands for "
            "no date; the column is NOT NULL, so the row is not copied."};
        if (run.queries) {
            reported.push_back("q_pkt, record #1: The TIME value '-01:00:00'");
            reported.push_back("q_pkt, record #3: The TIME value '25:00:00'");
        }
        for (const std::string& line : reported) EXPECT_EQ(count_of(said, "\n" + line), 1u) << line << "\n" << show(r);
        EXPECT_EQ(count_of(said, "record #"), reported.size()) << show(r);
        EXPECT_EQ(db.pg("SELECT d, x FROM pkd ORDER BY x"), pkd);
        EXPECT_EQ(db.pg("SELECT dt, i FROM pkdt ORDER BY i"),
                  (db_rows{{std::nullopt, "1"}, {"2020-01-01 10:00:00", "2"}}));
        EXPECT_EQ(db.pg("SELECT t, x FROM pkt ORDER BY x"), pkt);
        EXPECT_EQ(db.pg("SELECT d, x FROM keydef ORDER BY x"), (db_rows{{"2020-01-01", "2"}}));
        EXPECT_EQ(db.pg("SELECT count(*) FROM z_after"), (db_rows{{"2"}}));
        if (run.queries) {
            EXPECT_EQ(db.pg("SELECT d, x FROM q_pkd ORDER BY x"), pkd);
            EXPECT_EQ(db.pg("SELECT d, x FROM v_pkd ORDER BY x"), pkd);
            EXPECT_EQ(db.pg("SELECT t, x FROM q_pkt ORDER BY x"), pkt);
        }
    }
}

// What only the server can judge still ends the run: a destination database
// in LATIN1 meets a character it has no code for. The error says that the run
// stopped at that table: the tables before it stay, the later ones were not
// tried.
TEST(FaultsValues, CharacterTheDestinationEncodingLacksEndsTheRunAtItsTable) {
    value_dbs db("latin1");
    pg_drop_db(db.dest());
    pg_exec("postgres",
            "CREATE DATABASE \"" + db.dest() + "\" ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0");
    db.my.exec("CREATE TABLE a_first (id INT PRIMARY KEY, s VARCHAR(10))");
    db.my.exec("INSERT INTO a_first VALUES (1, '\xC3\xA9t\xC3\xA9')");
    db.my.exec("CREATE TABLE b_euro (id INT PRIMARY KEY, s VARCHAR(10))");
    db.my.exec("INSERT INTO b_euro VALUES (1, 'a'), (2, '\xE2\x82\xAC'), (3, 'c')");
    db.my.exec("CREATE TABLE c_after (id INT PRIMARY KEY)");
    db.my.exec("INSERT INTO c_after VALUES (1)");

    const agent_result r = db.run({"--mode=1"});
    EXPECT_EQ(r.status, exit_failed) << show(r);
    const std::string said = r.out + r.err;
    EXPECT_NE(said.find("Error:\nb_euro: "), std::string::npos) << show(r);
    EXPECT_NE(said.find("has no equivalent in encoding \"LATIN1\""), std::string::npos) << show(r);
    EXPECT_NE(said.find("run stopped at this table: the tables before it are kept, the later ones were not "
                        "converted.\n"),
              std::string::npos)
        << show(r);
    EXPECT_EQ(db.pg("SELECT id, s = U&'\\00E9t\\00E9' FROM a_first"), (db_rows{{"1", "t"}}));
    EXPECT_TRUE(db.pg("SELECT 1 FROM information_schema.tables WHERE table_name IN ('b_euro', 'c_after')").empty());
}

// One run over a source holding every kind of value above that tables made
// by the run could not take before: FLOAT(M,D) at its limits, a zero date and
// a TIME beyond the day in key columns, lone surrogates in ucs2 and utf32
// columns, nullable and NOT NULL. Every table is created, every row but the
// refused one equals the source, each cell that cannot be carried is named by
// its table and record, the later table is copied, and the exit code says
// that errors were reported.
TEST(FaultsValues, WholeRunOverEveryValueTheTablesCouldNotTakeBefore) {
    value_dbs db("whole");
    db.my.exec("SET SESSION sql_mode = ''");
    db.my.exec("CREATE TABLE a_float (id INT PRIMARY KEY, f FLOAT(10,2), g FLOAT(8,7) NOT NULL)");
    db.my.exec("INSERT INTO a_float VALUES (1, 1e12, 9.9999999), (2, -1e12, -9.99999999), (3, 12.5, 1.5)");
    db.my.exec("CREATE TABLE b_date_key (d DATE NOT NULL PRIMARY KEY, x INT)");
    db.my.exec("INSERT INTO b_date_key VALUES ('0000-00-00', 1), ('2021-03-04', 2)");
    db.my.exec("CREATE TABLE c_time_key (t TIME NOT NULL, x INT NOT NULL, PRIMARY KEY (t, x))");
    db.my.exec("INSERT INTO c_time_key VALUES ('30:00:00', 1), ('12:00:00', 2)");
    // MySQL refuses a lone surrogate in utf32 text; it takes one in ucs2.
    const bool mariadb = mysql_test_server_is_mariadb();
    db.my.exec(std::string("CREATE TABLE d_text (id INT PRIMARY KEY, a VARCHAR(5) CHARACTER SET ucs2, "
                           "b VARCHAR(5) CHARACTER SET ") +
               (mariadb ? "utf32" : "ucs2") + " NOT NULL)");
    db.my.exec(std::string("INSERT INTO d_text VALUES (1, 'x1', 'y1'), (2, _ucs2 0xD800, 'y2'), (3, 'x3', ") +
               (mariadb ? "_utf32 0x0000DC00" : "_ucs2 0xDC00") + "), (4, 'x4', 'y4')");
    db.my.exec("SET SESSION sql_mode = DEFAULT");
    db.my.exec("CREATE TABLE e_after (id INT PRIMARY KEY, s VARCHAR(20))");
    db.my.exec("INSERT INTO e_after SELECT seq, CONCAT('row ', seq) FROM seq_1_to_1000");

    const agent_result r = db.convert();
    EXPECT_EQ(r.status, exit_failed) << show(r);
    const std::string said = r.out + r.err;
    for (const char* line :
         {"\nc_time_key, record #2: The TIME value '30:00:00' of column 't' is not a time of day",
          "\nd_text, record #2: The text of column 'a' is not valid Unicode (a lone surrogate at byte 0)",
          "\nd_text, record #3: The text of column 'b' is not valid Unicode (a lone surrogate at byte 0)"})
        EXPECT_EQ(count_of(said, line), 1u) << line << "\n" << show(r);
    EXPECT_EQ(count_of(said, "record #"), 3u) << show(r);
    EXPECT_EQ(count_of(said, "Error:"), 3u) << show(r);
    EXPECT_EQ(db.pg("SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' ORDER BY 1"),
              (db_rows{{"a_float"}, {"b_date_key"}, {"c_time_key"}, {"d_text"}, {"e_after"}}));
    expect_same_rows(db.my.query("SELECT * FROM a_float ORDER BY id"), db.pg("SELECT * FROM a_float ORDER BY id"),
                     "a_float");
    EXPECT_EQ(db.pg("SELECT * FROM a_float WHERE id < 3 ORDER BY id"),
              (db_rows{{"1", "100000000.00", "10.0000000"}, {"2", "-100000000.00", "-10.0000000"}}));
    EXPECT_EQ(db.pg("SELECT d, x FROM b_date_key ORDER BY x"), (db_rows{{std::nullopt, "1"}, {"2021-03-04", "2"}}));
    EXPECT_EQ(db.pg("SELECT t, x FROM c_time_key ORDER BY x"), (db_rows{{std::nullopt, "1"}, {"12:00:00", "2"}}));
    expect_same_rows({{"1", "x1", "y1"}, {"2", std::nullopt, "y2"}, {"4", "x4", "y4"}},
                     db.pg("SELECT * FROM d_text ORDER BY id"), "d_text");
    expect_same_rows(db.my.query("SELECT * FROM e_after ORDER BY id"), db.pg("SELECT * FROM e_after ORDER BY id"),
                     "e_after");
}

// A double as bits: "-0" and "0" differ, "5e-324" and "4.9406564584124654e-324" do not.
std::uint64_t bits_of(const db_cell& c) {
    if (!c) return 0x7FF8DEADBEEF0000ull;  // no number: never equals a real one
    const double d = std::strtod(c->c_str(), nullptr);
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

TEST(FaultsValues, NumbersAtTheirLimitsArriveEqual) {
    value_dbs db("limits");
    db.my.exec("CREATE TABLE ints (id INT PRIMARY KEY, ub BIGINT UNSIGNED, b BIGINT, ui INT UNSIGNED, "
               "ti TINYINT, ut TINYINT UNSIGNED, m MEDIUMINT)");
    db.my.exec("INSERT INTO ints VALUES (1, 18446744073709551615, -9223372036854775808, 4294967295, -128, 255, "
               "-8388608), (2, 0, 9223372036854775807, 0, 127, 0, 8388607), (3, 9223372036854775808, -1, 1, 0, 1, 0)");
    db.my.exec("CREATE TABLE decs (id INT PRIMARY KEY, d DECIMAL(65,30), w DECIMAL(65,0), u DECIMAL(10,5) UNSIGNED)");
    const std::string nines35(35, '9'), nines30(30, '9'), nines65(65, '9');
    db.my.exec("INSERT INTO decs VALUES (1, " + nines35 + "." + nines30 + ", " + nines65 + ", 99999.99999), (2, -" +
               nines35 + "." + nines30 + ", -" + nines65 +
               ", 0), (3, 0.000000000000000000000000000001, 1, 0.00001), "
               "(4, -0.000000000000000000000000000001, -1, NULL), (5, 0, 0, 1)");
    db.my.exec("CREATE TABLE reals (id INT PRIMARY KEY, f DOUBLE)");
    db.my.exec("INSERT INTO reals VALUES (1, 1.7976931348623157e308), (2, -1.7976931348623157e308), "
               "(3, 4.9406564584124654e-324), (4, -4.9406564584124654e-324), (5, 2.2250738585072014e-308), "
               "(6, -0e0), (7, 0.1), (8, 1e0/3), (9, 123456789012345680000), (10, NULL)");

    const agent_result r = db.convert();
    EXPECT_EQ(r.status, 0) << show(r);
    expect_same_rows(db.my.query("SELECT * FROM ints ORDER BY id"), db.pg("SELECT * FROM ints ORDER BY id"), "ints");
    expect_same_rows(db.my.query("SELECT * FROM decs ORDER BY id"), db.pg("SELECT * FROM decs ORDER BY id"), "decs");

    const db_rows my = db.my.query("SELECT id, f FROM reals ORDER BY id");
    const db_rows pg = db.pg("SELECT id, f FROM reals ORDER BY id");
    ASSERT_EQ(my.size(), pg.size());
    for (std::size_t i = 0; i < my.size(); ++i) {
        EXPECT_EQ(my[i][0], pg[i][0]);
        EXPECT_EQ(my[i][1].has_value(), pg[i][1].has_value()) << "row " << i;
        if (my[i][1]) {
            EXPECT_EQ(bits_of(my[i][1]), bits_of(pg[i][1]))
                << "row " << i << ": MySQL " << cell_text(my[i][1]) << ", PostgreSQL " << cell_text(pg[i][1]);
        }
    }
    // The limits really are in the source (the server did not clamp them).
    EXPECT_EQ(bits_of(my[0][1]), bits_of(std::to_string(DBL_MAX)));
    EXPECT_EQ(bits_of(my[2][1]), bits_of(std::string("4.9406564584124654e-324")));
}

// MySQL keeps a FLOAT(M,D) value as the float of the value rounded to D
// places, so that it holds one digit more before the point than M - D: the
// largest a clamping insert leaves, and a value of 8 nines rounded up. Each
// arrives as MySQL shows it, in strict mode and out of it, and the run goes on
// to the later tables. DOUBLE(M,D) holds its values as a double does.
TEST(FaultsValues, FloatWithDigitsArrivesAsMySqlShowsItAtItsLimits) {
    value_dbs db("floatmd");
    db.my.exec("CREATE TABLE fmd (id INT PRIMARY KEY, f FLOAT(10,2), g FLOAT(8,7) NOT NULL, h FLOAT(255,2), "
               "u FLOAT(6,3) UNSIGNED, d DOUBLE(10,2))");
    db.my.exec("SET SESSION sql_mode = ''");
    db.my.exec("INSERT INTO fmd VALUES (1, 1e12, 9.9999999, 3.4028234663852886e38, 1e9, 1e12), "
               "(2, -1e12, -9.9999999, -3.4028234663852886e38, 0.0005, -1e12), "
               "(3, 12345.678, 1.2345678, 1e20, 999.9995, 12345.678), (4, NULL, 0, NULL, NULL, NULL)");
    db.my.exec("SET SESSION sql_mode = DEFAULT");
    db.my.exec("INSERT INTO fmd VALUES (5, 99999999.99, 9.9999999, 0.01, 999.999, 99999999.99), "
               "(6, -0.005, 0.0000001, -1.5e10, 0, 0.001)");
    db.my.exec("CREATE TABLE later (id INT PRIMARY KEY)");
    db.my.exec("INSERT INTO later VALUES (1), (2)");
    // The limits really are in the source: one digit wider than M - D.
    ASSERT_EQ(db.my.query("SELECT f, g FROM fmd WHERE id IN (1, 5) ORDER BY id"),
              (db_rows{{"100000000.00", "10.0000000"}, {"100000000.00", "10.0000000"}}));

    const agent_result r = db.convert();
    EXPECT_EQ(r.status, 0) << show(r);
    // A double column shows its value without the two places MySQL shows.
    expect_same_rows(db.my.query("SELECT * FROM fmd ORDER BY id"),
                     db.pg("SELECT id, f, g, h, u, d::numeric(12,2) FROM fmd ORDER BY id"), "fmd");
    EXPECT_EQ(db.pg("SELECT count(*) FROM later"), (db_rows{{"2"}}));

    // Merging judges the columns by the same room: the table made here takes
    // the rows again, one whose columns hold only M - D digits before the
    // point does not conform.
    const agent_result again = db.run({"--mode=3"});
    EXPECT_EQ(again.status, 0) << show(again);
    EXPECT_EQ(db.pg("SELECT count(*) FROM fmd"), (db_rows{{"12"}}));
    pg_exec(db.name(), "DROP TABLE fmd");
    pg_exec(db.name(), "CREATE TABLE fmd (id integer, f numeric(10,2), g numeric(8,7), h numeric(41,2), "
                       "u numeric(6,3), d double precision)");
    const agent_result narrow = db.run({"--mode=3"});
    EXPECT_EQ(narrow.status, exit_failed) << show(narrow);
    EXPECT_NE(narrow.out.find("fmd: The structure of data source does not conform to the destination table."),
              std::string::npos)
        << show(narrow);
    EXPECT_EQ(db.pg("SELECT count(*) FROM fmd"), (db_rows{{"0"}}));
}

TEST(FaultsValues, RowOfHundredColumnsArrivesEqual) {
    value_dbs db("wide");
    const char* types[] = {"INT", "VARCHAR(30)", "DECIMAL(12,3)", "DATE", "BIGINT"};
    std::string create = "CREATE TABLE wide (c0 INT PRIMARY KEY";
    for (int c = 1; c < 100; ++c) create += ", c" + std::to_string(c) + " " + types[c % 5];
    db.my.exec(create + ")");
    for (int row = 1; row <= 3; ++row) {
        std::string insert = "INSERT INTO wide VALUES (" + std::to_string(row);
        for (int c = 1; c < 100; ++c) {
            const std::string n = std::to_string(row * 1000 + c);
            if (row == 3 && c % 2 == 1) {
                insert += ", NULL";
                continue;
            }
            switch (c % 5) {
            case 0: insert += ", " + n; break;
            case 1: insert += ", 'v\\t" + n + " \\\\ \xC3\xA9'"; break;
            case 2: insert += ", -" + n + ".125"; break;
            case 3: insert += ", '2021-0" + std::to_string(row) + "-" + std::to_string(c % 28 + 1) + "'"; break;
            case 4: insert += ", " + n + "000000000"; break;
            }
        }
        db.my.exec(insert + ")");
    }

    const agent_result r = db.convert();
    EXPECT_EQ(r.status, 0) << show(r);
    const db_rows my = db.my.query("SELECT * FROM wide ORDER BY c0");
    ASSERT_EQ(my.size(), 3u);
    ASSERT_EQ(my[0].size(), 100u);
    expect_same_rows(my, db.pg("SELECT * FROM wide ORDER BY c0"), "wide");
}

TEST(FaultsValues, FiftyMegabyteBlobAndTwentyMegabyteTextArriveWhole) {
    value_dbs db("large");
    db.my.exec("CREATE TABLE big (id INT PRIMARY KEY, b LONGBLOB, t LONGTEXT)");
    // Every byte value in the blob; in the text multi-byte characters and
    // everything COPY escapes.
    std::string all_bytes;
    for (int i = 0; i < 256; ++i) {
        const char hex[] = "0123456789ABCDEF";
        all_bytes += hex[i >> 4];
        all_bytes += hex[i & 15];
    }
    const std::string piece = "h\xC3\xA9llo\t\\n\n\r\\ \xF0\x9F\x98\x80 \xE2\x82\xAC|";  // 24 bytes
    const std::size_t text_bytes = 20u * 1024 * 1024;
    db.my.exec("INSERT INTO big VALUES (1, REPEAT(UNHEX('" + all_bytes + "'), 204800), REPEAT('" + db.my.escape(piece) +
               "', " + std::to_string(text_bytes / piece.size()) +
               ")), (2, '', ''), "
               "(3, NULL, NULL), (4, UNHEX('00FF'), 'x')");
    // SHA-256: MySQL 9 has no MD5().
    const db_rows my = db.my.query("SELECT id, LENGTH(b), SHA2(b, 256), LENGTH(t), SHA2(t, 256) FROM big ORDER BY id");
    ASSERT_EQ(my[0][1], std::optional<std::string>("52428800"));
    ASSERT_EQ(my[0][3], std::optional<std::string>(std::to_string(text_bytes / piece.size() * piece.size())));

    const agent_result r = db.convert();
    EXPECT_EQ(r.status, 0) << show(r);
    expect_same_rows(my,
                     db.pg("SELECT id, octet_length(b), encode(sha256(b), 'hex'), octet_length(t), "
                           "encode(sha256(convert_to(t, 'UTF8')), 'hex') FROM big ORDER BY id"),
                     "big");
    // The row is held a few times over (row buffer, values, COPY text and the
    // client libraries' copies of it), never tens of times. A sanitizer's
    // quarantine keeps freed blocks, so its runs say nothing about this.
    rusage use{};
    getrusage(RUSAGE_CHILDREN, &use);
    std::cerr << "vekagent peak resident set: " << use.ru_maxrss / 1024 << " MB\n";
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(use.ru_maxrss, 1536L * 1024) << "largest child's resident set in KB";
#endif
}

// MySQL's text of a FLOAT keeps six digits: each value must still arrive as the
// float the server stores, every bit of it, and not as its rounded text, read
// through the table, through a named query or through a view selected as one.
TEST(FaultsValues, FloatArrivesAsTheStoredFloatNotItsSixDigitText) {
    value_dbs db("float");
    db.my.exec("CREATE TABLE floats (id INT PRIMARY KEY, f FLOAT, u FLOAT UNSIGNED NOT NULL)");
    db.my.exec("INSERT INTO floats VALUES (1, 1.2345678, 1.2345678), (2, 3.4028234663852886e38, 0), "
               "(3, -3.4028234663852886e38, 0), (4, 1.1754943508222875e-38, 0), (5, 1.401298464324817e-45, 0), "
               "(6, -0e0, 0), (7, 16777216, 16777215), (8, 0.1, 0.1), (9, NULL, 0), (10, 3e-44, 1e-40), "
               "(11, 1.0000001, 0.30000001)");
    db.my.exec("CREATE VIEW floats_view AS SELECT id, f, u FROM floats");

    const agent_result r =
        db.convert_selected("floats\r\nq_floats=SELECT id, f, u FROM floats\r\nv_floats=SELECT * FROM floats_view\r\n");
    EXPECT_EQ(r.status, 0) << show(r);
    const db_rows my = db.my.query("SELECT id, CAST(f AS DOUBLE), CAST(u AS DOUBLE) FROM floats ORDER BY id");
    ASSERT_EQ(my.size(), 11u);
    for (const char* table : {"floats", "q_floats", "v_floats"}) {
        SCOPED_TRACE(table);
        const db_rows pg = db.pg(std::string("SELECT id, f::float8, u::float8 FROM ") + table + " ORDER BY id");
        ASSERT_EQ(pg.size(), my.size());
        for (std::size_t i = 0; i < my.size(); ++i)
            for (std::size_t c = 1; c < 3; ++c) {
                EXPECT_EQ(my[i][c].has_value(), pg[i][c].has_value()) << "row " << i;
                if (my[i][c]) {
                    EXPECT_EQ(bits_of(my[i][c]), bits_of(pg[i][c]))
                        << "row " << i << ": MySQL " << cell_text(my[i][c]) << ", PostgreSQL " << cell_text(pg[i][c]);
                }
            }
    }
    EXPECT_EQ(*my[0][1], "1.2345677614212036");  // the source holds more than its text shows
}

}  // namespace
