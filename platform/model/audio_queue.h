// audio_queue.h -- frames the card played by machine time, waiting for the host's audio device.
//
// Machine time leads: the card takes frames from its DMA ring as machine time passes and pushes
// them here. The device follows: it takes them at its own clock's rate, resampled by a ratio
// nudged (by 3% at most, a few hundredths of a percent once settled) to keep the queue near its
// target, so that the two clocks cannot drift apart. The device starts, and after running dry
// restarts, only once the target is queued.
//
// The target is as small as the host allows: it starts at its least, grows by half each time the
// device finds the queue empty (a busy host held the machine back), and comes down slowly again,
// a sixteenth every ten seconds without running dry.
#pragma once

#include <cstdint>
#include <mutex>

struct AudioQueue {
    static constexpr uint32_t SIZE = 32768;      // frames; a power of two
    static constexpr uint32_t TARGET_MIN = 768;  // frames queued while playing at least (35 ms)
    static constexpr uint32_t TARGET_MAX = 8192; // and at most (370 ms)
    // Frames played without running dry before the target comes down a step (10 s).
    static constexpr uint32_t CALM_FRAMES = 220500;
    std::mutex m;
    int16_t frames[SIZE] = {};
    uint64_t head = 0, tail = 0; // frames pushed, frames taken
    bool playing = false;
    double pos = 0;   // fraction of the frame at tail already taken
    double level = 0; // smoothed count of queued frames
    double trim = 0;  // slow part of the rate correction: the two clocks' steady difference
    uint64_t dry = 0; // times the device found it empty while playing
    uint32_t target = TARGET_MIN; // frames queued while playing
    uint64_t calm = 0;            // frames played since the target last moved
    // The machine time of the frame at head (just after the newest pushed), and the length of
    // a frame in machine time: what the device takes is the card's sound of a known moment.
    uint64_t head_ns = 0;
    double frame_ns = 0;
};

// The card's side: appends n frames, the last of which the card played just before machine time
// `end_ns` at `rate` frames a second (0: not known). Before the device plays, only the newest
// target's worth are kept.
void audio_queue_push(AudioQueue* q, const int16_t* frames, uint32_t n, uint64_t end_ns = 0,
                      unsigned rate = 0);
// Drops every frame queued; the device plays silence until the target is queued again.
void audio_queue_clear(AudioQueue* q);
// Drops all but the newest target's worth of frames (the machine skipped ahead of the device).
void audio_queue_trim(AudioQueue* q);
// The device's side: writes n frames at `ratio` queued frames per device frame (the card's rate
// over the device's), silence while not playing. True when it ran dry. When it played frames
// and their machine time is known, *machine_ns and *span_ns (when given) are set to the machine
// time of the first and the machine time they cover; otherwise *span_ns is 0.
bool audio_queue_pull(AudioQueue* q, int16_t* out, int n, double ratio,
                      uint64_t* machine_ns = nullptr, uint64_t* span_ns = nullptr);
// Frames queued now.
uint64_t audio_queue_size(AudioQueue* q);
// The target now.
uint32_t audio_queue_target(AudioQueue* q);
