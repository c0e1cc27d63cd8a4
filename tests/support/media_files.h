// media_files.h -- test helpers for the show's media: running mkmedia and reading what it wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using MediaBytes = std::vector<uint8_t>;

// Runs the built mkmedia into a fresh temporary folder and returns that folder ("" on failure).
std::string media_make_fresh();

// Removes a folder made by media_make_fresh.
void media_remove(const std::string& dir);

// The folder of one mkmedia run shared by every test of a program (made on first use).
const std::string& media_dir();

// Boots a headless machine on the virtual clock, without a sound card, that reads its media from
// media_dir().
void media_boot();

// Reads a whole file; empty when it cannot be read.
MediaBytes media_read(const std::string& path);

// Little-endian fields.
inline uint32_t media_u16(const MediaBytes& b, size_t at) {
    return at + 2 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 : 0;
}
inline uint32_t media_u32(const MediaBytes& b, size_t at) {
    return media_u16(b, at) | media_u16(b, at + 2) << 16;
}

// A RIFF/WAVE file as the show reads it: the "fmt " fields and the data chunk.
struct MediaWav {
    bool ok = false;
    uint32_t format = 0, channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples; // 16-bit mono data; 8-bit data widened by (b - 128) * 256
};
MediaWav media_parse_wav(const MediaBytes& file);
