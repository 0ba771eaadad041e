#pragma once
// libpqxx as src/postgres uses it, the same whichever version it is built
// against: 6.4 (Debian 12), 7.8 (Ubuntu 24.04), 7.10 (Debian 13) or 8.0
// (Debian testing, Arch, Fedora, Homebrew). Every difference between those
// versions is settled here, by libpqxx's own version macros, so that the rest
// of src/postgres is written once. For src/postgres only: the headers other
// subsystems see name none of these types.
//
// Statements are run as tx.exec(sql), without the description libpqxx 7
// deprecates. The exceptions need no seam: every exception libpqxx throws, in 6.4 as in
// 7.x and 8, is a std::exception (6.4's pqxx_exception is only a mix-in beside it),
// so the edge catches std::exception and asks for the classes it cares about.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pqxx/connection>
#include <pqxx/except>
#include <pqxx/nontransaction>
#include <pqxx/result>
#include <pqxx/transaction>
#include <pqxx/version>

#if PQXX_VERSION_MAJOR < 7
#include <pqxx/prepared_statement>
#else
#include <pqxx/params>
#endif

#if PQXX_VERSION_MAJOR < 6 || (PQXX_VERSION_MAJOR == 6 && PQXX_VERSION_MINOR < 4)
#error "libpqxx 6.4 or later is needed"
#endif

// libpq's connection (PGconn in <libpq-fe.h>).
struct pg_conn;

#if PQXX_VERSION_MAJOR < 7
// Transactions take their isolation level and write policy as plain enums.
using pgs_read_committed_tx = pqxx::transaction<pqxx::read_committed>;
using pgs_snapshot_tx = pqxx::transaction<pqxx::repeatable_read, pqxx::read_only>;
// The class every connection is; transactions are opened on it and a
// transaction's conn() returns it.
using pgs_any_connection = pqxx::connection_base;
#else
using pgs_read_committed_tx = pqxx::transaction<pqxx::isolation_level::read_committed>;
using pgs_snapshot_tx = pqxx::transaction<pqxx::isolation_level::repeatable_read, pqxx::write_policy::read_only>;
// 7.x and 8 have one connection class (connection_base is a deprecated alias
// in 7.x and gone in 8).
using pgs_any_connection = pqxx::connection;
#endif

#if PQXX_VERSION_MAJOR < 8
// A row of a result and a field of a row, as indexing hands them out.
using pgs_row = pqxx::row;
using pgs_field = pqxx::field;
#else
// 8 hands out references into the result, which must outlive them.
using pgs_row = pqxx::row_ref;
using pgs_field = pqxx::field_ref;
#endif

// libpq's side of a connection, for what libpqxx does not speak (a binary
// COPY: libpqxx's streams are text only). Opened as libpqxx opens its own:
// pqxx::broken_connection with libpq's text when the server cannot be
// reached. Notices go nowhere until libpqxx sets its own receiver (libpq's
// default prints them on stderr).
pg_conn* pgs_open_libpq(const std::string& conninfo);
// Closes it; null does nothing.
void pgs_close_libpq(pg_conn* conn) noexcept;

#if PQXX_VERSION_MAJOR < 7
// libpqxx 6.4 lets a program open a connection's libpq side itself only
// through the policy its connection opens and closes it with. The connection
// makes the policy from the connection string alone, so the pgs_connection
// being made tells it where to note the handle through a slot of this thread
// that only its constructor fills. libpqxx comes back to the policy to
// connect anew after a connection was found lost, and to close it.
class pgs_connect_policy : public pqxx::connectionpolicy {
public:
    explicit pgs_connect_policy(const std::string& options)
        : pqxx::connectionpolicy(options), m_noted(std::exchange(slot(), nullptr)) {}

    handle do_startconnect(handle orig) override {
        if (orig) return orig;
        orig = pgs_open_libpq(options());
        if (m_noted) *m_noted = orig;
        return orig;
    }
    handle do_disconnect(handle orig) noexcept override {
        if (m_noted) *m_noted = nullptr;
        pgs_close_libpq(orig);
        return nullptr;
    }

