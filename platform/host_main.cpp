// host_main.cpp -- the process entry: powers the modelled PC on, runs the show, powers it off.
#include "core/demo.h"
#include "platform/machine.h"

int main(int argc, char** argv) {
    machine_boot(machine_config_from_env());
    int rc = mode13_main(argc, argv);
    machine_shutdown();
    return rc;
}
