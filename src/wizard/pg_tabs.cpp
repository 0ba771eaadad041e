/*
 * Runs the two-list selection pages: a base page that moves names between an available and a
 * selected list, a layer that also keeps named SQL queries in two maps matching the list each
 * query sits in, and the tables and views pages that fill the lists from the converter. Each
 * page_init lists the source behind the wait dialog, rebuilds the lists with do_page_init, then
 * applies the converter's earlier choices with select_names. Leaving by Back (store_settings) or
 * Next (on_next) reads the selected list into m_names and writes it to the converter. The hooks
 * is_query, moved_to_selected and moved_to_available keep the query maps in step with every move.
 */
#include "wizard/pg_tabs.h"

#include <algorithm>

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "converter/dr_conv.h"
#include "gui2/g_wiz_sh.h"
#include "tk/tk_exc.h"
#include "tk/tk_log.h"
#include "wizard/pg_util.h"
#include "wizard/qry_dlg.h"
#include "wizard/vek_ids.h"
#include "wizard/wait_dlg.h"

namespace {
// Every list name passes through here, so a wide name shows exactly as the converter holds it.
QString q(const std::wstring& text) { return QString::fromStdWString(text); }

// Tables first, then the queries (a query wins over a table of its name).
tabs_names chosen_tables_and_queries(const dravik_convertor& conv) {
    // Tables enter with an empty text. A query then overwrites a table's entry only when its text
    // is non-empty, and adds its name when it is absent. Example: table "t" with query "t" of text
    // "" stays a table, but query "t" with "SELECT 1" turns it into a query.
    cnv_query_map chosen;
    for (const std::wstring& table : conv.selected_tables) chosen.try_emplace(table, std::wstring());
    for (const auto& [name, sql] : conv.selected_queries)
        if (!sql.empty() || !chosen.count(name)) chosen[name] = sql;
    // The pairs keep the map's iteration order, and select_names applies them in that order.
    return tabs_names(chosen.begin(), chosen.end());
}

// A listing the page cannot do without: the failure is told here, and the
// sheet stays on the page it was leaving.
[[noreturn]] void refuse_activation(wizard_shell& shell, const tk_exception& e) {
    shell.error(vek_error_text(e));
    // Throwing leaves page_init before it clears the query maps and rebuilds the lists, so nothing
    // on the page is changed by the failed listing.
    throw tk_final_exception();
}
}  // namespace

// ---- sel_tables_page ------------------------------------------------------------

