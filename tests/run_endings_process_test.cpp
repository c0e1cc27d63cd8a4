// run_endings_process_test.cpp -- every way a recording run of the real program can end: stop
// signals at several moments, SIGPIPE, SIGKILL, a file size limit, a full device, a memory limit,
// a named pipe as output or as media, closed standard descriptors, two runs on one name, output
// that cannot be written, malformed options and variables, no display, links swapped under the
// run, /dev/stdout, media that cannot be loaded, names too long, the recording removed under the
// run, statistics aimed at the recording. Each case checks the exit status, the report, and that
// the file is whole or absent as promised, and that a file of that name from before survives a
// run that fails.
#include "support/avi_reader.h"
#include "support/process_folder.h"

#include <algorithm>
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
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

uintmax_t size_of(const fs::path& p) {
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

// How the child is started, beyond its arguments.
struct Launch {
    std::map<std::string, std::string> env; // on top of MODE13_HEADLESS=1, MODE13_CARD=off
    std::vector<std::string> unset;         // variables removed
    rlim_t file_limit = RLIM_INFINITY;      // RLIMIT_FSIZE (ulimit -f), bytes
    rlim_t memory_limit = RLIM_INFINITY;    // RLIMIT_AS (ulimit -v), bytes
    rlim_t open_files = RLIM_INFINITY;      // RLIMIT_NOFILE (ulimit -n)
    uid_t uid = 0;                          // run as this user (and group) when not 0
    std::vector<int> closed;                // standard descriptors closed
    std::string stdout_path;                // "" = stdout.txt in the folder
    int pending_signal = 0;                 // sent before the program runs (blocked until then)
};

Launch with_clock(const char* clock) {
    Launch launch;
    launch.env["MODE13_CLOCK"] = clock;
    return launch;
}

class RunEndings : public ProcessFolderTest {
public:
    RunEndings() : ProcessFolderTest("mode13-endings-") {}

    pid_t start(const std::vector<std::string>& args, const Launch& launch = {}) {
        const std::string program = program_path();
        std::vector<std::string> argv_s = {program};
        argv_s.insert(argv_s.end(), args.begin(), args.end());
        std::vector<std::string> env_s = program_environment(launch.env, launch.unset);
        std::vector<char*> argv, envp;
        for (auto& a : argv_s) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env_s) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string out =
            launch.stdout_path.empty() ? (dir / "stdout.txt").string() : launch.stdout_path;
        const std::string err = (dir / "stderr.txt").string();

        const pid_t child = fork();
        if (child == 0) {
            if (chdir(dir.c_str()) != 0) _exit(120);
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (o < 0 || e < 0) _exit(121);
            dup2(o, 1);
            dup2(e, 2);
            close(o);
            close(e);
            for (int fd : launch.closed) close(fd);
            rlimit fsize = {launch.file_limit, launch.file_limit};
            rlimit as = {launch.memory_limit, launch.memory_limit};
            if (launch.file_limit != RLIM_INFINITY) setrlimit(RLIMIT_FSIZE, &fsize);
            if (launch.memory_limit != RLIM_INFINITY) setrlimit(RLIMIT_AS, &as);
            rlimit nofile = {launch.open_files, launch.open_files};
            if (launch.open_files != RLIM_INFINITY) {
                // Only the standard three count: none the test runner left open.
                for (int fd = 3; fd < 1024; fd++) close(fd);
                setrlimit(RLIMIT_NOFILE, &nofile);
            }
            if (launch.uid && (setgid(launch.uid) != 0 || setuid(launch.uid) != 0)) _exit(122);
            for (int s = 1; s < NSIG; s++) signal(s, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            if (launch.pending_signal) {
                sigset_t one;
                sigemptyset(&one);
                sigaddset(&one, launch.pending_signal);
                sigprocmask(SIG_BLOCK, &one, nullptr);
                kill(getpid(), launch.pending_signal);
            }
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        pid = child;
        return child;
    }

    // Runs to the end; the exit code, or -1 (with a failure) when it was killed or hung.
    int run(const std::vector<std::string>& args, const Launch& launch = {}) {
        start(args, launch);
        const int status = wait_exit();
        if (status == -1) {
            ADD_FAILURE() << "still running";
            return -1;
        }
        if (!WIFEXITED(status)) {
            ADD_FAILURE() << "killed by signal " << WTERMSIG(status) << "\n" << err();
            return -1;
        }
        return WEXITSTATUS(status);
    }

    std::string out() const { return read_text(dir / "stdout.txt"); }
    std::string err() const { return read_text(dir / "stderr.txt"); }

    // No file left under a name of the writer's own.
    void expect_no_part_files() const {
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos)
                << e.path().filename();
    }
};

std::string probe_frames(const fs::path& path, int* status) {
    const std::string cmd = "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                            "stream=nb_read_frames -of csv=p=0 '" +
                            path.string() + "' 2>&1";
    std::string probe;
    *status = -1;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) probe.append(buf, n);
        *status = pclose(p);
    }
    return probe;
}

