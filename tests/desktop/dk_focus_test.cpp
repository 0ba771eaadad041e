// The keyboard is never left dead: after each dialog and box the pages open
// closes, the control that had the keyboard has it again (else the page's
// first) and the page's Alt letters work at once. Each is answered by keys
// alone and repeated, since a lost activation shows only now and then.
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "common/over_dlg.h"
#include "desktop/dk_fixture.h"
#include "support/agent_db.h"
#include "wizard/pg_dbs.h"
#include "wizard/pg_tabs.h"
#include "wizard/pg_welc.h"
#include "wizard/qry_dlg.h"

namespace {

class KeyboardTest : public DesktopTest {
protected:
    QWidget* control(int index, int id) { return &controls(index).at(id); }

    // The page's Alt letter `letter` takes the keyboard to `target`: the
    // keyboard is alive.
    void expect_alt_letter(char letter, QWidget* target) {
        dk_keys(std::string("alt+") + letter);
        EXPECT_SOON_FOCUS(target);
    }

    // The keys of the script have been typed, and the page shown has the
    // keyboard again.
    bool answered_on(int index) {
        return soon([&] { return script.done(); }, 20000) && settled_on(index);
    }

    scratch_dbs s{"dk_keys", scratch_options{.create_dest = true, .unique = true}};
    dk_key_script script;
};

template <class T>
std::function<bool()> open_and_active() {
    return [] { return dk_active_modal<T>() != nullptr; };
}

TEST_F(KeyboardTest, the_overwrite_dialog_answered_by_keys_leaves_the_tables_pages_letters_working) {
    ASSERT_NO_FATAL_FAILURE(open_databases_page(s));
    for (int round = 0; round < 15; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        controls(databases_index).focus(dbs_id::dest);
        // Enter means Next; the destination exists: Merge and Enter.
        script.then(open_and_active<overwrite_dlg2>(), "alt+m Return");
        dk_keys("Return");
        ASSERT_TRUE(answered_on(tables_index))
            << "current page " << shell->current_index() << ", active: " << dk_name_of(QApplication::activeWindow());
        expect_alt_letter('s', control(tables_index, tabs_id::selected));
        expect_alt_letter('a', control(tables_index, tabs_id::available));
        dk_keys("alt+b");
        ASSERT_TRUE(settled_on(databases_index)) << "Back did not work";
    }
}

TEST_F(KeyboardTest, each_dialog_of_the_pages_gives_the_keyboard_back) {
    ASSERT_NO_FATAL_FAILURE(open_databases_page(s));
    QWidget* const dest = control(databases_index, dbs_id::dest);
    QWidget* const source = control(databases_index, dbs_id::source);
    // The letters work before any dialog.
    expect_alt_letter('s', source);
    expect_alt_letter('p', dest);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        {
            SCOPED_TRACE("a message box: Next without a source name");
            controls(databases_index).set_text(dbs_id::source, QString());
            controls(databases_index).focus(dbs_id::dest);
            script.then(open_and_active<QMessageBox>(), "Return");
            dk_keys("Return");
            ASSERT_TRUE(answered_on(databases_index));
            EXPECT_SOON_FOCUS(dest);
            dk_keys("x");
            EXPECT_TRUE(soon([&] { return controls(databases_index).text(dbs_id::dest).endsWith("x"); }))
                << "typing is dead";
            expect_alt_letter('s', source);
            controls(databases_index).set_text(dbs_id::source, s.src());
            controls(databases_index).set_text(dbs_id::dest, s.dest());
        }
        {
            SCOPED_TRACE("the exit question, answered No");
            controls(databases_index).focus(dbs_id::dest);
            script.then(open_and_active<QMessageBox>(), "Return");
            dk_keys("Escape");
            ASSERT_TRUE(answered_on(databases_index));
            EXPECT_SOON_FOCUS(dest);
            expect_alt_letter('s', source);
        }
        {
            SCOPED_TRACE("the overwrite dialog, cancelled");
            controls(databases_index).focus(dbs_id::dest);
            script.then(open_and_active<overwrite_dlg2>(), "Escape");
            dk_keys("Return");
            ASSERT_TRUE(answered_on(databases_index));
            EXPECT_SOON_FOCUS(dest);
            expect_alt_letter('s', source);
        }
        if (round == 0) {
            SCOPED_TRACE("the please-wait dialog of the first drop-down");
            controls(databases_index).focus(dbs_id::source);
            dk_keys("alt+Down");
            ASSERT_TRUE(soon([&] { return static_cast<QComboBox*>(source)->view()->isVisible(); }));
            dk_keys("Escape");
            ASSERT_TRUE(settled_on(databases_index));
            EXPECT_SOON_FOCUS(source);
            expect_alt_letter('p', dest);
        }
    }

    // The query dialog, and a box over it, on the tables page.
    controls(databases_index).focus(dbs_id::dest);
    script.then(open_and_active<overwrite_dlg2>(), "Return");
    dk_keys("Return");
    ASSERT_TRUE(answered_on(tables_index));
    QWidget* const add_query = control(tables_index, tabs_id::add_query);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        controls(tables_index).focus(tabs_id::add_query);
        // A statement that is no SELECT: the error box over the dialog, then
        // the dialog has the keyboard again in its query box.
        script.then(open_and_active<set_query_dlg>(), "t Tab u p d a t e Tab Tab Return");
        script.then(open_and_active<QMessageBox>(), "Return");
        script.then(
            [] {
                auto* d = dk_active_modal<set_query_dlg>();
                return d && QApplication::focusWidget() == &d->controls().at(query_id::query);
            },
            "Escape");
        dk_keys("alt+q");
        ASSERT_TRUE(answered_on(tables_index));
        EXPECT_SOON_FOCUS(add_query);
        expect_alt_letter('s', control(tables_index, tabs_id::selected));
    }
}

TEST_F(KeyboardTest, the_file_dialog_of_the_welcome_page_gives_the_keyboard_back) {
    open_wizard(false);
    ASSERT_TRUE(settled_on(welcome_index));
    QWidget* const load = control(welcome_index, welcome_id::load_profile);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        controls(welcome_index).focus(welcome_id::load_profile);
        script.then(open_and_active<QFileDialog>(), "Escape");
        // Alt+L opens it: the letters work after the round before.
        dk_keys("alt+l");
        ASSERT_TRUE(answered_on(welcome_index));
        EXPECT_SOON_FOCUS(load);
    }
}

}  // namespace
