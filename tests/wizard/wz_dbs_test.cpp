// The databases page with its please-wait and overwrite dialogs, against the
// private test servers.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/over_dlg.h"
#include "support/agent_db.h"
#include "support/test_ports.h"
#include "tk/tk_threa.h"
#include "tk/tk_utils.h"
#include "wizard/pg_dbs.h"
#include "wizard/wait_dlg.h"
#include "wz_fixture.h"

namespace {

// A job that runs until the test lets it end.
struct gated_job : tk_job {
    // lock guards open, and opened is waited on under it. finished is atomic so the test can read
    // it after the job has run, whichever thread ran it.
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    std::atomic<bool> finished{false};

    // Blocks until release() has set open. The predicate form also returns at once when release()
    // came before the wait began, and it rides out spurious wakeups. finished is set only after
    // that, so it proves the job really waited for the test.
    void operator()() override {
        std::unique_lock<std::mutex> g(lock);
        opened.wait(g, [this] { return open; });
        finished = true;
    }
    // Sets open under the lock and notifies after the lock is dropped, so a waiter that is between
    // checking the predicate and sleeping cannot miss the change.
    void release() {
        {
            std::lock_guard<std::mutex> g(lock);
            open = true;
        }
        opened.notify_all();
    }
};

// Ends as soon as it is called. It serves the case where the job is over before the please-wait
// dialog is shown.
struct quick_job : tk_job {
    std::atomic<bool> finished{false};
    void operator()() override { finished = true; }
};

TEST_F(WizardTest, the_please_wait_dialog_turns_its_icon_and_ends_only_with_its_job) {
    start();
    gated_job job;
    bool visible_after_escape = false, visible_after_close = false;
    int frames_seen = 0;
    // The presenter runs this script in place of the wait dialog's own modal loop and returns the
    // script's result as the dialog's code. Everything it captures by reference lives in this
    // test, which outlasts the call below.
    gui.presenter.wait_script.push_back([&](QDialog& d) {
        auto& wait = dynamic_cast<please_wait_dlg&>(d);
        // period() of a fresh please-wait dialog must be 500.
        EXPECT_EQ(wait.period(), 500);
        // The dialog must offer no close box.
        EXPECT_FALSE(d.windowFlags() & Qt::WindowCloseButtonHint);
        // Escape and the close box while the job runs; then, once the icon
        // has moved on twice, the job may end.
        QTimer::singleShot(0, &d, [&] {
            // Posted with a zero singleShot, so it runs inside d.exec() below, once the dialog is
            // up. Escape must not end it while the job runs.
            QTest::keyClick(&d, Qt::Key_Escape);
            visible_after_escape = d.isVisible();
            // Closing the window must not end it either. visible_after_close records that.
            d.close();
            visible_after_close = d.isVisible();
            save_shot(d, "dialog_please_wait");
        });
        // Parented to d, so the poll timer goes away with the dialog.
        auto* poll = new QTimer(&d);
        // After 20 seconds the job is released anyway. A stalled icon then fails the frames_seen
        // check instead of hanging the test.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // poll and give_up are copied because they are locals of this script lambda. The test's
        // locals (frames_seen, job) are captured by reference.
        QObject::connect(poll, &QTimer::timeout, &d, [&, poll, give_up] {
            // Keeps the highest frame seen. Frames wrap to 0 after the last, so a later lower
            // value must not lower the count already seen.
            if (wait.frame() > frames_seen) frames_seen = wait.frame();
            if (frames_seen >= 2 || std::chrono::steady_clock::now() > give_up) {
                poll->stop();
                // Releasing the job lets it end, and that ending is what must close the dialog and
                // return d.exec().
                job.release();
            }
        });
        // Polled every 20 ms, often enough to see each frame change.
        poll->start(20);
        return d.exec();
    });
    // The script above runs inside this call.
    run_behind_please_wait(*shell, job);
    EXPECT_TRUE(job.finished.load());  // the call returns only after the job ended
    EXPECT_TRUE(visible_after_escape);
    EXPECT_TRUE(visible_after_close);
    EXPECT_GE(frames_seen, 2);
    // Exactly one wait dialog is recorded, and no other dialog (checked two lines down).
    ASSERT_EQ(gui.presenter.waits.size(), 1u);
    EXPECT_EQ(gui.presenter.waits[0].dialog_id, wait_id::dialog);
    EXPECT_TRUE(gui.presenter.dialogs.empty());

    // The frames go round: after the last comes the first.
    please_wait_dlg alone(L"Tessaline 1.0", gui.dispatcher);
    // Starting at 0, frame_count calls to next_frame() pass through every frame and come back to
    // 0. The expected 0 fails if the count stops at the last frame or skips past 0.
    for (int i = 0; i < please_wait_dlg::frame_count; ++i) alone.next_frame();
    EXPECT_EQ(alone.frame(), 0);
}

TEST_F(WizardTest, the_please_wait_dialog_ends_when_its_job_ended_before_it_appeared) {
    start();
    quick_job job;
    bool ended_before_shown = false;
    // The event loop is pumped in 5 ms steps for up to 20 seconds, until the dialog has learned
    // that its job ended, all before exec() is called.
    gui.presenter.wait_script.push_back([&](QDialog& d) {
        auto& wait = dynamic_cast<please_wait_dlg&>(d);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!wait.wait_ended() && std::chrono::steady_clock::now() < give_up) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // True only if the end arrived while the dialog was still hidden.
        ended_before_shown = wait.wait_ended() && !d.isVisible();
        return d.exec();  // returns at once
    });
    run_behind_please_wait(*shell, job);
    EXPECT_TRUE(ended_before_shown);
    EXPECT_TRUE(job.finished.load());
}