// A finished recording: sizes and index in place, and ffprobe decodes every frame without a word.
void expect_finished_avi(const fs::path& path, unsigned frames) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<uint8_t> bytes = avitest::read_bytes(path.string());
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(avitest::le32(bytes.data() + 4), bytes.size() - 8);
    avitest::AviFile avi;
    EXPECT_EQ(avitest::parse_avi(bytes, &avi), "");
    EXPECT_TRUE(avi.has_index);
    EXPECT_EQ(avi.index.size(), avi.chunks.size()) << "an entry for every chunk";
    int status;
    EXPECT_EQ(probe_frames(path, &status), std::to_string(frames) + "\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(avitest::ffmpeg_warnings(path.string()), "");
}

// A file cut short (killed, disk full): players read at least the frames its header counts (the
// last sync), without an error; the header's count.
unsigned expect_readable_prefix(const fs::path& path) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<uint8_t> bytes = avitest::read_bytes(path.string());
    if (bytes.size() < 326) {
        ADD_FAILURE() << "only " << bytes.size() << " bytes";
        return 0;
    }
    const uint32_t frames = avitest::le32(&bytes[48]);
    EXPECT_GT(frames, 0u);
    EXPECT_LE(avitest::le32(&bytes[4]), bytes.size() - 8);
    int status;
    const std::string probe = probe_frames(path, &status);
    EXPECT_EQ(status, 0) << probe;
    EXPECT_GE(std::atol(probe.c_str()), long(frames)) << probe;
    return frames;
}

// Both report lines; the frame count, or -1.
long report_frames(const std::string& out, const std::string& file, const char* status_text) {
    const std::string first = "Enregistrement " + file + " : " + status_text + "\n";
    EXPECT_EQ(out.substr(0, first.size()), first);
    std::smatch m;
    const std::string rest = out.size() > first.size() ? out.substr(first.size()) : "";
    if (!std::regex_match(rest, m, std::regex("([0-9]+) images, ([0-9]+),([0-9][0-9]) s\n"))) {
        ADD_FAILURE() << "second line: " << rest;
        return -1;
    }
    return std::stol(m[1]);
}

const std::vector<std::string> short_run = {"/REC", "r.avi", "/FAST", "/SCENE", "11", "/TIME", "1"};
const Launch virtual_clock = with_clock("virtual");

// A good recording made first, which failing runs must leave as it is.
std::vector<uint8_t> make_previous(RunEndings* t, const fs::path& path) {
    std::vector<std::string> args = short_run;
    args[1] = path.filename().string();
    EXPECT_EQ(t->run(args, virtual_clock), 0);
    return avitest::read_bytes(path.string());
}

// Signals that ask for a stop, at the start and in the middle of a recording: the run ends as
// Esc ends it, with its report and a finished file (or, stopped before its first frame, none and
// an exit code that says so).
TEST_F(RunEndings, StopSignalsFinishTheRecording) {
    struct Case {
        int signal;
        bool mid_run;
    };
    const Case cases[] = {{SIGQUIT, false}, {SIGQUIT, true},  {SIGUSR1, true},
                          {SIGUSR2, true},  {SIGALRM, false}, {SIGALRM, true},
                          {SIGXCPU, true},  {SIGXFSZ, true},  {SIGXCPU, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.mid_run ? ", mid-run" : ", at start"));
        fs::remove(dir / "s.avi");
        Launch launch = with_clock("host");
        if (!c.mid_run) launch.pending_signal = c.signal;
        start({"/REC", "s.avi", "/SCENE", "11", "/TIME", "30"}, launch);
        if (c.mid_run) {
            ASSERT_TRUE(wait_until([&] { return size_of(dir / "s.avi.part") > 64 * 1024; }, 120s));
            ASSERT_EQ(kill(pid, c.signal), 0);
        }
        const int status = wait_exit();
        ASSERT_NE(status, -1) << "still running after the stop";
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status) << "\n" << err();
        const long frames = report_frames(out(), "s.avi", "termine");
        ASSERT_GE(frames, 0);
        EXPECT_LT(frames, 30 * 70);
        if (frames == 0) {
            EXPECT_FALSE(c.mid_run);
            EXPECT_EQ(WEXITSTATUS(status), 1);
            EXPECT_NE(err().find("no frame recorded"), std::string::npos) << err();
            EXPECT_FALSE(fs::exists(dir / "s.avi"));
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 0) << err();
            expect_finished_avi(dir / "s.avi", unsigned(frames));
        }
        expect_no_part_files();
    }
}

