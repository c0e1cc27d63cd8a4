// machine.h -- the host side of the modelled PC: boot, clock, frontends and test controls.
//
// The show never includes this file; host_main.cpp and the tests do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Machine time (Paced and Virtual) moves only as the main flow runs, and the main flow runs each
// interrupt handler itself where it falls due: one flow, the same run on every host. On the host
// clock the devices move on their own and an interrupt thread runs the handlers.
enum class MachineClock {
    Paced,   // machine time as on the virtual clock, held to the host's monotonic clock
    Host,    // the host's monotonic clock: every port access reads it
    Virtual, // deterministic and unpaced: port accesses take 1 us, halts jump to the next event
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
    MachineClock clock = MachineClock::Paced;
    bool clock_named = false; // MODE13_CLOCK chose the clock (machine_config_from_env)
    MachineFrontend frontend = MachineFrontend::Auto;
    MachineCard card = MachineCard::Auto;
    double refresh_hz = 70.086; // VGA vertical refresh in mode 0x13
    double retrace_ms = 2.5;    // width of the vertical retrace window (wide, so polling sees it)
    uint8_t dsp_major = 4;      // DSP version answered to command 0xE1
    uint8_t dsp_minor = 5;
    int cpl = 0;           // privilege level reported by pc_cpl
    std::string media_dir; // folder of audios\, images\, font2\ ("" = beside the executable)
    // A file of 1024 bytes: the BIOS's 8x8 character table (codes 0..127) of another PC to model
    // (make test-dos gives DOSBox's), "" for the built-in one.
    std::string rom_font_file;
    bool keep_audio = false; // record every frame the audio output takes from the DMA ring
    const char* window_title = "mode13";
    // How far ahead of the card the program mixes its sound (a sound started at a tick is played
    // this much later), and how long after its tick the program's picture reaches the display. A
    // window whose pictures wait for their sound shows each the difference earlier than its
    // sound is heard.
    uint64_t sound_lead_ns = 0;
    uint64_t picture_lag_ns = 0;
};

// Reads MODE13_HEADLESS, MODE13_CLOCK (paced|host|virtual), MODE13_CARD (auto|on|off),
// MODE13_REFRESH (Hz) and MODE13_MEDIA into a config.
MachineConfig machine_config_from_env();
// The first of those variables set to a value it does not take, as one line ("MODE13_CLOCK=x:
// expected paced, host or virtual"); nullptr when all are unset, empty or well-formed.
const char* machine_config_env_error();

// Whether the host names a display (DISPLAY or WAYLAND_DISPLAY set and not empty): where a window
// may open.
bool machine_display_named();

// Powers the machine on (memory, devices, interrupt thread, frontend) and off. Tests boot and
// shut down a machine per test; only one exists at a time.
void machine_boot(const MachineConfig& config);
void machine_shutdown();
const MachineConfig& machine_config();

// Machine time in nanoseconds since boot.
uint64_t machine_time_ns();
// Moves time forward, delivering every interrupt that falls due (paced: at real-time pace; host
// clock: sleeps).
void machine_advance_ns(uint64_t ns);

// Machine time (paced or virtual clock): called on the main flow each time it waits for the
// machine (a halt, a release of the time slice, a polling pause), after time has moved, with the
// machine time. The browser build gives the page the thread back here during an unpaced run.
using MachinePacer = void (*)(uint64_t time_ns);
void machine_set_pacer(MachinePacer pacer);
// Called with machine time by pc_host_yield (nullptr: nothing), for a host that runs the machine
// on the show's own thread.
void machine_set_host_yield(MachinePacer yield);
// Why the window the last boot asked for could not be opened (the machine then runs without
// one); "" when it opened or none was asked for.
const char* machine_window_error();

// Keyboard: queue a scan code (set 1) as if a key was pressed or released.
void machine_key(uint8_t scancode);
// Virtual clock only: queue a scan code that arrives at the given machine time.
void machine_key_at(uint64_t time_ns, uint8_t scancode);
// Ends a run cleanly: Esc press and release (window close button, SIGINT, SIGTERM, SIGHUP). The
// press is held until the program has hooked the keyboard interrupt (the BIOS handler would drop
// it), so a request made during start-up ends the run as soon as the program can see it.
void machine_request_quit();

// A few words the window's title shows after its name ("mode13 - scene 3"); "" for none.
void machine_set_title_detail(const char* text);
std::string machine_title_detail();

// The viewer's controls, from the frontend's thread. A pause stops machine time (paced or
// virtual clock; false on the host clock, which cannot stop): the flow that moves time holds at
// its next step, the audio device plays silence without taking from its queue, and after the
// pause the paced clock goes on from where it held, without catching up. A stop request ends a
// pause. Mute: the audio device plays silence while the card and the queue go on.
bool machine_pause(bool on);
bool machine_paused();
void machine_mute(bool on);
bool machine_muted();