class DatabasesPageTest : public WizardTest {
protected:
    // Shows the databases page with both servers connected.
    void open_page() {
        // The ASSERTs in this void helper end only the helper on failure. The calling test goes
        // on, with later checks failing.
        start();
        connect_servers();
        ASSERT_TRUE(shell->set_cur_sel_id(vek_page::databases));
        ASSERT_EQ(shell->current_index(), databases_index);
    }
    // static_cast assumes the page at databases_index is a sel_file_page.
    sel_file_page& dbs() { return static_cast<sel_file_page&>(page(databases_index)); }
    g_controls& c() { return controls(databases_index); }
    QComboBox& combo() { return c().as<QComboBox>(dbs_id::source); }
    // Item texts in list order, so two listings can be compared whole.
    std::vector<QString> items() {
        std::vector<QString> out;
        for (int i = 0; i < combo().count(); ++i) out.push_back(combo().itemText(i));
        return out;
    }
    // Opens and closes the drop-down as a user would.
    void drop_down() {
        // Opening the popup is what the tests below rely on to start a listing. It is closed at
        // once so nothing stays open.
        combo().showPopup();
        combo().hidePopup();
    }
};

TEST_F(DatabasesPageTest, the_first_drop_down_lists_behind_the_please_wait_dialog_and_the_next_does_not) {
    // Only the source database is made, under a unique name taken from s.src().
    scratch_dbs s("wz_list_src", scratch_options{.create_dest = false, .unique = true});
    open_page();
    // Text typed before the listing, to check the listing leaves it as typed.
    c().set_text(dbs_id::source, std::string("typed"));
    drop_down();
    ASSERT_EQ(gui.presenter.waits.size(), 1u);
    EXPECT_EQ(gui.presenter.waits[0].dialog_id, wait_id::dialog);
    EXPECT_TRUE(dbs().listed());
    const std::vector<QString> listed = items();
    // The server's own databases must be listed together with the scratch source.
    for (const char* name : {"information_schema", "mysql"})
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
    EXPECT_NE(std::find(listed.begin(), listed.end(), QString::fromStdString(s.src())), listed.end());
    EXPECT_EQ(c().text_a(dbs_id::source), "typed");  // a name that is no item stays as typed
    EXPECT_TRUE(box_texts().empty());

    // No second listing, also after leaving the page and coming back.
    drop_down();
    // Leaving the page and coming back must not reset the listed state.
    shell->press_back();
    ASSERT_TRUE(shell->set_cur_sel_id(vek_page::databases));
    drop_down();
    // Still one wait dialog, and items() is the same list as before.
    EXPECT_EQ(gui.presenter.waits.size(), 1u);
    EXPECT_EQ(items(), listed);
}