// A stop that arrives before the first frame (sent while the program was being loaded; on
// machine time the run then ends before it captures anything): the report says 0 images, the exit
// code is not a success, no file is written and a file of that name from before stays.
TEST_F(RunEndings, EmptyRecordingWritesNoFile) {
    const std::vector<uint8_t> before = make_previous(this, dir / "keep.avi");
    for (bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "over a file" : "new name");
        const char* name = existing ? "keep.avi" : "none.avi";
        Launch launch = virtual_clock;
        launch.pending_signal = SIGTERM;
        EXPECT_EQ(run({"/REC", name, "/FAST"}, launch), 1);
        EXPECT_EQ(report_frames(out(), name, "termine"), 0);
        EXPECT_NE(err().find(std::string(name) + ": no frame recorded"), std::string::npos)
            << err();
        EXPECT_EQ(avitest::read_bytes((dir / "keep.avi").string()), before);
        EXPECT_FALSE(fs::exists(dir / "none.avi"));
        expect_no_part_files();
    }
}

// SIGPIPE is no stop: the run goes on to its limit.
TEST_F(RunEndings, SigpipeIsIgnored) {
    start({"/REC", "p.avi", "/SCENE", "11", "/TIME", "2"}, with_clock("host"));
    ASSERT_TRUE(wait_until([&] { return size_of(dir / "p.avi.part") > 16 * 1024; }, 120s));
    ASSERT_EQ(kill(pid, SIGPIPE), 0);
    const int status = wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(report_frames(out(), "p.avi", "termine"), 140);
    expect_finished_avi(dir / "p.avi", 140);
}

// Killed outright two seconds in: the file being written holds every frame up to its last header
// sync (at most a second back), and players read them without an error.
TEST_F(RunEndings, SigkillLeavesAReadableFile) {
    start({"/REC", "k.avi", "/SCENE", "11", "/TIME", "30"}, with_clock("host"));
    // Frames are coming (the run up to scene 11 is over): beyond the headers.
    ASSERT_TRUE(wait_until([&] { return size_of(dir / "k.avi.part") > 64 * 1024; }, 120s));
    std::this_thread::sleep_for(2s);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    const int status = wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(fs::exists(dir / "k.avi"));
    const unsigned frames = expect_readable_prefix(dir / "k.avi.part");
    EXPECT_GE(frames, 1u);
}

// A file size limit (ulimit -f) or a full device: a write error, said with its cause; a partial
// file takes the name only when it is readable and the name was free; a previous file survives.
TEST_F(RunEndings, WriteErrorsKeepThePreviousFileAndSayWhy) {
    const std::vector<uint8_t> before = make_previous(this, dir / "keep.avi");
    ASSERT_GT(before.size(), 1000u);
    struct Case {
        const char* name;
        rlim_t limit;
        const char* cause;
    };
    const Case cases[] = {{"keep.avi", 100 * 1024, "File too large"},
                          {"keep.avi", 1000, "File too large"},
                          {"new.avi", 100 * 1024, "File too large"},
                          {"new.avi", 1000, "File too large"},
                          {"/dev/full", RLIM_INFINITY, "No space left on device"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " limit " + std::to_string(c.limit));
        fs::remove(dir / "new.avi");
        Launch launch = virtual_clock;
        launch.file_limit = c.limit;
        std::vector<std::string> args = short_run;
        args[1] = c.name;
        args.back() = "5";
        EXPECT_EQ(run(args, launch), 1);
        const long frames = report_frames(out(), c.name, "erreur d'ecriture (disque plein ?)");
        EXPECT_NE(err().find(std::string("mode13: ") + c.name + ": " + c.cause), std::string::npos)
            << err();
        EXPECT_EQ(avitest::read_bytes((dir / "keep.avi").string()), before);
        // The report counts the frames of the file left behind, none when it left none.
        if (std::string(c.name) == "new.avi" && fs::exists(dir / "new.avi"))
            EXPECT_EQ(frames, long(expect_readable_prefix(dir / "new.avi")));
        else
            EXPECT_EQ(frames, 0);
        if (c.limit == 1000) {
            EXPECT_FALSE(fs::exists(dir / "new.avi")) << "nothing readable";
        }
        expect_no_part_files();
    }
}

