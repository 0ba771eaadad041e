// The tables page, the query dialog and the views page, against the private
// test servers: what the lists offer and move, what reaches the converter,
// and the rows that a run then copies.
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "common/over_dlg.h"
#include "gui2/g_keys.h"
#include "support/agent_db.h"
#include "tk/tk_utils.h"
#include "udb/udb_prof.h"
#include "wizard/pg_tabs.h"
#include "wizard/qry_dlg.h"
#include "wz_fixture.h"
#include "wz_keys.h"

namespace {

// Each test gets a fresh wizard on the scratch source that SetUp fills, with no destination
// database yet. The helpers read a page's controls by page index and default to the tables page,
// so the same helpers serve the views page when given views_index. The member `s` is built with
// the fixture, before SetUp runs, so SetUp can already use its connection.
class TablesPageTest : public WizardTest {
protected:
    // Source: tables orders, Customers, items and two views; the destination
    // does not exist yet.
    void SetUp() override {
        // The mixed-case Customers is sorted among the lower-case names, and PostgreSQL later
        // reports the converted copy in lower case as "customers".
        s.my.exec("CREATE TABLE orders (id INT PRIMARY KEY, total DECIMAL(10,2))");
        s.my.exec("CREATE TABLE Customers (id INT PRIMARY KEY, name VARCHAR(20))");
        s.my.exec("CREATE TABLE items (id INT PRIMARY KEY, price DECIMAL(10,2))");
        // Two of the three prices are below 10, so the view cheap_items holds ids 1 and 3. The run
        // tests expect exactly those rows in the destination.
        s.my.exec("INSERT INTO items VALUES (1, 4.50), (2, 12.00), (3, 9.99)");
        // A single order of 100.00 means order_sum yields 100.00, and any query filtering on total
        // > 50 returns id 1.
        s.my.exec("INSERT INTO orders VALUES (1, 100.00)");
        s.my.exec("CREATE VIEW cheap_items AS SELECT id, price FROM items WHERE price < 10 ORDER BY id");
        s.my.exec("CREATE VIEW order_sum AS SELECT SUM(total) AS s FROM orders");
        start_on(s.src(), s.dest());
    }
    // The ASSERTs abort only this helper, not the calling test, so a failed jump is reported here
    // while the test body goes on.
    void open_tables() {
        ASSERT_TRUE(shell->set_cur_sel_id(vek_page::tables));
        ASSERT_EQ(shell->current_index(), tables_index);
    }
    // The static_cast is unchecked, so the page at tables_index must really be a
    // vek_sel_tables_page.
    vek_sel_tables_page& tables() { return static_cast<vek_sel_tables_page&>(page(tables_index)); }
    g_controls& c(int index = tables_index) { return controls(index); }
    // Texts are returned in display order, so every comparison against a vector checks the order
    // as well as the contents.
    std::vector<QString> list(int id, int index = tables_index) {
        std::vector<QString> out;
        for (int i = 0; i < c(index).list_count(id); ++i) out.push_back(c(index).list_item(id, i));
        return out;
    }
    void click(int id, int index = tables_index) { c(index).as<QPushButton>(id).click(); }
    // The row is made current before the signal is emitted, so a handler that works on the current
    // item sees the clicked one. A name that is not in the list fails here and reports the name.
    void double_click(int list_id, const QString& item, int index = tables_index) {
        auto& l = c(index).as<QListWidget>(list_id);
        const int row = c(index).list_find_exact(list_id, item);
        ASSERT_GE(row, 0) << item.toStdString();
        l.setCurrentRow(row);
        emit l.itemDoubleClicked(l.item(row));
    }
    // The next query dialog gets `name` and `query` typed in and OK (or
    // Cancel) pressed; what it showed when it opened is kept.
    struct seen_dialog {
        QString name, query;
    };
    // Each call queues one scripted answer, so one answer is needed for every dialog the next
    // action opens. For a refused name that is several: one per reopening. `seen` is captured by
    // reference and must outlive the dialogs. The dynamic_cast on a reference throws if a
    // different dialog comes up instead.
    void answer_query_dialog(const QString& name, const QString& query, std::vector<seen_dialog>& seen,
                             bool ok = true) {
        gui.presenter.dialog_script.push_back([=, &seen](QDialog& d) {
            auto& dialog = dynamic_cast<set_query_dlg&>(d);
            seen.push_back({dialog.controls().text(query_id::name), dialog.controls().text(query_id::query)});
            dialog.controls().set_text(query_id::name, name);
            dialog.controls().set_text(query_id::query, query);
            // The dialog's result after the click is handed back to the presenter as the dialog's
            // return code. A refused OK leaves the result at 0.
            dialog.controls().as<QPushButton>(ok ? query_id::ok : query_id::cancel).click();
            return d.result();
        });
    }