TEST_F(DatabasesPageTest, a_failed_listing_is_told_after_the_dialog_and_the_next_drop_down_lists_again) {
    start();
    // No connect_servers here, unlike open_page(), so the page starts without a MySQL connection.
    ASSERT_TRUE(shell->set_cur_sel_id(vek_page::databases));
    // No MySQL connection, and none to be had with the MySQL page's
    // settings: the listing fails.
    const dead_port refusing;
    // The MySQL page's settings point at the dead_port, so any connect attempt made for the
    // listing uses that port.
    conv->store_mysql_settings("127.0.0.1", "nobody", "", std::to_string(refusing.port()));
    // 99 is only a marker. If the script never runs, the check below fails.
    std::size_t boxes_while_waiting = 99;
    gui.presenter.wait_script.push_back([&](QDialog& d) {
        // Boxes are counted only after exec() returns, so 0 means the error box came after the
        // wait dialog ended.
        const int code = d.exec();
        boxes_while_waiting = gui.presenter.boxes.size();
        return code;
    });
    drop_down();
    EXPECT_EQ(boxes_while_waiting, 0u);
    ASSERT_EQ(gui.presenter.boxes.size(), 1u);
    EXPECT_EQ(gui.presenter.boxes[0].icon, g_icon::error);
    // The error box is shown on the test's own thread.
    EXPECT_EQ(gui.presenter.boxes[0].thread, std::this_thread::get_id());
    EXPECT_FALSE(box_texts()[0].isEmpty());
    EXPECT_FALSE(dbs().listed());
    EXPECT_EQ(combo().count(), 0);
    // Not an error of a run: the handler has nothing of it.
    EXPECT_TRUE(handler.errors().empty());
    EXPECT_TRUE(dialogs.shown.empty());

    // Once servers are connected, the earlier failure is not remembered. A second wait dialog
    // appears, the list fills, and no new box is added.
    connect_servers();
    drop_down();
    EXPECT_EQ(gui.presenter.waits.size(), 2u);
    EXPECT_TRUE(dbs().listed());
    EXPECT_GT(combo().count(), 0);
    EXPECT_EQ(gui.presenter.boxes.size(), 1u);
}

TEST_F(DatabasesPageTest, the_drop_down_selects_only_the_item_of_the_whole_name) {
    scratch_dbs s("wz_pick_shop_archive", scratch_options{.create_dest = false, .unique = true});
    const std::string archive = s.src();
    const std::string shop = archive.substr(0, archive.find("_archive"));  // wz_pick_shop
    open_page();
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {shop, shop},                                                        // begins an item's name: left alone
        {QString::fromStdString(archive).toUpper().toStdString(), archive},  // the same name in capitals
        {archive, archive},
    };
    // Whole-name matches are shown as the item's own spelling, whatever case was typed. A prefix
    // of a name is left as typed.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        c().set_text(dbs_id::source, k.text);
        drop_down();
        EXPECT_EQ(c().text_a(dbs_id::source), k.shown);
    }
}

