/*
 * Checks, once a statement's rows are read, whether the server warned that a value arrived cut or
 * changed, and throws sql_exception if it did. sql_refuse_changed_values runs sql_read_warnings,
 * filters with sql_warning_changes_values and throws on the first match; a reported count of zero
 * skips the query.
 */
#include "sql/sql_warn.h"

#include <mysql.h>

#include <charconv>
#include <cstring>

#include "sql/sql_exc.h"
#include "sql/sql_res.h"
#include "tk/tk_log.h"

namespace {

// ER_WARN_DEPRECATED_SYNTAX: "'x' is deprecated and will be removed".
constexpr unsigned deprecated_syntax = 1287;

// A NULL column gives an empty string; the reported length keeps any bytes past an embedded NUL.
std::string cell(MYSQL_ROW row, const unsigned long* lengths, unsigned i) {
    return row[i] ? std::string(row[i], lengths[i]) : std::string();
}

}  // namespace

std::vector<sql_warning> sql_read_warnings(MYSQL* m) {
    static const std::string show = "SHOW WARNINGS";
    if (mysql_real_query(m, show.data(), show.size()) != 0) throw sql_exception(m, show);
    const sql_result res(mysql_store_result(m));
    if (!res) throw sql_exception(m, show);
    std::vector<sql_warning> out;
    // With fewer than three columns no row is read, so cell never indexes past a row.
    if (mysql_num_fields(res.get()) < 3) return out;
    while (MYSQL_ROW row = mysql_fetch_row(res.get())) {
        const unsigned long* lengths = mysql_fetch_lengths(res.get());
        sql_warning w;
        w.level = cell(row, lengths, 0);
        const std::string code = cell(row, lengths, 1);
        // A code that does not parse leaves w.code at 0.
        std::from_chars(code.data(), code.data() + code.size(), w.code);
        w.message = cell(row, lengths, 2);
        out.push_back(std::move(w));
    }
    return out;
}

bool sql_warning_changes_values(const sql_warning& w) {
    if (w.level != "Warning" && w.level != "Error") return false;
    return w.code != deprecated_syntax;
}

void sql_refuse_changed_values(MYSQL* m, const std::string& statement, const unsigned* known_count) {
    // A null count always reads the warnings; only a reported zero skips SHOW WARNINGS.
    if (known_count && *known_count == 0) return;
    for (const sql_warning& w : sql_read_warnings(m)) {
        tk_trace(2, "Warning %u of the read: %s", w.code, w.message.c_str());
        if (!sql_warning_changes_values(w)) continue;
        throw sql_exception("The MySQL server did not send every value whole (warning " + std::to_string(w.code) +
                                ": " + w.message + ").",
                            0)
            .set_statement(statement);
    }
}
