/*
 * Gives tests direct access to both servers, apart from the code under test: mysql_admin is a
 * MySQL C API connection for statements, queries and escaping, and the pg_ functions each open a
 * short libpqxx connection to a named database. Both return rows as vectors of optional strings,
 * with nullopt for NULL. mysql_user_without_rights creates an account through its own mysql_admin
 * and drops it again on destruction. mysql_wrong_password_code asks the server whether it offers
 * TLS to pick the error code a refused login is expected to give.
 */
#include "support/test_db.h"

#include <pqxx/pqxx>
#include <stdexcept>

#include "sql/sql_exc.h"
#include "sql/sql_res.h"
#include "support/test_servers.h"

mysql_admin::mysql_admin() : m_db(mysql_init(nullptr)) {
    const server_address s = mysql_test_server();
    unsigned int protocol = MYSQL_PROTOCOL_TCP;
    // TCP, so the host and port of the test server are used even for localhost.
    mysql_options(m_db, MYSQL_OPT_PROTOCOL, &protocol);
    if (!mysql_real_connect(m_db, s.host.c_str(), s.user.c_str(), s.password.c_str(), nullptr,
                            static_cast<unsigned>(s.port), nullptr, 0))
        throw std::runtime_error(std::string("mysql connect: ") + mysql_error(m_db));
    // mysql_real_escape_string works in the connection's character set, so the session is set to
    // utf8mb4 before any escape or statement.
    exec("SET NAMES utf8mb4");
}

mysql_admin::~mysql_admin() { mysql_close(m_db); }

mysql_user_without_rights::mysql_user_without_rights(const std::string& name)
    : m_name(name), m_password("norights-" + name) {
    // Dropped first so that an account left over from an earlier run does not make the CREATE
    // fail.
    m_admin.exec("DROP USER IF EXISTS '" + m_admin.escape(m_name) + "'@'%'");
    m_admin.exec("CREATE USER '" + m_admin.escape(m_name) + "'@'%' IDENTIFIED BY '" + m_admin.escape(m_password) + "'");
}

mysql_user_without_rights::~mysql_user_without_rights() {
    try {
        // Errors are swallowed here because this runs in a destructor.
        m_admin.exec("DROP USER IF EXISTS '" + m_admin.escape(m_name) + "'@'%'");
    } catch (const std::exception&) {
        // A server already gone takes the account with it.
    }
}

void mysql_admin::exec(const std::string& written) {
    const std::string sql = mysql_test_sql(written);
    // A statement that mysql_test_sql rewrote is preceded by mysql_seq_rows_session on this
    // connection.
    if (sql != written) exec(mysql_seq_rows_session());
    if (mysql_real_query(m_db, sql.data(), sql.size()) != 0)
        throw std::runtime_error("mysql: " + std::string(mysql_error(m_db)) + " in " + written.substr(0, 200));
    // Drain any result so the next statement can run.
    const sql_result rows(mysql_store_result(m_db));
}

db_rows mysql_admin::query(const std::string& sql) {
    if (mysql_real_query(m_db, sql.data(), sql.size()) != 0)
        throw std::runtime_error("mysql: " + std::string(mysql_error(m_db)) + " in " + sql);
    const sql_result res(mysql_store_result(m_db));
    db_rows rows;
    if (!res) return rows;
    const unsigned n = mysql_num_fields(res.get());
    while (MYSQL_ROW row = mysql_fetch_row(res.get())) {
        unsigned long* len = mysql_fetch_lengths(res.get());
        std::vector<db_cell> cells;
        for (unsigned i = 0; i < n; ++i) {
            if (row[i])
                cells.emplace_back(std::string(row[i], len[i]));
            else
                cells.emplace_back(std::nullopt);
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

std::string mysql_admin::escape(const std::string& bytes) {
    // 2n+1 bytes is the most escaping can produce (every byte escaped, plus a terminating NUL);
    // the string is then cut to the length the call returns.
    std::string out(bytes.size() * 2 + 1, '\0');
    out.resize(mysql_real_escape_string(m_db, out.data(), bytes.data(), bytes.size()));
    return out;
}

namespace {
std::string pg_conninfo(const std::string& dbname) { return pg_connection_string(pg_test_server(), dbname); }

// pqxx exceptions are not all std::exception; turn them into one.
template <class F>
auto pg_call(F f) {
    // A std::exception passes through as it is; anything else becomes a runtime_error with a fixed
    // text.
    try {
        return f();
    } catch (const std::exception&) {
        throw;
    } catch (...) {
        throw std::runtime_error("PostgreSQL failure");
    }
}
}  // namespace

void pg_exec(const std::string& dbname, const std::string& sql) {
    pg_call([&] {
        pqxx::connection c(pg_conninfo(dbname));
        pqxx::nontransaction t(c);
        t.exec(sql);
        return 0;
    });
}

db_rows pg_query(const std::string& dbname, const std::string& sql) {
    return pg_call([&] {
        pqxx::connection c(pg_conninfo(dbname));
        pqxx::nontransaction t(c);
        pqxx::result r = t.exec(sql);
        db_rows rows;
        for (const auto& row : r) {
            std::vector<db_cell> cells;
            for (const auto& f : row) {
                if (f.is_null())
                    cells.emplace_back(std::nullopt);
                else
                    cells.emplace_back(std::string(f.c_str(), f.size()));
            }
            rows.push_back(std::move(cells));
        }
        return rows;
    });
}

bool pg_db_exists(const std::string& dbname) {
    // Connects to the postgres database, since dbname itself may not exist; t.quote turns the name
    // into a literal.
    pqxx::connection c(pg_conninfo("postgres"));
    pqxx::nontransaction t(c);
    return !t.exec("SELECT 1 FROM pg_database WHERE datname = " + t.quote(dbname)).empty();
}

void pg_drop_db(const std::string& dbname) {
    // WITH (FORCE) ends other sessions on the database, so the drop goes through while one is
    // still connected.
    pg_exec("postgres", "DROP DATABASE IF EXISTS " + pg_quote_ident(dbname) + " WITH (FORCE)");
}

void pg_create_db(const std::string& dbname) { pg_exec("postgres", "CREATE DATABASE " + pg_quote_ident(dbname)); }

std::vector<std::string> pg_tables(const std::string& dbname) {
    std::vector<std::string> out;
    // Only tables of the public schema, sorted by name.
    for (const auto& row : pg_query(dbname, "SELECT tablename FROM pg_tables WHERE schemaname = 'public' ORDER BY 1"))
        out.push_back(*row[0]);
    return out;
}

int mysql_wrong_password_code() {
    mysql_admin admin;
    bool offers_tls = false;
    if (mysql_test_server_is_mariadb()) {
        // MariaDB reports TLS support in @@have_ssl as YES.
        const db_rows rows = admin.query("SELECT @@have_ssl");
        offers_tls = !rows.empty() && rows[0][0] && *rows[0][0] == "YES";
    } else {
        // MySQL 8.4 dropped have_ssl; a server that offers TLS has a certificate.
        const db_rows rows = admin.query("SHOW GLOBAL STATUS LIKE 'Current_tls_cert'");
        // The rows of SHOW GLOBAL STATUS hold a name and a value, so the certificate is the second
        // cell; an empty value means no TLS.
        offers_tls = !rows.empty() && rows[0][1] && !rows[0][1]->empty();
    }
    // Without TLS the code is 0x400000 + 1045, 1045 being the server's access-denied code.
    return offers_tls ? sql_insecure_transport_exception::denied_without_tls_code : 0x400000 + 1045;
}
