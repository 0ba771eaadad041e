/*
 * Starts a private MySQL and PostgreSQL pair through the testservers script, puts the variables
 * that script writes into this process's environment, and undoes all of it on destruction. The
 * constructor first takes an exclusive flock on the build's lock file, then start makes a
 * temporary folder, runs the script and reads its env file into m_vars and the environment,
 * keeping earlier values in m_saved. The stop, start and restart methods drive the servers
 * directly. Each new process id goes through set_pid into both m_vars and the env file, so the
 * destructor's stop reaches the live processes. start_mysql refuses to run unless stop_mysql ran
 * before it.
 */
#include "support/own_servers.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifndef VEK_SOURCE_ROOT
#error "VEK_SOURCE_ROOT must name the source tree"
#endif

namespace {

// Named by the build: __FILE__ may be relative (ccache's base folder).
const std::filesystem::path source_root = VEK_SOURCE_ROOT;
// Run through the shell with a verb (start or stop) followed by the env file's path.
const std::string testservers = (source_root / "scripts" / "testservers").string();

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, which
// process_gone takes as a process that has ended.
std::string read_text(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A value as `printf %q` writes it; the script's values are paths, numbers
// and plain words.
std::string unquote(const std::string& v) {
    if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') return v.substr(1, v.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) ++i;
        out += v[i];
    }
    return out;
}

}  // namespace

#ifndef VEK_OWN_SERVERS_LOCK
#error "VEK_OWN_SERVERS_LOCK must name the lock file of the build's own server pairs"
#endif

own_servers::own_servers(const std::string& mysqld_options, const std::string& mysql_login_options) {
    // One pair at a time: tests that start servers (and kill them) must not
    // run beside each other.
    m_lock_fd = open(VEK_OWN_SERVERS_LOCK, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_lock_fd < 0) throw std::runtime_error("cannot open " + std::string(VEK_OWN_SERVERS_LOCK));
    // flock blocks until the previous holder closes its descriptor; a signal cutting the wait
    // short gives EINTR and the wait starts again, while any other error ends construction.
    while (flock(m_lock_fd, LOCK_EX) != 0)
        if (errno != EINTR) {
            close(m_lock_fd);
            throw std::runtime_error("cannot lock " + std::string(VEK_OWN_SERVERS_LOCK));
        }
    // A constructor that throws runs no destructor, so the descriptor, and with it the lock, is
    // released here before the exception goes on.
    try {
        start(mysqld_options, mysql_login_options);
    } catch (...) {
        close(m_lock_fd);
        throw;
    }
}

void own_servers::start(const std::string& mysqld_options, const std::string& mysql_login_options) {
    // mkdtemp replaces the six X characters in place, so the array must be writable, and it then
    // holds the new folder's name.
    char tmpl[] = "/tmp/vek-own-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    m_dir = tmpl;
    m_env = m_dir + "/env";
    const std::string log = m_dir + "/start.log";
    // Durable commits: what was committed before a kill is there after it.
    std::string command = "VEK_TESTSERVERS_DURABLE=1 " + testservers + " start " + m_env + " >" + log + " 2>&1";
    // The options become environment variables of the script's shell, each wrapped in single
    // quotes so that spaces inside them stay one value.
    if (!mysqld_options.empty()) command = "VEK_TESTSERVERS_MYSQLD_OPTIONS='" + mysqld_options + "' " + command;
    if (!mysql_login_options.empty())
        command = "VEK_TESTSERVERS_MYSQL_LOGIN_OPTIONS='" + mysql_login_options + "' " + command;
    // A non-zero status from the shell or the script puts start.log into the exception.
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("could not start a server pair:\n" + read_text(log));
    std::istringstream lines(read_text(m_env));
    for (std::string line; std::getline(lines, line);) {
        // Only export lines count. Example: export VEK_PG_PORT=54321 gives key VEK_PG_PORT (after
        // the seven characters of "export ") and value 54321.
        if (line.rfind("export ", 0) != 0) continue;
        const std::size_t eq = line.find('=');
        const std::string key = line.substr(7, eq - 7);
        m_vars[key] = unquote(line.substr(eq + 1));
        // The value in force before, if any, is kept so that the destructor can restore it; a key
        // that was absent before is removed instead.
        if (const char* old = std::getenv(key.c_str())) m_saved[key] = old;
        setenv(key.c_str(), m_vars[key].c_str(), 1);
    }
}

own_servers::~own_servers() {
    // Stops the pair while the env file, with any process ids set_pid appended, still exists; the
    // status is ignored so that the destructor does not throw.
    std::system((testservers + " stop " + m_env + " >/dev/null 2>&1").c_str());
    for (const auto& [key, value] : m_vars) {
        auto old = m_saved.find(key);
        if (old != m_saved.end())
            setenv(key.c_str(), old->second.c_str(), 1);
        else
            unsetenv(key.c_str());
    }
    // The error_code overload keeps remove_all from throwing.
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
    close(m_lock_fd);  // the next pair may start
}

