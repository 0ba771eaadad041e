#include "support/test_servers.h"

#include <charconv>
#include <cstdlib>
#include <regex>
#include <stdexcept>

#include "support/sql_quote.h"

namespace {

std::string required_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        throw std::runtime_error(std::string("test server variable ") + name +
                                 " is not set; run the tests through scripts/test or source the env file "
                                 "that scripts/testservers start writes");
    }
    return value;
}

int required_port(const char* name) {
    const std::string text = required_env(name);
    int port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc() || end != text.data() + text.size() || port <= 0 || port > 65535) {
        throw std::runtime_error(std::string("test server variable ") + name + " is not a port: " + text);
    }
    return port;
}

server_address read_server(const char* host, const char* port, const char* user, const char* password) {
    server_address server;
    server.host = required_env(host);
    server.port = required_port(port);
    server.user = required_env(user);
    server.password = required_env(password);
    return server;
}

}  // namespace

server_address mysql_test_server() {
    return read_server("VEK_MYSQL_HOST", "VEK_MYSQL_PORT", "VEK_MYSQL_USER", "VEK_MYSQL_PASSWORD");
}

bool mysql_test_server_is_mariadb() {
    const char* kind = std::getenv("VEK_TESTSERVERS_MYSQL");
    return kind == nullptr || std::string(kind) != "oracle";
}

std::string mysql_test_sql(const std::string& sql) {
    if (mysql_test_server_is_mariadb()) return sql;
    static const std::regex sequence_table(R"(\bseq_([0-9]+)_to_([0-9]+)\b)");
    return std::regex_replace(sql, sequence_table,
                              "(WITH RECURSIVE vek_seq (seq) AS (SELECT $1 UNION ALL SELECT seq + 1 FROM vek_seq "
                              "WHERE seq < $2) SELECT seq FROM vek_seq) AS seq_$1_to_$2");
}

std::string mysql_blob_default(const std::string& literal) {
    return mysql_test_server_is_mariadb() ? "DEFAULT " + literal : "DEFAULT (" + literal + ")";
}

std::string mysql_shown_type(const std::string& mariadb_type) {
    if (mysql_test_server_is_mariadb()) return mariadb_type;
    static const std::regex display_width(R"(\b(tinyint|smallint|mediumint|int|bigint)\(([0-9]+)\))",
                                          std::regex::icase);
    std::string out;
    auto from = mariadb_type.cbegin();
    for (std::sregex_iterator m(mariadb_type.begin(), mariadb_type.end(), display_width), end; m != end; ++m) {
        out.append(from, (*m)[0].first);
        const bool boolean = (*m)[1].str() == "tinyint" && (*m)[2].str() == "1";
        out += boolean ? (*m)[0].str() : (*m)[1].str();
        from = (*m)[0].second;
    }
    out.append(from, mariadb_type.cend());
    return out;
}

std::string mysql_seq_rows_session() {
    return mysql_test_server_is_mariadb() ? "" : "SET SESSION cte_max_recursion_depth = 4294967295";
}

server_address pg_test_server() { return read_server("VEK_PG_HOST", "VEK_PG_PORT", "VEK_PG_USER", "VEK_PG_PASSWORD"); }

std::string pg_connection_string(const server_address& server, const std::string& dbname) {
    return "host=" + pg_conn_value(server.host) + " port=" + std::to_string(server.port) +
           " user=" + pg_conn_value(server.user) + " password=" + pg_conn_value(server.password) +
           " dbname=" + pg_conn_value(dbname);
}