// The choices stay with the converter whichever database is picked: the
// tables and views pages keep those the source they show has.
TEST_F(DatabasesPageTest, picking_a_database_fills_an_empty_destination_and_keeps_the_choices) {
    scratch_dbs s("wz_pick_src", scratch_options{.create_dest = false, .unique = true});
    open_page();
    // The converter's choices are seeded before any pick; every pick below must leave them as they
    // are.
    conv->src = tk_utf8_to_unicode(s.src());
    conv->selected_tables = {L"t1"};
    conv->selected_queries = {{L"q", L"SELECT 1"}};
    conv->available_queries = {{L"a", L"SELECT 2"}};
    conv->views = {{L"v", L"select 3"}};
    // setCurrentIndex does not emit activated in Qt, so the signal is emitted by hand as a user's
    // pick would be. The ASSERT returns only from this lambda.
    auto pick = [&](const std::string& name) {
        const int i = combo().findText(QString::fromStdString(name));
        ASSERT_GE(i, 0) << name;
        combo().setCurrentIndex(i);
        emit combo().activated(i);
    };
    // An empty destination lets the first pick fill it.
    c().set_text(dbs_id::dest, std::string());
    // Lists first so findText can find the items.
    drop_down();
    pick("mysql");
    EXPECT_EQ(c().text_a(dbs_id::dest), "mysql");
    pick(s.src());
    EXPECT_EQ(c().text_a(dbs_id::dest), "mysql");  // not empty: kept
    EXPECT_EQ(conv->selected_tables, std::vector<std::wstring>{L"t1"});
    EXPECT_EQ(conv->selected_queries.size(), 1u);
    EXPECT_EQ(conv->available_queries.size(), 1u);
    EXPECT_EQ(conv->views.size(), 1u);
}

TEST_F(DatabasesPageTest, next_wants_both_names_and_an_existing_source) {
    scratch_dbs s("wz_next_src", scratch_options{.create_dest = false, .unique = true});
    open_page();
    const struct {
        std::string src, dest;
        std::string said;  // empty: goes on
    } cases[] = {
        {"", "", "You should enter MySQL database name"},
        {"", "d", "You should enter MySQL database name"},
        {s.src(), "", "You should enter PostgreSQL database name"},
        {s.src() + "_none", s.dest(), "MySQL database '" + s.src() + "_none' does not exist"},
        {s.src(), s.dest(), ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.src + " -> " + k.dest);
        // Cleared each round so box_texts() holds only this case's message.
        gui.presenter.boxes.clear();
        c().set_text(dbs_id::source, k.src);
        c().set_text(dbs_id::dest, k.dest);
        shell->press_next();
        // A refused case stays on the page, so the next case can type into it. The passing case
        // must stay last because it leaves the page.
        if (!k.said.empty()) {
            EXPECT_EQ(shell->current_index(), databases_index);
            ASSERT_EQ(box_texts(), std::vector<QString>{QString::fromStdString(k.said)});
            EXPECT_EQ(gui.presenter.boxes[0].icon, g_icon::information);
        } else {
            EXPECT_EQ(shell->current_index(), tables_index);
            EXPECT_TRUE(box_texts().empty());
        }
    }
    // The names of the last, passing case are the ones stored.
    EXPECT_EQ(conv->src, tk_utf8_to_unicode(s.src()));
    EXPECT_EQ(conv->dest, tk_utf8_to_unicode(s.dest()));
}

// A user who may not use the source hears the server's refusal in the error
// box; only a database the server does not have "does not exist".
TEST_F(DatabasesPageTest, next_with_a_source_refused_to_the_user_shows_the_servers_refusal) {
    scratch_dbs s("wz_next_denied", scratch_options{.create_dest = false, .unique = true});
    // The user name carries the process id, so runs in parallel do not share one user.
    const mysql_user_without_rights user("vek_wz_nr_" + std::to_string(getpid()));
    open_page();
    const server_address my = mysql_test_server();
    conv->store_mysql_settings(my.host, user.name(), user.password(), std::to_string(my.port));
    // Reconnects as the user without rights, so the check on Next runs with that user's access.
    conv->connect_mysql_server();
    c().set_text(dbs_id::source, s.src());
    c().set_text(dbs_id::dest, s.dest());
    shell->press_next();
    EXPECT_EQ(shell->current_index(), databases_index);
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0].toStdString(),
              "Access denied. Ask your system administrator to grant you the necessary privileges to read the "
              "database. The server said: Access denied for user '" +
                  user.name() + "'@'%' to database '" + s.src() + "'");
    EXPECT_EQ(gui.presenter.boxes[0].icon, g_icon::error);
    // A refused Next creates no destination database.
    EXPECT_FALSE(pg_db_exists(s.dest()));
}

