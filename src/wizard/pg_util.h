#pragma once
// What the wizard's step pages share: their style, and the words a page
// shows for a server failure it reports itself.
#include <string>
#include <string_view>
#include <vector>

#include "gui2/g_wiz_pg.h"

class QLabel;
class QString;
class QWidget;
class tk_error_converter;
class tk_exception;

// A page with Back and Next, a Help button and the header "Step n of 6".
wizard_page_style vek_step_style(int dialog_id, const wchar_t* title, const wchar_t* subtitle);

// A label whose mnemonic moves the focus to `buddy`.
QLabel* vek_buddy_label(const QString& text, QWidget* buddy, QWidget* parent);

// A PostgreSQL server whose lost connection could not be made again, in the
// words the MySQL rows have for it: libpq's own text is for those who know
// its internals.
inline constexpr const char* pgs_cannot_connect_text =
    "Can't connect to the PostgreSQL server. Check to verify that PostgreSQL server\n"
    "is launched and the correct host/port values were given.";

// The text the error rows give for the exception's code, else its own, as
// one paragraph for a box to wrap: the servers' and the rows' line breaks
// and indents become single spaces, and the ends are trimmed.
std::string vek_error_text(const tk_error_converter& rows, const tk_exception& e);
// The same with the rows of both servers (PostgreSQL's, then MySQL's).
std::string vek_error_text(const tk_exception& e);
// A server's or a row's text as one trimmed paragraph.
std::string vek_box_paragraph(std::string_view text);

// The boxes about a profile name the file.
std::string vek_profile_missing_text(std::string_view path);
std::string vek_profile_unloadable_text(const std::wstring& path);
// Whether the profile the user named is a file that can be read: a missing
// one is told by its name (vek_profile_missing_text) before it is loaded.
bool vek_profile_exists(const std::wstring& path);

// The question before the whole destination database `dest`, which holds
// `tables` (as the server names them), is dropped; No is its default.
std::wstring vek_drop_question(const std::wstring& dest, const std::vector<std::wstring>& tables);

// A PostgreSQL server the connection page could not connect: in the
// wizard's words, as the MySQL page says it (a refused login, else a server
// not reached), then the server's own text ("The server said: ...").
std::string vek_pgs_connect_text(const tk_exception& e);
