// test_machine.cpp -- machines for the tick, video and whole-show tests.
#include "support/test_machine.h"

#include "app/show.h"
#include "platform/pc.h"

// Builds and boots headless machines on the virtual clock, and keeps two atomic counters for the
// whole process: one fed by the machine's retrace observer, one by a replacement timer handler.
// Booting clears neither, so a test resets them itself before it measures.
static std::atomic<uint64_t> retraces{0};
std::atomic<uint32_t> test_machine_bios_calls{0};

MachineConfig test_machine_config(double refresh_hz, MachineCard card) {
    MachineConfig c;
    c.clock = MachineClock::Virtual;
    c.frontend = MachineFrontend::Headless;
    c.card = card;
    c.refresh_hz = refresh_hz;
    return c;
}

void test_machine_boot(double refresh_hz, int cpl, const std::string& media_dir) {
    MachineConfig c = test_machine_config(refresh_hz);
    c.cpl = cpl;
    c.media_dir = media_dir;
    machine_boot(c);
}

int test_show_main(std::vector<std::string> args, uint32_t start_tick) {
    args.insert(args.begin(), "MODE13.EXE");
    // The pointers lead into the strings of args, so args must not change after this. The closing
    // null is not part of the argument count.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Options options;
    options_parse(int(args.size()), argv.data(), &options);
    options.start_tick = start_tick;
    return mode13_run(options);
}

static void observe(uint64_t) {
    retraces.fetch_add(1);
}

void test_machine_count_retraces() {
    retraces.store(0);
    machine_set_retrace_observer(observe);
}

uint64_t test_machine_retraces() {
    return retraces.load();
}

void test_machine_bios_timer() {
    test_machine_bios_calls.fetch_add(1);
    pc_outb(0x20, 0x20);
}