    // The destination is not created here. A test that needs an existing destination calls
    // pg_create_db itself.
    scratch_dbs s{"wz_tabs", scratch_options{.create_dest = false, .unique = true}};
};

TEST_F(TablesPageTest, lists_the_tables_sorted_and_the_buttons_move_them) {
    open_tables();
    EXPECT_EQ(shell->sheet().header_title(), "Step 4 of 6");
    EXPECT_EQ(shell->sheet().header_subtitle(), "Select tables to convert");
    EXPECT_EQ(c().text(tabs_id::intro), "Select MySQL tables to convert into PostgreSQL format.");
    EXPECT_EQ(c().text(tabs_id::available_label), "&Available tables:");
    EXPECT_EQ(c().text(tabs_id::selected_label), "&Selected tables:");
    EXPECT_TRUE(c().is_visible(tabs_id::add_query));
    // The source's tables are sorted, and the first one is current on opening.
    EXPECT_EQ(list(tabs_id::available), (std::vector<QString>{"Customers", "items", "orders"}));
    EXPECT_TRUE(list(tabs_id::selected).empty());
    EXPECT_EQ(c().list_current(tabs_id::available), 0);
    // A button with nothing to move is disabled.
    const auto offered = [&] {
        std::vector<bool> on;
        for (int id : {tabs_id::add, tabs_id::add_all, tabs_id::remove, tabs_id::remove_all})
            on.push_back(c().is_enabled(id));
        return on;
    };
    // The flags are in the order Add, Add all, Remove, Remove all. At first only the two Add
    // buttons have something to move.
    EXPECT_EQ(offered(), (std::vector<bool>{true, true, false, false}));

    // Add the middle one: the next takes its place as the current item.
    c().list_set_current(tabs_id::available, 1);
    click(tabs_id::add);
    EXPECT_EQ(list(tabs_id::selected), std::vector<QString>{"items"});
    EXPECT_EQ(c().list_current(tabs_id::available), 1);  // orders
    // Add on the last: the one before becomes current.
    click(tabs_id::add);
    EXPECT_EQ(list(tabs_id::available), std::vector<QString>{"Customers"});
    EXPECT_EQ(c().list_current(tabs_id::available), 0);
    // A double click adds too; the emptied list hands the focus over.
    double_click(tabs_id::available, "Customers");
    EXPECT_TRUE(list(tabs_id::available).empty());
    // The selected list is kept sorted, whatever order the names were added in: items, orders,
    // then Customers.
    EXPECT_EQ(list(tabs_id::selected), (std::vector<QString>{"Customers", "items", "orders"}));
    EXPECT_EQ(shell->sheet().focusWidget(), &c().at(tabs_id::selected));
    EXPECT_EQ(c().list_current(tabs_id::selected), 0);

    // Remove on the last selected name sends the focus to the other list.
    click(tabs_id::remove);
    click(tabs_id::remove);
    EXPECT_EQ(list(tabs_id::selected), std::vector<QString>{"orders"});
    click(tabs_id::remove);
    EXPECT_TRUE(list(tabs_id::selected).empty());
    EXPECT_EQ(shell->sheet().focusWidget(), &c().at(tabs_id::available));

    EXPECT_EQ(offered(), (std::vector<bool>{true, true, false, false}));
    click(tabs_id::add);
    EXPECT_EQ(offered(), (std::vector<bool>{true, true, true, true}));
    click(tabs_id::add_all);
    EXPECT_TRUE(list(tabs_id::available).empty());
    EXPECT_EQ(list(tabs_id::selected).size(), 3u);
    EXPECT_EQ(offered(), (std::vector<bool>{false, false, true, true}));
    save_shot(shell->sheet(), "page_tables_all_selected");
    // A name sent back to the emptied list is its current item, so Add takes it again.
    click(tabs_id::remove);
    EXPECT_EQ(c().list_current(tabs_id::available), 0);
    click(tabs_id::add);
    EXPECT_TRUE(list(tabs_id::available).empty());
    click(tabs_id::remove_all);
    EXPECT_EQ(list(tabs_id::available), (std::vector<QString>{"Customers", "items", "orders"}));
    EXPECT_EQ(shell->sheet().focusWidget(), &c().at(tabs_id::available));
    // Nothing current: Add and Remove do nothing.
    c().as<QListWidget>(tabs_id::available).setCurrentRow(-1);
    click(tabs_id::add);
    click(tabs_id::remove);
    EXPECT_EQ(list(tabs_id::available).size(), 3u);
}

// The walk starts at the left list and follows the focus chain. It records each of the seven
// controls as it is reached and stops when all seven are seen or after 200 steps. A control that
// is skipped therefore shows up as a shorter or reordered vector.
TEST_F(TablesPageTest, the_tab_order_goes_from_the_left_list_through_the_buttons_to_the_right_list) {
    open_tables();
    const int ids[] = {tabs_id::available,  tabs_id::add,       tabs_id::add_all, tabs_id::remove,
                       tabs_id::remove_all, tabs_id::add_query, tabs_id::selected};
    std::vector<int> order;
    QWidget* w = &c().at(tabs_id::available);
    for (int step = 0; step < 200 && order.size() < std::size(ids); ++step, w = w->nextInFocusChain())
        for (int id : ids)
            if (w == &c().at(id)) order.push_back(id);
    EXPECT_EQ(order, std::vector<int>(std::begin(ids), std::end(ids)));
}

TEST_F(TablesPageTest, next_with_nothing_selected_asks_first_with_no_preselected) {
    open_tables();
    // Answers are consumed one box at a time. No keeps the wizard on the tables page.
    gui.presenter.box_answers.push_back(g_button::no);
    shell->press_next();
    EXPECT_EQ(shell->current_index(), tables_index);
    ASSERT_EQ(box_texts(), std::vector<QString>{"There are no tables selected. Continue anyway?"});
    EXPECT_EQ(gui.presenter.boxes[0].default_button, g_button::no);
    EXPECT_EQ(gui.presenter.boxes[0].buttons, g_buttons::yes_no);

    // Yes goes on to the views page and hands the converter an empty table selection.
    gui.presenter.box_answers.push_back(g_button::yes);
    shell->press_next();
    EXPECT_EQ(shell->current_index(), views_index);
    EXPECT_TRUE(conv->selected_tables.empty());
}

TEST_F(TablesPageTest, a_source_without_tables_goes_on_without_a_question) {
    // This second source has no tables. conv->src is switched before the page opens, and the page
    // lists whatever that source holds when it is shown.
    scratch_dbs empty("wz_tabs_empty", scratch_options{.create_dest = false, .unique = true});
    conv->src = tk_utf8_to_unicode(empty.src());
    open_tables();
    EXPECT_TRUE(list(tabs_id::available).empty());
    shell->press_next();
    EXPECT_TRUE(box_texts().empty());
    // With neither tables nor views, Next skips the views page and goes to the run page.
    EXPECT_EQ(shell->current_index(), run_index);  // and it has no views either
    wait_for_finish_page();
}

TEST_F(TablesPageTest, without_views_next_goes_straight_to_the_run) {
    // A view left over in conv->views is dropped on Next when views are not converted. The
    // destination then receives only the one selected table.
    conv->convert_views = false;
    conv->views = {{L"cheap_items", L"stale"}};
    open_tables();
    double_click(tabs_id::available, "items");
    shell->press_next();
    EXPECT_EQ(shell->current_index(), run_index);
    EXPECT_EQ(shell->sheet().header_title(), "Step 6 of 6");
    EXPECT_EQ(conv->selected_tables, std::vector<std::wstring>{L"items"});
    EXPECT_TRUE(conv->views.empty());  // no views page, no views converted
    wait_for_finish_page();
    EXPECT_EQ(pg_query(s.dest(), "SELECT tablename FROM pg_tables WHERE schemaname = 'public'"), (db_rows{{"items"}}));
}

TEST_F(TablesPageTest, back_from_the_views_page_keeps_the_tables_and_the_queries) {
    open_tables();
    double_click(tabs_id::available, "orders");
    double_click(tabs_id::available, "items");
    std::vector<seen_dialog> seen;
    answer_query_dialog("big", "SELECT * FROM orders WHERE total > 50", seen);
    click(tabs_id::add_query);
    shell->press_next();
    ASSERT_EQ(shell->current_index(), views_index);
    // The query appears in the page's selected list, but only the two tables reach
    // conv->selected_tables. The query goes to selected_queries.
    EXPECT_EQ(conv->selected_tables, (std::vector<std::wstring>{L"items", L"orders"}));

    shell->press_back();
    ASSERT_EQ(shell->current_index(), tables_index);
    EXPECT_EQ(list(tabs_id::selected), (std::vector<QString>{"big", "items", "orders"}));
    EXPECT_EQ(list(tabs_id::available), std::vector<QString>{"Customers"});
    shell->press_next();
    // The selection is no longer empty, so this Next asks nothing.
    EXPECT_TRUE(box_texts().empty());
    EXPECT_EQ(conv->selected_tables, (std::vector<std::wstring>{L"items", L"orders"}));
    EXPECT_EQ(conv->selected_queries, (cnv_query_map{{L"big", L"SELECT * FROM orders WHERE total > 50"}}));
}

// Walked from the keyboard: a page keeps what the user chose when it is
// left by Back as by Next, and on another source it keeps the chosen names
// that source has. A table taken out because its destination copy must stay
// is never converted.
TEST_F(TablesPageTest, back_keeps_the_choices_and_another_source_keeps_those_it_has_until_the_first_is_back) {
    // events exists in both databases. The destination copy holds a row that must survive, because
    // events is taken back out of the selection below.
    s.my.exec("CREATE TABLE events (id INT PRIMARY KEY, what VARCHAR(20))");
    s.my.exec("INSERT INTO events VALUES (1, 'from the source')");
    pg_create_db(s.dest());
    pg_exec(s.dest(), "CREATE TABLE events (id INT, what TEXT)");
    pg_exec(s.dest(), "INSERT INTO events VALUES (7, 'must stay')");
    // The second source shares only items with the first one and adds extra.
    scratch_dbs other("wz_tabs_other", scratch_options{.create_dest = false, .unique = true});
    other.my.exec("CREATE TABLE items (id INT PRIMARY KEY)");
    other.my.exec("CREATE TABLE extra (id INT PRIMARY KEY)");

    ASSERT_TRUE(shell->set_cur_sel_id(vek_page::databases));
    // The key presses go to the active window, so the test waits until the wizard window is
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell->sheet()));
    QWidget& window = shell->sheet();
    window_keys keys(window);
    // This builds the condition passed to keys.alt for arriving on page `index`.
    auto on_page = [&](int index) { return [this, index] { return shell->current_index() == index; }; };
    // The destination exists: each Next on the databases page asks; the
    // existing tables are overwritten, the others left alone (mode 1).
    auto next_from_databases = [&] {
        gui.presenter.dialog_script.push_back([](QDialog& d) {
            auto& dialog = dynamic_cast<overwrite_dlg2&>(d);
            dialog.controls().as<QRadioButton>(over_id::tables_only).click();
            dialog.controls().as<QPushButton>(over_id::ok).click();
            return d.result();
        });
        keys.alt(Qt::Key_N, on_page(tables_index));
    };

    next_from_databases();
    keys.alt(Qt::Key_L, [&] { return list(tabs_id::available).empty(); });  // Add a&ll >
    // events goes back: the second of the selected names.
    keys.key(Qt::Key_S, Qt::AltModifier);
    ASSERT_EQ(window.focusWidget(), &c().at(tabs_id::selected));
    keys.key(Qt::Key_Home);
    keys.key(Qt::Key_Down);
    keys.alt(Qt::Key_R, [&] { return list(tabs_id::available) == std::vector<QString>{"events"}; });  // < &Remove
    std::vector<seen_dialog> seen;
    answer_query_dialog("big", "SELECT * FROM orders WHERE total > 50", seen);
    // The condition waits until the scripted dialog has recorded its one opening.
    keys.alt(Qt::Key_Q, [&] { return seen.size() == 1; });  // Add &Query
    // The order is case-insensitive: "big" comes before "Customers" even though the upper-case C
    // sorts first by code.
    const std::vector<QString> chosen{"big", "Customers", "items", "orders"};
    ASSERT_EQ(list(tabs_id::selected), chosen);

    // Back and Next again: the same choice.
    keys.alt(Qt::Key_B, on_page(databases_index));
    next_from_databases();
    ASSERT_EQ(list(tabs_id::selected), chosen);
    EXPECT_EQ(list(tabs_id::available), std::vector<QString>{"events"});

    // A view chosen, then Back to the tables and Next again: still chosen.
    keys.alt(Qt::Key_N, on_page(views_index));
    // The first view, cheap_items, is current, so the key moves it to the selected views.
    keys.alt(Qt::Key_D, [&] { return list(tabs_id::selected, views_index) == std::vector<QString>{"cheap_items"}; });
    keys.alt(Qt::Key_B, on_page(tables_index));
    EXPECT_EQ(list(tabs_id::selected), chosen);
    keys.alt(Qt::Key_N, on_page(views_index));
    EXPECT_EQ(list(tabs_id::selected, views_index), std::vector<QString>{"cheap_items"});
    EXPECT_EQ(list(tabs_id::available, views_index), std::vector<QString>{"order_sum"});

    // Another source: its names are offered, the chosen ones it has stay
    // chosen, and so does the query.
    keys.alt(Qt::Key_B, on_page(tables_index));
    keys.alt(Qt::Key_B, on_page(databases_index));
    auto type_source = [&](const std::string& name) {
        keys.key(Qt::Key_S, Qt::AltModifier);  // My&SQL database name
        keys.key(Qt::Key_A, Qt::ControlModifier);
        keys.type(name);
    };
    type_source(other.src());
    next_from_databases();
    // Of the chosen names only the query and items, which this source also has, stay selected.
    // Customers, orders and events are absent from this source, so extra is the only table
    // offered.
    EXPECT_EQ(list(tabs_id::selected), (std::vector<QString>{"big", "items"}));
    EXPECT_EQ(list(tabs_id::available), std::vector<QString>{"extra"});
    // Left there, the page keeps only those; back on the first source, what
    // was chosen for it comes back.
    keys.alt(Qt::Key_B, on_page(databases_index));
    type_source(s.src());
    next_from_databases();
    EXPECT_EQ(list(tabs_id::selected), chosen);
    EXPECT_EQ(list(tabs_id::available), std::vector<QString>{"events"});
    keys.alt(Qt::Key_N, on_page(views_index));
    EXPECT_EQ(list(tabs_id::selected, views_index), std::vector<QString>{"cheap_items"});
    // No message box came up during the whole walk. The overwrite dialogs were scripted dialogs,
    // not boxes.
    EXPECT_TRUE(box_texts().empty());

    // The run converts what is chosen; the destination's events stays.
    keys.alt(Qt::Key_N, on_page(run_index));
    wait_for_finish_page();
    EXPECT_EQ(conv->last_outcome(), dravik_convertor::run_outcome::completed);
    // The query and the view arrive as tables, and Customers arrives lower-cased. events is listed
    // because it already existed.
    EXPECT_EQ(pg_query(s.dest(), "SELECT tablename FROM pg_tables WHERE schemaname = 'public' ORDER BY 1"),
              (db_rows{{"big"}, {"cheap_items"}, {"customers"}, {"events"}, {"items"}, {"orders"}}));
    // events was not selected, so the destination's own row is the only one and no source row was
    // copied in.
    EXPECT_EQ(pg_query(s.dest(), "SELECT id, what FROM events"), (db_rows{{"7", "must stay"}}));
}

