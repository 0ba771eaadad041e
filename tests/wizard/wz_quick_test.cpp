// Quick launch: dravik started with a profile converts at once on the
// progress page; a profile that cannot run is refused before anything is
// connected or dropped.
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "udb/udb_prof.h"
#include "wizard/pg_dbs.h"
#include "wizard/pg_tabs.h"
#include "wizard/vek_main.h"
#include "wz_run_fix.h"

namespace {

// Builds on RunTest with helpers that the tests combine. remember_last_session stores the settings
// left in force by an earlier session. write_profile and profile_text put a profile file under the
// test registry. run_program drives vek_run_program to its end and records the pages it passes.
class QuickLaunchTest : public RunTest {
protected:
    // The program as its entry runs it, on this test's screen. Finish is
    // pressed once the finish page shows; `pages` gets every page seen.
    int run_program(const std::vector<std::string>& args, std::vector<int>* pages = nullptr) {
        // Polls every 20 ms from inside the event loop that vek_run_program runs. No other code in
        // these tests presses Finish or ends the wizard.
        QTimer watcher;
        bool timed_out = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // Captured by reference, so the lambda may only run while run_program's locals live; the
        // timer stops with `watcher` when the function returns.
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            // There is no shell before the program opens its wizard, and none at all for a refused
            // profile, so such ticks do nothing.
            wizard_shell* sh = wizard_shell::find();
            if (!sh || !sh->current_page()) return;
            const int id = sh->current_page()->dialog_id();
            // Records a page only when it changes, so a page seen on many ticks counts once: fifty
            // ticks on progress, then finish, give {progress, finish}.
            if (pages && (pages->empty() || pages->back() != id)) pages->push_back(id);
            if (id == vek_page::finish) {
                sh->press_finish();
            } else if (std::chrono::steady_clock::now() > end) {
                timed_out = true;
                sh->end_wizard(wizard_shell::end::cancelled);
            }
        });
        watcher.start(20);
        // The tests expect 0 for a completed conversion and -1 for a refused profile, a No to the
        // overwrite question, or a failed run.
        const int code = vek_run_program({gui.presenter, gui.carrier, gui.dispatcher, handler}, args);
        EXPECT_FALSE(timed_out) << "the run did not end";
        return code;
    }

    // The last session's settings: both servers, and `dest` as the last
    // destination (the mode is not remembered: a start is in mode 0).
    void remember_last_session(const std::string& src, const std::string& dest) {
        const server_address my = mysql_test_server();
        const server_address pg = pg_test_server();
        dravik_convertor last(handler, converter_form::wizard);
        // The MySQL port is passed as text and the PostgreSQL port as unsigned, because the two
        // setters take different types.
        last.store_mysql_settings(my.host, my.user, my.password, std::to_string(my.port));
        last.store_pgs_settings(pg.host, pg.user, pg.password, static_cast<unsigned>(pg.port));
        // src and dest are stored as wide strings, so the UTF-8 names are converted first.
        last.src = tk_utf8_to_unicode(src);
        last.dest = tk_utf8_to_unicode(dest);
    }  // written to the registry here

    // Creates the profiles folder on demand. The stream is a temporary, so it is flushed and
    // closed before the path is returned, and binary mode keeps the "\r\n" line ends as written.
    std::string write_profile(const std::string& name, const std::string& text) {
        const std::filesystem::path dir = registry / "profiles";
        std::filesystem::create_directories(dir);
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }

    // A profile naming both databases and the MySQL server (profiles carry no
    // PostgreSQL port: the remembered one serves).
    static std::string profile_text(const std::string& src, const std::string& dest, const std::string& mysql_password,
                                    const std::string& tables, char mode = '0') {
        const server_address my = mysql_test_server();
        const server_address pg = pg_test_server();
        // `tables` must end in "\r\n" because "[Available Queries]" follows it directly. Each of
        // its lines is a table name or name=query. The MySQL password is a parameter so that a
        // test can give a wrong one.
        return "[Generic settings]\r\nsrc=" + src + "\r\ndest=" + dest + "\r\nmode=" + std::string(1, mode) +
               "\r\n[MySQL settings]\r\nhost=" + my.host + "\r\nport=" + std::to_string(my.port) +
               "\r\nuser=" + my.user + "\r\npassword=" + mysql_password + "\r\n[pgs settings]\r\nhost=" + pg.host +
               "\r\nuser=" + pg.user + "\r\npassword=" + pg.password + "\r\n[Selected Tables]\r\n" + tables +
               "[Available Queries]\r\n";
    }
};

