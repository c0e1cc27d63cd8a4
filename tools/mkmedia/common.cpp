// common.cpp -- file output, integer maths and palette helpers shared by the media makers.
#include "media.h"

#include <cstdio>

bool media_write_file(const std::string& path, const Bytes& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

// Taylor series to the 9th power in Q30 over a quarter turn; the error stays below 1/8 of a Q15
// step, and the result is the same wherever it is computed.
int32_t isin(uint32_t angle) {
    angle &= 0xFFFF;
    uint32_t quadrant = angle >> 14;
    int64_t a = angle & 0x3FFF;
    if (quadrant & 1) a = 16384 - a;
    const int64_t half_pi_q30 = 1686629713; // pi/2 in Q30
    int64_t x = a * half_pi_q30 / 16384;    // radians in Q30
    int64_t x2 = (x * x) >> 30;
    // sin x = x (1 - x2/6 (1 - x2/20 (1 - x2/42 (1 - x2/72))))
    const int64_t one = int64_t(1) << 30;
    int64_t t = one - x2 / 72;
    t = one - ((x2 * t) >> 30) / 42;
    t = one - ((x2 * t) >> 30) / 20;
    t = one - ((x2 * t) >> 30) / 6;
    int64_t s = (x * t) >> 30; // Q30
    int32_t v = static_cast<int32_t>((s * 32767 + (one >> 1)) >> 30);
    return (quadrant & 2) ? -v : v;
}

uint32_t isqrt(uint64_t v) {
    uint64_t r = 0, bit = uint64_t(1) << 62;
    while (bit > v) bit >>= 2;
    while (bit) {
        if (v >= r + bit) {
            v -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return static_cast<uint32_t>(r);
}

Bytes Picture::pal_bytes() const {
    Bytes out(768);
    for (int i = 0; i < 256; i++) {
        out[3 * i] = pal[i].r & 63;
        out[3 * i + 1] = pal[i].g & 63;
        out[3 * i + 2] = pal[i].b & 63;
    }
    return out;
}

void pal_ramp(Picture& p, int first, int count, Rgb a, Rgb b) {
    int d = count > 1 ? count - 1 : 1;
    for (int i = 0; i < count; i++) {
        p.pal[first + i] = Rgb{static_cast<uint8_t>(a.r + i * (b.r - a.r) / d),
                               static_cast<uint8_t>(a.g + i * (b.g - a.g) / d),
                               static_cast<uint8_t>(a.b + i * (b.b - a.b) / d)};
    }
}

int dither_level(int level16, int x, int y) {
    static const int bayer[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    int base = level16 >> 4;
    int frac = level16 & 15;
    return base + (frac > bayer[(y & 3) * 4 + (x & 3)] ? 1 : 0);
}

Bytes wav_from_samples(const std::vector<int16_t>& samples, uint32_t rate) {
    Bytes out;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag = [&](const char* s) {
        for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(s[i]));
    };
    uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
    tag("RIFF");
    u32(36 + data_bytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);        // PCM
    u16(1);        // mono
    u32(rate);     // frames per second
    u32(rate * 2); // bytes per second
    u16(2);        // block align
    u16(16);       // bits
    tag("data");
    u32(data_bytes);
    for (int16_t s : samples) u16(static_cast<uint16_t>(s));
    return out;
}