TEST_F(TablesPageTest, a_query_named_like_a_table_or_query_is_refused_on_add_and_on_edit) {
    open_tables();
    double_click(tabs_id::available, "items");
    std::vector<seen_dialog> seen;
    // Add: "ORDERS" is a table (other case) in the left list; the dialog
    // comes back with what was typed.
    answer_query_dialog("ORDERS", "SELECT 1", seen);
    answer_query_dialog("Items", "SELECT 2", seen);  // a table in the right list
    answer_query_dialog(" totals ", "  \r\n select sum(total) from orders", seen);
    click(tabs_id::add_query);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].name, "");
    EXPECT_EQ(seen[1].name, "ORDERS");
    EXPECT_EQ(seen[1].query, "SELECT 1");
    EXPECT_EQ(seen[2].name, "Items");
    // There are two boxes, one for each refused name.
    EXPECT_EQ(box_texts(), (std::vector<QString>(2, "Duplicate table name. Try again.")));
    EXPECT_EQ(gui.presenter.boxes[0].icon, g_icon::information);
    EXPECT_EQ(list(tabs_id::selected), (std::vector<QString>{"items", "totals"}));
    // The new query becomes current at its sorted row: items, totals.
    EXPECT_EQ(c().list_current(tabs_id::selected), 1);
    EXPECT_EQ(tables().selected_queries(), (cnv_query_map{{L"totals", L"select sum(total) from orders"}}));

    answer_query_dialog("sums", "SELECT 3", seen);
    click(tabs_id::add_query);
    // Edit: renaming to another query's or a table's name is refused; its
    // own name in another case is not.
    seen.clear();
    gui.presenter.boxes.clear();
    // Double-clicking totals opens its edit dialog with its current texts. SUMS clashes with the
    // query sums, ignoring case. customers clashes with the table Customers still in the left
    // list. TOTALS is the query's own name in another case, so it is accepted and replaces both
    // the name and the query.
    answer_query_dialog("SUMS", "SELECT 9", seen);
    answer_query_dialog("customers", "SELECT 9", seen);
    answer_query_dialog("TOTALS", "SELECT 9", seen);
    double_click(tabs_id::selected, "totals");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].name, "totals");
    EXPECT_EQ(seen[0].query, "select sum(total) from orders");
    EXPECT_EQ(seen[2].name, "customers");
    EXPECT_EQ(box_texts(), (std::vector<QString>(2, "Duplicate table name. Try again.")));
    // The order is case-insensitive: by code "TOTALS" would come before "sums".
    EXPECT_EQ(list(tabs_id::selected), (std::vector<QString>{"items", "sums", "TOTALS"}));
    EXPECT_EQ(tables().selected_queries(), (cnv_query_map{{L"sums", L"SELECT 3"}, {L"TOTALS", L"SELECT 9"}}));

    // A table in the right list is no query: a double click does nothing;
    // Cancel leaves a query as it was.
    double_click(tabs_id::selected, "items");
    answer_query_dialog("other", "SELECT 0", seen, false);
    double_click(tabs_id::selected, "sums");
    EXPECT_EQ(tables().selected_queries().at(L"sums"), L"SELECT 3");
    // The count is eight: three for the first Add, one for sums, three for the edit, and one for
    // the cancelled edit. The double click on the table items opened none.
    EXPECT_EQ(gui.presenter.dialogs.size(), 8u);
}

