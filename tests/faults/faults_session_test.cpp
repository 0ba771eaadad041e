// vekagent against a MySQL server whose global settings would cut what a
// session reads or end the session while it waits: a DBA's row limit,
// statement time limits, max_join_size, a short group_concat_max_len, a short
// wait_timeout. Each test starts a server pair of its own, as the settings
// are the server's, and sets them as a DBA does (SET GLOBAL), which every new
// session then starts with.

#include <gtest/gtest.h>

#include <pqxx/pqxx>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/agent_db.h"
#include "support/agent_proc.h"
#include "support/bounded_wait.h"
#include "support/own_servers.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"
#include "support/test_servers.h"

namespace {

// A table of `rows` rows (at most 100,000): id 1..rows and a text.
void make_table(mysql_admin& my, const std::string& name, int rows) {
    my.exec("CREATE TABLE " + name + " (id INT PRIMARY KEY, v VARCHAR(20))");
    my.exec("CREATE TEMPORARY TABLE IF NOT EXISTS digits (i INT)");
    my.exec("DELETE FROM digits");
    my.exec("INSERT INTO digits VALUES (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)");
    // A temporary table may be named once in a statement: its copies for the join.
    for (const char* copy : {"d1", "d2", "d3", "d4"}) {
        my.exec(std::string("CREATE TEMPORARY TABLE IF NOT EXISTS ") + copy + " (i INT)");
        my.exec(std::string("DELETE FROM ") + copy);
        my.exec(std::string("INSERT INTO ") + copy + " SELECT i FROM digits");
    }
    my.exec("INSERT INTO " + name +
            " SELECT n, CONCAT('row ', n) FROM (SELECT a.i * 10000 + b.i * 1000 + c.i * 100 + d.i * 10 + e.i + 1 AS n "
            "FROM digits a, d1 b, d2 c, d3 d, d4 e) s WHERE n <= " +
            std::to_string(rows));
}

// The run's arguments with a profile that selects `selected` (one
// "Selected Tables" line each: a table, or name=SELECT for a named query),
// the profile written into dir. A profile holds no PostgreSQL port: the
// client library's variable, which the caller sets, names it.
std::vector<std::string> profile_args(const scratch_dbs& dbs, const test_dir& dir,
                                      const std::vector<std::string>& selected) {
    std::string lines;
    for (const std::string& line : selected) lines += line + "\r\n";
    std::vector<std::string> args = dbs.agent_args();
    args.push_back("--profile=" + write_profile(dir, "p.vek", {dbs.src(), dbs.dest(), "mode=1\r\n", lines}));
    return args;
}

long long pg_count(const std::string& db, const std::string& table) {
    return std::stoll(pg_query(db, "SELECT count(*) FROM " + table)[0][0].value_or("-1"));
}

}  // namespace