// Memory limits (ulimit -v): whatever fails, a message, an exit code, never an abort, and the
// previous file survives unless the run finished.
TEST_F(RunEndings, MemoryLimitsEndWithAMessage) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address space limit";
#endif
    const std::vector<uint8_t> before = make_previous(this, dir / "keep.avi");
    int failures = 0;
    for (const char* clock : {"virtual", "host"})
        for (rlim_t mb : {26, 30, 36, 48}) {
            SCOPED_TRACE(std::string(clock) + ", " + std::to_string(mb) + " MB");
            Launch launch = with_clock(clock);
            launch.memory_limit = mb << 20;
            std::vector<std::string> args = {"/REC", "keep.avi", "/SCENE", "11", "/TIME", "1"};
            const int rc = run(args, launch);
            if (rc == 127 && err().find("shared librar") != std::string::npos)
                continue; // too little for the loader: the program never ran
            ASSERT_TRUE(rc == 0 || rc == 1) << rc << "\n" << err();
            if (rc == 0) {
                EXPECT_EQ(report_frames(out(), "keep.avi", "termine"), 70);
                expect_finished_avi(dir / "keep.avi", 70);
                continue;
            }
            failures++;
            EXPECT_NE(err(), "") << "a failure without a word";
            EXPECT_EQ(avitest::read_bytes((dir / "keep.avi").string()), before);
            if (out().rfind("Enregistrement keep.avi : termine\n", 0) == 0) {
                // Recorded to the end, but parts of the show could not be loaded: each is named,
                // and the whole file is kept beside the earlier one, which it does not replace.
                EXPECT_NE(err().find("the recording lacks"), std::string::npos) << err();
                EXPECT_NE(err().find("kept as " + fs::canonical(dir).string() + "/keep.avi.part"),
                          std::string::npos)
                    << err();
                expect_finished_avi(dir / "keep.avi.part", 70);
                fs::remove(dir / "keep.avi.part");
            } else {
                EXPECT_GE(report_frames(out(), "keep.avi", "memoire insuffisante"), 0);
            }
            expect_no_part_files();
        }
    EXPECT_GT(failures, 0) << "no limit was low enough to fail";
}

