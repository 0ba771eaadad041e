#pragma once
// The one link to the destination PostgreSQL server: connection parameters,
// the connection itself, and the database-level statements.
#include <memory>
#include <string>

#include "platform/pf_sock.h"
#include "postgres/pgs_vali.h"
#include "tk/tk_singl.h"

class pgs_database;
// The connection: libpqxx's, with the libpq connection under it
// (pgs_pqxx.h), complete only in src/postgres, so that both stay behind it.
class pgs_connection;

class pgs_engine : public tk_singleton<pgs_engine> {
public:
    pgs_engine();
    ~pgs_engine() override;

    // Replaces the connection by a new one; the old one stays when this fails.
    // An empty host, password and port 0 leave them to libpq's defaults (the
    // password then comes from PGPASSWORD or ~/.pgpass); an empty
    // database name connects to the maintenance database "postgres", or to
    // template1 when that cannot be opened. The remembered host, name and
    // port are kept when not given.
    void connect(const std::string& host, const std::string& user, const std::string& password,
                 const std::string& dbname_utf8, int port);

    // Names are folded the way the server folds an unquoted name
    // (pgs_fold_name) and then always sent quoted, so a database created
    // under a name is found, opened and dropped under that same name.
    bool is_db_exist(const std::wstring& name);
    // True for a template database (template0, template1, or one marked so):
    // is_db_exist does not count it, as a conversion never goes into one.
    bool is_template_db(const std::wstring& name);
    void deletes_db(const std::wstring& name);
    // Before a database is dropped to be created again: pgs_exception naming
    // every reason the drop or the CREATE DATABASE after it would fail (the
    // user may not create databases, does not own this one, other sessions
    // are connected to it or to template1, it is the maintenance database),
    // so that nothing is dropped that cannot be made again. Does nothing when
    // the database does not exist.
    void check_recreatable(const std::wstring& name);
    std::unique_ptr<pgs_database> open_db(const std::wstring& name);
    std::unique_ptr<pgs_database> create_db_exist(const std::wstring& name);

    // The connection every PostgreSQL statement of the system runs on;
    // pgs_exception when no connect has succeeded yet.
    pgs_connection& connection();
    bool is_connected() const noexcept { return m_connection != nullptr; }
    // From any thread, for a server that has stopped answering: shuts the
    // connection down at its socket, so that the statement waiting on it
    // fails at once with a broken connection. The connection is then broken
    // until reopen_if_broken. Does nothing before a connect has succeeded
    // (a connect gives up on its own). Never throws.
    void break_connection() noexcept;
    // After break_connection: connects again to the database the broken
    // connection was on (connect's exceptions when that fails).
    void reopen_if_broken();
    // A connection is made and may be used: it was not broken off, and the
    // client library has not found it closed (the server ended the session,
    // shut down or went away). A server that went away since the last call
    // is found by the next one. Never throws.
    bool connection_usable() const noexcept;

    // Timestamps with time zone that this session reads are taken in this
    // zone from now on (and after a reconnect): the zone name when the server
    // knows it and it is offset_seconds from UTC now, else that fixed offset.
    // pgs_exception when the server refuses.
    void use_time_zone(const std::string& name, int offset_seconds);

    const std::string& db_name() const noexcept { return m_db_name; }
    const std::string& host() const noexcept { return m_host; }
    const std::string& user() const noexcept { return m_user; }
    const std::string& password() const noexcept { return m_password; }
    int port() const noexcept { return m_port; }
    pgs_name_validator& name_rules() noexcept { return *m_name_rules; }

    // The libpq connection string connect builds (every value quoted; no
    // password= for an empty password).
    static std::string connection_string(const std::string& host, const std::string& user, const std::string& password,
                                         const std::string& dbname_utf8, int port);

private:
    static void lift_session_limits(pgs_connection& conn);
    void set_time_zone(pgs_connection& conn) const;

    std::string m_db_name;
    // What the current connection was opened on (empty: the maintenance
    // database).
    std::string m_connected_db;
    std::string m_host;
    std::string m_user;
    std::string m_password;
    int m_port = 0;
    // use_time_zone's: the zone name (empty: none) or else the offset.
    std::string m_zone_name;
    int m_zone_offset = 0;
    bool m_zone_set = false;
    std::unique_ptr<pgs_connection> m_connection;
    std::unique_ptr<pgs_name_validator> m_name_rules;
    // Holds the connection's socket for break_connection, which another
    // thread calls while this one may be replacing the connection.
    pf_connection_breaker m_breaker;
};
