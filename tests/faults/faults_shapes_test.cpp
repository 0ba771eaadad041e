// vekagent over the column shapes and defaults of MySQL 8/9 and MariaDB:
// VECTOR columns, DEFAULT (...) expressions, zero dates with a fraction,
// defaults that are no calendar date, FLOAT defaults and FLOAT(M,D) read
// through a query. What PostgreSQL gets is read back and compared with what
// the MySQL server holds.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// A source database in MySQL and its destination in PostgreSQL, both made
// for one test (names carry the process id: runs may share the servers).
class shape_dbs : public scratch_dbs {
public:
    explicit shape_dbs(const std::string& tag) : scratch_dbs("fs_" + tag, {.unique = true}) {}

    bool mariadb() const { return mysql_test_server_is_mariadb(); }
    agent_result run(const std::vector<std::string>& options = {"--mode=0"}) {
        return run_agent(agent_args(options), 300);
    }
    // The same through a profile whose "Selected Tables" are `selected`
    // (bare table names, or name=SQL for a named query).
    agent_result run_selected(const std::string& selected, const std::string& settings = "") {
        const std::string profile = write_profile(m_dir, "run.vek", {src(), dest(), "mode=0\r\n" + settings, selected});
        const scoped_env port("PGPORT", std::to_string(pg_test_server().port));
        return run_agent({"--profile=" + profile}, 300);
    }
    db_rows pg(const std::string& sql) { return pg_query(dest(), sql); }
    // data_type (udt_name for arrays), column_default, is_nullable of each column, in order.
    db_rows pg_columns(const std::string& table) {
        return pg("SELECT column_name, CASE WHEN data_type = 'ARRAY' THEN udt_name ELSE data_type END, "
                  "numeric_precision::text, numeric_scale::text, column_default, is_nullable "
                  "FROM information_schema.columns WHERE table_name = '" +
                  table + "' ORDER BY ordinal_position");
    }

private:
    test_dir m_dir{"fs_profile"};
};

// ---------------------------------------------------------------- date defaults

// Date defaults PostgreSQL cannot take as MySQL means them: the zero date
// with a fraction of any length is the zero date (no date: the column stays
// nullable and a row holding it arrives with NULL there), and a day that is
// not in the calendar (kept under ALLOW_INVALID_DATES) is left out. The
// table arrives with its rows, and the later tables too.
TEST(FaultsShapes, DateDefaultsPostgreSqlCannotTakeAreLeftOut) {
    shape_dbs db("dates");
    db.my.exec("SET SESSION sql_mode = 'ALLOW_INVALID_DATES'");
    db.my.exec("CREATE TABLE leap (id INT PRIMARY KEY, d DATE DEFAULT '2021-02-29', "
               "n DATE NOT NULL DEFAULT '2021-04-31', dt DATETIME DEFAULT '2021-02-30 10:00:00', "
               "z3 TIMESTAMP(3) NOT NULL DEFAULT '0000-00-00 00:00:00.000', "
               "z6 DATETIME(6) NOT NULL DEFAULT '0000-00-00 00:00:00.000000', "
               "z1 DATETIME(1) DEFAULT '0000-00-00 00:00:00.0')");
    db.my.exec("INSERT INTO leap (id, d, n, dt) VALUES (1, '2021-03-01', '2021-04-30', '2021-03-01 10:00:00'), "
               "(2, NULL, '2020-02-29', NULL)");
    db.my.exec("INSERT INTO leap VALUES (3, NULL, '2020-01-01', NULL, '2020-01-01 10:00:00.5', "
               "'2020-01-01 10:00:00.25', '2020-01-01 10:00:00.1')");
    db.my.exec("CREATE TABLE later (id INT PRIMARY KEY)");
    db.my.exec("INSERT INTO later VALUES (1)");

    const agent_result r = db.run();
    EXPECT_EQ(r.status, 0) << show(r);
    const std::optional<std::string> none;
    EXPECT_EQ(db.pg_columns("leap"), (db_rows{{"id", "integer", "32", "0", none, "NO"},
                                              {"d", "date", none, none, none, "YES"},
                                              {"n", "date", none, none, none, "NO"},
                                              {"dt", "timestamp without time zone", none, none, none, "YES"},
                                              {"z3", "timestamp without time zone", none, none, none, "YES"},
                                              {"z6", "timestamp without time zone", none, none, none, "YES"},
                                              {"z1", "timestamp without time zone", none, none, none, "YES"}}));
    EXPECT_EQ(db.pg("SELECT * FROM leap ORDER BY id"),
              (db_rows{{"1", "2021-03-01", "2021-04-30", "2021-03-01 10:00:00", none, none, none},
                       {"2", none, "2020-02-29", none, none, none, none},
                       {"3", none, "2020-01-01", none, "2020-01-01 10:00:00.5", "2020-01-01 10:00:00.25",
                        "2020-01-01 10:00:00.1"}}));
    EXPECT_EQ(db.pg("SELECT count(*) FROM later"), (db_rows{{"1"}}));
}

