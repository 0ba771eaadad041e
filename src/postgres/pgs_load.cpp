#include "postgres/pgs_load.h"

#include "postgres/pgs_edge.h"
#include "tk/tk_log.h"

pgs_table_load::pgs_table_load(pgs_connection& connection) : m_work(connection, "insert records") {}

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
    try {
        // A ROLLBACK that fails is not raised: it fails when the connection is
        // gone, and then the server has ended the transaction itself.
        m_work.tx().abort();
        if (connection().libpqxx().is_open())
            tk_trace(2, "%s: rolled back", who);
        else
            tk_trace(3,
                     "%s: the rollback was not sent: the connection to the server is lost (the server rolls back "
                     "what it had)",
                     who);
    } catch (const std::exception& e) {
        tk_trace(3, "%s: the rollback failed: %s", who, e.what());
        note_rollback_failure(e.what());
    } catch (...) {
        tk_trace(3, "%s: the rollback failed: unknown error", who);
        note_rollback_failure("unknown error");
    }
}

void pgs_table_load::note_rollback_failure(const char* cause) noexcept {
    try {
        connection().note_rollback_failure(std::string("The rollback of the table's load failed: ") + cause);
    } catch (...) {
        // No memory for the text: the trace has it.
    }
}
