// host_main.cpp -- the process entry: powers the modelled PC on, runs the show, powers it off.
#include "core/demo.h"
#include "core/options.h"
#include "platform/machine.h"

#include <csignal>
#include <cstdio>

// Ctrl+C and SIGTERM arrive as an Esc press so the show ends cleanly; a second one kills.
static void on_signal(int sig) {
    machine_signal_quit();
    std::signal(sig, SIG_DFL);
}

int main(int argc, char** argv) {
    Options opt;
    options_parse(argc, argv, &opt);
    if (opt.help || opt.version) return mode13_main(argc, argv); // text only, no machine
    machine_boot(machine_config_from_env());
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
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    int rc = mode13_main(argc, argv);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    machine_shutdown();
    return rc;
}
