// picture_ring.h -- pictures held until the sound of their moment is heard.
//
// On machine time with a host audio device, the sound the card plays reaches the ear well after
// machine time has passed it (the queue, the device's piece, the sound server). The machine flow
// puts each new picture into the ring, stamped with the machine time of the retrace that showed
// it; the window takes, at each of its frames, the picture of the machine time being heard.
#pragma once

#include <cstdint>
#include <mutex>

// A picture: VGA memory and the DAC, and whether the display is in graphics mode.
struct RingPicture {
    uint64_t ns = 0;     // machine time the picture was shown from
    uint64_t serial = 0; // which picture it is, counting from 1; 0: none yet
    bool graphics = false;
    uint8_t pixels[64000];
    uint8_t dac[768];
};

// Whether `p` shows the same as the given pixels, DAC and mode.
bool picture_same(const RingPicture& p, const uint8_t* pixels, const uint8_t* dac, bool graphics);

struct PictureRing {
    static constexpr int SLOTS = 32; // about 0.9 s of the show's pictures (one every second tick)
    std::mutex m;
    RingPicture slots[SLOTS];
    uint64_t count = 0; // pictures put; the newest is slots[(count - 1) % SLOTS]
};

// Puts the picture shown from machine time `ns` on (times only grow). A picture equal to the
// newest is not put again: the newest stands for it from its own, earlier time.
void picture_ring_put(PictureRing* r, uint64_t ns, const uint8_t* pixels, const uint8_t* dac,
                      bool graphics);
// The picture of machine time `at`: the newest put at or before it, or the oldest held when every
// one is later. Copied into *out unless out->serial already names it. False when the ring is
// empty or out already holds that picture.
bool picture_ring_take(PictureRing* r, uint64_t at, RingPicture* out);
// The machine time of the newest picture (0 when empty).
uint64_t picture_ring_newest_ns(PictureRing* r);

// What the audio device was last handed: at wall time `wall_ns` (the host's monotonic clock) it
// took `span_ns` of the card's sound, starting with what the card played at machine time
// `machine_ns`.
struct HeardPoint {
    uint64_t wall_ns = 0;
    uint64_t machine_ns = 0;
    uint64_t span_ns = 0;
};

// The machine time being heard at wall time `wall_ns`, when what the device is handed is heard
// `latency_ns` later: it moves on from the last point at the wall clock's pace, and holds at the
// end of what the device was handed (a late device stalls it rather than running ahead).
uint64_t heard_machine_ns(const HeardPoint& p, uint64_t wall_ns, uint64_t latency_ns);
