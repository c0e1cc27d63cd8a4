// random.h -- the show's one random generator: an xorshift state, seeded again by each scene's
// setup with the scene's own seed, so that every run draws the same pictures.
#pragma once

#include <cstdint>

void rng_seed(uint32_t value); // 0 becomes 1
uint32_t rng_next();           // one xorshift step; the new state
int32_t rng_range(int32_t lo, int32_t hi);
uint32_t rng_state();
