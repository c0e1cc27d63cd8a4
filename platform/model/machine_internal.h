// machine_internal.h -- what the platform's own files share: the one modelled PC and its locks.
//
// The machine's jobs, one file each: machine.cpp (boot, shutdown, the host's controls),
// clock.cpp (machine time, pacing, waiting for the next event), interrupts.cpp (the interrupt
// flag and the delivery of interrupts), ports.cpp (the port decoder), bios.cpp (the BIOS
// handlers, int 0x10 and the ROM), host_link.cpp (what the frontend and the measurements share
// with the machine), dos_services.cpp (memory, DPMI, files, environment), devices.cpp (the table
// that plugs the devices into the machine: their ports, time and next events; the device models
// are in devices/, one file each).
//
// Locks, always taken in this order: the CPU lock (held by the main flow while its interrupts are
// disabled, and by whichever flow runs a handler), the device lock (every device model), the
// memory lock (physical memory shared with the display and the DMA).
#pragma once

#include "platform/model/audio_queue.h"
#include "platform/model/devices.h"
#include "platform/model/machine.h"
#include "platform/model/picture_ring.h"
#include "platform/pc.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern uint8_t pc_memory[PC_MEM_SIZE];
extern std::mutex pc_memory_lock;

void dos_reset();
void dpmi_int31(PcRegs* r);
const std::string& machine_media_dir();

using MachineSteadyClock = std::chrono::steady_clock;

struct Machine {
    MachineConfig cfg;
    bool virtual_clock =
        false;          // machine time is virtual_ns (paced or virtual): interrupts run inline
    bool paced = false; // ... held to the host's clock
    bool queues_audio = false; // the card plays by machine time for a host audio device
    // Paced, until the show first presents a picture (or 1 s): machine time runs unpaced, so that
    // the tick's calibration and the first scene's setup do not hold back the first frame.
    std::atomic<bool> startup{false};
    MachinePacer pacer = nullptr;
    MachinePacer host_yield = nullptr; // machine_set_host_yield
    MachineSteadyClock::time_point t0;
    std::atomic<uint64_t> virtual_ns{0};

    std::mutex dev;
    Pic pic;
    Pit pit;
    Vga vga;
    Keyboard kbd;
    Dma dma;
    Sb16 sb;
    bool time_sink = false; // the card plays by machine time (no host audio device)
    std::vector<int16_t> kept_audio;
    uint64_t audio_frames = 0;
    uint64_t audio_acc = 0; // host audio: resampling accumulator
    int16_t audio_last = 0;
    uint64_t last_retrace = 0;
    MachineRetraceObserver observer = nullptr; // read and written under the device lock
    AudioQueue audio_queue;

    // A window with the card heard through the host's device: each new picture waits in the ring
    // until its sound is heard (nullptr otherwise). The machine flow puts pictures at retraces,
    // into `ring_pixels` first; the frontend takes them.
    std::unique_ptr<PictureRing> pictures;
    uint8_t ring_pixels[64000] = {};
    // What the device was last handed and how long it takes to be heard (`heard_m`), and the
    // machine time whose picture the window last chose (the frontend's thread only).
    std::mutex heard_m;
    HeardPoint heard;
    bool heard_known = false;
    std::atomic<uint64_t> device_latency_ns{0};
    std::atomic<bool> device_heard{false}; // the device plays to a listener (not SDL's dummy)
    uint64_t window_at = 0;

    std::atomic<PcIsr> vectors[256];

    std::mutex cpu;
    bool main_if = true; // interrupt flag of the main flow (only the main flow touches it)
    std::atomic<uint64_t> irq_serial{0};
    std::mutex halt_m;
    std::condition_variable halt_cv;

    // Host clock only: the interrupt thread, woken when a device may have raised an interrupt.
    std::thread irq_thread;
    std::condition_variable_any irq_cv; // waits on dev
    bool stop = false;                  // under dev

    bool frontend_up = false;

    // The viewer's controls (machine_pause, machine_mute), set by the frontend. A pause holds the
    // flow that moves machine time; pause_serial counts pauses, so that the flow re-anchors the
    // pacing even after a pause too short for it to have seen.
    std::atomic<bool> paused{false};
    std::atomic<bool> muted{false};
    std::atomic<uint64_t> pause_serial{0};
    uint64_t pause_seen = 0; // the flow that moves machine time only
    std::mutex pause_m;
    std::condition_variable pause_cv;

    std::mutex title_m;
    std::string title_detail; // under title_m