TEST_F(DatabasesPageTest, shows_the_converter_names_and_options_and_stores_them_on_back) {
    start();
    // Set before the page is shown; the page reads them when it appears.
    conv->src = L"shop";
    conv->dest = L"";
    conv->tab_def = true;
    conv->skip_idx = false;
    ASSERT_TRUE(shell->set_cur_sel_id(vek_page::databases));
    EXPECT_EQ(c().text_a(dbs_id::source), "shop");
    EXPECT_EQ(c().text_a(dbs_id::dest), "shop");  // the source's name when none is set
    EXPECT_TRUE(c().is_checked(dbs_id::tab_def));
    EXPECT_FALSE(c().is_checked(dbs_id::skip_idx));
    EXPECT_EQ(shell->sheet().header_title(), "Step 3 of 6");
    EXPECT_EQ(shell->sheet().header_subtitle(), "Select databases");
    EXPECT_EQ(shell->sheet().focusWidget(), &c().at(dbs_id::source));

    // Each click flips the box from the value shown above: tab_def true→false, skip_idx
    // false→true.
    c().as<QCheckBox>(dbs_id::tab_def).click();
    c().as<QCheckBox>(dbs_id::skip_idx).click();
    c().set_text(dbs_id::dest, std::string("shop_pg"));
    save_shot(shell->sheet(), "page_databases");
    // Back stores the page's values into the converter, as checked below.
    shell->press_back();
    EXPECT_EQ(shell->current_index(), pgs_index);
    EXPECT_FALSE(conv->tab_def);
    EXPECT_TRUE(conv->skip_idx);
    EXPECT_EQ(conv->dest, L"shop_pg");

    // Cleared so only the help press below is counted.
    gui.presenter.help_files.clear();
    ASSERT_TRUE(shell->set_cur_sel_id(vek_page::databases));
    shell->press_help();
    EXPECT_EQ(gui.presenter.help_files, std::vector<QString>{QString(VEK_HELP_DIR) + "/1016.html"});
}

// What was chosen for a source comes back when the user returns to it while
// the wizard is open; a source chosen for the first time keeps the choice as
// it is (its pages keep the names it has); the queries are the user's own
// and stay whatever the source.
TEST_F(DatabasesPageTest, the_tables_and_views_chosen_for_a_source_come_back_with_it) {
    start();
    conv->src = L"sakila";
    conv->dest = L"sakila_pg";
    conv->selected_tables = {L"actor", L"film"};
    conv->selected_queries = {{L"q", L"SELECT 1"}, {L"store", L""}};
    conv->views = {{L"actor_info", L"select 1"}};
    // What selected_queries must hold after the last switch to world. The ("store", "") entry
    // seeded above is not in it.
    const cnv_query_map queries = {{L"q", L"SELECT 1"}};
    // Back stores the page, as Next would, without needing a server.
    const auto leave_on = [&](const char* source) {
        ASSERT_TRUE(shell->set_cur_sel_id(vek_page::databases));
        c().set_text(dbs_id::source, std::string(source));
        shell->press_back();  // stores, as Next does, without a server
        ASSERT_EQ(shell->current_index(), pgs_index);
    };
    // world is picked for the first time, so the choices are kept as they are.
    ASSERT_NO_FATAL_FAILURE(leave_on("world"));
    EXPECT_EQ(conv->selected_tables, (std::vector<std::wstring>{L"actor", L"film"}));
    // What the pages of the other source leave (its own names only).
    conv->replace_selected_tables({L"city"});
    conv->views.clear();
    // Back on sakila, its own tables, queries and views return.
    ASSERT_NO_FATAL_FAILURE(leave_on("sakila"));
    EXPECT_EQ(conv->selected_tables, (std::vector<std::wstring>{L"actor", L"film"}));
    EXPECT_EQ(conv->selected_queries, (cnv_query_map{{L"q", L"SELECT 1"}, {L"store", L""}}));
    EXPECT_EQ(conv->views, (udb_queries{{L"actor_info", L"select 1"}}));
    // world gets back the city table it was left with and no views.
    ASSERT_NO_FATAL_FAILURE(leave_on("world"));
    EXPECT_EQ(conv->selected_tables, std::vector<std::wstring>{L"city"});
    EXPECT_EQ(conv->selected_queries, queries);
    EXPECT_TRUE(conv->views.empty());
}