sel_tables_page::sel_tables_page(wizard_shell& shell, wizard_page_style style, std::wstring question)
    : wizard_page(shell, std::move(style)), m_question(std::move(question)) {
    tk_trace(2, "sel_tables_page::ctor");
    // Each control is registered under its tabs_id number, which is how controls() and the
    // on_click and on_signal calls reach it later.
    auto* intro = add_control(tabs_id::intro, new QLabel(this));
    intro->setWordWrap(true);
    auto* available_label = add_control(tabs_id::available_label, new QLabel(this));
    auto* available = add_control(tabs_id::available, new QListWidget(this));
    auto* add = add_control(tabs_id::add, new QPushButton(tr("A&dd >"), this));
    auto* add_all = add_control(tabs_id::add_all, new QPushButton(tr("Add a&ll >"), this));
    auto* remove = add_control(tabs_id::remove, new QPushButton(tr("< &Remove"), this));
    auto* remove_all = add_control(tabs_id::remove_all, new QPushButton(tr("< Re&move all"), this));
    auto* add_query = add_control(tabs_id::add_query, new QPushButton(tr("Add &Query"), this));
    // Only vek_sel_tables_page::page_init shows this button; the views page keeps it hidden.
    add_query->hide();
    auto* selected_label = add_control(tabs_id::selected_label, new QLabel(this));
    auto* selected = add_control(tabs_id::selected, new QListWidget(this));
    // The labels' mnemonics come later from set_texts, and the buddies make them focus their
    // lists.
    available_label->setBuddy(available);
    selected_label->setBuddy(selected);
    for (QListWidget* list : {available, selected}) {
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }

    // One width for the column of buttons, with room around the widest text.
    int button_width = 0;
    // The widest text sets the width for all five buttons. Example: if the widest sizeHint is 90,
    // every button becomes 106 wide.
    for (QPushButton* b : {add, add_all, remove, remove_all, add_query})
        button_width = std::max(button_width, b->sizeHint().width());
    for (QPushButton* b : {add, add_all, remove, remove_all, add_query}) b->setFixedWidth(button_width + 16);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    // The stretches above and below the four move buttons centre them vertically, and Add Query
    // sits under the second stretch at the bottom.
    buttons->addStretch(1);
    for (QPushButton* b : {add, add_all, remove, remove_all}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(add_query);

    // Row 0 holds the labels and row 1 holds the lists, with the buttons in column 1. Only columns
    // 0 and 2 stretch, so the two lists share any extra width and the button column keeps its
    // fixed width.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    grid->addWidget(available_label, 0, 0);
    grid->addWidget(selected_label, 0, 2);
    grid->addWidget(available, 1, 0);
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(selected, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(intro);
    layout->addLayout(grid, 1);

    on_click(tabs_id::add, [this] { on_add(); });
    on_click(tabs_id::add_all, [this] { on_add_all(); });
    on_click(tabs_id::remove, [this] { on_delete(); });
    on_click(tabs_id::remove_all, [this] { on_del_all(); });
    // A double click on an available name acts as Add. A double click on the selected list is
    // wired only by sel_tables_query_page, where it edits a query.
    on_signal<QListWidget>(tabs_id::available, &QListWidget::itemDoubleClicked, [this] { on_add(); });

    // A button that has nothing to move is disabled, whatever moved the names.
    for (QListWidget* list : {available, selected}) {
        // The buttons are refreshed from the models' own signals, so list_add, list_delete and
        // list_clear, whatever calls them, keep the enabling right.
        connect(list->model(), &QAbstractItemModel::rowsInserted, this, [this] { offer_moves(); });
        connect(list->model(), &QAbstractItemModel::rowsRemoved, this, [this] { offer_moves(); });
        connect(list->model(), &QAbstractItemModel::modelReset, this, [this] { offer_moves(); });
    }
    // Both lists are empty at this point, so this call starts all four move buttons disabled.
    offer_moves();
}

sel_tables_page::~sel_tables_page() {
    // disconnect(this) drops every connection from each model to the page, which covers all three
    // made in the constructor.
    for (int list : {tabs_id::available, tabs_id::selected}) controls().as<QListWidget>(list).model()->disconnect(this);
}

void sel_tables_page::offer_moves() {
    g_controls& c = controls();
    // A name moved into a list that had none gives it no current item, and an
    // enabled Add or Remove would then move nothing: such a list's first name
    // becomes current.
    for (int list : {tabs_id::available, tabs_id::selected})
        if (c.list_count(list) > 0 && c.list_current(list) < 0) c.list_set_current(list, 0);
    // Enabling depends only on the counts; the loop above makes sure a non-empty list also has a
    // current item.
    const bool any_available = c.list_count(tabs_id::available) > 0;
    const bool any_selected = c.list_count(tabs_id::selected) > 0;
    c.enable(tabs_id::add, any_available);
    c.enable(tabs_id::add_all, any_available);
    c.enable(tabs_id::remove, any_selected);
    c.enable(tabs_id::remove_all, any_selected);
}

// The base page is shared by tables and views, so each page_init sets its own wording here.
void sel_tables_page::set_texts(const QString& intro, const QString& available, const QString& selected) {
    controls().set_text(tabs_id::intro, intro);
    controls().set_text(tabs_id::available_label, available);
    controls().set_text(tabs_id::selected_label, selected);
}

// Any out-of-range index moves nothing and returns false, including -1 from list_find_exact for a
// name not offered. The name is added to the selected list before it is deleted from the available
// one. The query hook runs only when that delete succeeds.
bool sel_tables_page::move_to_selected(int index) {
    g_controls& c = controls();
    if (index < 0 || index >= c.list_count(tabs_id::available)) return false;
    const QString name = c.list_item(tabs_id::available, index);
    c.list_add(tabs_id::selected, name);
    if (c.list_delete(tabs_id::available, index) && is_query(name)) moved_to_selected(name);
    return true;
}

// The mirror of move_to_selected. Only a successful delete from the selected list moves the
// query's text into the available map.
bool sel_tables_page::move_to_available(int index) {
    g_controls& c = controls();
    if (index < 0 || index >= c.list_count(tabs_id::selected)) return false;
    const QString name = c.list_item(tabs_id::selected, index);
    c.list_add(tabs_id::available, name);
    if (c.list_delete(tabs_id::selected, index) && is_query(name)) moved_to_available(name);
    return true;
}

void sel_tables_page::on_add() {
    tk_trace(2, "sel_tables_page::on_add");
    g_controls& c = controls();
    // After the move the same index stays current, clamped to the last name. Example: with 3 names
    // and index 2 moved, 2 are left and index min(2, 1) = 1 becomes current. When no name is left,
    // the focus goes to the selected list.
    const int index = c.list_current(tabs_id::available);
    if (index < 0 || !move_to_selected(index)) return;
    const int left = c.list_count(tabs_id::available);
    if (left > 0) {
        c.list_set_current(tabs_id::available, std::min(index, left - 1));
    } else {
        c.focus(tabs_id::selected);
        c.list_set_current(tabs_id::selected, 0);
    }
}

void sel_tables_page::on_add_all() {
    tk_trace(2, "sel_tables_page::on_add_all");
    g_controls& c = controls();
    // Index 0 is in range while the count is positive, so names move from the front until the list
    // is empty.
    while (c.list_count(tabs_id::available) > 0)
        if (!move_to_selected(0)) break;
    c.focus(tabs_id::selected);
    c.list_set_current(tabs_id::selected, 0);
}

void sel_tables_page::on_delete() {
    tk_trace(2, "sel_tables_page::on_delete");
    g_controls& c = controls();
    const int index = c.list_current(tabs_id::selected);
    if (index < 0 || !move_to_available(index)) return;
    const int left = c.list_count(tabs_id::selected);
    if (left > 0) {
        // The same clamping as on_add, applied to the selected list.
        c.list_set_current(tabs_id::selected, std::min(index, left - 1));
    } else {
        c.focus(tabs_id::available);
        c.list_set_current(tabs_id::available, 0);
    }
}

void sel_tables_page::on_del_all() {
    tk_trace(2, "sel_tables_page::on_del_all");
    g_controls& c = controls();
    // Names move from the front until nothing is selected, and then the available list takes the
    // focus.
    while (c.list_count(tabs_id::selected) > 0)
        if (!move_to_available(0)) break;
    c.focus(tabs_id::available);
    c.list_set_current(tabs_id::available, 0);
}

void sel_tables_page::do_page_init() {
    tk_trace(2, "sel_tables_page::do_page_init");
    g_controls& c = controls();
    // Both lists are cleared, including any queries added to them, so the caller must also clear
    // its query maps.
    c.list_clear(tabs_id::available);
    c.list_clear(tabs_id::selected);
    for (const std::wstring& name : m_names) c.list_add(tabs_id::available, q(name));
    // Making the first available name current lets Add work at once.
    if (c.list_count(tabs_id::available) > 0) c.list_set_current(tabs_id::available, 0);
}

void sel_tables_page::select_names(const tabs_names& names) {
    // Only the name of each pair is used here. A name the source no longer offers gets -1, which
    // move_to_selected ignores, so that earlier choice is dropped without a message.
    for (const auto& entry : names) move_to_selected(controls().list_find_exact(tabs_id::available, q(entry.first)));
}

bool sel_tables_page::check_selection() {
    g_controls& c = controls();
    // The question is asked only when names are offered, none is selected and a question was
    // given; its default answer is No. An empty available list never asks.
    if (c.list_count(tabs_id::available) > 0 && c.list_count(tabs_id::selected) == 0 && !m_question.empty() &&
        !shell().question(m_question, g_button::no))
        return false;
    // The selection is read only when the user goes on.
    read_selection();
    return true;
}

void sel_tables_page::read_selection() {
    const g_controls& c = controls();
    m_names.clear();
    const int n = c.list_count(tabs_id::selected);
    for (int i = 0; i < n; ++i) {
        const QString name = c.list_item(tabs_id::selected, i);
        // Queries are left out of m_names because their names and texts are kept in the query
        // maps.
        if (!is_query(name)) m_names.push_back(name.toStdWString());
    }
}

// ---- sel_tables_query_page ------------------------------------------------------

sel_tables_query_page::sel_tables_query_page(wizard_shell& shell, wizard_page_style style, std::wstring question,
                                             dravik_convertor& conv)
    : sel_tables_page(shell, std::move(style), std::move(question)), m_conv(conv) {
    // Only this layer can add queries and edit them with a double click on the selected list.
    on_click(tabs_id::add_query, [this] { on_add_query(); });
    on_signal<QListWidget>(tabs_id::selected, &QListWidget::itemDoubleClicked, [this] { on_edit_query(); });
}

void sel_tables_query_page::on_help() { shell().display_help(vek_topic::query); }

bool sel_tables_query_page::is_query(const QString& name) const {
    const std::wstring key = name.toStdWString();
    // Tables never enter either map, so membership in either map is what marks a name as a query.
    return m_selected_queries.count(key) != 0 || m_available_queries.count(key) != 0;
}

void sel_tables_query_page::moved_to_selected(const QString& name) {
    const std::wstring key = name.toStdWString();
    // If the name is already in the selected map, for example added directly by select_names, or
    // if it is no query at all, nothing changes.
    if (m_selected_queries.count(key)) return;
    auto it = m_available_queries.find(key);
    if (it == m_available_queries.end()) return;
    m_selected_queries.emplace(key, it->second);
    m_available_queries.erase(it);
}

void sel_tables_query_page::moved_to_available(const QString& name) {
    auto it = m_selected_queries.find(name.toStdWString());
    if (it == m_selected_queries.end()) return;
    // operator[] replaces any entry of that name already in the available map.
    m_available_queries[it->first] = it->second;
    m_selected_queries.erase(it);
}

bool sel_tables_query_page::name_is_free(const QString& name, int except) const {
    const g_controls& c = controls();
    for (int list : {tabs_id::available, tabs_id::selected}) {
        const int n = c.list_count(list);
        for (int i = 0; i < n; ++i) {
            if (list == tabs_id::selected && i == except) continue;
            // The comparison ignores case, so "Orders" is not free when "orders" is listed in
            // either list.
            if (QString::compare(c.list_item(list, i), name, Qt::CaseInsensitive) == 0) return false;
        }
    }
    return true;
}

void sel_tables_query_page::select_names(const tabs_names& names) {
    g_controls& c = controls();
    for (const auto& [name, sql] : names) {
        // A query text whose name is not yet listed goes straight into the selected list, because
        // no available entry holds it. A table, or a query whose name clashes with a listed one,
        // is moved only when the available list holds that exact name.
        if (!sql.empty() && name_is_free(q(name))) {
            c.list_add(tabs_id::selected, q(name));
            m_selected_queries[name] = sql;
        } else {
            move_to_selected(c.list_find_exact(tabs_id::available, q(name)));
        }
    }
}

void sel_tables_query_page::on_add_query() {
    tk_trace(2, "sel_tables_page::on_add_query");
    std::wstring name, query;
    for (;;) {
        // The dialog reopens with the user's last name and text so a duplicate name can be
        // corrected, and Cancel leaves everything unchanged.
        set_query_dlg dialog(shell(), m_conv, name, query);
        if (dialog.run() != set_query_dlg::ok) return;
        name = dialog.name();
        query = dialog.query();
        if (name_is_free(q(name))) break;
        shell().message(duplicate_name_text);
    }
    m_selected_queries[name] = query;
    // list_add returns the new item's index, so the new query becomes current wherever it lands.
    controls().list_set_current(tabs_id::selected, controls().list_add(tabs_id::selected, q(name)));
}

void sel_tables_query_page::on_edit_query() {
    tk_trace(2, "sel_tables_page::on_edit_query");
    g_controls& c = controls();
    const int index = c.list_current(tabs_id::selected);
    if (index < 0) return;
    const std::wstring old_name = c.list_item(tabs_id::selected, index).toStdWString();
    auto it = m_selected_queries.find(old_name);
    if (it == m_selected_queries.end()) return;  // a table
    // The dialog starts from the stored name and text.
    std::wstring name = it->first, query = it->second;
    for (;;) {
        set_query_dlg dialog(shell(), m_conv, name, query);
        if (dialog.run() != set_query_dlg::ok) return;
        name = dialog.name();
        query = dialog.query();
        // Its own old name does not count.
        if (name_is_free(q(name), index)) break;
        shell().message(duplicate_name_text);
    }
    // The old entry is erased before the new one is inserted. In the other order, an unchanged
    // name would erase the entry just written.
    m_selected_queries.erase(old_name);
    m_selected_queries[name] = query;
    // The item is deleted and added again instead of being renamed in place, so list_add places
    // the new name and returns its index for the current item.
    c.list_delete(tabs_id::selected, index);
    c.list_set_current(tabs_id::selected, c.list_add(tabs_id::selected, q(name)));
}

// ---- vek_sel_tables_page -----------------------------------------------------------

vek_sel_tables_page::vek_sel_tables_page(wizard_shell& shell, dravik_convertor& conv)
    : sel_tables_query_page(shell, vek_step_style(vek_page::tables, L"Step 4 of 6", L"Select tables to convert"),
                            no_tables_question, conv),
      m_conv(conv) {}

// The query dialog's help is for the query layer; this page overrides it with the tables topic.
void vek_sel_tables_page::on_help() { shell().display_help(vek_topic::tables); }

bool vek_sel_tables_page::page_init() {
    set_texts(tr("Select MySQL tables to convert into PostgreSQL format."), tr("&Available tables:"),
              tr("&Selected tables:"));
    try {
        // Only the table names come out of the lambda. A server failure goes to refuse_activation.
        m_names = wait_for_server(shell(), m_conv, wait_text::tables, [this] {
            std::vector<std::wstring> names = m_conv.get_all_tables();
            // A view that a saved profile keeps as the query reading it is
            // shown on the views page, selected, and not here.
            if (m_conv.convert_views) {
                udb_queries views;
                m_conv.take_view_queries(m_conv.get_all_views(views));
            }
            return names;
        });
    } catch (const tk_exception& e) {
        refuse_activation(shell(), e);
    }
    // do_page_init is about to empty both lists, so stale map entries would make is_query misjudge
    // names and move texts that no list shows.
    m_selected_queries.clear();
    m_available_queries.clear();
    do_page_init();
    // Add Query is shown once the listing has succeeded.
    controls().show(tabs_id::add_query, true);
    // The tables and the queries chosen before, together: going Back and
    // Next again keeps both.
    select_names(chosen_tables_and_queries(m_conv));
    for (const auto& [name, sql] : m_conv.available_queries) {
        // A query without text is skipped, and so is one whose name is already listed, whether as
        // a table or as a selected query. As a result the available map holds only names that the
        // available list shows.
        if (sql.empty() || !name_is_free(q(name))) continue;
        controls().list_add(tabs_id::available, q(name));
        m_available_queries[name] = sql;
    }
    return true;
}

void vek_sel_tables_page::store_selection() {
    // All three converter fields are replaced, so a name removed here is gone from the converter
    // too.
    m_conv.selected_tables = m_names;
    m_conv.selected_queries = m_selected_queries;
    m_conv.available_queries = m_available_queries;
}

// Back keeps what the user chose, as Next does, without asking about an
// empty choice: the user has not decided yet.
int vek_sel_tables_page::store_settings() {
    // No question is asked here, unlike on_next; store_selection still writes the converter.
    read_selection();
    store_selection();
    return 0;
}

int vek_sel_tables_page::on_next() {
    // -1 keeps the user on the page.
    if (!check_selection()) return -1;
    store_selection();
    bool offer_views = false;
    if (m_conv.convert_views) {
        udb_queries views;
        try {
            // The views are listed only to learn whether any exist, and the list is then
            // discarded.
            wait_for_server(shell(), m_conv, wait_text::views, [&] { m_conv.get_all_views(views); });
        } catch (const tk_exception& e) {
            // This failure is shown here, and the user stays on the tables page; page_init reports
            // its failures through refuse_activation.
            shell().error(vek_error_text(e));
            return -1;
        }
        offer_views = !views.empty();
    }
    // 0 goes on when there are views to offer. Otherwise the cleared views and vek_page::progress
    // skip the views page.
    if (offer_views) return 0;
    // Without the views page no view is converted.
    m_conv.views.clear();
    return vek_page::progress;
}

// ---- vek_sel_views_page ------------------------------------------------------------

vek_sel_views_page::vek_sel_views_page(wizard_shell& shell, dravik_convertor& conv)
    : sel_tables_page(shell, vek_step_style(vek_page::views, L"Step 5 of 6", L"Select views to convert"),
                      std::wstring()),
      m_conv(conv) {}

void vek_sel_views_page::on_help() { shell().display_help(vek_topic::views); }

bool vek_sel_views_page::page_init() {
    set_texts(tr("Select MySQL views to convert into PostgreSQL format."), tr("&Available views:"),
              tr("&Selected views:"));
    // m_views is cleared so a source with fewer views drops the ones it no longer has.
    m_views.clear();
    try {
        wait_for_server(shell(), m_conv, wait_text::views, [this] { m_conv.get_all_views(m_views); });
    } catch (const tk_exception& e) {
        refuse_activation(shell(), e);
    }
    m_names.clear();
    // The available list gets the views in m_views' iteration order.
    for (const auto& view : m_views) m_names.push_back(view.first);
    do_page_init();
    // Only the names of the converter's earlier views are matched here; their definitions are
    // taken from m_views in store_selection.
    select_names(tabs_names(m_conv.views.begin(), m_conv.views.end()));
    return true;
}

int vek_sel_views_page::store_settings() {
    // Back stores the selection without the question; the question is empty on this page anyway.
    read_selection();
    store_selection();
    return 0;
}

int vek_sel_views_page::on_next() {
    tk_trace(2, "vek_sel_views_page::on_next");
    // The question is empty here, so check_selection never asks and only reads the selection.
    if (!check_selection()) return -1;
    store_selection();
    return 0;
}

void vek_sel_views_page::store_selection() {
    udb_queries chosen;
    for (const std::wstring& name : m_names) {
        auto it = m_views.find(name);
        // A selected name that is no longer among the listed views is skipped, so only views with
        // a current definition reach the converter.
        if (it == m_views.end()) continue;
        tk_trace_w(2, L"Found view: '%s'", name.c_str());
        chosen.emplace(name, it->second);
    }
    // The converter's views are replaced as a whole, so views that were deselected are dropped.
    m_conv.views = std::move(chosen);
}
