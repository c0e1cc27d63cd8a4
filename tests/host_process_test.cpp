// host_process_test.cpp -- the mode13 program run as its users run it, as a real process on a
// headless machine: stopped by SIGINT, SIGTERM and SIGHUP at any moment of a live or recording
// run, once or several times in a row, and reporting a recording made under a very long name.
#include "support/avi_reader.h"
#include "support/process_folder.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const int stop_signals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr uint32_t TIME_LIMIT_S = 30; // a recording the stop must end well before its limit

class ProcessTest : public ProcessFolderTest {
protected:
    ProcessTest() : ProcessFolderTest("mode13-process-") {}

    // Starts the program in `dir` with stdout and stderr to files there. The stop signals start
    // blocked, as if sent while the process is still being loaded: the program unblocks them once
    // its handlers are in place, so a signal sent at any moment after the launch reaches them.
    void start(const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env) {
        const std::string program = program_path();
        ASSERT_TRUE(fs::exists(program)) << program;
        std::vector<std::string> argv_s = {program};
        argv_s.insert(argv_s.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argv_s) argv.push_back(a.data());
        argv.push_back(nullptr);

        std::vector<std::string> env_s = program_environment(env);
        std::vector<char*> envp;
        for (auto& e : env_s) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        const std::string out = (dir / "stdout.txt").string(), err = (dir / "stderr.txt").string();
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t blocked, defaults;
        sigemptyset(&blocked);
        for (int s : stop_signals) sigaddset(&blocked, s);
        defaults = blocked;
        posix_spawnattr_setsigmask(&attr, &blocked);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        const int rc =
            posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        ASSERT_EQ(rc, 0) << std::strerror(rc);
    }

    std::string out() const { return read_text(dir / "stdout.txt"); }
    std::string err() const { return read_text(dir / "stderr.txt"); }
};

// A finished recording: RIFF sizes and index in place, read by ffprobe without error, and every
// reported frame there.
void expect_finished_avi(const fs::path& path, unsigned frames) {
    SCOPED_TRACE(path.filename().string().substr(0, 40));
    const std::vector<uint8_t> bytes = avitest::read_bytes(path.string());
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(avitest::le32(bytes.data() + 4), bytes.size() - 8); // RIFF size written at the end
    avitest::AviFile avi;
    EXPECT_EQ(avitest::parse_avi(bytes, &avi), "");
    EXPECT_TRUE(avi.has_index);
    unsigned video_chunks = 0;
    for (const auto& c : avi.chunks) video_chunks += c.id == "00dc";
    EXPECT_EQ(video_chunks, frames);

    int status = -1;
    const std::string cmd = "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                            "stream=nb_read_frames -of csv=p=0 '" +
                            path.string() + "' 2>&1";
    std::string probe;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) probe.append(buf, n);
        status = pclose(p);
    }
    EXPECT_EQ(status, 0) << probe;
    // With no frame ffprobe has nothing to count (N/A); with frames it decodes them all.
    EXPECT_EQ(probe, frames ? std::to_string(frames) + "\n" : "N/A\n");
    if (frames) {
        EXPECT_EQ(avitest::ffmpeg_warnings(path.string()), "");
    }
}

// The frame count of the report's second line, after checking both lines; -1 when malformed.
long expect_report(const std::string& out, const std::string& file) {
    const std::string first = "Enregistrement " + file + " : termine\n";
    EXPECT_EQ(out.substr(0, first.size()), first);
    std::smatch m;
    const std::string rest = out.size() > first.size() ? out.substr(first.size()) : "";
    if (!std::regex_match(rest, m, std::regex("([0-9]+) images, ([0-9]+),([0-9][0-9]) s\n"))) {
        ADD_FAILURE() << "second line: " << rest;
        return -1;
    }
    const long n = std::stol(m[1]);
    EXPECT_EQ(std::stol(m[2]), n / 70);
    EXPECT_EQ(std::stol(m[3]), (n % 70) * 100 / 70);
    return n;
}

enum class Moment { At10ms, At100ms, MidRun };

struct StopCase {
    bool recording;
    Moment when;
    int signals; // sent in a row, each kind in turn
};

std::string describe(const StopCase& c) {
    const char* when = c.when == Moment::At10ms    ? "10 ms"
                       : c.when == Moment::At100ms ? "100 ms"
                                                   : "mid-run";
    return std::string(c.recording ? "recording" : "live") + ", " + when + ", " +
           std::to_string(c.signals) + " signal(s)";
}

