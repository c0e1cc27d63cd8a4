// host_main.cpp -- the process entry: powers the modelled PC on, runs the show, powers it off.
#include "app/host_run.h"
#include "app/show.h"
#include "platform/model/machine.h"
#include "recorder/recorder.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// Signals that ask the show to stop as Esc does: Ctrl+C and Ctrl+\, `timeout`, `kill`, a
// container or CI stop, a closed terminal, `ulimit -t` (SIGXCPU comes before the hard limit's
// SIGKILL), user signals and alarms. The handler stays for the whole process: a second or third
// signal while the run ends must not kill it before its recording is finished and reported.
// SIGXFSZ (a file grown past `ulimit -f`) stops it too; the write that met the limit fails with
// EFBIG and the report says so.
constexpr int stop_signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,
                                SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ};

void on_stop_signal(int) {
    machine_signal_quit();
}

void install_stop_handlers() {
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (int sig : stop_signals) sigaddset(&action.sa_mask, sig);
    action.sa_flags = SA_RESTART;
    sigset_t stops;
    sigemptyset(&stops);
    for (int sig : stop_signals) {
        sigaction(sig, &action, nullptr);
        sigaddset(&stops, sig);
    }
    // A closed pipe on standard output becomes a write error that the report gives, instead of
    // killing the process mid-file.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaddset(&stops, SIGPIPE);
    // A launcher may have left them blocked; a signal already pending arrives here, now handled.
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

// Standard input, output and error opened on /dev/null when the process was started without
// them, so that no file the run opens (a recording) takes their numbers and receives a message.
void make_standard_descriptors_valid() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened < 0) _exit(126); // not even /dev/null: nothing safe can run
        if (opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

// The program as it was started (build/mode13, ./mode13, mode13 from the PATH), quoted for a
// shell when it must be, so that a command suggested to the user works where it was typed.
std::string program_name = "mode13";

void set_program_name(const char* argv0) {
    if (!argv0 || !*argv0) return;
    const std::string name = argv0;
    const bool plain = name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789/._+-") == std::string::npos;
    if (plain)
        program_name = name;
    else if (name.find('\'') == std::string::npos)
        program_name = "'" + name + "'";
}

// Without a window a live run would play unseen: say why and how to record instead.
int refuse_live_run(const char* why) {
    std::fprintf(stderr,
                 "mode13: cannot open a window: %s\n"
                 "mode13: record the show instead with: %s /REC DEMO.AVI /FAST\n",
                 why, program_name.c_str());
    return 1;
}

// The window's title names the scene on show.
void name_scene(int scene) {
    char text[32];
    std::snprintf(text, sizeof text, "scene %d", scene);
    machine_set_title_detail(text);
}

int run(const Options& opt, const MachineConfig& config) {
    if (opt.help || opt.version) return mode13_run(opt); // text only, no machine
    machine_boot(config);
    show_set_scene_observer(name_scene);
    if (!opt.recording && *machine_window_error()) {
        const int rc = refuse_live_run(machine_window_error());
        machine_shutdown();
        return rc;
    }
    show_set_tick_observer(machine_note_show_tick);
    if (!opt.recording) {
        // A live run can seek: a seek ends its run, which starts again at the target.
        std::vector<uint32_t> starts;
        for (int k = 0; k < SCENE_COUNT; k++) starts.push_back(show_scene_first_tick(k));
        machine_set_timeline(starts, show_length_ticks());
    }
    Options again = opt;
    int rc = mode13_run(again);
    while (machine_take_restart(&again.start_tick)) {
        again.start_scene = 1; // the tick counts from the show's start
        rc = mode13_run(again);
    }
    show_set_tick_observer(nullptr);
    machine_shutdown();
    const int stats_failed = host_write_stats(opt);
    return rc != 0 ? rc : stats_failed;
}

// The host ran out of memory or threads under the show (`ulimit -v`, `ulimit -u`): the
// recording is finished with what it holds and reported as short of memory.
[[noreturn]] void out_of_host_resources(const Options& opt, const char* what) {
    recorder_finish();
    std::fprintf(stderr, "mode13: %s\n", what);
    if (opt.recording) report_print(stdout, opt.rec_file, REC_NO_MEMORY, recorder_frame_count());
    // The machine may be half up, its threads running: the process ends without tearing down
    // what never finished coming up.
    std::fflush(nullptr);
    std::_Exit(1);
}

} // namespace

int main(int argc, char** argv) {
    make_standard_descriptors_valid();
    install_stop_handlers(); // before the machine, so no moment of the run is left uncovered
    if (argc > 0) set_program_name(argv[0]);
    Options opt;
    if (options_parse(argc, argv, &opt) != 0) {
        std::fprintf(stderr, "mode13: %s\n", opt.error);
        return 2;
    }
    if (const char* bad = machine_config_env_error()) {
        std::fprintf(stderr, "mode13: %s\n", bad);
        return 2;
    }
    const MachineConfig config = host_config_for(opt);
    if (!opt.help && !opt.version && !opt.recording && config.frontend == MachineFrontend::Auto &&
        !machine_display_named())
        return refuse_live_run("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
    try {
        return run(opt, config);
    } catch (const std::bad_alloc&) {
        out_of_host_resources(opt, "out of memory");
    } catch (const std::system_error& e) {
        char what[256]; // no allocation here: memory may be what ran out
        std::snprintf(what, sizeof what, "cannot start a thread: %s", e.what());
        out_of_host_resources(opt, what);
    }
}