// at throws std::out_of_range when the script wrote no such variable, and stoi throws on a value
// that is not a number.
pid_t own_servers::mysql_pid() const { return std::stoi(m_vars.at("VEK_MYSQL_PID")); }
pid_t own_servers::pg_pid() const { return std::stoi(m_vars.at("VEK_PG_PID")); }

void own_servers::restart_pg() {
    const std::string data = m_vars.at("VEK_TESTSERVERS_DIR") + "/pg/data";
    const std::string pg_ctl = m_vars.at("VEK_PG_BIN") + "/pg_ctl -D " + data + " -l " +
                               m_vars.at("VEK_TESTSERVERS_DIR") + "/pg/server.log -w -t 60 start";
    const std::string log = m_dir + "/restart.log";
    // As root, pg_ctl runs as the postgres user through runuser; otherwise it runs as the current
    // user.
    const std::string cmd = (geteuid() == 0 ? "runuser -u postgres -- " : "") + pg_ctl + " >" + log + " 2>&1";
    // The killed backends may still be leaving the shared memory.
    bool started = false;
    // Up to 20 tries, 500 ms apart, so about 9.5 seconds of waiting in all before giving up.
    for (int attempt = 0; attempt < 20 && !started; ++attempt) {
        if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(500));
        started = std::system(cmd.c_str()) == 0;
    }
    if (!started)
        throw std::runtime_error("could not restart PostgreSQL:\n" + read_text(log) +
                                 read_text(m_vars.at("VEK_TESTSERVERS_DIR") + "/pg/server.log"));
    // The first line of postmaster.pid is the new postmaster's process id; it replaces the killed
    // one.
    std::istringstream pidfile(read_text(data + "/postmaster.pid"));
    std::string pid;
    std::getline(pidfile, pid);
    set_pid("VEK_PG_PID", pid);
}

void own_servers::set_pid(const std::string& key, const std::string& pid) {
    m_vars[key] = pid;
    // Appended, not rewritten: the file's latest line for the key names the new process.
    std::ofstream(m_env, std::ios::app) << "export " << key << "=" << pid << "\n";
}

void own_servers::stop_pg() {
    const std::string pg_ctl =
        m_vars.at("VEK_PG_BIN") + "/pg_ctl -D " + m_vars.at("VEK_TESTSERVERS_DIR") + "/pg/data -m fast -w -t 60 stop";
    const std::string log = m_dir + "/stop.log";
    const std::string cmd = (geteuid() == 0 ? "runuser -u postgres -- " : "") + pg_ctl + " >" + log + " 2>&1";
    // -w makes pg_ctl wait up to 60 seconds, so a zero status means PostgreSQL has stopped.
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("could not stop PostgreSQL:\n" + read_text(log));
}

namespace {

// The process has ended (gone, or a zombie its parent has not reaped yet).
bool process_gone(pid_t pid) {
    const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    // /proc/<pid>/stat reads "pid (name) S ...", with the state letter two characters after the
    // last ')'. rfind is used because the name may itself hold ')'. A missing file or a missing
    // state letter counts as ended, and so does Z.
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

}  // namespace

void own_servers::stop_mysql() {
    const pid_t pid = mysql_pid();
    // Stopping a server that has already ended throws without setting m_mysql_stopped.
    if (process_gone(pid)) throw std::runtime_error("the MySQL server is not running");
    kill(pid, SIGTERM);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls every 20 ms for up to 60 seconds.
    while (!process_gone(pid)) {
        if (std::chrono::steady_clock::now() > give_up) throw std::runtime_error("the MySQL server did not stop");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_mysql_stopped = true;
}

void own_servers::start_mysql() {
    // Only stop_mysql sets m_mysql_stopped, so it must come first.
    if (!m_mysql_stopped) throw std::runtime_error("start_mysql without stop_mysql");
    const std::string mysql_dir = m_vars.at("VEK_TESTSERVERS_DIR") + "/mysql";
    // The script testservers started it with: the same data directory, port
    // and options, and for Oracle MySQL its root.
    const std::string command = "setsid bash " + mysql_dir + "/launch </dev/null >>" + mysql_dir + "/error.log 2>&1 &";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("could not start the MySQL server");
    const std::string ping =
        "mariadb-admin --no-defaults --socket=" + m_vars.at("VEK_MYSQL_SOCKET") + " -uroot ping >/dev/null 2>&1";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Pings over the Unix socket every 50 ms, for up to 60 seconds, until the server answers; only
    // then is mysqld.pid read.
    while (std::system(ping.c_str()) != 0) {
        if (std::chrono::steady_clock::now() > give_up)
            throw std::runtime_error("the MySQL server did not start again:\n" + read_text(mysql_dir + "/error.log"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::istringstream pidfile(read_text(mysql_dir + "/mysqld.pid"));
    std::string pid;
    std::getline(pidfile, pid);
    set_pid("VEK_MYSQL_PID", pid);
    // Cleared only after the new process id is recorded.
    m_mysql_stopped = false;
}
