// scene_media.h -- small media files for the scene tests (first made for the test card scene),
// and PNG snapshots.
#pragma once

#include <cstdint>
#include <filesystem>

// Which files scene_media_write writes.
enum : unsigned {
    MEDIA_SHEET = 1, // images/mots.raw
    MEDIA_PAL = 2,   // images/mots.pal
    MEDIA_FONT = 4,  // font2/font.raw
    MEDIA_BURST = 8, // audios/rafale.wav
    MEDIA_CHAT = 16, // audios/clic.wav, bip.wav, bourdon.wav
    MEDIA_ALL = 31,
};

// Colours of the test sprite sheet: the centre pixel of each cell and of each hole.
constexpr uint8_t S2_SIGHT = 200, S2_LOCKED = 201, S2_FLASH0 = 210, S2_FLASH1 = 211;
constexpr uint8_t S2_HOLE0 = 170; // + kind
// Palette entry i of the test .pal outside the sheet's range: (1, 2, 3).

// Writes the chosen files under dir. The sheet picture and the font are drawn through
// back_buffer (which they overwrite) and the font's letters come from the built 8x16 set, so the
// machine must be booted with a back buffer.
void scene_media_write(const std::filesystem::path& dir, unsigned which);

// The colour of entry i in the test .pal.
void scene_media_pal_entry(int i, uint8_t rgb[3]);

// A 320x200 frame with its 6-bit palette as a 24-bit PNG. True when written.
bool scene_media_write_png(const std::filesystem::path& file, const uint8_t* pixels,
                           const uint8_t* palette);
