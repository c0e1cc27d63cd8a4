// scene04_media.h -- small media files for the toast scene's tests.
#pragma once

#include <cstdint>
#include <filesystem>

// Which files scene04_write_media writes.
enum : unsigned {
    S4_SHEET = 1, // images/mots.raw
    S4_PAL = 2,   // images/mots.pal
    S4_CLINK = 4, // audios/verre.wav
    S4_CHAT = 8,  // audios/clic.wav, bip.wav, bourdon.wav
    S4_ALL = 15,
};

// Colours of the test sprite sheet: each 32x32 cell 8..15 is a disc of radius 10 round its centre
// in S4_CELL0 + (cell - 8); each 8x8 spark frame f is a full square in S4_SPARK0 + f.
constexpr uint8_t S4_CELL0 = 200, S4_SPARK0 = 180;

// Writes the chosen files under dir. The sheet is drawn through back_buffer (which it clears),
// so the machine must be booted with a back buffer.
void scene04_write_media(const std::filesystem::path& dir, unsigned which);
