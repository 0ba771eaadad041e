#include "postgres/pgs_load.h"

#include <libpq-fe.h>

#include <string>

#include "postgres/pgs_edge.h"
#include "postgres/pgs_engi.h"
#include "tk/tk_log.h"

pgs_table_load::pgs_table_load(pgs_engine& engine) : m_engine(engine), m_work(engine.connection(), "insert records") {}

pgs_table_load::~pgs_table_load() { abandon("pgs_table_load::dtor"); }

pgs_copy_stream& pgs_table_load::start_copy(const std::string& statement) { return m_copy.emplace(m_work, statement); }

void pgs_table_load::commit() {
    if (m_copy) {
        // The server reports a refused row when the COPY ends.
        m_copy->finish();
        m_copy.reset();
    }
    // A commit that fails ends the transaction too: the server rolled it
    // back, or the connection is gone; there is nothing left to roll back.
    m_open = false;
    try {
        m_work.tx().commit();
    } catch (const std::exception& e) {
        throw pgs_exception_from(e, {}, &connection().libpqxx());
    }
}

void pgs_table_load::abandon(const char* who) noexcept {
    if (!m_open) return;
    m_open = false;
    // The server drops the COPY and answers with an error, read there, so
    // that the connection can take the rollback.
    m_copy.reset();
    tk_trace(2, "%s: rolling back", who);
    bool raised = false;
    try {
        m_work.tx().abort();
    } catch (...) {
        raised = true;
    }
    // libpqxx hands a ROLLBACK that failed to the connection's notice
    // handlers instead of raising it: the session's state tells whether the
    // transaction ended, and libpq's last error why not.
    pg_conn* conn = connection().handle();
    if (!conn || !connection().libpqxx().is_open() || PQstatus(conn) != CONNECTION_OK) {
        // The server rolls back what a connection it lost had.
        tk_trace(3,
                 "%s: the rollback was not sent: the connection to the server is lost (the server rolls back "
                 "what it had)",
                 who);
        return;
    }
    if (!raised && PQtransactionStatus(conn) == PQTRANS_IDLE) {
        tk_trace(2, "%s: rolled back", who);
        return;
    }
    note_rollback_failure(who, PQerrorMessage(conn));
    // A later statement on this connection would run inside the table's
    // transaction and could commit what the load had half done: the
    // connection is broken off instead, and the server rolls back.
    m_engine.break_connection();
}

void pgs_table_load::note_rollback_failure(const char* who, const char* libpq_text) noexcept {
    try {
        std::string cause = pgs_readable_text(libpq_text);
        if (cause.empty()) cause = "the transaction is still open";
        tk_trace(3, "%s: the rollback failed: %s", who, cause.c_str());
        connection().note_rollback_failure("The rollback of the table's load failed: " + cause);
    } catch (...) {
        tk_trace(3, "%s: the rollback failed", who);
    }
}
