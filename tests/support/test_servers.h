#pragma once

// Addresses of the private test servers that scripts/testservers starts and
// describes through VEK_MYSQL_* and VEK_PG_* environment variables.
// A missing variable throws std::runtime_error: a server test must fail, not
// skip, when it has no server.

#include <string>

struct server_address {
    std::string host;
    std::string user;
    std::string password;
    int port = 0;
};

// VEK_MYSQL_HOST, VEK_MYSQL_PORT, VEK_MYSQL_USER, VEK_MYSQL_PASSWORD
server_address mysql_test_server();

// The kind of MySQL server the tests run against: MariaDB, or Oracle MySQL
// where the env file says VEK_TESTSERVERS_MYSQL=oracle. Tests compare what
// each server shows in its own way (column types, defaults, error texts).
bool mysql_test_server_is_mariadb();

// A statement of the tests as the server here runs it: MariaDB's sequence
// tables (seq_M_to_N: rows M to N in a column seq), which tests fill their
// tables from, become on Oracle MySQL a table of the same rows made in the
// statement. Such a statement needs the session's recursion limit raised:
// mysql_seq_rows_session() is the statement that does it ("" on MariaDB).
std::string mysql_test_sql(const std::string& sql);
std::string mysql_seq_rows_session();

// A column type as the server here shows it (information_schema's
// COLUMN_TYPE, SHOW CREATE TABLE), given as MariaDB shows it: Oracle MySQL
// shows integer types without their display width, TINYINT(1) excepted.
std::string mysql_shown_type(const std::string& mariadb_type);

// The DEFAULT clause of a TEXT or BLOB column with a literal (in SQL, quoted):
// Oracle MySQL takes such a default only as an expression, DEFAULT ('x').
std::string mysql_blob_default(const std::string& literal);

// Ends a test that needs a feature MariaDB alone has (SEQUENCE, Aria,
// system-versioned tables, RETURNING) as skipped on Oracle MySQL, naming it.
#define SKIP_UNLESS_MARIADB(feature)                                                      \
    do {                                                                                  \
        if (!mysql_test_server_is_mariadb())                                              \
            GTEST_SKIP() << feature << " is a MariaDB feature; the server here is MySQL"; \
    } while (false)

// VEK_PG_HOST, VEK_PG_PORT, VEK_PG_USER, VEK_PG_PASSWORD
server_address pg_test_server();

// A libpq connection string for the server ("host=... port=... ...",
// values quoted), for pqxx::connection.
std::string pg_connection_string(const server_address& server, const std::string& dbname = "postgres");
