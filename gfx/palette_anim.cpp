// palette_anim.cpp -- palette rotations and scaling that go straight to the DAC.
#include "gfx/palette_level.h"
#include "gfx/palette_util.h"

#include <cstring>

// A range outside 0..255 or with first > last rotates nothing; the palette is still set, as for
// first = last.
static bool rotation_range_ok(int first, int last) {
    return first >= 0 && last <= 255 && first <= last;
}

void palette_rotate_down(Palette pal, int first, int last) {
    if (rotation_range_ok(first, last)) {
        uint8_t saved[3];
        std::memcpy(saved, pal + 3 * first, 3);
        std::memmove(pal + 3 * first, pal + 3 * (first + 1), size_t(3 * (last - first)));
        std::memcpy(pal + 3 * last, saved, 3);
    }
    palette_set(pal);
}

void palette_rotate_up(Palette pal, int first, int last) {
    if (rotation_range_ok(first, last)) {
        uint8_t saved[3];
        std::memcpy(saved, pal + 3 * last, 3);
        std::memmove(pal + 3 * (first + 1), pal + 3 * first, size_t(3 * (last - first)));
        std::memcpy(pal + 3 * first, saved, 3);
    }
    palette_set(pal);
}

void palette_scale_apply(const Palette pal, float factor) {
    Palette scaled;
    for (int i = 0; i < 768; i++) {
        const float v = float(pal[i]) * factor; // rounded to float on every processor
        scaled[i] = uint8_t(palette_truncate(v));
    }
    palette_apply(scaled);
}