TEST_F(TablesPageTest, a_query_moved_back_is_kept_among_the_available_queries) {
    conv->available_queries = {{L"spare", L"SELECT 7"}};
    conv->selected_queries = {{L"kept", L"SELECT 8"}};
    open_tables();
    // Stored queries that are not selected are listed after the source's tables in the same sorted
    // list.
    EXPECT_EQ(list(tabs_id::available), (std::vector<QString>{"Customers", "items", "orders", "spare"}));
    EXPECT_EQ(list(tabs_id::selected), std::vector<QString>{"kept"});
    double_click(tabs_id::available, "spare");
    c().list_set_current(tabs_id::selected, c().list_find_exact(tabs_id::selected, "kept"));
    click(tabs_id::remove);
    double_click(tabs_id::available, "items");
    shell->press_next();
    EXPECT_EQ(conv->selected_tables, std::vector<std::wstring>{L"items"});
    EXPECT_EQ(conv->selected_queries, (cnv_query_map{{L"spare", L"SELECT 7"}}));
    // Moving a query back puts it into available_queries, and moving one across takes it out of
    // them.
    EXPECT_EQ(conv->available_queries, (cnv_query_map{{L"kept", L"SELECT 8"}}));
}

TEST_F(TablesPageTest, a_query_that_is_also_listed_as_available_is_shown_once) {
    // Profiles list every query among the available ones, selected or not.
    conv->available_queries = {{L"kept", L"SELECT 8"}};
    conv->selected_queries = {{L"kept", L"SELECT 8"}};
    open_tables();
    // When a name is both available and selected, only its selected entry is shown, so it is not
    // offered twice.
    EXPECT_EQ(list(tabs_id::available), (std::vector<QString>{"Customers", "items", "orders"}));
    EXPECT_EQ(list(tabs_id::selected), std::vector<QString>{"kept"});
}

