// Questions answered from the keyboard as a user types: Next acts once
// whatever is typed ahead, the whole destination is dropped only after a
// question that names it, a run of the definitions alone says so, and Alt+R
// leaves the keyboard where the host is typed. Each is repeated, as a key
// that goes astray shows only now and then.
#include <QAbstractButton>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "common/over_dlg.h"
#include "desktop/dk_fixture.h"
#include "gui2/g_finish.h"
#include "support/agent_db.h"
#include "wizard/pg_dbs.h"
#include "wizard/pg_fin.h"
#include "wizard/pg_tabs.h"

namespace {

template <class T>
std::function<bool()> open_and_active() {
    return [] { return dk_active_modal<T>() != nullptr; };
}

// The overwrite dialog has the keyboard with the option `id` checked. A
// radio button's letter clicks it only after its short press animation:
// Return typed before that would take the option checked before.
std::function<bool()> option_checked(int id) {
    return [id] {
        auto* d = dk_active_modal<overwrite_dlg2>();
        return d && d->controls().is_checked(id);
    };
}

// Notes every overwrite dialog shown, with the page the sheet showed then.
class overwrite_watch : public QObject {
public:
    explicit overwrite_watch(const std::function<int()>& page) : m_page(page) { qApp->installEventFilter(this); }
    ~overwrite_watch() override { qApp->removeEventFilter(this); }
    std::vector<int> shown_on;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && dynamic_cast<overwrite_dlg2*>(o)) shown_on.push_back(m_page());
        return false;
    }

private:
    std::function<int()> m_page;
};

class KeyboardAnswerTest : public DesktopTest {
protected:
    void SetUp() override {
        s.my.exec("CREATE TABLE films (id INT PRIMARY KEY, title VARCHAR(40))");
        s.my.exec("INSERT INTO films VALUES (1, 'Alien'), (2, 'Brazil')");
        pg_exec(s.dest(), "CREATE TABLE kept (x INT)");
        pg_exec(s.dest(), "CREATE TABLE other (x INT)");
    }

    bool answered_on(int index) {
        return soon([&] { return script.done(); }, 20000) && settled_on(index);
    }

    bool dest_untouched() {
        return pg_db_exists(s.dest()) && pg_query(s.dest(), "SELECT tablename FROM pg_tables WHERE schemaname = "
                                                            "'public' ORDER BY 1") == db_rows{{"kept"}, {"other"}};
    }

    scratch_dbs s{"dk_answer", scratch_options{.create_dest = true, .unique = true}};
    dk_key_script script;
};

// Return typed three times at once: the first presses Next, whose checks run
// behind please-wait dialogs; the keys typed meanwhile reach the overwrite
// dialog once it has the keyboard, or nothing. The question is never asked
// twice, nor over the tables page.
TEST_F(KeyboardAnswerTest, return_typed_ahead_presses_next_once_and_asks_once) {
    ASSERT_NO_FATAL_FAILURE(open_databases_page(s));
    overwrite_watch watch([this] { return shell->current_index(); });
    // Where the keys left the wizard: in the overwrite dialog (1), in the
    // tables page's question, nothing being selected (2), or on the tables
    // page (3). Looked at from a timer, which runs also inside the dialogs'
    // own event loops.
    const auto where = [&]() -> int {
        if (dk_active_modal<overwrite_dlg2>()) return 1;
        if (dk_active_modal<QMessageBox>()) return 2;
        const bool on_tables = shell->current_index() == tables_index && !QApplication::activeModalWidget() &&
                               QApplication::activeWindow() == &shell->sheet() &&
                               g_window_with_x_focus() == shell->sheet().windowHandle();
        return on_tables ? 3 : 0;
    };
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        watch.shown_on.clear();
        conv->set_mode(1);
        controls(databases_index).focus(dbs_id::dest);
        int state = 0, settled = 0;
        std::vector<int> shown_then;
        QElapsedTimer since;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const int now = where();
            if (now != state) {
                state = now;
                since.start();
                return;
            }
            // Anything still on its way has arrived once the state holds.
            if (state == 0 || since.elapsed() < 600) return;
            poll.stop();
            settled = state;
            shown_then = watch.shown_on;
            if (state != 3) dk_keys("Escape");
        });
        poll.start();
        dk_keys("Return Return Return");
        ASSERT_TRUE(soon([&] { return settled != 0; }, 30000)) << "state " << state;
        EXPECT_EQ(shown_then, std::vector<int>{databases_index}) << "state " << settled;
        if (settled == 1) {
            ASSERT_TRUE(settled_on(databases_index));
        } else {
            ASSERT_TRUE(settled_on(tables_index));
            dk_keys("alt+b");
            ASSERT_TRUE(settled_on(databases_index));
        }
        EXPECT_EQ(watch.shown_on.size(), 1u);
        EXPECT_TRUE(dest_untouched());
    }
}