// A named pipe is refused as output at once, with or without a reader, and stays a pipe; as a
// media file it is skipped as a missing one, live or recording, and a stop still ends the run.
TEST_F(RunEndings, NamedPipesNeverHang) {
    ASSERT_EQ(mkfifo((dir / "fifo.avi").c_str(), 0644), 0);
    for (bool reader : {false, true}) {
        SCOPED_TRACE(reader ? "with a reader" : "no reader");
        const int fd = reader ? open((dir / "fifo.avi").c_str(), O_RDONLY | O_NONBLOCK) : -1;
        std::vector<std::string> args = short_run;
        args[1] = "fifo.avi";
        EXPECT_EQ(run(args, virtual_clock), 1);
        if (fd >= 0) close(fd);
        EXPECT_EQ(report_frames(out(), "fifo.avi", "impossible de creer le fichier"), 0);
        EXPECT_NE(err().find("fifo.avi: not a regular file"), std::string::npos) << err();
        struct stat st;
        ASSERT_EQ(stat((dir / "fifo.avi").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }

    const fs::path media = dir / "media";
    fs::create_directories(media / "audios");
    fs::create_directories(media / "images");
    ASSERT_EQ(mkfifo((media / "audios" / "musique.s3m").c_str(), 0644), 0);
    Launch launch = virtual_clock;
    launch.env["MODE13_MEDIA"] = media.string();
    EXPECT_EQ(run(short_run, launch), 0) << err();
    EXPECT_EQ(report_frames(out(), "r.avi", "termine"), 70);
    expect_finished_avi(dir / "r.avi", 70);

    launch.env["MODE13_CLOCK"] = "paced";
    start({"/SCENE", "11"}, launch);
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    const int status = wait_exit(60s);
    ASSERT_NE(status, -1) << "a live run with a pipe for media did not stop";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << err();
}

// Started with standard descriptors closed and media missing: the warning goes nowhere, never
// into the recording, which decodes whole.
TEST_F(RunEndings, ClosedStandardDescriptorsNeverReceiveTheRecording) {
    const std::vector<std::vector<int>> closings = {{2}, {0, 1, 2}, {1}};
    for (const auto& closed : closings) {
        SCOPED_TRACE("closed " + std::to_string(closed.size()));
        fs::remove(dir / "r.avi");
        Launch launch = virtual_clock;
        launch.env["MODE13_MEDIA"] = (dir / "nowhere").string();
        launch.closed = closed;
        EXPECT_EQ(run(short_run, launch), 0);
        expect_finished_avi(dir / "r.avi", 70);
    }
}

// Two runs on one name at once: both succeed, and the name holds one whole recording.
TEST_F(RunEndings, TwoRunsOnOneNameNeverMix) {
    std::vector<std::string> args = short_run;
    args.back() = "3";
    const pid_t a = start(args, virtual_clock);
    pid = -1;
    const pid_t b = start(args, virtual_clock);
    pid = -1;
    for (pid_t p : {a, b}) {
        int status = 0;
        ASSERT_EQ(waitpid(p, &status, 0), p);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    expect_finished_avi(dir / "r.avi", 210);
    expect_no_part_files();
}

// The report or the usage that cannot be written is a failure; a closed pipe is not a death.
TEST_F(RunEndings, OutputThatCannotBeWrittenFails) {
    Launch full = virtual_clock;
    full.stdout_path = "/dev/full";
    EXPECT_EQ(run({"--help"}, full), 1);
    EXPECT_EQ(run({"--version"}, full), 1);
    EXPECT_EQ(run(short_run, full), 1);
    EXPECT_NE(err().find("No space left on device"), std::string::npos) << err();
    expect_finished_avi(dir / "r.avi", 70); // the recording itself is whole

    // Standard output a pipe whose reader is gone.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    Launch piped = virtual_clock;
    piped.stdout_path = "/dev/fd/" + std::to_string(fds[1]);
    fs::remove(dir / "r.avi");
    EXPECT_EQ(run(short_run, piped), 1);
    close(fds[1]);
    EXPECT_NE(err().find("Broken pipe"), std::string::npos) << err();
    expect_finished_avi(dir / "r.avi", 70);
}

// Malformed values: exit 2, one line naming the option or variable and the form it takes,
// nothing recorded.
TEST_F(RunEndings, MalformedValuesAreRefused) {
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        const char* named;
    };
    const Case cases[] = {
        {{"/TIME", "abc"}, {}, "/TIME abc"},
        {{"/TIME", "1.5"}, {}, "/TIME 1.5"},
        {{"/TIME", "-1"}, {}, "/TIME -1"},
        {{"/TIME", "4294967296"}, {}, "/TIME 4294967296"},
        {{"/TIME", "71582789:0"}, {}, "/TIME 71582789:0"},
        {{"/TIME"}, {}, "/TIME without a value"},
        {{"/FADE", "x"}, {}, "/FADE x"},
        {{"/TIME", "/FAST"}, {}, "/TIME /FAST"},
        {{"/SCENE", "0"}, {}, "/SCENE 0"},
        {{"/SCENE", "12"}, {}, "/SCENE 12"},
        {{"/SCENE", "abc"}, {}, "/SCENE abc"},
        {{}, {{"MODE13_CLOCK", "garbage"}}, "MODE13_CLOCK=garbage"},
        {{}, {{"MODE13_CLOCK", "VIRTUAL"}}, "MODE13_CLOCK=VIRTUAL"},
        {{}, {{"MODE13_CARD", "yes"}}, "MODE13_CARD=yes"},
        {{}, {{"MODE13_HEADLESS", "true"}}, "MODE13_HEADLESS=true"},
        {{}, {{"MODE13_REFRESH", "fast"}}, "MODE13_REFRESH=fast"},
        {{}, {{"MODE13_REFRESH", "500"}}, "MODE13_REFRESH=500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        std::vector<std::string> args = {"/REC", "bad.avi", "/FAST"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Launch launch = virtual_clock;
        for (const auto& [k, v] : c.env) launch.env[k] = v;
        EXPECT_EQ(run(args, launch), 2);
        const std::string e = err();
        EXPECT_EQ(e.rfind(std::string("mode13: ") + c.named + ": expected ", 0), 0u) << e;
        EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
        EXPECT_EQ(out(), "");
        EXPECT_FALSE(fs::exists(dir / "bad.avi"));
    }
    // Well-formed values keep their meaning.
    EXPECT_EQ(run({"/REC", "ok.avi", "/FAST", "/SCENE", "011", "/TIME", "0:1", "/FADE", "1:"},
                  virtual_clock),
              0)
        << err();
    expect_finished_avi(dir / "ok.avi", 70);
}

// A recording in a window whose display goes away (its server killed) or whose window another
// client closes: the run ends as Esc ends it, reported, with a finished file.
TEST_F(RunEndings, DisplayLostOrWindowClosedFinishesTheRecording) {
    if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "Xvfb and xdotool are not installed";
    for (bool kill_server : {true, false}) {
        SCOPED_TRACE(kill_server ? "server killed" : "window closed");
        const std::string display = ":" + std::to_string(200 + getpid() % 300 + kill_server);
        const pid_t server = fork();
        if (server == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "640x480x24", nullptr);
            _exit(127);
        }
        const std::string socket = "/tmp/.X11-unix/X" + display.substr(1);
        ASSERT_TRUE(wait_until([&] { return fs::exists(socket); }, 30s));
        fs::remove(dir / "w.avi");
        Launch launch = with_clock("host");
        launch.unset = {"MODE13_HEADLESS"};
        launch.env["DISPLAY"] = display;
        // Under LeakSanitizer: the system's D-Bus library, which SDL's window brings in, keeps
        // a buffer to the end; SDL keeps its own when its window was destroyed under it (it is
        // then not shut down, as X would answer that with an error).
        std::ofstream(dir / "lsan.supp") << "leak:libdbus-1.so\nleak:libSDL2-2.0.so\n";
        launch.env["LSAN_OPTIONS"] = "suppressions=" + (dir / "lsan.supp").string();
        start({"/REC", "w.avi", "/SCENE", "11", "/TIME", "30"}, launch);
        ASSERT_TRUE(wait_until([&] { return size_of(dir / "w.avi.part") > 64 * 1024; }, 120s));
        if (kill_server) {
            kill(server, SIGTERM);
        } else {
            const std::string close =
                "DISPLAY=" + display + " xdotool search --name mode13 windowclose >/dev/null 2>&1";
            EXPECT_EQ(std::system(close.c_str()), 0);
        }
        const int status = wait_exit(60s);
        if (!kill_server) kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        ASSERT_NE(status, -1) << "still running";
        ASSERT_TRUE(WIFEXITED(status)) << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << err();
        const long frames = report_frames(out(), "w.avi", "termine");
        EXPECT_GT(frames, 0);
        EXPECT_LT(frames, 30 * 70);
        expect_finished_avi(dir / "w.avi", unsigned(frames));
    }
}

// A live run with no display and no MODE13_HEADLESS is refused as a dead display is, with a
// recording suggested under the name the program was started by (a clone has no mode13 on the
// PATH), and no headless live run suggested: that one would play unseen and never end.
TEST_F(RunEndings, NoDisplayRefusesALiveRun) {
    Launch launch;
    launch.unset = {"MODE13_HEADLESS", "DISPLAY", "WAYLAND_DISPLAY"};
    EXPECT_EQ(run({"/SCENE", "11"}, launch), 1);
    EXPECT_NE(err().find("cannot open a window"), std::string::npos) << err();
    const std::string program = std::string(MODE13_BINARY_DIR) + "/mode13";
    EXPECT_NE(err().find("record the show instead with: " + program + " /REC DEMO.AVI /FAST\n"),
              std::string::npos)
        << err();
    EXPECT_EQ(err().find("MODE13_HEADLESS"), std::string::npos) << err();
}

struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

FileId file_id(const fs::path& p) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) return {};
    return {st.st_dev, st.st_ino};
}