// ---------------------------------------------------------------- FLOAT defaults

// MySQL tells a FLOAT's default exactly only through a row of its table
// (DEFAULT()), or for a nullable column: that of a NOT NULL column of an
// empty table is left out, never six digits of it.
TEST(FaultsShapes, FloatDefaultOfAnEmptyTableIsExactOrLeftOut) {
    shape_dbs db("floatdef");
    db.my.exec("CREATE TABLE e (id INT PRIMARY KEY, f FLOAT DEFAULT 1234567.89, g FLOAT NOT NULL DEFAULT 0.1, "
               "h FLOAT NOT NULL DEFAULT 0.5)");
    const agent_result r = db.run();
    ASSERT_EQ(r.status, 0) << show(r);
    EXPECT_EQ(db.pg("SELECT column_name, column_default, is_nullable FROM information_schema.columns "
                    "WHERE table_name = 'e' AND column_name <> 'id' ORDER BY ordinal_position"),
              (db_rows{{"f", "1234567.875", "YES"}, {"g", std::nullopt, "NO"}, {"h", std::nullopt, "NO"}}));
}

// ---------------------------------------------------------------- FLOAT(M,D)

// FLOAT(M,D) and FLOAT(M,0) become numeric(M+1,D) however they are read:
// the table, a named query over it, a view; each value as MySQL shows it.
TEST(FaultsShapes, FloatWithDigitsThroughAQueryOrAViewFollowsTheTable) {
    shape_dbs db("floatmd");
    db.my.exec("CREATE TABLE fl (id INT PRIMARY KEY, a FLOAT(10,2), b FLOAT(7,4) NOT NULL, c FLOAT(10,0), "
               "u FLOAT(5,2) UNSIGNED, w FLOAT(255,3))");
    db.my.exec("INSERT INTO fl VALUES (1, 19.99, 123.4567, 123456789, 3.14, 1e20), "
               "(2, -99999999.99, -999.9999, -1234567.5, 0, -0.0005), (3, NULL, 0, NULL, NULL, NULL)");
    db.my.exec("CREATE VIEW vfl AS SELECT * FROM fl");
    const agent_result r =
        db.run_selected("fl\r\nq=SELECT * FROM fl\r\nv=SELECT * FROM vfl\r\nj=SELECT f.a + 0 AS s, f.a FROM fl f\r\n");
    ASSERT_EQ(r.status, 0) << show(r);
    const db_rows types = {
        {"id", "integer", "32", "0", std::nullopt, "NO"}, {"a", "numeric", "11", "2", std::nullopt, "YES"},
        {"b", "numeric", "8", "4", std::nullopt, "NO"},   {"c", "numeric", "11", "0", std::nullopt, "YES"},
        {"u", "numeric", "6", "2", std::nullopt, "YES"},  {"w", "numeric", "42", "3", std::nullopt, "YES"}};
    EXPECT_EQ(db.pg_columns("fl"), types);
    const db_rows expected = db.my.query("SELECT * FROM fl ORDER BY id");
    const std::string values = "SELECT id, a, b, c, u, w FROM ";
    for (const char* table : {"fl", "q", "v"}) {
        const db_rows columns = db.pg_columns(table);
        for (std::size_t i = 1; i < types.size() && i < columns.size(); ++i)  // a query's columns are nullable
            EXPECT_EQ(db_rows({{columns[i][1], columns[i][2], columns[i][3]}}),
                      db_rows({{types[i][1], types[i][2], types[i][3]}}))
                << table << " column " << *types[i][0];
        EXPECT_EQ(db.pg(values + table + " ORDER BY id"), expected) << table;
    }
    // An expression over a FLOAT(M,D) column is a double, as MySQL makes it.
    EXPECT_EQ(db.pg_columns("j")[0][1], "double precision");
    EXPECT_EQ(db.pg_columns("j")[1][2], "11");
}

