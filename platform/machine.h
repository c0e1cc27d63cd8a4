// machine.h -- the host side of the modelled PC: boot, clock, frontends and test controls.
//
// The show never includes this file; host_main.cpp and the tests do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class MachineClock {
    Host,    // the host's monotonic clock: real time
    Virtual, // deterministic: port accesses take 1 us, halts jump to the next device event
};

enum class MachineFrontend {
    Auto,     // SDL2 window and audio when a display / audio device is there, else headless
    Sdl,      // SDL2 (fails over to headless if SDL cannot start)
    Headless, // no window; no card unless MachineConfig::sound_card asks for one
};

enum class MachineCard {
    Auto,    // present when the frontend has an audio output
    Present, // present; without a host audio output it plays into a silent sink at machine speed
    Absent,  // the ports read 0xFF
};

struct MachineConfig {
    MachineClock clock = MachineClock::Host;
    MachineFrontend frontend = MachineFrontend::Auto;
    MachineCard card = MachineCard::Auto;
    double refresh_hz = 70.086; // VGA vertical refresh in mode 0x13
    double retrace_ms = 2.5;    // width of the vertical retrace window (wide, so polling sees it)
    uint8_t dsp_major = 4;      // DSP version answered to command 0xE1
    uint8_t dsp_minor = 5;
    int cpl = 0;             // privilege level reported by pc_cpl
    std::string media_dir;   // folder of audios\, images\, font2\ ("" = beside the executable)
    bool keep_audio = false; // record every frame the audio output takes from the DMA ring
    const char* window_title = "mode13";
};

// Reads MODE13_HEADLESS, MODE13_CLOCK (host|virtual), MODE13_CARD (auto|on|off),
// MODE13_REFRESH (Hz) and MODE13_MEDIA into a config.
MachineConfig machine_config_from_env();

// Powers the machine on (memory, devices, interrupt thread, frontend) and off. Tests boot and
// shut down a machine per test; only one exists at a time.
void machine_boot(const MachineConfig& config);
void machine_shutdown();
bool machine_running();
const MachineConfig& machine_config();

// Machine time in nanoseconds since boot (host or virtual).
uint64_t machine_time_ns();
// Virtual clock only: moves time forward, delivering every interrupt that falls due.
void machine_advance_ns(uint64_t ns);

// Why the window the last boot asked for could not be opened (the machine then runs without
// one); "" when it opened or none was asked for.
const char* machine_window_error();

// Keyboard: queue a scan code (set 1) as if a key was pressed or released.
void machine_key(uint8_t scancode);
// Virtual clock only: queue a scan code that arrives at the given machine time.
void machine_key_at(uint64_t time_ns, uint8_t scancode);
// Ends a run cleanly: Esc press and release (window close button, SIGINT, SIGTERM).
void machine_request_quit();

// Async-signal-safe form of machine_request_quit, for SIGINT and SIGTERM handlers.
void machine_signal_quit();

// Audio output: frames (16-bit signed mono, 8-bit output converted) taken from the DMA ring
// since boot or the last call, when keep_audio is set.
std::vector<int16_t> machine_take_audio();
// Frames the audio output has taken from the ring since boot.
uint64_t machine_audio_frames();
// Sample rate the DSP was last programmed with (0 when never).
unsigned machine_dsp_rate();

// The VGA picture as the display shows it: 320x200 palette indexes, and the DAC as 6-bit RGB.
void machine_snapshot(uint8_t pixels[64000], uint8_t dac[768]);
// Current BIOS video mode (0x03 or 0x13).
uint8_t machine_video_mode();
// Called at the start of every vertical retrace with the machine time, on whichever thread moves
// time (the main flow under the virtual clock). Tests use it to watch what the display shows.
using MachineRetraceObserver = void (*)(uint64_t time_ns);
void machine_set_retrace_observer(MachineRetraceObserver observer);
// Count of interrupts delivered per IRQ line since boot.
uint64_t machine_irq_count(int irq);
