#pragma once
// The wizard as the program shows it (the Qt presenter, the program's shell
// and pages, the real servers) on an X screen that openbox manages
// (on_desktop), driven by keys that the X server sends as it sends a user's.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui2/g_focus.h"
#include "gui2/g_qt_pres.h"
#include "support/agent_db.h"
#include "wizard/wz_fixture.h"

// Types `keys` ("alt+m", "Return", "Tab") as a user would, through the X
// test extension, into the window that has the keyboard; returns once the X
// server has them.
void dk_keys(const std::string& keys);

// The whole X screen as the window manager shows it (frames included),
// saved under build/screenshots/<name>.png once pending paints are done.
void dk_save_screen(const QString& name);

// Clicks the first mouse button at a point of the screen, as a user would.
void dk_mouse_click(const QPoint& at);

// What a test says of a widget it did not find where it looked.
std::string dk_name_of(const QWidget* w);

// The modal dialog or box that has the keyboard, when its class is `T`: Qt
// has made it active and the X server sends it the keys (a dialog that a box
// closed over is active in Qt before the window manager focuses it again).
template <class T>
T* dk_active_modal() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || QApplication::activeWindow() != modal || g_window_with_x_focus() != modal->windowHandle())
        return nullptr;
    return dynamic_cast<T*>(modal);
}

// Steps taken from inside the event loops of the modal dialogs the keys
// open: each waits until its condition holds, then types its keys, once. A
// step that is not ready within ten seconds fails the test and closes the
// modal dialogs, so that the test goes on instead of hanging.
class dk_key_script {
public:
    dk_key_script();
    void then(std::function<bool()> ready, std::string keys);
    bool done() const { return m_steps.empty(); }

private:
    struct step {
        std::function<bool()> ready;
        std::string keys;
    };
    void give_up();
    void poll();

    QTimer m_timer;
    QElapsedTimer m_waited;  // for the first step
    std::vector<step> m_steps;
};

class DesktopTest : public WizardTest {
protected:
    ~DesktopTest() override { shell.reset(); }  // its boxes go through the presenter

    // The wizard on the Qt presenter, its window active. With `servers`, both
    // test servers are connected as the connection pages would.
    void open_wizard(bool servers);

    // Serves the screen until `done` holds; false when `ms` passed first. The
    // window manager and the X server are other processes: on a loaded
    // machine (a sanitizer build beside other test runs) they answer in
    // seconds, not milliseconds, so a wait for them allows that much.
    static bool soon(const std::function<bool()>& done, int ms = 20000) { return QTest::qWaitFor(done, ms); }

    // The page with that index is shown, no dialog is open and the sheet has
    // the keyboard, in Qt and in the X server alike.
    bool settled_on(int index);

    // The wizard with both servers connected, on the databases page with the
    // names of `dbs` typed in.
    void open_databases_page(const scratch_dbs& dbs);

    g_qt_presenter presenter;
};

// The keyboard is in `widget` (or in the editor of a drop-down).
inline bool dk_has_focus(const QWidget* widget) {
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

#define EXPECT_SOON_FOCUS(widget)                                                         \
    EXPECT_TRUE(soon([&] { return dk_has_focus(widget); }))                               \
        << "focus: " << dk_name_of(QApplication::focusWidget())                           \
        << ", active: " << dk_name_of(QApplication::activeWindow()) << ", focus window: " \
        << (QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->title().toStdString() : "none")
