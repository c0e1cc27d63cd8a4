// machine_stub.cpp -- placeholder machine until the device models land: no devices, no IRQs.
#include "platform/machine.h"
#include "platform/machine_internal.h"

#include <chrono>
#include <thread>

// Stands in for the PC by answering its calls with fixed values or doing nothing. It keeps only
// the configuration given to machine_boot and a table of handlers, which it stores and hands back
// but never calls.
static MachineConfig stub_config;
static PcIsr vectors[256];
static std::string media;

const std::string& machine_media_dir() { return stub_config.media_dir; }
uint8_t pc_inb(uint16_t) { return 0xFF; }
void pc_outb(uint16_t, uint8_t) {}
// The mask keeps the index inside the table: 256 wraps to 0.
PcIsr pc_get_vector(int v) { return vectors[v & 255]; }
void pc_set_vector(int v, PcIsr h) { vectors[v & 255] = h; }
void pc_cli() {}
void pc_sti() {}
// No interrupt comes to end the halt, so a fixed sleep does.
void pc_sti_hlt() { std::this_thread::sleep_for(std::chrono::milliseconds(14)); }
void pc_pause() {}
int pc_cpl() { return 0; }
void pc_int386(int intno, PcRegs* r) {
    if (intno == 0x31) dpmi_int31(r);
}
void pc_bios_set_mode(uint8_t) {}
void pc_bios_set_cursor(uint16_t) {}
void pc_release_time_slice() {}
MachineConfig machine_config_from_env() { return {}; }
void machine_boot(const MachineConfig& c) { stub_config = c; dos_reset(); }
void machine_shutdown() {}