    // Where the next policy made on this thread notes its handle.
    static pg_conn**& slot() noexcept {
        thread_local pg_conn** noted = nullptr;
        return noted;
    }

private:
    pg_conn** m_noted;
};
#endif

// The engine's connection: a libpqxx connection with the libpq connection
// under it, which this program opens itself so that it may speak libpq on it
// (pgs_copy_stream). Not movable: libpqxx's transactions hold on to it.
class pgs_connection {
public:
    // pqxx::broken_connection when the server cannot be reached.
    explicit pgs_connection(const std::string& conninfo);
    ~pgs_connection();
    pgs_connection(const pgs_connection&) = delete;
    pgs_connection& operator=(const pgs_connection&) = delete;

    // What transactions are opened on.
    pgs_any_connection& libpqxx() noexcept { return m_link; }
    const pgs_any_connection& libpqxx() const noexcept { return m_link; }
    // The libpq connection libpqxx is speaking on now (null when libpqxx 6.4
    // has closed it after finding it lost).
    pg_conn* handle() const noexcept;

    // A ROLLBACK that failed while the connection stayed open, with its
    // cause, kept for whoever reports it (the first, until taken).
    void note_rollback_failure(std::string text) noexcept {
        if (m_rollback_failure.empty()) m_rollback_failure = std::move(text);
    }
    std::string take_rollback_failure() noexcept { return std::exchange(m_rollback_failure, std::string()); }

private:
    std::string m_rollback_failure;
#if PQXX_VERSION_MAJOR < 7
    static std::string noted_in(pg_conn** slot, const std::string& conninfo) {
        pgs_connect_policy::slot() = slot;
        return conninfo;
    }

    pg_conn* m_handle = nullptr;
    pqxx::basic_connection_base<pgs_connect_policy> m_link;
#else
    struct closer {
        void operator()(pg_conn* conn) const noexcept { pgs_close_libpq(conn); }
    };
    // Ours; lent to m_link for its life (seize_raw_connection) and taken back
    // before it ends (release_raw_connection).
    std::unique_ptr<pg_conn, closer> m_handle;
    pqxx::connection m_link;
#endif
};

#if PQXX_VERSION_MAJOR < 7
inline pgs_connection::pgs_connection(const std::string& conninfo) : m_link(noted_in(&m_handle, conninfo)) {}
inline pgs_connection::~pgs_connection() = default;
inline pg_conn* pgs_connection::handle() const noexcept { return m_handle; }
#else
inline pgs_connection::pgs_connection(const std::string& conninfo)
    : m_handle(pgs_open_libpq(conninfo)), m_link(pqxx::connection::seize_raw_connection(m_handle.get())) {}
inline pgs_connection::~pgs_connection() {
    // Handed back unclosed; m_handle closes it.
    (void)std::move(m_link).release_raw_connection();
}
inline pg_conn* pgs_connection::handle() const noexcept { return m_handle.get(); }
#endif

// The transaction a table is made ready and loaded in (read committed), held
// by the table's load (pgs_table_load); ours for the same reason.
class pgs_work {
public:
    pgs_work(pgs_connection& connection, const std::string& name)
        : m_connection(connection), m_tx(connection.libpqxx(), name) {}
    pgs_work(const pgs_work&) = delete;
    pgs_work& operator=(const pgs_work&) = delete;

    pqxx::dbtransaction& tx() noexcept { return m_tx; }
    pgs_connection& connection() noexcept { return m_connection; }

private:
    pgs_connection& m_connection;
    pgs_read_committed_tx m_tx;
};

// One statement with text parameters for $1, $2, ...: the values travel apart
// from the text, so they need no quoting and a second statement is refused.
// A value holding NUL is refused (pgs_check_no_nul, naming the statement)
// rather than cut short there by libpq.
pqxx::result pgs_exec_params(pqxx::transaction_base& tx, const std::string& sql,
                             const std::vector<std::string>& values);

template <class... Values>
pqxx::result pgs_exec_params(pqxx::transaction_base& tx, const std::string& sql, const Values&... values) {
    return pgs_exec_params(tx, sql, std::vector<std::string>{std::string(values)...});
}
