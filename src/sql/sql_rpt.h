#pragma once
// What the MySQL side could not do without ending the table (a row, a view
// or a foreign key a MySQL destination refused) is reported as it happens:
// the converter installs a reporter on the engine that hands it to its error
// handler as a level-0 error (it counts as a failure). Cells the reader left
// empty are noted on their rows instead (udb_record::left_empty).
#include <atomic>
#include <string>

#include "tk/tk_exc.h"

class sql_value_reporter {
public:
    virtual ~sql_value_reporter() = default;
    // context: "<table>, record #<n>" (n counted from 1).
    virtual void report(const tk_exception& error, const std::wstring& context) = 0;
};

// Where the readers and writers of one engine send such errors: the installed
// reporter, or without one the trace at level 3. The owner of a run installs
// it from its own thread while another thread may be reading rows, so the
// reporter is kept atomically.
class sql_value_reports {
public:
    // Installs the reporter (not owned; null: the trace) and returns the one
    // it replaces.
    sql_value_reporter* install(sql_value_reporter* reporter) noexcept {
        return m_reporter.exchange(reporter, std::memory_order_acq_rel);
    }
    // Sends one error to the installed reporter (or to the trace).
    void report(const tk_exception& error, const std::wstring& context) const;
    // The report without a reporter.
    static void trace(const tk_exception& error, const std::wstring& context);

private:
    std::atomic<sql_value_reporter*> m_reporter{nullptr};
};
