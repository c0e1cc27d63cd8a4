// palette_util.cpp -- palette copy, interpolation and generators (nothing here touches the DAC).
#include "gfx/palette_util.h"

#include "gfx/palette_level.h"

#include <cstring>

// sizeof(Palette) names the array type, so it is the full 768 bytes; sizeof dst would be the size
// of a pointer.
void palette_copy(Palette dst, const Palette src) {
    std::memmove(dst, src, sizeof(Palette));
}

// Each step is its own float variable: a processor that carries floats wider (the x87) rounds
// every one of them to float as SSE does, so every build gives the same bytes.
void palette_lerp(Palette out, const Palette from, const Palette to, float t) {
    for (int i = 0; i < 768; i++) {
        const float a = float(from[i]);
        const float d = float(to[i]) - a;
        const float p = d * t;
        const float v = a + p;
        out[i] = uint8_t(palette_truncate(v));
    }
}

namespace {

// Entry 0 black; entry i has 63 in channel c and 63 * i / 255 in the other two.
void make_ramp(Palette out, int c) {
    out[0] = out[1] = out[2] = 0;
    for (int i = 1; i < 256; i++) {
        // Entry 1 has 0 here, the pure colour; entry 128 has 31 and entry 255 has 63, white.
        uint8_t other = uint8_t(63 * i / 255);
        for (int k = 0; k < 3; k++) out[3 * i + k] = k == c ? 63 : other;
    }
}

} // namespace

void palette_make_grey(Palette out) {
    // Dividing by 4 brings 0..255 into the 6-bit range 0..63, so four neighbouring entries share a
    // level.
    for (int i = 0; i < 256; i++) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = uint8_t(i / 4);
}

void palette_make_red_ramp(Palette out) {
    make_ramp(out, 0);
}
void palette_make_green_ramp(Palette out) {
    make_ramp(out, 1);
}
void palette_make_blue_ramp(Palette out) {
    make_ramp(out, 2);
}

void palette_make_hue_wheel(Palette out) {
    out[0] = out[1] = out[2] = 0;
    for (int i = 0; i < 255; i++) {
        // h counts sixths of the wheel and stays below 6, so the first hue is not repeated. For i
        // = 100, h is about 2.35: sector 2, f about 0.35, giving (0, 63, 22) in entry 101.
        double h = i / 255.0 * 360.0 / 60.0;
        int sector = int(h) % 6;
        double f = h - int(h);
        double r, g, b;
        switch (sector) {
        case 0: r = 1, g = f, b = 0; break;
        case 1: r = 1 - f, g = 1, b = 0; break;
        case 2: r = 0, g = 1, b = f; break;
        case 3: r = 0, g = 1 - f, b = 1; break;
        case 4: r = f, g = 0, b = 1; break;
        default: r = 1, g = 0, b = 1 - f; break;
        }
        uint8_t* e = out + 3 * (i + 1);
        e[0] = uint8_t(int(r * 63));
        e[1] = uint8_t(int(g * 63));
        e[2] = uint8_t(int(b * 63));
    }
}