// Whatever the moment, a stop ends the run as Esc does: exit code 0, and for a recording the
// report and a finished file. The signals after the first, while the run ends, do no harm.
TEST_F(ProcessTest, StopSignalsAtAnyMomentEndTheRunAsEscDoes) {
    std::vector<StopCase> cases;
    for (bool recording : {false, true})
        for (Moment when : {Moment::At10ms, Moment::At100ms, Moment::MidRun})
            for (int signals : {1, 3}) cases.push_back({recording, when, signals});
    int kind = 0;
    for (const StopCase& c : cases) {
        SCOPED_TRACE(describe(c));
        const fs::path avi = dir / "stop.avi";
        fs::remove(avi);
        std::vector<std::string> args;
        if (c.recording) args = {"/REC", "stop.avi", "/TIME", std::to_string(TIME_LIMIT_S)};
        // The host clock paces the run in real time, so that it is still running when signalled.
        start(args, {{"MODE13_CLOCK", "host"}});
        ASSERT_GT(pid, 0);
        if (c.when == Moment::At10ms) std::this_thread::sleep_for(10ms);
        if (c.when == Moment::At100ms) std::this_thread::sleep_for(100ms);
        if (c.when == Moment::MidRun) {
            if (c.recording) {
                // Frames are being written: the file has grown well past its headers (under
                // its name while being written, beside the one it takes at the end).
                ASSERT_TRUE(wait_until(
                    [&] {
                        std::error_code ec;
                        const auto size = fs::file_size(dir / "stop.avi.part", ec);
                        return !ec && size > 64 * 1024;
                    },
                    120s));
            } else {
                // A live run shows nothing outside: once its machine is up (a second thread),
                // give the start-up time to finish. Signalled earlier, it must end all the same.
                const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
                ASSERT_TRUE(wait_until(
                    [&] {
                        std::error_code ec;
                        auto n = std::distance(fs::directory_iterator(tasks, ec),
                                               fs::directory_iterator());
                        return !ec && n >= 2;
                    },
                    120s));
                std::this_thread::sleep_for(1500ms);
            }
        }
        for (int i = 0; i < c.signals; i++) {
            if (i) std::this_thread::sleep_for(20ms);
            ASSERT_EQ(kill(pid, stop_signals[kind++ % 3]), 0);
        }
        const int status = wait_exit();
        ASSERT_NE(status, -1) << "still running after the stop";
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status) << "\n" << err();
        if (!c.recording) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << err();
            EXPECT_EQ(out(), "");
            continue;
        }
        const long frames = expect_report(out(), "stop.avi");
        ASSERT_GE(frames, 0);
        EXPECT_LT(frames, long(TIME_LIMIT_S * 70)) << "the stop did not end the recording";
        if (c.when == Moment::MidRun) {
            EXPECT_GT(frames, 0);
        }
        if (frames == 0) {
            // Stopped before its first frame: said so, no file, and not a success.
            EXPECT_EQ(WEXITSTATUS(status), 1) << err();
            EXPECT_NE(err().find("no frame recorded"), std::string::npos) << err();
            EXPECT_FALSE(fs::exists(avi));
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(status), 0) << err();
        expect_finished_avi(avi, unsigned(frames));
    }
}

// The longest names the host takes come out whole in the report, status text and newline
// included, and name the file that was written.
TEST_F(ProcessTest, ReportNamesARecordingUnderA4000CharacterName) {
    std::string name;
    while (name.size() + 201 < 4000 - 4) name += std::string(200, 'd') + "/";
    name += std::string(4000 - 4 - name.size(), 'f') + ".avi";
    ASSERT_EQ(name.size(), 4000u);
    fs::create_directories(dir / fs::path(name).parent_path());
    start({"/REC", name, "/TIME", "1", "/FAST"}, {{"MODE13_CLOCK", "virtual"}});
    ASSERT_GT(pid, 0);
    const int status = wait_exit();
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status)) << err();
    EXPECT_EQ(WEXITSTATUS(status), 0) << err();
    EXPECT_EQ(out(), "Enregistrement " + name + " : termine\n70 images, 1,00 s\n");
    expect_finished_avi(dir / name, 70);
}

} // namespace
