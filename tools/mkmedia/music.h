// music.h -- the music module: its instruments and the S3M writer.
#pragma once

#include "media.h"

#include <string>
#include <vector>

// One sample instrument: signed 8-bit data, loop bounds (end exclusive), default volume, C4 speed.
struct Instrument {
    std::string name;
    std::vector<int8_t> data;
    uint32_t loop_start, loop_end;
    bool loop;
    uint8_t volume;
    uint32_t c4speed;
};

std::vector<Instrument> music_instruments();

// One event of a pattern cell; 255 means "none" for note and volume, command 0 none.
struct Cell {
    uint8_t note = 255, instrument = 0, volume = 255, command = 0, param = 0;
};

constexpr int MUSIC_CHANNELS = 12;

struct Pattern {
    Cell cell[64][MUSIC_CHANNELS];
};

struct Song {
    std::string title;
    uint8_t speed, tempo, global_volume, master_volume;
    std::vector<uint8_t> orders;
    std::vector<Instrument> instruments;
    std::vector<Pattern> patterns;
};

// A Scream Tracker 3 file (tracker version 0x1320, unsigned samples, 12 channels).
Bytes s3m_write(const Song& song);