// "Overwrite the entire database" asks once more, naming the database and
// its tables, No preselected: Return keeps the page, the mode and the
// database; Alt+Y goes on in mode 0, and still nothing is dropped before
// the run.
TEST_F(KeyboardAnswerTest, the_entire_database_is_dropped_only_after_a_question_that_names_it) {
    ASSERT_NO_FATAL_FAILURE(open_databases_page(s));
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        conv->set_mode(2);
        controls(databases_index).focus(dbs_id::dest);
        QString asked;
        bool no_is_default = false;
        script.then(open_and_active<overwrite_dlg2>(), "alt+o");
        script.then(option_checked(over_id::entire_database), "Return");
        script.then(
            [&] {
                auto* box = dk_active_modal<QMessageBox>();
                if (!box) return false;
                asked = box->text();
                no_is_default = box->defaultButton() == box->button(QMessageBox::No);
                if (round == 0) dk_save_screen("desktop_drop_question");
                return true;
            },
            "Return");
        dk_keys("Return");
        ASSERT_TRUE(answered_on(databases_index));
        EXPECT_EQ(asked.toStdString(), "The destination database '" + s.dest() +
                                           "' already exists. It holds 2 tables: kept, other.\n\n"
                                           "Overwrite the entire database? Everything in it is dropped.");
        EXPECT_TRUE(no_is_default);
        EXPECT_EQ(conv->n_mode, 2);
        EXPECT_TRUE(dest_untouched());

        script.then(open_and_active<overwrite_dlg2>(), "alt+o");
        script.then(option_checked(over_id::entire_database), "Return");
        script.then(open_and_active<QMessageBox>(), "alt+y");
        dk_keys("Return");
        ASSERT_TRUE(answered_on(tables_index));
        EXPECT_EQ(conv->n_mode, 0);
        EXPECT_TRUE(dest_untouched());
        dk_keys("alt+b");
        ASSERT_TRUE(settled_on(databases_index));
    }
}

// "Convert table definitions only" checked from the keyboard: the run makes
// the tables without rows, and the finish page says just that.
TEST_F(KeyboardAnswerTest, a_run_of_the_definitions_alone_says_no_rows_were_copied) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        pg_exec(s.dest(), "DROP TABLE IF EXISTS films");
        ASSERT_NO_FATAL_FAILURE(open_databases_page(s));
        controls(databases_index).focus(dbs_id::dest);
        dk_keys("alt+c");
        ASSERT_TRUE(soon([&] { return controls(databases_index).is_checked(dbs_id::tab_def); }));
        // Next; the destination exists: its existing tables only. Then every
        // table, and Next starts the run.
        script.then(open_and_active<overwrite_dlg2>(), "alt+t");
        script.then(option_checked(over_id::tables_only), "Return");
        dk_keys("Return");
        ASSERT_TRUE(answered_on(tables_index));
        dk_keys("alt+l");
        ASSERT_TRUE(soon([&] { return controls(tables_index).list_count(tabs_id::selected) == 1; }));
        dk_keys("Return");
        ASSERT_TRUE(soon([&] { return current_id() == vek_page::finish; }, 60000)) << "the run did not end";
        ASSERT_TRUE(settled_on(shell->index_of_id(vek_page::finish)));
        const g_controls& finish = shell->page(shell->current_index()).controls();
        EXPECT_EQ(finish.text_w(finish_id::text), vek_definitions_text);
        EXPECT_EQ(finish.text(finish_id::title), gui_finish_page::completed_title);
        if (round == 0) dk_save_screen("desktop_finish_definitions_only");
        EXPECT_EQ(pg_query(s.dest(), "SELECT count(*)::text FROM films"), (db_rows{{"0"}}));
        dk_keys("Return");  // Finish
        ASSERT_TRUE(soon([&] { return shell->ended(); }));
        EXPECT_EQ(shell->how_ended(), wizard_shell::end::finished);
        shell.reset();
        conv.reset();
    }
}

// Alt+R checks Remote and leaves the keyboard in the host box, so that what
// is typed next is the host, never the port; Alt+L checks Local and keeps
// the keyboard on it.
TEST_F(DesktopTest, alt_r_leaves_the_keyboard_in_the_host_box_on_both_connection_pages) {
    open_wizard(false);
    for (int index : {mysql_index, pgs_index}) {
        SCOPED_TRACE(index == mysql_index ? "MySQL" : "PostgreSQL");
        go_to(index);
        ASSERT_TRUE(settled_on(index));
        g_controls& c = controls(index);
        c.set_text(conn_id::port, std::string("4321"));
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            dk_keys("alt+l");
            EXPECT_SOON_FOCUS(&c.at(conn_id::local));
            EXPECT_TRUE(soon([&] { return !c.is_enabled(conn_id::host); }));
            c.set_text(conn_id::host, std::string("db"));
            dk_keys("alt+r");
            EXPECT_SOON_FOCUS(&c.at(conn_id::host));
            EXPECT_TRUE(c.is_checked(conn_id::remote));
            dk_keys("End x");
            EXPECT_TRUE(soon([&] { return c.text(conn_id::host) == "dbx"; })) << c.text_a(conn_id::host);
            EXPECT_EQ(c.text_a(conn_id::port), "4321");
            if (round == 0) dk_save_screen(index == mysql_index ? "desktop_alt_r_mysql" : "desktop_alt_r_pgs");
        }
    }
}

}  // namespace
