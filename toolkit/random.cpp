// random.cpp -- the show's one xorshift random generator.
#include "toolkit/random.h"

static uint32_t rng = 1;

static inline uint32_t xorshift(uint32_t s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

void rng_seed(uint32_t value) {
    rng = value ? value : 1;
}

uint32_t rng_next() {
    rng = xorshift(rng);
    return rng;
}

int32_t rng_range(int32_t lo, int32_t hi) {
    uint32_t span = uint32_t(hi) - uint32_t(lo) + 1u; // 0 when the range is the whole 2^32
    uint32_t r = rng_next();
    return int32_t(uint32_t(lo) + (span ? r % span : r));
}

uint32_t rng_state() {
    return rng;
}