std::string cell_text(const std::optional<std::string>& c) { return c ? "'" + *c + "'" : "NULL"; }

// ---------------------------------------------------------------- defaults

struct default_case {
    const char* column;      // name and definition
    const char* pg_default;  // information_schema's column_default; nullptr: none
    bool nullable;
    const char* pg_default_mariadb = "same";  // where MariaDB shows the default otherwise
    bool same_row = true;                     // a row taking the default arrives as PostgreSQL's default gives it
};

// Each column's default is what MySQL gives a row that omits it: the row
// MySQL made with every default arrives equal to the row PostgreSQL makes
// with the same INSERT. Defaults PostgreSQL cannot take exactly are left out.
TEST(FaultsShapes, DefaultsArriveAsTheValuesMySqlGivesARowThatOmitsThem) {
    shape_dbs db("defaults");
    const std::vector<default_case> cases = {
        // Constants in parentheses (MySQL 8.0.13+; MariaDB takes them as literals).
        {"t TEXT NOT NULL DEFAULT ('')", "''::text", false},
        {"n INT NOT NULL DEFAULT (0)", "0", false},
        {"c VARCHAR(10) DEFAULT ('x')", "'x'::character varying", true},
        {"q VARCHAR(10) DEFAULT ('it''s\\\\')", "'it''s\\'::character varying", true},
        {"neg INT DEFAULT (-7)", "'-7'::integer", true},
        {"de DECIMAL(5,2) DEFAULT (1.5)", "1.5", true, "1.50"},
        {"dt DATE DEFAULT ('2020-01-02')", "'2020-01-02'::date", true},
        {"bl BLOB DEFAULT (_binary'ab')", "'\\x6162'::bytea", true},
        {"acc VARCHAR(10) DEFAULT ('\xC3\xA9t\xC3\xA9')", "'\xC3\xA9t\xC3\xA9'::character varying", true},
        // A 4-byte character: MySQL tells it, in an expression and in a literal.
        {"emx VARCHAR(10) DEFAULT ('\xF0\x9F\x98\x80x')", "'\xF0\x9F\x98\x80x'::character varying", true,
         "'?x'::character varying", false},
        {"eml VARCHAR(10) DEFAULT '\xF0\x9F\x98\x80y'", "'\xF0\x9F\x98\x80y'::character varying", true,
         "'?y'::character varying", false},
        // The date and the time of the insert.
        {"cd DATE DEFAULT (curdate())", "CURRENT_DATE", true, "same", false},
        {"cd2 DATE DEFAULT (current_date)", "CURRENT_DATE", true, "same", false},
        {"ct DATETIME DEFAULT (now())", "CURRENT_TIMESTAMP", true, "same", false},
        {"ct2 DATETIME DEFAULT (current_timestamp)", "CURRENT_TIMESTAMP", true, "same", false},
        // Other expressions are left out.
        {"ex INT DEFAULT (1 + 2)", nullptr, true, "same", false},
        {"exs VARCHAR(10) DEFAULT (concat('a', 'b'))", nullptr, true, "same", false},
        // FLOAT: the float MySQL stores, not six digits of it.
        {"f FLOAT DEFAULT 1234567.89", "1234567.875", true},
        {"f1 FLOAT NOT NULL DEFAULT 0.1", "0.10000000149011612", false},
        {"fd FLOAT(10,2) DEFAULT 19.99", "19.99", true},
        {"f0 FLOAT(10,0) DEFAULT 123456789", "123456792", true},
    };
    std::string create = "CREATE TABLE d (id INT PRIMARY KEY";
    for (const default_case& c : cases) create += std::string(", ") + c.column;
    db.my.exec("SET SESSION sql_mode = ''");
    db.my.exec(create + ")");
    db.my.exec("INSERT INTO d (id) VALUES (1)");

    const agent_result r = db.run();
    ASSERT_EQ(r.status, 0) << show(r);
    const db_rows columns = db.pg_columns("d");
    ASSERT_EQ(columns.size(), cases.size() + 1);
    std::string same_columns = "id";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const default_case& c = cases[i];
        const db_rows::value_type& col = columns[i + 1];
        const char* expected =
            db.mariadb() && std::string(c.pg_default_mariadb) != "same" ? c.pg_default_mariadb : c.pg_default;
        EXPECT_EQ(col[4], expected ? std::optional<std::string>(expected) : std::nullopt)
            << c.column << ": " << cell_text(col[4]);
        EXPECT_EQ(*col[5], c.nullable ? "YES" : "NO") << c.column;
        if (c.same_row) same_columns += ", " + *col[0];
    }
    pg_exec(db.dest(), "INSERT INTO d (id) VALUES (2)");
    const db_rows rows = db.pg("SELECT " + same_columns + " FROM d ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    for (std::size_t c = 1; c < rows[0].size(); ++c)
        EXPECT_EQ(rows[0][c], rows[1][c])
            << "column " << c << " of " << same_columns << ": from MySQL " << cell_text(rows[0][c])
            << ", PostgreSQL's default " << cell_text(rows[1][c]);
    // The row from MySQL holds the defaults that were left out or computed.
    EXPECT_EQ(db.pg("SELECT ex, exs, cd IS NOT NULL, ct IS NOT NULL FROM d WHERE id = 1"),
              (db_rows{{"3", "ab", "t", "t"}}));
}

