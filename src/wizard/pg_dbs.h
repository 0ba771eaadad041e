#pragma once
// sel_file_page (106): the source MySQL database, the destination
// PostgreSQL database and two options. The source is typed or picked from a
// drop-down that lists the MySQL server's databases the first time it opens.
// Every question to a server here is asked on a worker thread behind the
// please-wait dialog. When the destination exists, the overwrite dialog
// settles the conversion mode; nothing is dropped here (a run in mode 0
// drops the destination once its source has opened).
#include <map>
#include <string>
#include <vector>

#include "converter/cnv_udb.h"
#include "gui2/g_wiz_pg.h"

class dravik_convertor;

namespace dbs_id {
inline constexpr int source = 1302;
inline constexpr int dest = 1004;
inline constexpr int skip_idx = 1226;
inline constexpr int tab_def = 1228;
}  // namespace dbs_id

inline constexpr const wchar_t* overwrite_question_text =
    L"The destination database already exists. Select one of the\n"
    L"options below. Click 'Help' button for more information.";

class sel_file_page : public wizard_page {
public:
    sel_file_page(wizard_shell& shell, dravik_convertor& conv);

    bool page_init() override;
    void on_help() override;
    int on_next() override;
    int store_settings() override;

    // The source name as the drop-down shows it.
    std::wstring get_sql_title() const;
    bool listed() const noexcept { return m_listed; }

    // The drop-down: lists the databases the first time (until a listing
    // succeeds), then puts the source name on its item when one has it.
    bool on_dropdown();
    // A database picked from the list.
    void on_sel_change();

private:
    void store();
    bool list_databases();
    // The question before mode 0 drops the whole destination; true for Yes.
    bool drop_allowed();
    // The source changed from `before`: its tables and views are kept, and
    // those chosen for the new source come back when it had some.
    void switch_source(const std::wstring& before);

    // The tables and views chosen for a source database that is not the
    // current one, while the wizard is open (the queries are the user's own
    // and stay chosen whatever the source).
    struct source_choice {
        std::vector<std::wstring> tables;
        cnv_query_map table_entries;  // tables among the selected queries (empty texts)
        udb_queries views;
    };

    dravik_convertor& m_conv;
    std::map<std::wstring, source_choice> m_choices;
    bool m_listed = false;
};
