#pragma once
// One PostgreSQL table as a recordset. On the destination side it reads back
// the table's columns and row count when opened and loads rows through one
// COPY in one transaction; complete() ends the COPY and commits. Opened for
// reading (or over a SELECT text) it walks the rows of one snapshot.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "postgres/pgs_cbin.h"
#include "postgres/pgs_cchk.h"
#include "postgres/pgs_cline.h"
#include "udb/udb_recs.h"
#include "udb/udb_rel.h"

class pgs_database;
class pgs_table_load;
class pgs_engine;
class pgs_row_reader;

class pgs_recordset : public udb_recordset {
public:
    // The mode that opens a table for reading.
    static constexpr int read_mode = 1;

    // key: a table key of the database's table map ("schema.table"). With
    // read_mode the table's columns, keys and count are read in the snapshot
    // its rows are then read in (see pgs_row_reader); the snapshot holds the
    // database's connection until the recordset is deleted. Any other mode
    // opens it for appending; with `load` (the table's load, in which the
    // table was made ready: dropped, created) the columns and the count are
    // read in its transaction, the COPY joins it and complete() commits it,
    // so that other sessions see the table only whole. Without one the first
    // record opens a load of its own.
    pgs_recordset(pgs_database& db, const std::wstring& key, udb_relationships& relationships, int mode,
                  std::unique_ptr<pgs_table_load> load = nullptr);
    // The rows of a SELECT text (a query recordset), read the same way.
    pgs_recordset(pgs_database& db, const std::wstring& name, const std::wstring& sql);
    // Never throws: a load that was not completed is rolled back, a read ended.
    ~pgs_recordset() override;

    // Reading. The recordset is at its first row once opened. get_item gives
    // the current row (owned by the recordset, valid until the cursor moves),
    // null at the end; a value that cannot be carried unchanged (a date BC,
    // after 9999 or infinite, a decimal NaN or beyond 80 digits) throws
    // pgs_row_refused for that row, and next moves past it. next at the end stays
    // there; reset goes back to the first row. On a table opened for appending
    // reset and get_item throw pgs_exception and is_eof is true.
    udb_record* get_item() override;
    bool is_eof() override;
    void next() override;
    void reset() override;
    bool reading() const noexcept { return m_reader != nullptr; }
    // Adds the table's indexes and foreign keys (run when opened for reading).
    void init_indexes();

    // One COPY line. The first record starts the COPY (opening the load when
    // the recordset holds none). Each value is checked against its column
    // first (pgs_column_checks): one the column cannot hold is stored as NULL
    // (stored_as_null) where the column may be empty. Throws pgs_row_refused
    // for a value that cannot be written there otherwise, or a record its
    // source refused (udb_record::refusal): the row is not sent, later rows
    // still are; pgs_load_failure when the COPY itself fails, and tk_exception
    // (level 0) when the record is shorter than the table or the load failed
    // earlier: then the load is lost and the recordset should be deleted.
    void append_record(const udb_record& record) override;
    const std::vector<tk_exception>& stored_as_null() const override { return m_stored_as_null; }
    // Ends the COPY and commits; rows become visible to other sessions here. A
    // row the server refused shows up here as pgs_exception with the server's
    // text, and none of the table's rows are kept. Nothing happens when no
    // record was appended and the recordset holds no load.
    void complete() override;
    // Gives the load up (pgs_table_load::abandon): nothing appended is kept.
    // A reading recordset is unchanged.
    void abandon() noexcept override;

    // Records will bring the fields of `source`, in its order. When the table
    // has a column of each of their names (udb_schema::pair_by_name), each
    // field goes to the column of its name (COPY with a column list);
    // otherwise field i goes to column i. Each field is written as text in
    // the form its column reads as the value MySQL shows (pgs_text_form_for).
    void take_fields_of(const udb_schema& source);
    // The table was made here from its source's columns: rows go in COPY's
    // binary format, each value encoded for its column's type, when every
    // column has such a form (pgs_binary_kind_of); as text otherwise. Before
    // the first append_record.
    void prefer_binary_copy() noexcept { m_prefer_binary = true; }
    // Rows go in the binary format (known once the COPY has started).
    bool copies_binary() const noexcept { return m_binary != nullptr; }

    const std::wstring& db_name() const noexcept { return m_db_name; }
    const std::wstring& schema_name() const noexcept { return m_schema_name; }
    const std::wstring& bare_table_name() const noexcept { return m_bare_name; }
    // "schema"."table" as sent in statements (UTF-8).
    const std::string& quoted_name() const noexcept { return m_quoted; }
    bool loading() const noexcept { return m_copy != nullptr; }

    void init_schema();
    std::int64_t get_rec_count();

private:
    template <class F>
    auto with_transaction(const char* tx_name, F&& f);
    void open_reader();
    pgs_row_reader& reader();
    void open_copy();
    // The binary forms of the columns rows are copied to; empty when one has none.
    std::vector<pgs_binary_kind> binary_columns() const;
    void flush();
    // The value as field i's column takes it: itself, or NULL with its error
    // kept where the column cannot hold it but may be left empty;
    // pgs_exception (the row refused) where it may not.
    const ole_variant& checked(std::size_t i, const ole_variant& value) {
        if (m_checks.takes(i, value)) [[likely]]
            return value;
        return stored_instead(i, value);
    }
    const ole_variant& stored_instead(std::size_t i, const ole_variant& value);
    // The record's fields, each as checked, into the row begun in `row` (the
    // binary rows or the text lines).
    template <class Row>
    void add_fields(Row& row, const udb_record& record);
    // Runs a step of the load; when it fails the load is abandoned and the
    // recordset refuses every later row.
    template <class Step>
    void load_step(Step&& step);
    void fail_if_broken() const;

    // Text and byte values from this size on are sent from the value itself.
    static constexpr std::size_t piece_size = 64 * 1024;

    pgs_engine& m_engine;  // the server connection of the database that opened it
    std::int32_t m_current_row = -1;
    std::wstring m_db_name;
    udb_relationships& m_relationships;
    bool m_eof = false;
    bool m_failed = false;  // the COPY broke: nothing more is loaded or committed
    std::wstring m_schema_name;
    std::wstring m_bare_name;
    std::string m_quoted;
    pgs_copy_buffer m_lines;
    bool m_prefer_binary = false;
    std::unique_ptr<pgs_binary_rows> m_binary;  // rows in the binary format, when chosen
    // The columns the COPY names, in record order (UTF-8, quoted); empty: all
    // of them in table order.
    std::vector<std::string> m_copy_columns;
    // The column each field goes to, in the same order; empty: field i to column i.
    std::vector<std::size_t> m_field_columns;
    // How each field is written as text (take_fields_of); empty: as its value says.
    std::vector<pgs_text_form> m_forms;
    pgs_column_checks m_checks;  // of the columns the fields go to, made with the COPY
    std::vector<tk_exception> m_stored_as_null;
    std::size_t m_fields = 0;  // fields taken from each record
    std::unique_ptr<pgs_table_load> m_load;
    // The load's COPY while it runs (m_load owns it), null otherwise: what
    // each row asks.
    pgs_copy_stream* m_copy = nullptr;
    std::unique_ptr<pgs_row_reader> m_reader;
};