// The query dialog on its own, with the converter connected to the source.
class QueryDialogTest : public TablesPageTest {
protected:
    // The dialog is built directly rather than through the presenter's script. Clicks act on it at
    // once, and its result, name and query can be read afterwards.
    std::unique_ptr<set_query_dlg> dialog(const std::wstring& name = L"", const std::wstring& query = L"") {
        return std::make_unique<set_query_dlg>(*shell, *conv, name, query);
    }
};

TEST_F(QueryDialogTest, ok_wants_a_name_and_a_select) {
    const struct {
        const char* name;
        const char* query;
        // A null `said` means OK is accepted, and `stored` is then the query the dialog keeps.
        const char* said;  // null: accepted
        const char* stored;
    } cases[] = {
        {"", "SELECT 1", "Table name is empty!", nullptr},
        {"  ", "SELECT 1", "Table name is empty!", nullptr},
        {"t", "", "Query is empty!", nullptr},
        {"t", " \t\r\n ", "The query must start with SELECT.", nullptr},
        {"t", "SELEC", "The query must start with SELECT.", nullptr},
        {"t", "UPDATE items SET price = 0", "The query must start with SELECT.", nullptr},
        {"t", "  \n  select id from items", nullptr, "select id from items"},
        {" spaced name ", "SeLeCt 1", nullptr, "SeLeCt 1"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.name) + "|" + k.query);
        // A fresh dialog and a cleared box list for each case keep one case's message from
        // counting for the next.
        gui.presenter.boxes.clear();
        auto d = dialog();
        d->controls().set_text(query_id::name, std::string(k.name));
        d->controls().set_text(query_id::query, std::string(k.query));
        d->controls().as<QPushButton>(query_id::ok).click();
        if (k.said) {
            EXPECT_EQ(d->result(), 0);  // still open
            EXPECT_EQ(box_texts(), std::vector<QString>{k.said});
        } else {
            EXPECT_EQ(d->result(), set_query_dlg::ok);
            EXPECT_TRUE(box_texts().empty());
            // An accepted query loses its leading blanks, and the SELECT keyword is matched in any
            // case.
            EXPECT_EQ(d->query(), tk_utf8_to_unicode(k.stored));
            // The name is kept trimmed, so " spaced name " becomes "spaced name".
            EXPECT_EQ(d->name(), tk_utf8_to_unicode(tk_trim(k.name)));
        }
    }
    // Names and statements of any length are taken whole.
    {
        // A 300-character name and a query of over 5000 characters come back unchanged.
        const std::wstring name(300, L'n');
        const std::wstring query = L"SELECT '" + std::wstring(5000, L'x') + L"' AS long_text";
        auto d = dialog();
        d->controls().set_text(query_id::name, name);
        d->controls().set_text(query_id::query, query);
        d->controls().as<QPushButton>(query_id::ok).click();
        EXPECT_EQ(d->name(), name);
        EXPECT_EQ(d->query(), query);
    }
    // Escape cancels.
    auto d = dialog(L"x", L"SELECT 1");
    QTest::keyClick(d.get(), Qt::Key_Escape);
    EXPECT_EQ(d->result(), set_query_dlg::cancel);
}

