// fade.h -- what a recording does to each captured frame: palette to 32-bit image, closing fade.
#pragma once

#include <cstdint>

constexpr uint32_t FADE_FULL = 256;        // brightness of an unfaded frame
constexpr uint32_t FADE_GAIN_FULL = 65536; // audio gain of an unfaded sample

// Brightness 0..256 of video frame number `frame` of a recording of `limit` frames whose last
// `fade` frames darken step by step (the very last to 0). 256 when limit or fade is 0.
uint32_t fade_brightness(uint32_t limit, uint32_t fade, uint32_t frame);
// Gain 0..65536 of audio frame number s; limit and fade in video frames (315 audio frames each).
uint32_t fade_audio_gain(uint32_t limit, uint32_t fade, uint32_t s);
// Applies the closing fade to count audio frames numbered from `first`.
void fade_audio(int16_t* samples, uint32_t count, uint32_t limit, uint32_t fade, uint32_t first);

// The 256 pixels of a palette (6-bit components) at brightness b (0..256), each the 4 bytes
// blue, green, red, 0 of the 32-bit image as one word in memory order. Built once per palette
// (or brightness) change; the palette and brightness it was built from are kept with it.
struct PixelTable {
    uint32_t pixel[256];
    uint8_t palette[768];
    uint32_t brightness;
};

void pixel_table_build(PixelTable* t, const uint8_t* palette, uint32_t b);
// 1 when t was built from this palette and brightness.
int pixel_table_matches(const PixelTable* t, const uint8_t* palette, uint32_t b);
// Builds the 32-bit image of a 64000-byte frame: every byte of the frame selects its pixel.
void image_from_table(const uint8_t* frame, const PixelTable* t, uint8_t* image);

// Builds the 32-bit image (blue, green, red, 0 per pixel) of a 64000-byte frame through its
// palette (6-bit components) at brightness b (0..256).
void image_from_frame(const uint8_t* frame, const uint8_t* palette, uint32_t b, uint8_t* image);