// Swaps the link `name` between /dev/null and `victim` (each time a new link renamed over it)
// until killed, as `uid` when it is not the caller's.
pid_t start_link_flipper(const fs::path& name, const fs::path& victim, uid_t uid) {
    const pid_t child = fork();
    if (child == 0) {
        if (uid != geteuid() && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(120);
        const fs::path spare = name.string() + ".new";
        for (unsigned i = 0;; i++) {
            unlink(spare.c_str());
            if (symlink(i % 2 ? victim.c_str() : "/dev/null", spare.c_str()) != 0) _exit(121);
            if (rename(spare.c_str(), name.c_str()) != 0) _exit(122);
        }
    }
    return child;
}

// A link swapped between a device and another file while runs record to it: no run ever writes
// into the file it did not resolve. The link stays a link; the other file is either untouched
// (same file, same bytes) or replaced whole by a finished recording of what the name resolved
// to, never truncated or filled in place. Run as root, a link that another user swaps in a folder
// others may write to is not followed at all.
TEST_F(RunEndings, LinksSwappedDuringRunsNeverRedirectTheWrites) {
    struct Case {
        const char* what;
        bool other_user;
    };
    std::vector<Case> cases = {{"own link", false}};
    if (geteuid() == 0) cases.push_back({"another user's link in a shared folder", true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path shared = dir / (c.other_user ? "shared" : "own");
        const fs::path victim = dir / "private" / "victim";
        fs::create_directories(shared);
        fs::create_directories(victim.parent_path());
        if (c.other_user) {
            ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        }
        const fs::path name = shared / "show.avi";
        const pid_t flipper = start_link_flipper(name, victim, c.other_user ? 65534 : geteuid());
        ASSERT_GT(flipper, 0);
        ASSERT_TRUE(wait_until([&] { return fs::is_symlink(name); }, 10s));
        int replaced = 0, refused = 0;
        for (int i = 0; i < 12; i++) {
            SCOPED_TRACE("run " + std::to_string(i));
            {
                std::ofstream(victim.string() + ".tmp") << "victim " << i;
                fs::rename(victim.string() + ".tmp", victim);
            }
            ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
            const FileId before = file_id(victim);
            std::vector<std::string> args = short_run;
            args[1] = name.string();
            const int rc = run(args, virtual_clock);
            EXPECT_TRUE(fs::is_symlink(name)) << "the link was replaced";
            if (file_id(victim) == before) {
                EXPECT_EQ(read_text(victim), "victim " + std::to_string(i)) << "written in place";
            } else {
                replaced++;
                expect_finished_avi(victim, 70);
            }
            if (c.other_user) {
                EXPECT_EQ(rc, 1);
                EXPECT_EQ(report_frames(out(), name.string(), "impossible de creer le fichier"), 0);
                EXPECT_NE(err().find("does not follow"), std::string::npos) << err();
                refused += rc == 1;
            } else {
                EXPECT_EQ(rc, 0) << err();
                EXPECT_EQ(report_frames(out(), name.string(), "termine"), 70);
            }
        }
        kill(flipper, SIGKILL);
        waitpid(flipper, nullptr, 0);
        if (c.other_user) {
            EXPECT_EQ(replaced, 0);
            EXPECT_EQ(refused, 12);
        }
        for (const auto& e : fs::directory_iterator(victim.parent_path()))
            EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos);
    }
}

// Root's /REC /dev/stdout with standard output redirected to a file, in a mount namespace of its
// own whose /dev is a scratch tmpfs (so that a fault cannot touch the system's): refused with a
// message; /dev/stdout stays a link, and the redirected file holds the report only.
TEST_F(RunEndings, DevStdoutToAFileIsRefusedAndStaysALink) {
    if (std::system("unshare -rm true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no mount namespace can be made here";
    const std::string program = std::string(MODE13_BINARY_DIR) + "/mode13";
    const std::string script =
        "mount -t tmpfs tmpfs /dev && ln -s /proc/self/fd/1 /dev/stdout && cd '" + dir.string() +
        "' && MODE13_HEADLESS=1 MODE13_CARD=off MODE13_CLOCK=virtual '" + program +
        "' /REC /dev/stdout /FAST /SCENE 11 /TIME 1 > redirected.txt 2> stderr.txt; echo \\$? > "
        "rc.txt; if [ -L /dev/stdout ]; then echo link; else echo replaced; fi > kind.txt";
    const std::string cmd = "unshare -rm sh -c \"" + script + "\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(read_text(dir / "rc.txt"), "1\n");
    EXPECT_EQ(read_text(dir / "kind.txt"), "link\n");
    const std::string report = read_text(dir / "redirected.txt");
    EXPECT_EQ(report_frames(report, "/dev/stdout", "impossible de creer le fichier"), 0);
    EXPECT_NE(err().find("/dev/stdout: a link the recording does not follow"), std::string::npos)
        << err();
}

// Media that exist but cannot be loaded for want of descriptors (ulimit -n): each is named with
// its cause, the run ends with exit 1, and the whole recording is kept beside an earlier file of
// that name, which it does not replace; on a free name it takes the name.
TEST_F(RunEndings, MediaLostForWantOfResourcesFailTheRun) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer needs descriptors of its own to check the program";
#endif
    const std::vector<uint8_t> before = make_previous(this, dir / "keep.avi");
    for (const char* name : {"keep.avi", "new.avi"}) {
        SCOPED_TRACE(name);
        Launch launch = virtual_clock;
        launch.open_files = 4; // the standard three and the recording
        // Kept under its partial name, the recording is still no place for the statistics.
        launch.env["MODE13_STATS"] = std::string(name) + ".part";
        std::vector<std::string> args = short_run;
        args[1] = name;
        EXPECT_EQ(run(args, launch), 1);
        EXPECT_EQ(report_frames(out(), name, "termine"), 70);
        EXPECT_NE(err().find("mode13: audios\\musique.s3m: Too many open files"), std::string::npos)
            << err();
        EXPECT_NE(err().find(std::string(name) + ": the recording lacks"), std::string::npos)
            << err();
        EXPECT_EQ(avitest::read_bytes((dir / "keep.avi").string()), before);
        if (std::string(name) == "keep.avi") {
            EXPECT_NE(err().find("kept as " + fs::canonical(dir).string() + "/keep.avi.part"),
                      std::string::npos)
                << err();
            EXPECT_NE(err().find("MODE13_STATS=keep.avi.part: that is the recording"),
                      std::string::npos)
                << err();
            expect_finished_avi(dir / "keep.avi.part", 70);
            fs::remove(dir / "keep.avi.part");
        } else {
            expect_finished_avi(dir / "new.avi", 70);
            fs::remove(dir / "new.avi.part"); // the statistics, under that name
        }
        expect_no_part_files();
    }
    // A missing media folder is no failure: the run succeeds without it.
    Launch missing = virtual_clock;
    missing.env["MODE13_MEDIA"] = (dir / "nowhere").string();
    fs::remove(dir / "r.avi");
    EXPECT_EQ(run(short_run, missing), 0) << err();
    expect_finished_avi(dir / "r.avi", 70);
}

// A name too long for its folder is refused before anything is recorded.
TEST_F(RunEndings, NameTooLongIsRefusedAtOnce) {
    const std::string name(252, 'n');
    // No time limit: refused late, the run would record the whole show first.
    EXPECT_EQ(run({"/REC", name + ".avi", "/FAST"}, virtual_clock), 1);
    EXPECT_EQ(report_frames(out(), name + ".avi", "impossible de creer le fichier"), 0);
    EXPECT_NE(err().find("File name too long"), std::string::npos) << err();
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_TRUE(e.path().filename() == "stdout.txt" || e.path().filename() == "stderr.txt")
            << e.path().filename();
}

// The folder of the recording, or the file being written, removed during the run: the rename at
// the end fails, and the run says so, with no claim of a file that is no longer there.
TEST_F(RunEndings, RecordingRemovedDuringTheRunIsReportedLost) {
    for (bool whole_folder : {true, false}) {
        SCOPED_TRACE(whole_folder ? "folder removed" : "file removed");
        const fs::path sub = dir / "sub";
        fs::create_directories(sub);
        start({"/REC", "sub/r.avi", "/SCENE", "11", "/TIME", "30"}, with_clock("host"));
        ASSERT_TRUE(wait_until([&] { return size_of(sub / "r.avi.part") > 64 * 1024; }, 120s));
        if (whole_folder)
            fs::remove_all(sub);
        else
            fs::remove(sub / "r.avi.part");
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        const int status = wait_exit();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(report_frames(out(), "sub/r.avi", "impossible de creer le fichier"), 0);
        EXPECT_NE(err().find("cannot take the name"), std::string::npos) << err();
        EXPECT_NE(err().find("No such file or directory; the recording is lost"), std::string::npos)
            << err();
        EXPECT_EQ(err().find("kept as"), std::string::npos) << err();
        EXPECT_FALSE(fs::exists(sub / "r.avi"));
        fs::remove_all(sub);
    }
}

// Another user's file in a sticky folder, writable by all but not to be replaced by them: the
// rename at the end is refused (EPERM), and the run says so and where the whole recording is.
TEST_F(RunEndings, RenameRefusedKeepsTheRecordingAndSaysWhere) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as another user";
    const fs::path sticky = dir / "sticky";
    fs::create_directories(sticky);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    std::ofstream(sticky / "r.avi") << "root's";
    ASSERT_EQ(chmod((sticky / "r.avi").c_str(), 0666), 0);
    Launch launch = virtual_clock;
    launch.uid = 65534;
    std::vector<std::string> args = short_run;
    args[1] = "sticky/r.avi";
    EXPECT_EQ(run(args, launch), 1);
    EXPECT_EQ(report_frames(out(), "sticky/r.avi", "impossible de creer le fichier"), 70);
    const std::string partial = fs::canonical(sticky).string() + "/r.avi.part";
    EXPECT_NE(err().find("cannot take the name " + fs::canonical(sticky).string() +
                         "/r.avi: Operation not permitted; the recording is kept as " + partial),
              std::string::npos)
        << err();
    EXPECT_EQ(read_text(sticky / "r.avi"), "root's");
    expect_finished_avi(partial, 70);
}

// MODE13_STATS that names the recording, something not a regular file, or a place that cannot
// be written: refused with a message and exit 1, the recording untouched.
TEST_F(RunEndings, StatisticsNeverOverwriteTheRecording) {
    const struct {
        std::string stats;
        const char* said;
    } cases[] = {
        {"r.avi", "that is the recording"},
        {(dir / "r.avi").string(), "that is the recording"},
        {"/dev/null", "not a regular file"},
        {"nodir/stats.txt", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stats);
        fs::remove(dir / "r.avi");
        Launch launch = virtual_clock;
        launch.env["MODE13_STATS"] = c.stats;
        EXPECT_EQ(run(short_run, launch), 1);
        EXPECT_EQ(report_frames(out(), "r.avi", "termine"), 70);
        EXPECT_NE(err().find("MODE13_STATS=" + c.stats + ": " + c.said), std::string::npos)
            << err();
        expect_finished_avi(dir / "r.avi", 70);
    }
    Launch launch = virtual_clock;
    launch.env["MODE13_STATS"] = "stats.txt";
    EXPECT_EQ(run(short_run, launch), 0) << err();
    EXPECT_EQ(read_text(dir / "stats.txt").rfind("tick_locked ", 0), 0u);
}

} // namespace
