// scene02_media.h -- small media files for the test card scene's tests, and PNG snapshots.
#pragma once

#include <cstdint>
#include <filesystem>

// Which files scene02_write_media writes.
enum : unsigned {
    S2_SHEET = 1, // images/mots.raw
    S2_PAL = 2,   // images/mots.pal
    S2_FONT = 4,  // font2/font.raw
    S2_BURST = 8, // audios/rafale.wav
    S2_CHAT = 16, // audios/clic.wav, bip.wav, bourdon.wav
    S2_ALL = 31,
};

// Colours of the test sprite sheet: the centre pixel of each cell and of each hole.
constexpr uint8_t S2_SIGHT = 200, S2_LOCKED = 201, S2_FLASH0 = 210, S2_FLASH1 = 211;
constexpr uint8_t S2_HOLE0 = 170; // + kind
// Palette entry i of the test .pal outside the sheet's range: (1, 2, 3).

// Writes the chosen files under dir. The sheet picture and the font are drawn through
// back_buffer (which they overwrite) and the font's letters come from the built 8x16 set, so the
// machine must be booted with a back buffer.
void scene02_write_media(const std::filesystem::path& dir, unsigned which);

// The colour of entry i in the test .pal.
void scene02_pal_entry(int i, uint8_t rgb[3]);

// A 320x200 frame with its 6-bit palette as a 24-bit PNG. True when written.
bool scene02_write_png(const std::filesystem::path& file, const uint8_t* pixels,
                       const uint8_t* palette);
