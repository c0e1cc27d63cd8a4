// picture_ring.cpp -- pictures held until the sound of their moment is heard.
#include "platform/model/picture_ring.h"

#include <algorithm>
#include <cstring>

bool picture_same(const RingPicture& p, const uint8_t* pixels, const uint8_t* dac, bool graphics) {
    return p.graphics == graphics && std::memcmp(p.pixels, pixels, sizeof p.pixels) == 0 &&
           std::memcmp(p.dac, dac, sizeof p.dac) == 0;
}

void picture_ring_put(PictureRing* r, uint64_t ns, const uint8_t* pixels, const uint8_t* dac,
                      bool graphics) {
    std::lock_guard<std::mutex> g(r->m);
    if (r->count &&
        picture_same(r->slots[(r->count - 1) % PictureRing::SLOTS], pixels, dac, graphics))
        return;
    RingPicture& s = r->slots[r->count % PictureRing::SLOTS];
    s.ns = ns;
    s.serial = ++r->count;
    s.graphics = graphics;
    std::memcpy(s.pixels, pixels, sizeof s.pixels);
    std::memcpy(s.dac, dac, sizeof s.dac);
}

bool picture_ring_take(PictureRing* r, uint64_t at, RingPicture* out) {
    std::lock_guard<std::mutex> g(r->m);
    if (!r->count) return false;
    const uint64_t held = std::min<uint64_t>(r->count, PictureRing::SLOTS);
    // From the newest back: the first at or before `at`, else the oldest held.
    const RingPicture* pick = nullptr;
    for (uint64_t i = 0; i < held; i++) {
        pick = &r->slots[(r->count - 1 - i) % PictureRing::SLOTS];
        if (pick->ns <= at) break;
    }
    if (pick->serial == out->serial) return false;
    *out = *pick;
    return true;
}

uint64_t picture_ring_newest_ns(PictureRing* r) {
    std::lock_guard<std::mutex> g(r->m);
    return r->count ? r->slots[(r->count - 1) % PictureRing::SLOTS].ns : 0;
}

uint64_t heard_machine_ns(const HeardPoint& p, uint64_t wall_ns, uint64_t latency_ns) {
    const uint64_t since = wall_ns > p.wall_ns ? wall_ns - p.wall_ns : 0;
    // The piece is heard from `latency_ns` after it was handed over; before that, the one
    // handed before it, machine time earlier by as much.
    const uint64_t t = p.machine_ns + since;
    const uint64_t heard = t > latency_ns ? t - latency_ns : 0;
    // Once the piece is all heard, the device waits for the next: the time holds there.
    return std::min(heard, p.machine_ns + p.span_ns);
}