TEST_F(DatabasesPageTest, tab_goes_down_the_page_and_enter_in_the_name_box_means_next) {
    scratch_dbs s("wz_keys_src", scratch_options{.create_dest = false, .unique = true});
    open_page();
    const int ids[] = {dbs_id::source, dbs_id::dest, dbs_id::tab_def, dbs_id::skip_idx};
    std::vector<int> order;
    QWidget* w = &c().at(dbs_id::source);
    // At most 200 steps along the focus chain, so a chain that never reaches every control still
    // ends.
    for (int step = 0; step < 200 && order.size() < std::size(ids); ++step, w = w->nextInFocusChain())
        for (int id : ids)
            if (w == &c().at(id) || (id == dbs_id::source && w == combo().lineEdit())) {
                // The combo and its line edit both sit in the chain, so a repeat of the same id is
                // recorded once.
                if (order.empty() || order.back() != id) order.push_back(id);
            }
    EXPECT_EQ(order, std::vector<int>(std::begin(ids), std::end(ids)));

    c().set_text(dbs_id::source, s.src());
    c().set_text(dbs_id::dest, s.dest());
    // Return in the source's line edit acts as Next.
    QTest::keyClick(combo().lineEdit(), Qt::Key_Return);
    EXPECT_EQ(shell->current_index(), tables_index);
    EXPECT_EQ(combo().count(), 0);  // Enter adds nothing to the list
}

class OverwriteTest : public DatabasesPageTest {
protected:
    void SetUp() override {
        // s has already made the destination database (create_dest is true). A table in it makes
        // it exist with content for the overwrite dialog.
        pg_exec(s.dest(), "CREATE TABLE kept (x INT)");
        open_page();
        c().set_text(dbs_id::source, s.src());
        c().set_text(dbs_id::dest, s.dest());
    }
    // True while the destination exists and its table kept yields no rows.
    bool dest_untouched() { return pg_db_exists(s.dest()) && pg_query(s.dest(), "SELECT * FROM kept").empty(); }

    // A member, so it is set up when the fixture is built, before SetUp() uses it.
    scratch_dbs s{"wz_over", scratch_options{.create_dest = true, .unique = true}};
};

TEST_F(OverwriteTest, each_option_sets_the_mode_and_nothing_is_dropped) {
    const struct {
        int mode_before;
        int preselected;
        // The preselected radio follows the mode before: 2→skip_existing, 3→merge, and 0, 1 and
        // 4→tables_only. The mode after follows the radio: entire_database→0, tables_only→1,
        // skip_existing→2, merge→3. For example, mode 3 opens on merge; clicking tables_only ends
        // with mode 1.
        int clicked;  // 0: OK as it opens
        int mode_after;
    } cases[] = {
        {0, over_id::tables_only, over_id::entire_database, 0},
        {0, over_id::tables_only, 0, 1},
        {2, over_id::skip_existing, 0, 2},
        {3, over_id::merge, over_id::tables_only, 1},
        {4, over_id::tables_only, over_id::merge, 3},
        {1, over_id::tables_only, over_id::skip_existing, 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.mode_before);
        conv->set_mode(k.mode_before);
        // The whole database is asked about once more (below): Yes.
        if (k.mode_after == 0) gui.presenter.box_answers.push_back(g_button::yes);
        // -1 shows that the script never ran.
        int preselected = -1;
        gui.presenter.dialog_script.push_back([&](QDialog& d) {
            auto& dialog = dynamic_cast<overwrite_dlg2&>(d);
            // Returns the id of whichever radio from entire_database to merge is checked.
            preselected = dialog.controls().checked_radio(over_id::entire_database, over_id::merge);
            if (k.clicked) dialog.controls().as<QRadioButton>(k.clicked).click();
            dialog.controls().as<QPushButton>(over_id::ok).click();
            // Clicking OK has already ended the dialog, so its result is returned.
            return d.result();
        });
        shell->press_next();
        EXPECT_EQ(preselected, k.preselected);
        EXPECT_EQ(conv->n_mode, k.mode_after);
        EXPECT_EQ(shell->current_index(), tables_index);
        EXPECT_TRUE(dest_untouched());
        // Goes back so the next case presses Next from this page again.
        shell->press_back();
        ASSERT_EQ(shell->current_index(), databases_index);
    }
    // One overwrite dialog per case.
    EXPECT_EQ(gui.presenter.dialogs.size(), std::size(cases));
    EXPECT_EQ(box_texts().size(), 1u);
}