// The show's timeline and seeking (a live run). Show ticks count ticks of 1/70 s from the start
// of the show's first scene, as a recording of the whole show counts its frames. The host gives
// the timeline once the machine is on (the first tick of each scene, in play order, the first
// being 0, and the length of one pass of all scenes; no scenes: no seeking), and the show tick
// of every pass of the show's main loop as the pass ends (machine_note_show_tick, on the main
// flow).
void machine_set_timeline(const std::vector<uint32_t>& scene_starts, uint32_t length);
std::vector<uint32_t> machine_scene_starts();
uint32_t machine_show_length(); // 0 without a timeline
void machine_note_show_tick(uint32_t tick);
// The show tick of the show's last pass (while a seek runs: its target), and its scene (1..11;
// 0 without a timeline).
uint32_t machine_show_tick();
int machine_show_scene();
// Brings the show to show tick `tick` (taken modulo the length), from any thread. Machine time
// runs unpaced, unseen and unheard until the show's pass of that tick: the window keeps its
// picture until the new one comes with its sound, the queue of the audio device is emptied and
// fills again from there. The show's run ends, and the host starts it again at the target
// (machine_take_restart), which the run plays up to as a recording plays it: its pictures and
// its sound from there are the recording's. A pause holds again once the seek is done.
// False without a timeline (a recording: the frontends do not seek).
bool machine_seek(uint32_t tick);
// True from machine_seek until the show's pass of the target.
bool machine_seeking();
// The host, after the show's run ended: true when it ended for a seek, with the show tick to
// start the next run at (Options::start_tick); clears the request.
bool machine_take_restart(uint32_t* start_tick);
// The scene (1..11) of a show tick on the timeline, 0 without one.
int machine_scene_of(uint32_t tick);

// Async-signal-safe form of machine_request_quit, for signal handlers: callable at any moment,
// also before machine_boot (the request then waits for the machine). machine_shutdown drops a
// request the run did not take.
void machine_signal_quit();

// Audio output: frames (16-bit signed mono, 8-bit output converted) taken from the DMA ring
// since boot or the last call, when keep_audio is set.
std::vector<int16_t> machine_take_audio();
// Frames the audio output has taken from the ring since boot.
uint64_t machine_audio_frames();
// Sample rate the DSP was last programmed with (0 when never).
unsigned machine_dsp_rate();

// A 6-bit DAC level widened to 8 bits, its top bits repeated below (0 -> 0, 32 -> 130, 63 -> 255):
// as a recording's frames have it, so that the window and its screenshots show the same colours.
inline uint8_t machine_dac_level(uint8_t six) {
    six &= 63;
    return uint8_t(six << 2 | six >> 4);
}

// The VGA picture as the display shows it: 320x200 palette indexes, and the DAC as 6-bit RGB.
void machine_snapshot(uint8_t pixels[64000], uint8_t dac[768]);
// The picture as the window shows it: 320x200 RGB, 8 bits a channel (machine_dac_level), black
// outside mode 0x13.
void machine_picture_rgb(uint8_t rgb[192000]);
// A screenshot: the picture as "mode13-SSSSSS.mmm.png" (named with the machine time, seconds and
// milliseconds) in `folder` ("" = the current one), and the same at the window's integer `scale`
// (4:3 as the window shows it: 320*scale x 240*scale) as "mode13-SSSSSS.mmm-xN.png". The paths
// written go to `written`. 0 when both were written, 1 when a file could not be.
int machine_screenshot(const char* folder, int scale, std::vector<std::string>* written);
// The same of a given picture (palette indexes and 6-bit DAC, black unless `graphics`), named
// with the machine time `ns` it was shown at: what the window shows.
int machine_screenshot_of(const uint8_t pixels[64000], const uint8_t dac[768], bool graphics,
                          uint64_t ns, const char* folder, int scale,
                          std::vector<std::string>* written);
// Current BIOS video mode (0x03 or 0x13).
uint8_t machine_video_mode();
// Called at the start of every vertical retrace with the machine time, on whichever thread moves
// time (the main flow under the virtual clock). Tests use it to watch what the display shows.
using MachineRetraceObserver = void (*)(uint64_t time_ns);
void machine_set_retrace_observer(MachineRetraceObserver observer);
// Count of interrupts delivered per IRQ line since boot.
uint64_t machine_irq_count(int irq);

// Milestones of a run, as wall-clock nanoseconds since the epoch (0 = not reached), and counters
// of the host audio output. Measurements (bench/live.sh) read them through MODE13_STATS.
struct MachineStats {
    uint64_t boot_ns = 0;          // machine_boot called
    uint64_t frontend_ns = 0;      // window and audio device up (or boot done without them)
    uint64_t mode13_ns = 0;        // first switch to mode 0x13
    uint64_t sound_ns = 0;         // the card's first DMA output started
    uint64_t first_present_ns = 0; // first write to VGA memory in mode 0x13
    uint64_t first_shown_ns = 0;   // the window showed a picture taken after that write
    uint64_t audio_dry = 0;        // host audio callbacks that ran out of frames once playing
    uint64_t audio_queued = 0;     // frames in the audio queue at shutdown
    int64_t audio_trim_ppm = 0;    // the device's learnt rate correction at shutdown
    uint64_t audio_target = 0;     // the audio queue's target at shutdown, in frames
    uint64_t tick_to_ear_ns = 0;   // mean time from a tick to its sound being heard (0: none)
};
MachineStats machine_stats();
