// media.h -- shared pieces of mkmedia, the tool that makes the show's pictures, fonts and sounds.
//
// Everything here is integer arithmetic so that every build writes the same bytes on every
// compiler and machine: fixed-point sines, a seeded xorshift generator, integer square roots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// ---- Files -----------------------------------------------------------------------------------
// Writes bytes to path; false when the file cannot be written.
bool media_write_file(const std::string& path, const Bytes& data);

// ---- Integer maths ---------------------------------------------------------------------------
// Sine of a 16-bit angle (65536 units a turn) in Q15: -32767..32767, exact on every machine.
int32_t isin(uint32_t angle);
inline int32_t icos(uint32_t angle) {
    return isin(angle + 16384);
}
// Floor of the square root of v.
uint32_t isqrt(uint64_t v);
inline int32_t clampi(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Deterministic random numbers (xorshift32), one generator per maker.
struct Rng {
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed ? seed : 1) {}
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // lo..hi inclusive
    int32_t range(int32_t lo, int32_t hi) {
        return lo + static_cast<int32_t>(next() % static_cast<uint32_t>(hi - lo + 1));
    }
    // Signed noise in -32768..32767.
    int32_t noise() { return static_cast<int32_t>(next() >> 16) - 32768; }
};

// ---- Pictures --------------------------------------------------------------------------------
struct Rgb {
    uint8_t r, g, b;
};

// An 8-bit indexed picture and the 256-entry 6-bit palette it is drawn with.
struct Picture {
    int w = 0, h = 0;
    Bytes px;
    Rgb pal[256] = {};
    Picture(int width, int height, uint8_t fill) : w(width), h(height), px(width * height, fill) {}
    uint8_t get(int x, int y) const { return px[y * w + x]; }
    void put(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[y * w + x] = c;
    }
    Bytes pal_bytes() const;
};

// Palette ramp: count entries from first, linear from a to b (6-bit components).
void pal_ramp(Picture& p, int first, int count, Rgb a, Rgb b);
// Ordered 4x4 dither: a level in 1/16 steps (level16 = level * 16 + fraction) to an integer level.
int dither_level(int level16, int x, int y);

// Thin capital letters of the picture fonts' shapes, each w x h pixels, for labels in pictures.
void draw_label(Picture& p, const char* text, int x, int y, int w, int h, uint8_t colour);

// ---- The makers ------------------------------------------------------------------------------
Picture make_routeur();
Picture make_mots();
Picture make_font32();
Picture make_font16();

Bytes make_wav_clic();
Bytes make_wav_bip();
Bytes make_wav_bourdon();
Bytes make_wav_rot();
Bytes make_wav_rafale();
Bytes make_wav_tictac();
Bytes make_wav_verre();
Bytes make_wav_elastiq();
Bytes make_wav_crepite();

Bytes make_musique();

// Wraps 16-bit mono samples at the given rate into a RIFF/WAVE file.
Bytes wav_from_samples(const std::vector<int16_t>& samples, uint32_t rate);
