// The finish page's list of errors from the keyboard alone: Tab reaches it,
// the usual keys scroll it to its last line, its scroll bar shows where the
// view is, and Ctrl+A, Ctrl+C copy it.
#include <QClipboard>
#include <QScrollBar>
#include <QTextEdit>

#include "desktop/dk_fixture.h"
#include "gui2/g_finish.h"
#include "gui2/g_fixture.h"

namespace {

// The page after a run that reported `count` errors, 20 of them listed.
class errors_page : public gui_finish_page {
public:
    errors_page(wizard_shell& shell, std::uint64_t count)
        : gui_finish_page(shell, {L"Done.", L"Done, with errors.", L"Not done.", L""}), m_count(count) {}

protected:
    finish_report report() const override {
        finish_report r;
        r.completed = true;
        for (std::uint64_t i = 1; i <= std::min<std::uint64_t>(m_count, 20); ++i)
            r.errors.push_back("Table 'orders_" + std::to_string(i) +
                               "': row 17 was not converted: value too long for type character varying(8)");
        r.error_count = m_count;
        return r;
    }

private:
    std::uint64_t m_count;
};

class FinishPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell = std::make_unique<wizard_shell>(L"Tessaline 1.0", 0, 0, 0, gui.services());
        shell->emplace_page<errors_page>(32);
        ASSERT_TRUE(shell->open());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&shell->sheet()));
    }
    QTextEdit& list() { return shell->page(0).controls().as<QTextEdit>(finish_id::errors); }
    QScrollBar& bar() { return *list().verticalScrollBar(); }
    // The list's last line ("... and 12 more errors.") is in view.
    bool last_line_shown() {
        QTextCursor end(list().document());
        end.movePosition(QTextCursor::End);
        return list().viewport()->rect().contains(list().cursorRect(end));
    }
    bool first_line_shown() {
        return list().viewport()->rect().contains(list().cursorRect(QTextCursor(list().document())));
    }
    static bool soon(const std::function<bool()>& done) { return QTest::qWaitFor(done, 20000); }

    gui_services gui;
    std::unique_ptr<wizard_shell> shell;
};

TEST_F(FinishPageTest, the_error_list_scrolls_from_the_keyboard_and_its_bar_shows_where) {
    QTextEdit& errors = list();
    ASSERT_TRUE(errors.isVisible());
    // The top shows, and the bar says so: its thumb at the top of the track.
    EXPECT_TRUE(first_line_shown());
    EXPECT_FALSE(last_line_shown()) << "the list is too short to test scrolling";
    EXPECT_EQ(bar().value(), bar().minimum());
    EXPECT_GT(bar().maximum(), bar().minimum());
    dk_save_screen("finish_errors_top");

    // Tab reaches the list from Finish.
    for (int i = 0; i < 4 && QApplication::focusWidget() != &errors; ++i) {
        const QWidget* had = QApplication::focusWidget();
        dk_keys("Tab");
        soon([&] { return QApplication::focusWidget() != had; });
    }
    ASSERT_EQ(QApplication::focusWidget(), &errors);

    dk_keys("ctrl+End");
    EXPECT_TRUE(soon([&] { return last_line_shown(); })) << "Ctrl+End";
    EXPECT_TRUE(soon([&] { return bar().value() == bar().maximum(); })) << bar().value() << " of " << bar().maximum();
    dk_save_screen("finish_errors_end");
    dk_keys("ctrl+Home");
    EXPECT_TRUE(soon([&] { return first_line_shown() && bar().value() == bar().minimum(); })) << "Ctrl+Home";

    // The arrows go down line by line to the end; Page Up and Page Down
    // move a page.
    for (int i = 0; i < 80 && !last_line_shown(); ++i) {
        dk_keys("Down");
        QTest::qWait(30);
    }
    EXPECT_TRUE(soon([&] { return last_line_shown() && bar().value() == bar().maximum(); })) << "Down arrow";
    dk_keys("Prior");
    EXPECT_TRUE(soon([&] { return bar().value() < bar().maximum(); })) << "Page Up";
    const int after_page_up = bar().value();
    dk_keys("Next");
    EXPECT_TRUE(soon([&] { return bar().value() > after_page_up; })) << "Page Down";

    // Copying the whole list still works.
    QGuiApplication::clipboard()->clear();
    dk_keys("ctrl+a ctrl+c");
    EXPECT_TRUE(soon([&] { return QGuiApplication::clipboard()->text() == errors.toPlainText(); }));
    EXPECT_TRUE(errors.toPlainText().endsWith("... and 12 more errors."));
}

}  // namespace