// "Overwrite the entire database" drops tables the user may not have chosen:
// a question names the database and what it holds, No its default; No stays
// on the page with the mode and the database as they were.
TEST_F(OverwriteTest, the_entire_database_is_asked_about_again_naming_it_and_its_tables) {
    // With a second table the question lists two. also_here comes before kept though kept was made
    // first.
    pg_exec(s.dest(), "CREATE TABLE also_here (x INT)");
    conv->set_mode(2);
    // No first. No keeps the page, so the Yes round presses Next from the same place.
    for (const g_button answer : {g_button::no, g_button::yes}) {
        SCOPED_TRACE(answer == g_button::yes ? "yes" : "no");
        gui.presenter.boxes.clear();
        // The answer the presenter gives to the next question box.
        gui.presenter.box_answers.push_back(answer);
        gui.presenter.dialog_script.push_back([&](QDialog& d) {
            auto& dialog = dynamic_cast<overwrite_dlg2&>(d);
            dialog.controls().as<QRadioButton>(over_id::entire_database).click();
            dialog.controls().as<QPushButton>(over_id::ok).click();
            return d.result();
        });
        shell->press_next();
        ASSERT_EQ(gui.presenter.boxes.size(), 1u);
        const shown_box& box = gui.presenter.boxes[0];
        EXPECT_EQ(box.text.toStdString(), "The destination database '" + s.dest() +
                                              "' already exists. It holds 2 tables: also_here, kept.\n\n"
                                              "Overwrite the entire database? Everything in it is dropped.");
        EXPECT_EQ(box.icon, g_icon::question);
        EXPECT_EQ(box.default_button, g_button::no);
        EXPECT_TRUE(dest_untouched());  // dropped only when the run starts
        if (answer == g_button::no) {
            EXPECT_EQ(shell->current_index(), databases_index);
            EXPECT_EQ(conv->n_mode, 2);
        } else {
            EXPECT_EQ(shell->current_index(), tables_index);
            EXPECT_EQ(conv->n_mode, 0);
        }
    }
}

TEST_F(OverwriteTest, cancel_keeps_the_page_the_mode_and_the_database) {
    conv->set_mode(2);
    QString caption, text;
    bool help_shown = false;
    gui.presenter.dialog_script.push_back([&](QDialog& d) {
        auto& dialog = dynamic_cast<overwrite_dlg2&>(d);
        caption = d.windowTitle();
        text = dialog.controls().text(over_id::text);
        // Help is pressed from inside the dialog, and help_shown records that it was shown.
        dialog.controls().as<QPushButton>(over_id::help).click();
        help_shown = !gui.presenter.help_files.empty();
        save_dialog_shot(d, "dialog_overwrite");
        // Escape ends the dialog as Cancel, which the last check reads.
        QTest::keyClick(&d, Qt::Key_Escape);
        return d.result();
    });
    shell->press_next();
    EXPECT_EQ(shell->current_index(), databases_index);
    EXPECT_EQ(conv->n_mode, 2);
    EXPECT_TRUE(dest_untouched());
    EXPECT_EQ(caption, "Tessaline 1.0 Warning");
    EXPECT_EQ(text.toStdWString(), overwrite_question_text);
    EXPECT_TRUE(help_shown);
    EXPECT_EQ(gui.presenter.help_files.back(), QString(VEK_HELP_DIR) + "/1012.html");
    EXPECT_EQ(gui.presenter.beeps, 1);  // when it appeared
    ASSERT_EQ(gui.presenter.dialogs.size(), 1u);
    // The recorded result must be the dialog's cancel code.
    EXPECT_EQ(gui.presenter.dialogs[0].result, overwrite_dlg2::cancel);
}

}  // namespace