TEST_F(QuickLaunchTest, a_good_profile_converts_at_once_and_ends_with_0) {
    // A unique scratch name keeps this test's databases apart from those of other runs.
    scratch_dbs dbs("wz_quick_ok", scratch_options{.unique = true});
    load_shop(dbs.my);
    // The stale table makes the destination exist, so mode 0 has something to drop and must ask
    // first.
    pg_exec(dbs.dest(), "CREATE TABLE stale (id int)");
    // The last session points elsewhere, so any conversion into dbs.dest() can only come from the
    // profile.
    remember_last_session("elsewhere", "elsewhere");
    const std::string path =
        write_profile("shop profile.vek", profile_text(dbs.src(), dbs.dest(), mysql_test_server().password,
                                                       "customers\r\norders\r\nrich=SELECT id, total FROM orders WHERE "
                                                       "total > 10\r\n"));
    std::vector<int> pages;
    // A path with a blank, given unquoted: the arguments make one path.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    // The overwrite question is answered Yes.
    gui.presenter.box_answers = {g_button::yes};
    // Box 0 is the expected question, so any error box would be the second one; its text is
    // streamed on failure.
    EXPECT_EQ(run_program({folder + "shop", "profile.vek"}, &pages), 0)
        << (box_texts().size() < 2 ? "" : box_texts()[1].toStdString());
    // Quick launch opens on the progress page: none of the earlier pages is seen.
    EXPECT_EQ(pages, (std::vector<int>{vek_page::progress, vek_page::finish}));
    // Mode 0 onto a destination that exists asked first.
    ASSERT_EQ(gui.presenter.boxes.size(), 1u);
    // With one table the text says "1 table: stale".
    EXPECT_EQ(gui.presenter.boxes[0].text.toStdString(),
              "The destination database '" + dbs.dest() +
                  "' already exists. It holds 1 table: stale.\n\nOverwrite the entire database? Everything in it "
                  "is dropped.");
    // Yes: mode 0 dropped the old destination before the run made it again.
    EXPECT_EQ(pg_query(dbs.dest(), "SELECT table_name::text FROM information_schema.tables WHERE "
                                   "table_schema = 'public' ORDER BY 1"),
              (db_rows{{"customers"}, {"orders"}, {"rich"}}));
    // diff_rows returns an empty string when both tables hold the same rows matched by id.
    EXPECT_EQ(diff_rows(dbs.my, dbs.src(), "customers", dbs.dest(), "customers", "id"), "");
    EXPECT_EQ(diff_rows(dbs.my, dbs.src(), "orders", dbs.dest(), "orders", "id"), "");
    // The query table holds only the orders whose total is over 10, which are ids 1 and 4 of the
    // loaded shop.
    EXPECT_EQ(pg_query(dbs.dest(), "SELECT id::text, total::text FROM rich ORDER BY id"),
              (db_rows{{"1", "32.40"}, {"4", "49.80"}}));
}

