/*
 * Helpers the step pages share: a page style, a buddy label, and the texts they show for failures
 * and profile boxes. Error texts go through tk_one_paragraph so a box gets one trimmed paragraph;
 * vek_error_text looks the exception up in the PostgreSQL and MySQL error rows. The drop question
 * and the PostgreSQL connection message build their wording from the data passed in.
 */
#include "wizard/pg_util.h"

#include <QLabel>
#include <algorithm>

#include "converter/err_map.h"
#include "tk/tk_errco.h"
#include "tk/tk_exc.h"
#include "tk/tk_utils.h"

wizard_page_style vek_step_style(int dialog_id, const wchar_t* title, const wchar_t* subtitle) {
    wizard_page_style s;
    s.dialog_id = dialog_id;
    // Step pages get Back and Next only; the welcome page builds its own style with Next alone.
    s.buttons = wiz_back | wiz_next;
    s.header_title = title;
    s.header_subtitle = subtitle;
    return s;
}

QLabel* vek_buddy_label(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

std::string vek_box_paragraph(std::string_view text) { return tk_one_paragraph(text); }

std::string vek_error_text(const tk_error_converter& rows, const tk_exception& e) {
    return vek_box_paragraph(mapped_error_text(rows, e));
}

std::string vek_error_text(const tk_exception& e) {
    // The rows are built again on each call, from PostgreSQL's map with MySQL's loaded into it.
    tk_error_converter rows(pgs_error_map);
    rows.load_map(mysql_error_map);
    return vek_error_text(rows, e);
}

std::string vek_profile_missing_text(std::string_view path) {
    return "Profile '" + std::string(path) + "' does not exist. Please verify the correct path/name was given.";
}

std::string vek_profile_unloadable_text(const std::wstring& path) {
    return "Profile '" + tk_w2a_or_marks(path) + "' cannot be loaded. Please verify the file is a conversion profile.";
}

bool vek_profile_exists(const std::wstring& path) { return tk_is_file_exist(path, tk_file_read); }

std::wstring vek_drop_question(const std::wstring& dest, const std::vector<std::wstring>& tables) {
    constexpr std::size_t named_at_most = 10;
    // Tables of the default schema by their own names, all in name order.
    std::vector<std::wstring> names;
    // Only a leading "public." (7 characters) is cut; "sales.orders" keeps its schema, so names
    // from other schemas stay distinguishable.
    for (const std::wstring& t : tables) names.push_back(t.rfind(L"public.", 0) == 0 ? t.substr(7) : t);
    std::sort(names.begin(), names.end());
    std::wstring held;
    if (names.empty()) {
        held = L"It holds no tables.";
    } else {
        held = L"It holds " + std::to_wstring(names.size()) + (names.size() == 1 ? L" table: " : L" tables: ");
        // The names come before the cap. Example: 12 tables name the first 10 in order and end
        // with " and 2 more."; 1 table reads "It holds 1 table: x.".
        for (std::size_t i = 0; i < names.size() && i < named_at_most; ++i) held += (i ? L", " : L"") + names[i];
        if (names.size() > named_at_most) held += L" and " + std::to_wstring(names.size() - named_at_most) + L" more";
        held += L".";
    }
    return L"The destination database '" + dest + L"' already exists. " + held +
           L"\n\nOverwrite the entire database? Everything in it is dropped.";
}

std::string vek_pgs_connect_text(const tk_exception& e) {
    // The matching runs on the flattened text and is case-sensitive. For a role, "role \"" and
    // "does not exist" may appear anywhere in the text.
    const std::string said = vek_box_paragraph(e.what());
    // No PostgreSQL failure to connect carries an error code: libpq's text
    // says whether the server refused the login.
    const bool refused =
        said.find("password authentication failed") != std::string::npos ||
        said.find("no pg_hba.conf entry") != std::string::npos ||
        said.find("authentication failed") != std::string::npos ||
        (said.find("role \"") != std::string::npos && said.find("does not exist") != std::string::npos);
    const char* const words =
        refused ? "Access denied. Verify the user name and password are correct, and you have the necessary "
                  "privileges to connect to the target PostgreSQL server."
                : pgs_cannot_connect_text;
    // The server's own text always follows the wizard's words, whichever of the two messages was
    // chosen.
    return vek_box_paragraph(words) + "\nThe server said: " + said;
}
