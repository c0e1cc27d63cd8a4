// fade.cpp -- image conversion and the closing fade of a time-limited recording.
#include "recorder/fade.h"

#include <cstring>

constexpr uint64_t AUDIO_PER_FRAME = 315;

// The arithmetic is done in 64 bits so that long limits and fades cannot wrap; the results are
// those of the 32-bit formulas wherever these do not overflow.
uint32_t fade_brightness(uint32_t limit, uint32_t fade, uint32_t frame) {
    if (!limit || !fade || uint64_t(frame) + fade < limit) return FADE_FULL;
    if (frame >= limit) return 0;
    return uint32_t((uint64_t(limit - 1 - frame) * FADE_FULL) / fade);
}

uint32_t fade_audio_gain(uint32_t limit, uint32_t fade, uint32_t s) {
    uint64_t l = limit * AUDIO_PER_FRAME, f = fade * AUDIO_PER_FRAME;
    if (!limit || !fade || s + f <= l) return FADE_GAIN_FULL;
    if (s >= l) return 0;
    int k = 0;
    while ((f >> k) > 65535) k++;
    return uint32_t((((l - s) >> k) << 16) / (f >> k));
}

void fade_audio(int16_t* samples, uint32_t count, uint32_t limit, uint32_t fade, uint32_t first) {
    if (!limit || !fade) return;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t g = fade_audio_gain(limit, fade, first + i);
        if (g < FADE_GAIN_FULL) samples[i] = int16_t((int32_t(samples[i]) * int32_t(g >> 1)) >> 15);
    }
}

void pixel_table_build(PixelTable* t, const uint8_t* palette, uint32_t b) {
    for (int i = 0; i < 256; i++) {
        uint8_t px[4];
        for (int c = 0; c < 3; c++) {
            uint32_t x = palette[3 * i + c] & 63u; // the DAC keeps 6 bits
            uint32_t e = (x << 2) | (x >> 4);
            px[2 - c] = uint8_t((e * b) >> 8);
        }
        px[3] = 0;
        std::memcpy(&t->pixel[i], px, 4);
    }
    std::memcpy(t->palette, palette, sizeof t->palette);
    t->brightness = b;
}

int pixel_table_matches(const PixelTable* t, const uint8_t* palette, uint32_t b) {
    return t->brightness == b && std::memcmp(t->palette, palette, sizeof t->palette) == 0;
}

void image_from_table(const uint8_t* frame, const PixelTable* t, uint8_t* image) {
    const uint32_t* px = t->pixel;
    // Eight pixels a step: one 8-byte read of the frame, two 16-byte writes of the image.
    for (uint32_t i = 0; i < 64000; i += 8) {
        uint32_t w[8];
        for (int k = 0; k < 8; k++) w[k] = px[frame[i + uint32_t(k)]];
        std::memcpy(image + 4 * i, w, sizeof w);
    }
}

void image_from_frame(const uint8_t* frame, const uint8_t* palette, uint32_t b, uint8_t* image) {
    PixelTable t;
    pixel_table_build(&t, palette, b);
    image_from_table(frame, &t, image);
}