// MySQL 9.7 is what VEK_MYSQL_* points at, or the shape cannot be made.
#define REQUIRE_ORACLE_MYSQL(db)                                                         \
    if ((db).mariadb())                                                                  \
    GTEST_SKIP() << "VECTOR is a column type of MySQL 9; VEK_MYSQL_* points at MariaDB " \
                    "(CI runs this test against MySQL 9.7 as well)"

// ---------------------------------------------------------------- VECTOR (MySQL 9)

// The float32 of n little-endian bytes given as hexadecimal digits.
std::vector<float> floats_of_hex(const std::string& hex) {
    std::vector<float> out;
    for (std::size_t i = 0; i + 8 <= hex.size(); i += 8) {
        std::uint32_t bits = 0;
        for (std::size_t k = 0; k < 4; ++k)
            bits |= static_cast<std::uint32_t>(std::stoul(hex.substr(i + 2 * k, 2), nullptr, 16)) << (8 * k);
        float x;
        std::memcpy(&x, &bits, sizeof x);
        out.push_back(x);
    }
    return out;
}

// PostgreSQL's text of a real[] ("{1.5,-2.25}") as its floats.
std::vector<float> floats_of_array(const std::string& text) {
    std::vector<float> out;
    if (text.size() < 2) return out;
    const std::string inner = text.substr(1, text.size() - 2);
    std::size_t at = 0;
    while (at < inner.size()) {
        std::size_t end = inner.find(',', at);
        if (end == std::string::npos) end = inner.size();
        out.push_back(std::strtof(inner.substr(at, end - at).c_str(), nullptr));
        at = end + 1;
    }
    return out;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

TEST(FaultsShapes, VectorArrivesAsRealArrayOfTheSameFloats) {
    shape_dbs db("vector");
    REQUIRE_ORACLE_MYSQL(db);
    db.my.exec("CREATE TABLE vec (id INT PRIMARY KEY, v VECTOR(3), w VECTOR(2) NOT NULL, f FLOAT, "
               "fd FLOAT(6,2), t VARCHAR(10))");
    db.my.exec("INSERT INTO vec VALUES "
               "(1, STRING_TO_VECTOR('[1.5,-2.25,3.1415927]'), STRING_TO_VECTOR('[1.17549435e-38,3.4028235e38]'), "
               "1234567.89, 19.99, 'a'), "
               "(2, NULL, STRING_TO_VECTOR('[0,-0]'), NULL, NULL, NULL), "
               "(3, STRING_TO_VECTOR('[0.1,-1e-30,16777217]'), STRING_TO_VECTOR('[-3.4028235e38,1e30]'), 0.1, "
               "-0.5, 'c')");
    const agent_result r = db.run_selected("vec\r\nq=SELECT id, w, v FROM vec\r\n");
    ASSERT_EQ(r.status, 0) << show(r);
    EXPECT_EQ(db.pg_columns("vec"),
              (db_rows{{"id", "integer", "32", "0", std::nullopt, "NO"},
                       {"v", "_float4", std::nullopt, std::nullopt, std::nullopt, "YES"},
                       {"w", "_float4", std::nullopt, std::nullopt, std::nullopt, "NO"},
                       {"f", "double precision", "53", std::nullopt, std::nullopt, "YES"},
                       {"fd", "numeric", "7", "2", std::nullopt, "YES"},
                       {"t", "character varying", std::nullopt, std::nullopt, std::nullopt, "YES"}}));
    EXPECT_EQ(db.pg_columns("q")[1][1], "_float4");
    // Every float bit for bit, read by the table and by the query.
    const db_rows my = db.my.query("SELECT id, HEX(v), HEX(w) FROM vec ORDER BY id");
    for (const char* sql :
         {"SELECT id, v::text, w::text FROM vec ORDER BY id", "SELECT id, v::text, w::text FROM q ORDER BY id"}) {
        const db_rows pg = db.pg(sql);
        ASSERT_EQ(pg.size(), my.size()) << sql;
        for (std::size_t i = 0; i < my.size(); ++i) {
            EXPECT_EQ(pg[i][0], my[i][0]);
            for (std::size_t c = 1; c <= 2; ++c) {
                ASSERT_EQ(pg[i][c].has_value(), my[i][c].has_value()) << sql << " row " << i << " column " << c;
                if (!my[i][c]) continue;
                EXPECT_TRUE(same_bits(floats_of_hex(*my[i][c]), floats_of_array(*pg[i][c])))
                    << sql << " row " << i << " column " << c << ": MySQL " << *my[i][c] << ", PostgreSQL "
                    << *pg[i][c];
            }
        }
    }
    // The other columns as they are read without a VECTOR beside them.
    EXPECT_EQ(db.pg("SELECT id, f, fd, t FROM vec ORDER BY id"),
              (db_rows{{"1", "1234567.875", "19.99", "a"},
                       {"2", std::nullopt, std::nullopt, std::nullopt},
                       {"3", "0.10000000149011612", "-0.50", "c"}}));
}

TEST(FaultsShapes, VectorColumnsInADefinitionsOnlyRunAreRealArrays) {
    shape_dbs db("vecdefs");
    REQUIRE_ORACLE_MYSQL(db);
    db.my.exec("CREATE TABLE vec (id INT PRIMARY KEY, v VECTOR(3), w VECTOR(2) NOT NULL)");
    db.my.exec("INSERT INTO vec VALUES (1, STRING_TO_VECTOR('[1,2,3]'), STRING_TO_VECTOR('[4,5]'))");
    const agent_result r = db.run_selected("vec\r\nq=SELECT w FROM vec\r\n", "only definitions=1\r\n");
    ASSERT_EQ(r.status, 0) << show(r);
    EXPECT_EQ(db.pg_columns("vec"), (db_rows{{"id", "integer", "32", "0", std::nullopt, "NO"},
                                             {"v", "_float4", std::nullopt, std::nullopt, std::nullopt, "YES"},
                                             {"w", "_float4", std::nullopt, std::nullopt, std::nullopt, "NO"}}));
    EXPECT_EQ(db.pg_columns("q")[0][1], "_float4");
    EXPECT_EQ(db.pg("SELECT count(*) FROM vec"), (db_rows{{"0"}}));
}

// A query's FLOAT arrives exactly only through the binary protocol, which
// cannot carry a VECTOR: such a query is refused with its reason, never read
// with six digits; the other tables still arrive.
TEST(FaultsShapes, QueryWithVectorAndFloatIsRefusedNotRoundedToSixDigits) {
    shape_dbs db("vecfloat");
    REQUIRE_ORACLE_MYSQL(db);
    db.my.exec("CREATE TABLE vec (id INT PRIMARY KEY, v VECTOR(2), f FLOAT)");
    db.my.exec("INSERT INTO vec VALUES (1, STRING_TO_VECTOR('[1,2]'), 1234567.89)");
    const agent_result r = db.run_selected("q=SELECT id, v, f FROM vec\r\nvec\r\n");
    EXPECT_EQ(r.status, exit_failed) << show(r);
    EXPECT_NE(r.out.find("The FLOAT column 'f' would arrive with six digits only"), std::string::npos) << show(r);
    EXPECT_EQ(db.pg("SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' ORDER BY 1"),
              (db_rows{{"vec"}}));
    EXPECT_EQ(db.pg("SELECT id, v::text, f FROM vec"), (db_rows{{"1", "{1,2}", "1234567.875"}}));
}

}  // namespace
