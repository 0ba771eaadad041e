/*
 * Provides one process-wide engine connected to the MySQL test server, and a gtest fixture that
 * gives each test a fresh database of its own. Tests change data through the engine and read it
 * back through a second plain client connection (rows, value). SetUp creates the database and
 * TearDown drops it and resets the session, so tests in one process do not see each other's state.
 * Further helpers read one recordset column as texts and build a udb_schema from plain column
 * descriptions.
 */
#include "support/sql_fixture.h"

#include <unistd.h>

#include <atomic>
#include <chrono>

#include "tk/tk_utils.h"

sql_engine& sql_test_engine() {
    // Created on first use and kept for the whole process; later calls reconnect only when the
    // engine reports that it is no longer connected.
    static std::unique_ptr<sql_engine> engine;
    if (!engine) {
        engine = std::make_unique<sql_engine>();
        sql_test_connect(*engine);
    }
    if (!engine->connected()) sql_test_connect(*engine);
    return *engine;
}

void sql_test_connect(sql_engine& engine) {
    const server_address s = mysql_test_server();
    // Uses the shared server's address, user and password, as mysql_test_server reads them from
    // the environment.
    engine.connect(s.host, s.user, s.password, static_cast<unsigned>(s.port));
}

void sql_server_test::SetUp() {
    engine = &sql_test_engine();
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count() % 1000000;
    // The process id, steady-clock ticks modulo one million and a per-process counter keep names
    // apart across parallel processes and tests, e.g. vek_sqlt_4242_123456_0.
    db = "vek_sqlt_" + std::to_string(getpid()) + "_" + std::to_string(stamp) + "_" + std::to_string(counter++);
    // The engine's database calls take the name in wide form.
    wdb = tk_utf8_to_unicode(db);
    engine->execute("CREATE DATABASE `" + db + "` CHARACTER SET utf8mb4");
    ASSERT_TRUE(engine->is_db_exist(wdb));
}

void sql_server_test::TearDown() {
    // The second connection has this test's database as its default, so it is closed before the
    // drop.
    if (m_second) mysql_close(m_second);
    sql_engine& e = sql_test_engine();  // reconnects after a test that broke the connection
    e.execute("DROP DATABASE IF EXISTS `" + db + "`");
    // The session as the engine's connect leaves it, for the next test in this process.
    e.execute("SET SESSION FOREIGN_KEY_CHECKS = 0, SESSION sql_mode = DEFAULT");
}

void sql_server_test::exec(const std::string& written) {
    ASSERT_TRUE(engine->is_db_exist(wdb));
    // mysql_test_sql may rewrite the statement; mysql_seq_rows_session runs first on the engine's
    // session only when it did.
    const std::string sql = mysql_test_sql(written);
    if (sql != written) engine->execute(mysql_seq_rows_session());
    engine->execute(sql);
}

std::unique_ptr<sql_database> sql_server_test::open(int mode) {
    auto p = engine->open_db(wdb, mode);
    // open_db returns a base-class pointer; ownership moves unchanged into a pointer of the
    // derived type.
    return std::unique_ptr<sql_database>(static_cast<sql_database*>(p.release()));
}

MYSQL* sql_server_test::second_connection() {
    if (!m_second) {
        const server_address s = mysql_test_server();
        m_second = mysql_init(nullptr);
        // Its default database is this test's, so rows() can name tables unqualified; a failed
        // connect is recorded as a test failure, and the handle is still returned.
        if (!mysql_real_connect(m_second, s.host.c_str(), s.user.c_str(), s.password.c_str(), db.c_str(),
                                static_cast<unsigned>(s.port), nullptr, 0))
            ADD_FAILURE() << mysql_error(m_second);
    }
    return m_second;
}

std::vector<std::vector<std::optional<std::string>>> sql_server_test::rows(const std::string& sql) {
    std::vector<std::vector<std::optional<std::string>>> out;
    MYSQL* m = second_connection();
    // Reads through the second connection, not the engine's session.
    if (mysql_real_query(m, sql.data(), sql.size()) != 0) {
        ADD_FAILURE() << sql << ": " << mysql_error(m);
        return out;
    }
    const sql_result res(mysql_store_result(m));
    // A statement without a result set gives no rows.
    if (!res) return out;
    const unsigned n = mysql_num_fields(res.get());
    while (MYSQL_ROW row = mysql_fetch_row(res.get())) {
        const unsigned long* len = mysql_fetch_lengths(res.get());
        std::vector<std::optional<std::string>> r;
        for (unsigned i = 0; i < n; ++i)
            r.push_back(row[i] ? std::optional<std::string>(std::string(row[i], len[i])) : std::nullopt);
        out.push_back(std::move(r));
    }
    return out;
}

std::string sql_server_test::value(const std::string& sql) {
    const auto r = rows(sql);
    // No row, no column and a NULL cell all give an empty string.
    if (r.empty() || r[0].empty() || !r[0][0]) return {};
    return *r[0][0];
}

std::vector<std::string> column_texts(udb_recordset& rs, std::size_t column) {
    std::vector<std::string> out;
    // Walks the whole recordset from its start, so earlier reads of the same recordset do not
    // shorten the list.
    for (rs.reset(); !rs.is_eof(); rs.next()) {
        udb_record* r = rs.get_item();
        if (!r) {
            ADD_FAILURE() << "null record before the end";
            break;
        }
        out.push_back((*r)[column].to_string());
    }
    return out;
}

std::unique_ptr<udb_schema> make_schema(const std::vector<schema_column>& cols) {
    auto s = std::make_unique<udb_schema>();
    for (const schema_column& c : cols)
        s->add(std::make_unique<t_ftd>(c.size, udb_name(c.name), static_cast<std::uint16_t>(c.type), c.not_null,
                                       c.auto_increment, c.def, c.subtype));
    return s;
}
