// audio_queue.h -- frames the card played by machine time, waiting for the host's audio device.
//
// Machine time leads: the card takes frames from its DMA ring as machine time passes and pushes
// them here. The device follows: it takes them at its own clock's rate, resampled by a ratio
// nudged (by 2% at most, a few hundredths of a percent once settled) to keep the queue near its
// target, so that the two clocks cannot drift apart. The device starts, and after running dry
// restarts, only once the target is queued.
#pragma once

#include <cstdint>
#include <mutex>

struct AudioQueue {
    static constexpr uint32_t SIZE = 16384;          // frames; a power of two
    static constexpr uint32_t TARGET = 3072;         // frames queued while playing (139 ms)
    static constexpr uint32_t OVERFULL = 3 * TARGET; // beyond this the oldest frames are dropped
    std::mutex m;
    int16_t frames[SIZE] = {};
    uint64_t head = 0, tail = 0; // frames pushed, frames taken
    bool playing = false;
    double pos = 0;   // fraction of the frame at tail already taken
    double level = 0; // smoothed count of queued frames
    double trim = 0;  // slow part of the rate correction: the two clocks' steady difference
    uint64_t dry = 0; // times the device found it empty while playing
};

// The card's side: appends n frames. Before the device plays, only the newest TARGET are kept.
void audio_queue_push(AudioQueue* q, const int16_t* frames, uint32_t n);
// Drops all but the newest TARGET frames (the machine skipped ahead of the device).
void audio_queue_trim(AudioQueue* q);
// The device's side: writes n frames at `ratio` queued frames per device frame (the card's rate
// over the device's), silence while not playing. True when it ran dry.
bool audio_queue_pull(AudioQueue* q, int16_t* out, int n, double ratio);
// Frames queued now.
uint64_t audio_queue_size(AudioQueue* q);
