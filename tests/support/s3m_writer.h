// s3m_writer.h -- builds small S3M files from a few rows, for the module player's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Note byte: high nibble octave, low nibble semitone (C = 0).
constexpr uint8_t s3m_note(int octave, int semitone) {
    return uint8_t(octave << 4 | semitone);
}
constexpr uint8_t S3M_NOTE_CUT = 254;
constexpr uint8_t S3M_NOTE_NONE = 255;
// Command letter to the format's command number: s3m_cmd('A') = 1.
constexpr uint8_t s3m_cmd(char letter) {
    return uint8_t(letter - 'A' + 1);
}

struct S3mWriterEvent {
    int row = 0;
    int channel = 0; // file channel 0..31
    int note = -1;   // -1: no note/instrument bytes
    int instrument = 0;
    int volume = -1; // -1: no volume byte
    int command = 0; // 0: no command bytes
    int parameter = 0;
};

struct S3mWriterSample {
    std::vector<uint8_t> data; // sample bytes exactly as stored in the file
    uint32_t length = 0;       // samples; 0 = derived from data, width and channels
    uint32_t loop_start = 0, loop_end = 0;
    bool loop = false;
    bool stereo = false;
    bool sixteen_bit = false;
    uint8_t volume = 64;
    uint32_t c4speed = 8363;
    uint8_t type = 1;
    uint8_t packing = 0;
};

struct S3mWriterSong {
    uint16_t version = 0x1320; // Scream Tracker 3.20: classic mode
    uint16_t flags = 0;
    uint16_t sample_format = 2; // 1 signed, 2 unsigned
    uint8_t global_volume = 64;
    uint8_t speed = 6;
    uint8_t tempo = 125;
    uint8_t master_volume = 127;
    std::vector<uint8_t> channel_settings; // 32 bytes; empty = channels 0..15 enabled, rest off
    std::vector<uint8_t> orders = {0, 255};
    std::vector<S3mWriterSample> samples;
    std::vector<std::vector<S3mWriterEvent>> patterns = {{}};
    std::vector<bool> empty_patterns; // true: the pattern's parapointer is 0
};

// A sample of n bytes of one unsigned value, or a square wave of the given half period.
S3mWriterSample s3m_constant_sample(uint32_t n, uint8_t value);
S3mWriterSample s3m_square_sample(uint32_t n, uint32_t half_period, uint8_t amplitude);

std::vector<uint8_t> s3m_build(const S3mWriterSong& song);
bool s3m_write_file(const std::string& path, const S3mWriterSong& song);
bool s3m_write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);