// Each global below alone would cut a table or fail it; the run reads every
// table whole (the count on its second connection too) and a named query's
// GROUP_CONCAT whole.
TEST(FaultsSession, no_global_limit_cuts_or_ends_a_read) {
    own_servers servers;
    scratch_dbs dbs("fses_limits");
    make_table(dbs.my, "big", 20000);
    const bool mariadb = mysql_test_server_is_mariadb();
    struct limit_case {
        const char* label;
        std::string set;    // the global that would cut or fail the read
        std::string reset;  // the server's own value again
    };
    const std::vector<limit_case> cases = {
        {"row limit", "SET GLOBAL sql_select_limit = 7", "SET GLOBAL sql_select_limit = DEFAULT"},
        {"statement time limit",
         mariadb ? "SET GLOBAL max_statement_time = 0.001" : "SET GLOBAL max_execution_time = 1",
         mariadb ? "SET GLOBAL max_statement_time = DEFAULT" : "SET GLOBAL max_execution_time = DEFAULT"},
        {"join size", "SET GLOBAL max_join_size = 10", "SET GLOBAL max_join_size = DEFAULT"},
        {"group_concat_max_len", "SET GLOBAL group_concat_max_len = 10", "SET GLOBAL group_concat_max_len = DEFAULT"},
    };
    const test_dir dir("fses_limits");
    const scoped_env pgport("PGPORT", std::to_string(pg_test_server().port));
    const std::vector<std::string> args =
        profile_args(dbs, dir,
                     {"big", "q_concat=SELECT GROUP_CONCAT(id ORDER BY id SEPARATOR ',') AS ids, COUNT(*) AS n FROM "
                             "big WHERE id <= 3000"});
    std::string want_ids;
    for (int i = 1; i <= 3000; ++i) want_ids += (i > 1 ? "," : "") + std::to_string(i);
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.label);
        dbs.my.exec(c.set);
        const agent_result r = run_agent(args, 300);
        dbs.my.exec(c.reset);
        EXPECT_EQ(r.status, 0) << show(r);
        EXPECT_NE(r.out.find("Converting table big(20000 records)"), std::string::npos) << show(r);
        EXPECT_EQ(pg_query(dbs.dest(), "SELECT count(*)::text, count(DISTINCT id)::text, max(v) FROM big"),
                  (db_rows{{"20000", "20000", "row 9999"}}));
        EXPECT_EQ(pg_query(dbs.dest(), "SELECT ids = '" + want_ids + "', n::text FROM q_concat"),
                  (db_rows{{"t", "3000"}}));
    }
}

// A run held up between tables (the destination table in use by another
// session, which the run waits for a while) leaves its MySQL connections idle
// for longer than a short wait_timeout: the next table is still read, and
// counted, on them.
TEST(FaultsSession, a_run_held_up_between_tables_outlasts_a_short_wait_timeout) {
    own_servers servers;
    scratch_dbs dbs("fses_idle");
    make_table(dbs.my, "a_held", 2);
    make_table(dbs.my, "b_free", 3);
    make_table(dbs.my, "c_free", 2);
    pg_exec(dbs.dest(), "CREATE TABLE a_held (id integer, v varchar(20)); INSERT INTO a_held VALUES (-1, 'old')");
    dbs.my.exec("SET GLOBAL wait_timeout = 1");
    auto holder = std::make_unique<pqxx::connection>(pg_connection_string(pg_test_server(), dbs.dest()));
    auto holding = std::make_unique<pqxx::work>(*holder);
    holding->exec("SELECT count(*) FROM a_held");

    const agent_result r = run_agent(dbs.agent_args({"--mode=1"}), 120);
    holding.reset();
    holder.reset();
    dbs.my.exec("SET GLOBAL wait_timeout = DEFAULT");

    EXPECT_EQ(r.status, 255) << show(r);
    EXPECT_NE(r.out.find("is in use by another session"), std::string::npos) << show(r);
    EXPECT_EQ(r.out.find("gone away"), std::string::npos) << show(r);
    EXPECT_NE(r.out.find("Converting table b_free(3 records)"), std::string::npos) << show(r);
    EXPECT_NE(r.out.find("Converting table c_free(2 records)"), std::string::npos) << show(r);
    EXPECT_EQ(pg_count(dbs.dest(), "b_free"), 3);
    EXPECT_EQ(pg_count(dbs.dest(), "c_free"), 2);
}

