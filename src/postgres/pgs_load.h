#pragma once
// The load of one destination table: one transaction, in which the table is
// made ready (its lock taken, dropped, created) and then its rows go in
// through one COPY, all committed at once. The COPY borrows the transaction,
// as a libpqxx stream_to borrows its work, and is declared after it, so a COPY
// still open always ends before its transaction does. For src/postgres only.
#include <optional>
#include <string>

#include "postgres/pgs_copy.h"
#include "postgres/pgs_pqxx.h"

class pgs_engine;

class pgs_table_load {
public:
    // Opens the transaction ("insert records") on the engine's connection:
    // libpqxx's exception when it cannot be opened.
    explicit pgs_table_load(pgs_engine& engine);
    // A load neither committed nor abandoned is abandoned. Never throws.
    ~pgs_table_load();
    pgs_table_load(const pgs_table_load&) = delete;
    pgs_table_load& operator=(const pgs_table_load&) = delete;

    // The transaction, for the statements that make the table ready and read
    // it back; none may run once the COPY has started.
    pqxx::dbtransaction& tx() noexcept { return m_work.tx(); }
    pgs_connection& connection() noexcept { return m_work.connection(); }

    // Starts the COPY (the whole statement) in the transaction:
    // pgs_load_failure with the server's text when it refuses.
    pgs_copy_stream& start_copy(const std::string& statement);
    bool copying() const noexcept { return m_copy.has_value(); }

    // Ends the COPY, when one was started, and commits: the table and its
    // rows become visible to other sessions here. A row the server refuses
    // when the COPY ends, or a commit that fails, is pgs_exception with the
    // server's text, and nothing of the table is kept (abandon ends what is
    // left).
    void commit();

    // However a load fails, it ends here: a COPY still open ends as failed
    // (the server stores none of it), then the transaction rolls back, so
    // nothing of the table is kept. What the rollback came to goes to the
    // trace after `who`; a rollback that fails on a connection that stays
    // open is kept on the connection with its cause, to be reported, and the
    // engine breaks the connection off, so that the server rolls back and no
    // later statement runs inside the transaction. Once committed or
    // abandoned, does nothing.
    void abandon(const char* who) noexcept;

private:
    // Kept on the connection, for the run to report with the table.
    void note_rollback_failure(const char* who, const char* libpq_text) noexcept;

    pgs_engine& m_engine;
    pgs_work m_work;
    std::optional<pgs_copy_stream> m_copy;  // borrows m_work
    bool m_open = true;                     // neither committed nor abandoned
};