TEST_F(QueryDialogTest, test_query_asks_the_server_without_running_the_statement) {
    // said: the whole text; reason: the server's reason after the fixed text.
    const struct {
        const char* query;
        const char* said;
        const char* reason;
        g_icon icon;
    } cases[] = {
        {"DELETE FROM items", "The query must start with SELECT.", nullptr, g_icon::error},
        {"SELECT id FROM items WHERE price < 10", "The query is correct.", nullptr, g_icon::information},
        {"  select * from items;  ", "The query is correct.", nullptr, g_icon::information},
        {"SELECT nosuchcolumn FROM items", nullptr, "Unknown column 'nosuchcolumn'", g_icon::error},
        {"SELECT id FROM nosuchtable", nullptr, "nosuchtable' doesn't exist", g_icon::error},
        {"SELECT id FROM", nullptr, "You have an error in your SQL syntax", g_icon::error},
        {"SELECT id FROM items WHERE id = ?", nullptr, "The statement has parameters (?).", g_icon::error},
        {"SELECT 1; DROP TABLE items", nullptr, "You have an error in your SQL syntax", g_icon::error},
    };
    // Only the start and end of the fixed text are checked.
    const QString syntax = QString::fromStdWString(query_syntax_error_text());
    EXPECT_TRUE(syntax.startsWith("You have an error in your query syntax. Make sure that it is a correct SQL "
                                  "SELECT-statement. Contact "));
    EXPECT_TRUE(syntax.endsWith(" if the error persists."));
    for (const auto& k : cases) {
        SCOPED_TRACE(k.query);
        gui.presenter.boxes.clear();
        auto d = dialog(L"q", L"");
        d->controls().set_text(query_id::query, std::string(k.query));
        d->controls().as<QPushButton>(query_id::test).click();
        ASSERT_EQ(box_texts().size(), 1u);
        const QString said = box_texts()[0];
        if (k.said) {
            EXPECT_EQ(said, QString(k.said));
        } else {
            EXPECT_TRUE(said.startsWith(syntax + "\n\n")) << said.toStdString();
            // Only a fragment of the server's reason is matched, so the wording around it may
            // vary.
            EXPECT_NE(said.indexOf(k.reason), -1) << said.toStdString();
        }
        EXPECT_EQ(gui.presenter.boxes[0].icon, k.icon);
        // Testing a query never closes the dialog, whatever the outcome.
        EXPECT_EQ(d->result(), 0);  // the dialog stays open
    }
    // The table still holds its three rows, so none of the tested statements, DELETE included, was
    // executed.
    EXPECT_EQ(s.my.query("SELECT COUNT(*) FROM items")[0][0], "3");  // nothing ran

    // A statement that would take the whole server's time answers at once:
    // it is prepared, never run (running it would take the lock).
    gui.presenter.boxes.clear();
    auto d = dialog(L"q", L"");
    d->controls().set_text(query_id::query, std::string("SELECT GET_LOCK('wz_probe', 0) AS g, a.*, b.*, c.* FROM "
                                                        "information_schema.columns a, information_schema.columns b, "
                                                        "information_schema.columns c"));
    d->controls().as<QPushButton>(query_id::test).click();
    EXPECT_EQ(box_texts(), std::vector<QString>{"The query is correct."});
    EXPECT_EQ(s.my.query("SELECT IS_FREE_LOCK('wz_probe')")[0][0], "1");
}