TEST_F(QuickLaunchTest, a_profile_that_cannot_run_is_refused_before_anything_is_connected_or_dropped) {
    scratch_dbs dbs("wz_quick_bad", scratch_options{.unique = true});
    dbs.my.exec("CREATE TABLE t (id INT)");
    pg_exec(dbs.dest(), "CREATE TABLE keep_me (id int)");
    pg_exec(dbs.dest(), "INSERT INTO keep_me VALUES (1)");
    // Left in force, the last session would convert into this destination in
    // mode 0, which drops it.
    remember_last_session(dbs.src(), dbs.dest());
    // Used by the cases where only the database is wrong, so that the login itself succeeds.
    const std::string good_password = mysql_test_server().password;
    // The process id in the name keeps the user apart from that of another test process. The
    // object lives until the test ends.
    const mysql_user_without_rights user("vek_wzq_nr_" + std::to_string(getpid()));
    // The profile's MySQL login (the first user line) is that user's.
    std::string no_rights = profile_text(dbs.src(), dbs.dest(), user.password(), "t\r\n");
    const std::string login = "\r\nuser=" + mysql_test_server().user + "\r\n";
    // The match includes a line break on each side, so only a whole MySQL user line is replaced,
    // never a host or password that contains the same text.
    no_rights.replace(no_rights.find(login), login.size(), "\r\nuser=" + user.name() + "\r\n");
    // The boxes about a profile name its file.
    const auto unloadable = [&](const char* name) {
        return "Profile '" + (registry / "profiles" / name).string() +
               "' cannot be loaded. Please verify the file is a conversion profile.";
    };
    const struct {
        const char* name;
        std::string text;  // empty name: no file
        std::string shown;
    } cases[] = {
        {"", "",
         "Profile '" + (registry / "profiles" / "none.vek").string() +
             "' does not exist. Please verify the correct path/name was given."},
        {"empty.vek", "", unloadable("empty.vek")},
        {"bom.vek", "\xEF\xBB\xBF", unloadable("bom.vek")},
        {"no_sections.vek", "src=" + dbs.src() + "\r\ndest=" + dbs.dest() + "\r\n", unloadable("no_sections.vek")},
        {"no_source.vek", "[Generic settings]\r\ndest=" + dbs.dest() + "\r\n", quick_no_source_text},
        {"no_dest.vek", "[Generic settings]\r\nsrc=" + dbs.src() + "\r\n", quick_no_dest_text},
        {"bad_mode.vek", "[Generic settings]\r\nsrc=a\r\ndest=b\r\nmode=7\r\n",
         "Profile '" + (registry / "profiles" / "bad_mode.vek").string() +
             "', line 4: invalid merge/overwrite mode; it must be 0, 1, 2, 3 or 4."},
        {"missing_source.vek", profile_text("wz_no_such_source", dbs.dest(), good_password, "t\r\n"),
         "Source database 'wz_no_such_source' does not exist"},
        {"no_rights.vek", no_rights,
         "Access denied. Ask your system administrator to grant you\nthe necessary privileges to read the "
         "database.\nThe server said: Access denied for user '" +
             user.name() + "'@'%' to database '" + dbs.src() + "'"},
        {"wrong_password.vek", profile_text(dbs.src(), dbs.dest(), good_password + "-wrong", "t\r\n"),
         tk_error_converter(mysql_error_map).convert(mysql_wrong_password_code())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gui.presenter.boxes.clear();
        // An empty name writes no file and points at none.vek, which the test never creates.
        const std::string path =
            *c.name ? write_profile(c.name, c.text) : (registry / "profiles" / "none.vek").string();
        std::vector<int> pages;
        EXPECT_EQ(run_program({path}, &pages), -1);
        // No page was seen, so the wizard never opened.
        EXPECT_TRUE(pages.empty()) << "the sheet opened";
        ASSERT_EQ(gui.presenter.boxes.size(), 1u);
        std::string shown = c.shown;
        std::replace(shown.begin(), shown.end(), '\n', ' ');  // shown on one line, as the run's errors are
        const std::string box = gui.presenter.boxes[0].text.toStdString();
        // For a shown text with a "%s", everything before it must match. The server's "Access
        // denied for user '" must start exactly there, and the box must end with what follows the
        // two characters of "%s".
        if (const std::size_t reason = shown.find("%s"); reason != std::string::npos) {
            // The server's own text in its place.
            EXPECT_EQ(box.substr(0, reason), shown.substr(0, reason));
            EXPECT_EQ(box.find("Access denied for user '", reason), reason) << box;
            EXPECT_TRUE(box.ends_with(shown.substr(reason + 2))) << box;
        } else {
            EXPECT_EQ(box, shown);
        }
        // No wizard window yet, but the program's name, as the wizard's boxes have.
        EXPECT_EQ(gui.presenter.boxes[0].caption, "Tessaline 1.0 Error");
        EXPECT_EQ(gui.presenter.boxes[0].icon, g_icon::error);
        // After every case keep_me still holds its row, although the remembered session targets
        // this destination in mode 0.
        EXPECT_EQ(pg_query(dbs.dest(), "SELECT id::text FROM keep_me"), (db_rows{{"1"}}));
    }
}

TEST_F(QuickLaunchTest, mode_0_onto_a_destination_that_exists_asks_first_and_no_changes_nothing) {
    scratch_dbs dbs("wz_quick_ask", scratch_options{.unique = true});
    dbs.my.exec("CREATE TABLE t (id INT PRIMARY KEY)");
    dbs.my.exec("INSERT INTO t VALUES (1)");
    // The names run from added_101 to added_112. All have three digits, so text order matches
    // number order and the box lists 101 to 110 first.
    for (int i = 1; i <= 12; ++i) pg_exec(dbs.dest(), "CREATE TABLE added_" + std::to_string(100 + i) + " (id int)");
    pg_exec(dbs.dest(), "CREATE SCHEMA other");
    // A table in another schema also counts: 12 in public plus other.kept make the 13 of the
    // question.
    pg_exec(dbs.dest(), "CREATE TABLE other.kept (id int)");
    pg_exec(dbs.dest(), "INSERT INTO added_101 VALUES (7)");
    remember_last_session("elsewhere", "elsewhere");
    const std::string path =
        write_profile("ask.vek", profile_text(dbs.src(), dbs.dest(), mysql_test_server().password, "t\r\n"));
    std::vector<int> pages;
    // No answer is queued, so the box returns its default, No, and the program ends with -1.
    EXPECT_EQ(run_program({path}, &pages), -1);  // the box's default: No
    EXPECT_TRUE(pages.empty()) << "the sheet opened";
    ASSERT_EQ(gui.presenter.boxes.size(), 1u);
    const shown_box& box = gui.presenter.boxes[0];
    EXPECT_EQ(box.caption, "Tessaline 1.0 Question");
    EXPECT_EQ(box.icon, g_icon::question);
    EXPECT_EQ(box.buttons, g_buttons::yes_no);
    EXPECT_EQ(box.default_button, g_button::no);
    EXPECT_EQ(box.text.toStdString(),
              "The destination database '" + dbs.dest() +
                  "' already exists. It holds 13 tables: added_101, added_102, added_103, added_104, added_105, "
                  "added_106, added_107, added_108, added_109, added_110 and 3 more.\n\nOverwrite the entire "
                  "database? Everything in it is dropped.");
    // All 13 tables are still there after No.
    EXPECT_EQ(pg_query(dbs.dest(), "SELECT count(*)::text FROM information_schema.tables WHERE table_schema IN "
                                   "('public', 'other')"),
              (db_rows{{"13"}}));
    EXPECT_EQ(pg_query(dbs.dest(), "SELECT id::text FROM added_101"), (db_rows{{"7"}}));
}

TEST_F(QuickLaunchTest, a_destination_that_does_not_exist_is_made_whatever_the_mode_without_a_question) {
    // create_dest = false: the destination does not exist before the loop.
    scratch_dbs dbs("wz_quick_new", scratch_options{.create_dest = false, .unique = true});
    dbs.my.exec("CREATE TABLE t (id INT PRIMARY KEY, v VARCHAR(10))");
    dbs.my.exec("INSERT INTO t VALUES (1, 'one'), (2, NULL)");
    remember_last_session("elsewhere", "elsewhere");
    for (char mode : {'0', '1', '2', '3', '4'}) {
        SCOPED_TRACE(mode);
        // Dropped before each mode, so every pass starts without a destination; the first drop
        // finds none to drop.
        pg_drop_db(dbs.dest());
        gui.presenter.boxes.clear();
        // Each pass rewrites new.vek with the next mode.
        const std::string path =
            write_profile("new.vek", profile_text(dbs.src(), dbs.dest(), mysql_test_server().password, "t\r\n", mode));
        EXPECT_EQ(run_program({path}), 0) << (box_texts().empty() ? "" : box_texts()[0].toStdString());
        // None of the five modes asks anything when the destination is missing.
        EXPECT_TRUE(gui.presenter.boxes.empty());
        EXPECT_EQ(diff_rows(dbs.my, dbs.src(), "t", dbs.dest(), "t", "id"), "");
    }
}

// A walk into a destination that did not exist offers no mode; the profile
// saved after it must not drop that destination on a quick launch later.
TEST_F(QuickLaunchTest, a_profile_saved_after_a_walk_into_a_new_destination_keeps_it_on_a_quick_launch) {
    scratch_dbs dbs("wz_quick_walk", scratch_options{.create_dest = false, .unique = true});
    dbs.my.exec("CREATE TABLE t (id INT PRIMARY KEY)");
    dbs.my.exec("INSERT INTO t VALUES (1), (2)");
    // Opens the wizard and connects both servers before jumping to the databases page.
    start();
    connect_servers();
    ASSERT_TRUE(shell->set_cur_sel_id(vek_page::databases));
    controls(databases_index).set_text(dbs_id::source, dbs.src());
    controls(databases_index).set_text(dbs_id::dest, dbs.dest());
    shell->press_next();
    // Reaching the tables page means the databases page accepted the pair; the box text is shown
    // on failure.
    ASSERT_EQ(shell->current_index(), tables_index) << (box_texts().empty() ? "" : box_texts()[0].toStdString());
    EXPECT_TRUE(gui.presenter.dialogs.empty());  // nothing to overwrite, nothing asked
    controls(tables_index).as<QPushButton>(tabs_id::add_all).click();
    shell->press_next();
    wait_for_finish_page();
    const std::string path = (registry / "walk.vek").string();
    // The file dialog's answer is queued before Save is clicked, which consumes it.
    gui.presenter.file_answers.push_back(QString::fromStdString(path));
    finish_controls().as<QPushButton>(finish_id::save).click();
    shell->press_finish();
    ASSERT_EQ(vek_exit_code(shell->how_ended(), *conv, handler), 0);
    udb_profile saved;
    ASSERT_TRUE(saved.load(tk_utf8_to_unicode(path)));
    // The saved mode is 1, not the 0 that a start is in.
    EXPECT_EQ(saved.get_value(udb_profile::generic_settings, L"mode"), L"1");
    shell.reset();
    conv.reset();  // one converter at a time: the program makes its own

    // Since then the destination got a table of its own.
    pg_exec(dbs.dest(), "CREATE TABLE added_since (id int)");
    pg_exec(dbs.dest(), "INSERT INTO added_since VALUES (9)");
    // A new source row makes the later diff prove that the quick launch copied again.
    dbs.my.exec("INSERT INTO t VALUES (3)");
    gui.presenter.boxes.clear();
    EXPECT_EQ(run_program({path}), 0) << (box_texts().empty() ? "" : box_texts()[0].toStdString());
    // No box: mode 1 onto a destination that exists asks nothing.
    EXPECT_TRUE(gui.presenter.boxes.empty());
    // The table added since the walk, with its row 9, is still there: the destination was not
    // dropped.
    EXPECT_EQ(pg_query(dbs.dest(), "SELECT id::text FROM added_since"), (db_rows{{"9"}}));
    EXPECT_EQ(diff_rows(dbs.my, dbs.src(), "t", dbs.dest(), "t", "id"), "");
}

}  // namespace
