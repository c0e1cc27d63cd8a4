// host_main.cpp -- the process entry: powers the modelled PC on, runs the show, powers it off.
#include "app/host_run.h"
#include "app/show.h"
#include "platform/machine.h"

#include <csignal>
#include <cstdio>

namespace {

// SIGINT, SIGTERM and SIGHUP (Ctrl+C, `timeout`, a container or CI stop, a closed terminal) ask
// the show to stop as Esc does. The handler stays for the whole process: a second or third
// signal while the run ends must not kill it before its recording is finished and reported.
constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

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
    // A launcher may have left them blocked; a signal already pending arrives here, now handled.
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    install_stop_handlers(); // before the machine, so no moment of the run is left uncovered
    Options opt;
    options_parse(argc, argv, &opt);
    if (opt.help || opt.version) return mode13_run(opt); // text only, no machine
    machine_boot(host_config_for(opt));
    if (!opt.recording && *machine_window_error()) {
        // A live run without its window would play unseen: say why and how to record instead.
        std::fprintf(stderr,
                     "mode13: cannot open a window: %s\n"
                     "mode13: record the show instead with: mode13 /REC DEMO.AVI /FAST "
                     "(or set MODE13_HEADLESS=1)\n",
                     machine_window_error());
        machine_shutdown();
        return 1;
    }
    const int rc = mode13_run(opt);
    machine_shutdown();
    host_write_stats();
    return rc;
}