TEST_F(TablesPageTest, the_views_page_offers_the_views_and_a_selected_view_arrives_in_postgresql) {
    open_tables();
    double_click(tabs_id::available, "items");
    std::vector<seen_dialog> seen;
    answer_query_dialog("big_orders", "SELECT id FROM orders WHERE total > 50", seen);
    click(tabs_id::add_query);
    save_shot(shell->sheet(), "page_tables");
    shell->press_next();
    ASSERT_EQ(shell->current_index(), views_index);
    EXPECT_EQ(shell->sheet().header_title(), "Step 5 of 6");
    EXPECT_EQ(shell->sheet().header_subtitle(), "Select views to convert");
    EXPECT_EQ(c(views_index).text(tabs_id::intro), "Select MySQL views to convert into PostgreSQL format.");
    EXPECT_EQ(c(views_index).text(tabs_id::available_label), "&Available views:");
    EXPECT_EQ(c(views_index).text(tabs_id::selected_label), "&Selected views:");
    // The views page reuses the tables page's controls but hides the Add Query button.
    EXPECT_FALSE(c(views_index).is_visible(tabs_id::add_query));
    EXPECT_EQ(list(tabs_id::available, views_index), (std::vector<QString>{"cheap_items", "order_sum"}));
    double_click(tabs_id::available, "cheap_items", views_index);
    save_shot(shell->sheet(), "page_views");
    // The help list is cleared first, so only the file opened by this Help press is compared.
    gui.presenter.help_files.clear();
    shell->press_help();
    EXPECT_EQ(gui.presenter.help_files, std::vector<QString>{QString(VEK_HELP_DIR) + "/1020.html"});

    // Shown again, both pages keep what was chosen.
    shell->press_back();
    ASSERT_EQ(shell->current_index(), tables_index);
    EXPECT_EQ(list(tabs_id::selected), (std::vector<QString>{"big_orders", "items"}));
    shell->press_next();
    ASSERT_EQ(shell->current_index(), views_index);
    EXPECT_EQ(list(tabs_id::selected, views_index), std::vector<QString>{"cheap_items"});

    // No question on this page; Next starts the run.
    shell->press_next();
    ASSERT_EQ(shell->current_index(), run_index);
    EXPECT_TRUE(box_texts().empty());
    // conv->views is keyed by view name, and only the chosen view is in it.
    ASSERT_EQ(conv->views.size(), 1u);
    EXPECT_EQ(conv->views.begin()->first, L"cheap_items");

    wait_for_finish_page();
    EXPECT_EQ(conv->last_outcome(), dravik_convertor::run_outcome::completed);
    EXPECT_EQ(handler.error_count(), 0u) << (handler.errors().empty() ? "" : handler.errors()[0]);
    const db_rows tables_made = pg_query(s.dest(), "SELECT tablename FROM pg_tables WHERE schemaname = 'public' "
                                                   "ORDER BY 1");
    // The destination receives the selected table, the query and the view, each as a table.
    EXPECT_EQ(tables_made, (db_rows{{"big_orders"}, {"cheap_items"}, {"items"}}));
    // The view's copy holds exactly the source rows priced below 10.
    EXPECT_EQ(pg_query(s.dest(), "SELECT id, price FROM cheap_items ORDER BY id"),
              (db_rows{{"1", "4.50"}, {"3", "9.99"}}));
    EXPECT_EQ(pg_query(s.dest(), "SELECT id FROM big_orders"), (db_rows{{"1"}}));
}