    // The show's timeline and a seek under way (seek.cpp). `seeking` is read by the flow that
    // moves time (no pacing, no pictures, no sound for the device); the rest is under seek_m.
    std::mutex seek_m;
    std::vector<uint32_t> scene_starts;
    uint32_t show_length = 0;
    std::atomic<uint32_t> show_tick{0};
    std::atomic<bool> seeking{false};
    uint32_t seek_target = 0;
    bool restart = false; // the show's run is ending for the seek
};

extern Machine* the_machine;
// True on the flow that is running an interrupt handler.
extern thread_local bool in_isr;
// A stop request waiting to reach the program as an Esc press (machine_request_quit).
extern std::atomic<bool> quit_pending;

// ---- clock.cpp ---------------------------------------------------------------------------------
uint64_t host_now(); // the host's monotonic clock, ns since boot
uint64_t now_ns();   // machine time
// Brings every device up to `now`; raises the interrupts that fell due. Device lock held.
void sync_locked(uint64_t now);
// The next time a device changes something the main flow may wait for. Device lock held.
uint64_t next_event_locked(uint64_t now);
// Retrace starts in (last_retrace, now], for the observer. Device lock held.
int retraces_passed_locked(uint64_t now, uint64_t* times, int max);
void notify_observer(MachineRetraceObserver observer, const uint64_t* times, int n);
// Machine time: moves time to `target`, running each interrupt where it falls due. Paced, first
// holds machine time to the outside clock; a waiting flow (halt, spin) that fell behind catches up.
void advance_virtual(uint64_t target, bool waiting = false);
// The same from a flow holding the device lock, without holding or pacing: takes the steps and
// lets the lock go (it is not held on return).
void advance_virtual_locked(std::unique_lock<std::mutex>& lock, uint64_t target);
// Machine time after a port access made under the device lock (let go on return): unpaced and
// with no pause to hold, the first step is taken without letting the lock go in between.
void advance_after_access(std::unique_lock<std::mutex>& lock, uint64_t target);
// Machine time: the main flow waits for what a device or an interrupt changes. A halt or a
// released time slice moves time to the next device event; a spin loop's pause moves it by at
// least 1 us and at most 1 ms (exactly 1 us on the unpaced virtual clock).
enum class MachineWait { Halt, Spin };
void wait_for_event(MachineWait kind);
// Lets the host's pacer hold the machine where the main flow waits.
void pace_virtual();
// Paced: ends the unpaced start-up; from now on machine time keeps to the outside clock.
void end_startup();
// Machine time: holds the flow that moves it while the machine is paused (a stop request ends the
// pause); after a pause, paced, re-anchors the outside clock so that no catch-up follows.
void hold_while_paused();
// With a picture ring: puts the picture on show since the retrace at machine time `ns`.
void put_picture(uint64_t ns);

// ---- interrupts.cpp ----------------------------------------------------------------------------
// Machine time: runs every interrupt the main flow may take now, on the main flow.
void deliver_pending();
// Host clock: wakes the interrupt thread after a device may have raised an interrupt.
void wake_irq_thread();
void interrupts_start(); // host clock: starts the interrupt thread
void interrupts_stop();  // and stops it

// ---- ports.cpp ---------------------------------------------------------------------------------
uint8_t port_read_locked(uint16_t port, uint64_t now);
void port_write_locked(uint16_t port, uint8_t value, uint64_t now);

// ---- bios.cpp ----------------------------------------------------------------------------------
// The vectors and the ROM as the BIOS leaves them at boot.
void bios_reset();
// The BIOS keyboard handler, which drops the keys it reads: a stop request waits until the
// program has hooked the keyboard interrupt in its place.
void bios_keyboard();
// Ends interrupt `vector` as the BIOS's default handlers do (master, or slave and master).
void bios_end_of_interrupt(int vector);

// ---- host_link.cpp -----------------------------------------------------------------------------
enum class Milestone { Boot, Frontend, Mode13, Sound, Present, Shown };
void milestone_note(Milestone m); // the first time only, as wall-clock ns
void milestones_reset();
void stats_note_audio_end(uint64_t queued, int64_t trim_ppm, uint64_t target);
// The window's outcome: unknown from boot until the frontend has tried (when it asks for one).
void window_reset(bool asked);
// The window's picture (machine_window_picture) at wall time `wall_ns` on the host's monotonic
// clock (ns since boot).
bool window_picture_at(RingPicture* out, uint64_t wall_ns);
// Start-up milestones: a write that reaches the picture in VGA memory.
void machine_note_vga_write(uint32_t address, size_t size);
