// wav_file.h -- test helper that writes ordinary PCM RIFF/WAVE files (mono) from samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A mono PCM RIFF/WAVE file: "fmt " (tag 1) and "data" holding `data` as given.
std::vector<uint8_t> wav_file_bytes(uint32_t rate, uint16_t bits, const std::vector<uint8_t>& data);

// The same for unsigned 8-bit samples and for signed 16-bit samples (little-endian).
std::vector<uint8_t> wav_file_u8(const std::vector<uint8_t>& samples, uint32_t rate = 22050);
std::vector<uint8_t> wav_file_s16(const std::vector<int16_t>& samples, uint32_t rate = 22050);

// An 8-bit 22050 Hz WAV of `frames` frames of a square wave (0x40 and 0xC0, 20 frames each).
std::vector<uint8_t> wav_file_square(int frames);

// Writes bytes to a file; false when it cannot be written whole.
bool wav_file_write(const std::string& path, const std::vector<uint8_t>& bytes);
