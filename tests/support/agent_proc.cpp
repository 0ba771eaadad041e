#include "support/agent_proc.h"

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#ifndef VEKAGENT_PATH
#error "VEKAGENT_PATH must name the built vekagent binary"
#endif

namespace {

std::string cut(const std::string& text) {
    constexpr std::size_t most = 4000;
    return text.size() > most ? text.substr(0, most) + "...\n" : text;
}

}  // namespace

std::string show(const agent_result& r) {
    return "status " + std::to_string(r.status) + "\n--- stdout\n" + cut(r.out) + "--- stderr\n" + cut(r.err);
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
    return n;
}

namespace {

struct identity {
    unsigned uid, gid;
};

// What another user needs to run the agent, in a temporary folder every user
// can enter: the checkout, and with it the built program and the sanitizers'
// suppression files, may sit where that user cannot reach (under /root, or a
// home folder of mode 700). Removed with everything in it at the end.
class other_user_kit {
public:
    other_user_kit() {
        std::string folder = "/tmp/vek_agent_as_XXXXXX";
        if (!mkdtemp(folder.data())) throw std::runtime_error("cannot make a folder for the other user");
        m_folder = folder;
        ::chmod(m_folder.c_str(), 0755);
        m_program = copy_in(VEKAGENT_PATH, "vekagent", 0755);
        for (char** e = environ; *e; ++e) m_environment.push_back(for_other_user(*e));
    }
    ~other_user_kit() {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    other_user_kit(const other_user_kit&) = delete;
    other_user_kit& operator=(const other_user_kit&) = delete;

    const std::string& folder() const { return m_folder; }
    const std::string& program() const { return m_program; }
    // The test's environment with the files it names replaced by their copies.
    const std::vector<std::string>& environment() const { return m_environment; }

private:
    std::string copy_in(const std::string& from, const std::string& name, mode_t mode) {
        const std::string to = m_folder + "/" + name;
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
        ::chmod(to.c_str(), mode);
        return to;
    }

    // "NAME=value" for the other user. The sanitizers read their suppression
    // files at the program's end (a file they cannot read fails the run);
    // the tests' home folder lies inside the build, so HOME is the kit's
    // folder, as empty of option files as that one.
    std::string for_other_user(const std::string& entry) {
        const std::string name = entry.substr(0, entry.find('='));
        if (name == "HOME") return "HOME=" + m_folder;
        if (name != "ASAN_OPTIONS" && name != "LSAN_OPTIONS" && name != "UBSAN_OPTIONS") return entry;
        const std::string key = "suppressions=";
        std::string options = entry.substr(name.size() + 1);
        std::string rewritten;
        std::size_t start = 0;
        while (start <= options.size()) {
            std::size_t end = options.find(':', start);
            if (end == std::string::npos) end = options.size();
            std::string option = options.substr(start, end - start);
            if (option.rfind(key, 0) == 0) option = key + copy_in(option.substr(key.size()), name + ".supp", 0644);
            rewritten += (start ? ":" : "") + option;
            start = end + 1;
        }
        return name + "=" + rewritten;
    }

    std::string m_folder;
    std::string m_program;
    std::vector<std::string> m_environment;
};

struct child {
    pid_t pid;
    int out_fd, err_fd;
};

// The agent as a child process; under another identity it runs from the kit.
child spawn(const std::vector<std::string>& args, const identity* as, const other_user_kit* kit) {
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> store{kit ? kit->program() : VEKAGENT_PATH};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);
    // Made before the fork: the child only calls what is safe after it.
    std::vector<std::string> env_store = kit ? kit->environment() : std::vector<std::string>();
    std::vector<char*> envp;
    for (auto& s : env_store) envp.push_back(s.data());
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]), close(out_pipe[1]), close(err_pipe[0]), close(err_pipe[1]);
        if (as && (setgroups(0, nullptr) != 0 || setgid(as->gid) != 0 || setuid(as->uid) != 0)) _exit(126);
        if (kit) {
            // The test's working folder may be one the other user cannot enter.
            if (chdir(kit->folder().c_str()) != 0) _exit(126);
            execve(argv[0], argv.data(), envp.data());
        } else {
            execv(argv[0], argv.data());
        }
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    return {pid, out_pipe[0], err_pipe[0]};
}

agent_result collect(child c, int timeout_seconds) {
    const pid_t pid = c.pid;
    agent_result r;
    pollfd fds[2] = {{c.out_fd, POLLIN, 0}, {c.err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_count = 2;
    const time_t deadline = time(nullptr) + timeout_seconds;
    bool killed = false;
    char buf[65536];
    while (open_count > 0) {
        if (time(nullptr) > deadline) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        const int n = poll(fds, 2, 1000);
        if (n < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(got));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {}
    if (!killed && WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    return r;
}

}  // namespace

agent_result run_agent(const std::vector<std::string>& args, int timeout_seconds) {
    return collect(spawn(args, nullptr, nullptr), timeout_seconds);
}

agent_result run_agent_as(unsigned uid, unsigned gid, const std::vector<std::string>& args, int timeout_seconds) {
    const identity who{uid, gid};
    const other_user_kit kit;
    return collect(spawn(args, &who, &kit), timeout_seconds);
}

agent_process::agent_process(const std::vector<std::string>& args, int timeout_seconds) {
    const child c = spawn(args, nullptr, nullptr);
    m_pid = c.pid;
    m_result = std::async(std::launch::async, [c, timeout_seconds] { return collect(c, timeout_seconds); });
}

agent_process::~agent_process() {
    if (!m_result.valid()) return;
    // A test that gave up on it (stopped, perhaps): it must not outlive the test.
    if (!finished()) kill(m_pid, SIGKILL);
    m_result.wait();
}