TEST_F(QueryDialogTest, looks_like_a_dialog_of_the_wizard) {
    auto d = dialog(L"big_orders", L"SELECT o.id, o.total\nFROM orders o\nWHERE o.total > 50");
    // The title is "Add Query" even when the dialog opens with a name and a query already filled
    // in.
    EXPECT_EQ(d->windowTitle(), "Add Query");
    save_dialog_shot(*d, "dialog_query");
    EXPECT_EQ(d->focusWidget(), &d->controls().at(query_id::name));
    d->controls().as<QPushButton>(query_id::help).click();
    EXPECT_EQ(gui.presenter.help_files, std::vector<QString>{QString(VEK_HELP_DIR) + "/1019.html"});
}

TEST_F(QueryDialogTest, every_control_of_a_page_or_dialog_has_a_letter_of_its_own) {
    // Events are processed first so the shown widgets are laid out before the clash check. Each
    // clashing letter is reported with the texts that share it, and an empty string means no
    // clashes.
    auto clashes_on = [&](std::vector<QWidget*> roots) {
        QCoreApplication::processEvents();
        std::string said;
        for (const auto& [letter, texts] : g_mnemonic_clashes(roots))
            said += QString(letter).toStdString() + ": " + texts.join(" | ").toStdString() + "\n";
        return said;
    };
    // Each page is shown in turn so its controls are the ones checked.
    for (int index : {welcome_index, mysql_index, pgs_index, databases_index, tables_index, views_index}) {
        ASSERT_TRUE(shell->set_cur_sel_id(page(index).dialog_id()));
        EXPECT_EQ(clashes_on({&shell->sheet()}), "") << "page " << index;
    }
    auto query = dialog(L"q", L"SELECT 1");
    query->show();
    EXPECT_EQ(clashes_on({query.get()}), "");
    overwrite_dlg2 overwrite(*shell, 0, L"The database exists.", 1);
    overwrite.show();
    EXPECT_EQ(clashes_on({&overwrite}), "");
}

// A profile keeps a selected view as the query that reads it; loaded again,
// that query is the view, on the views page.
TEST_F(TablesPageTest, a_view_kept_in_a_profile_is_selected_on_the_views_page_and_converted_once) {
    udb_profile saved;
    const wchar_t* selected = udb_profile::selected_tables;
    // A table is stored with an empty query.
    saved.set_value(selected, L"items", L"");
    // A query that reads a view in this exact form, under the view's own name, is taken back as a
    // selection of that view.
    saved.set_value(selected, L"cheap_items", L"SELECT * FROM `cheap_items`");
    // Not of that form, or under another name: queries of their own.
    saved.set_value(selected, L"order_sum", L"SELECT SUM(total) AS s FROM orders");
    saved.set_value(selected, L"cheap_copy", L"SELECT * FROM `cheap_items`");
    ASSERT_TRUE(conv->load_profile(saved));
    open_tables();
    EXPECT_EQ(list(tabs_id::selected), (std::vector<QString>{"cheap_copy", "items", "order_sum"}));
    // items is taken from the available tables, and the view-form entry is not shown on this page.
    EXPECT_EQ(list(tabs_id::available), (std::vector<QString>{"Customers", "orders"}));
    shell->press_next();
    ASSERT_EQ(shell->current_index(), views_index);
    EXPECT_EQ(list(tabs_id::selected, views_index), std::vector<QString>{"cheap_items"});
    // The query named order_sum does not take the view order_sum off the views page.
    EXPECT_EQ(list(tabs_id::available, views_index), std::vector<QString>{"order_sum"});
    save_shot(shell->sheet(), "page_views_from_profile");
    shell->press_next();
    ASSERT_EQ(shell->current_index(), run_index);

    wait_for_finish_page();
    EXPECT_EQ(conv->last_outcome(), dravik_convertor::run_outcome::completed);
    EXPECT_EQ(handler.error_count(), 0u) << (handler.errors().empty() ? "" : handler.errors()[0]);
    // cheap_items appears once, as the view's copy, next to the three other entries.
    EXPECT_EQ(pg_query(s.dest(), "SELECT tablename FROM pg_tables WHERE schemaname = 'public' ORDER BY 1"),
              (db_rows{{"cheap_copy"}, {"cheap_items"}, {"items"}, {"order_sum"}}));
    EXPECT_EQ(pg_query(s.dest(), "SELECT id, price FROM cheap_items ORDER BY id"),
              (db_rows{{"1", "4.50"}, {"3", "9.99"}}));
    // cheap_copy reads the view, so it holds the view's ids 1 and 3.
    EXPECT_EQ(pg_query(s.dest(), "SELECT id FROM cheap_copy ORDER BY id"), (db_rows{{"1"}, {"3"}}));
    // The order_sum query ran against the single order and stored 100.00.
    EXPECT_EQ(pg_query(s.dest(), "SELECT s FROM order_sum"), (db_rows{{"100.00"}}));
}

}  // namespace