// A value the server cannot send whole it sends cut or changed with only a
// warning: a function's result longer than max_allowed_packet as NULL, a
// CAST that does not fit as another number. The table or query is refused
// as a failed read, naming the server's warning; the others still arrive.
TEST(FaultsSession, a_value_the_server_sent_cut_or_changed_refuses_its_table) {
    own_servers servers("--max-allowed-packet=1M");
    scratch_dbs dbs("fses_cut");
    make_table(dbs.my, "ok", 3);
    struct cut_case {
        const char* name;
        const char* query;
        const char* warning;
    };
    const std::vector<cut_case> cases = {
        {"q_packet", "SELECT id, REPEAT('x', 2000000) AS r FROM ok", "(warning 1301: "},
        {"q_cast", "SELECT id, CAST('12abc' AS SIGNED) AS n FROM ok", "(warning 1292: "},
    };
    std::vector<std::string> selected = {"ok"};
    for (const cut_case& c : cases) selected.push_back(std::string(c.name) + "=" + c.query);
    const test_dir dir("fses_cut");
    const scoped_env pgport("PGPORT", std::to_string(pg_test_server().port));
    const agent_result r = run_agent(profile_args(dbs, dir, selected), 120);
    EXPECT_EQ(r.status, 255) << show(r);
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(r.out.find("Error:\n" + std::string(c.name) + ": The MySQL server did not send every value whole " +
                             c.warning),
                  std::string::npos)
            << show(r);
    }
    EXPECT_EQ(pg_tables(dbs.dest()), (std::vector<std::string>{"ok"}));
    EXPECT_EQ(pg_count(dbs.dest(), "ok"), 3);
}

// MySQL makes a JSON document's text as it sends it; one longer than
// max_allowed_packet goes out as '' with warning 1301, never valid JSON.
TEST(FaultsSession, a_json_document_over_max_allowed_packet_refuses_its_table) {
    own_servers servers;
    scratch_dbs dbs("fses_json");
    if (mysql_test_server_is_mariadb()) GTEST_SKIP() << "MariaDB stores JSON as text and sends it as stored";
    dbs.my.exec("CREATE TABLE doc (id INT PRIMARY KEY, j JSON)");
    dbs.my.exec("INSERT INTO doc VALUES (1, JSON_ARRAY('small')), (2, JSON_ARRAY(REPEAT('x', 600000), "
                "REPEAT('y', 600000)))");
    make_table(dbs.my, "ok", 2);
    // Stored while the limit was larger: the run's sessions start with 1 MB.
    dbs.my.exec("SET GLOBAL max_allowed_packet = 1048576");
    const agent_result r = run_agent(dbs.agent_args({"--mode=1"}), 120);
    EXPECT_EQ(r.status, 255) << show(r);
    EXPECT_NE(r.out.find("Error:\ndoc: The MySQL server did not send every value whole (warning 1301: "),
              std::string::npos)
        << show(r);
    EXPECT_EQ(pg_tables(dbs.dest()), (std::vector<std::string>{"ok"}));
}

// A row larger than the client library receives (1 GB, the most the
// protocol carries; here the client's limit is lowered to 1 MB in the
// option file, as a 1 GB row is too heavy for a test) makes the library
// drop the connection, though the server is fine. The run says which row it
// was, and the later tables are read on a new connection.
TEST(FaultsSession, a_row_larger_than_the_client_receives_costs_only_its_table) {
    own_servers servers;
    scratch_dbs dbs("fses_row");
    dbs.my.exec("CREATE TABLE a_big (id INT PRIMARY KEY, b LONGBLOB)");
    dbs.my.exec("INSERT INTO a_big VALUES (1, 'small'), (2, REPEAT('x', 3000000)), (3, 'small')");
    make_table(dbs.my, "b_after", 3);
    const test_dir home("fses_row_home");
    home.write(".my.cnf", "[client]\nmax-allowed-packet=1048576\n");
    const scoped_env home_env("HOME", home.path());

    const agent_result r = run_agent(dbs.agent_args({"--mode=1"}), 120);
    EXPECT_EQ(r.status, 255) << show(r);
    EXPECT_NE(r.out.find("The row is larger than the 1 MB the MySQL client library can receive (a_big, record #2)."),
              std::string::npos)
        << show(r);
    EXPECT_EQ(r.out.find("was lost"), std::string::npos) << show(r);
    EXPECT_NE(r.out.find("Converting table b_after(3 records)"), std::string::npos) << show(r);
    EXPECT_EQ(pg_tables(dbs.dest()), (std::vector<std::string>{"b_after"}));
    EXPECT_EQ(pg_count(dbs.dest(), "b_after"), 3);
}
