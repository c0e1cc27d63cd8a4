// host_main.cpp -- the process entry: powers the modelled PC on, runs the show, powers it off.
#include "core/demo.h"
#include "platform/host_run.h"
#include "platform/machine.h"

#include <csignal>

// Ctrl+C and SIGTERM arrive as an Esc press so the show ends cleanly; a second one kills.
static void on_signal(int sig) {
    machine_signal_quit();
    std::signal(sig, SIG_DFL);
}

int main(int argc, char** argv) {
    machine_boot(host_config_for(argc, argv));
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    int rc = mode13_main(argc, argv);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    machine_shutdown();
    host_write_stats();
    return rc;
}
