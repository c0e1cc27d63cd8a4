// process_folder.cpp -- the scratch folder, environment and waits of the process tests.
#include "support/process_folder.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Gives each test a scratch folder and looks after the one child process whose id the test stores
// in `pid`. The wait for its exit is built on the general polling loop and clears `pid` once the
// child is gone; tear-down relies on that to tell whether a run is still left to kill. The child's
// environment is built from this process's own, filtered so that settings of the developer's shell
// do not reach the program.
extern char** environ;

namespace fs = std::filesystem;

void ProcessFolderTest::SetUp() {
    static std::atomic<int> serial{0};
    // The process id separates test programs running side by side, the counter separates tests
    // within one.
    dir = fs::temp_directory_path() /
          (prefix_ + std::to_string(getpid()) + "-" + std::to_string(serial++));
    fs::remove_all(dir);
    fs::create_directories(dir);
}

void ProcessFolderTest::TearDown() {
    if (pid > 0) { // a run the test gave up on
        kill(pid, SIGKILL);
        // Waiting reaps the child and makes sure that it has stopped writing before its folder is
        // deleted.
        waitpid(pid, nullptr, 0);
    }
    fs::remove_all(dir);
}

int ProcessFolderTest::wait_exit(std::chrono::seconds timeout) {
    int status = 0;
    const bool ended = wait_until(
        [&] {
            // WNOHANG gives 0 while the child runs, so polling goes on; an interrupted call is
            // simply tried again.
            const pid_t r = waitpid(pid, &status, WNOHANG);
            return r == pid || (r < 0 && errno != EINTR);
        },
        timeout);
    // `pid` is kept on a timeout, so that TearDown kills the run.
    if (!ended) return -1;
    pid = -1;
    return status;
}

std::string program_path() {
    return std::string(MODE13_BINARY_DIR) + "/mode13";
}

std::vector<std::string> program_environment(const std::map<std::string, std::string>& set,
                                             const std::vector<std::string>& unset) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        const size_t eq = kv.find('=');
        if (eq == std::string::npos || kv.rfind("MODE13_", 0) == 0) continue;
        if (kv.rfind("BLASTER=", 0) == 0 || kv.rfind("DISPLAY=", 0) == 0) continue;
        // Split at the first '=', so "A=b=c" is A with the value "b=c".
        vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    // Whole strings assigned: GCC 12 at -O3 sees a copy from a literal as overlapping (-Wrestrict).
    vars["MODE13_HEADLESS"] = std::string("1");
    vars["MODE13_CARD"] = std::string("off");
    // `set` can replace the two defaults, and `unset` comes last, so it wins over both.
    for (const auto& [k, v] : set) vars[k] = v;
    for (const auto& k : unset) vars.erase(k);
    std::vector<std::string> env;
    for (const auto& [k, v] : vars) env.push_back(k + "=" + v);
    return env;
}

std::string read_text(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool wait_until(const std::function<bool()>& condition, std::chrono::seconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so it is tried at least once even with a zero
    // timeout.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
