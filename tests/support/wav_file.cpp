// wav_file.cpp -- PCM RIFF/WAVE files for tests (see wav_file.h).
#include "support/wav_file.h"

#include <cstdio>

namespace {

// Builds WAV files in memory and writes them to disk. put appends the low n bytes of a number,
// lowest first, which is the order RIFF wants, and the sample helpers turn their input into data
// bytes for wav_file_bytes to wrap in a header.
void put(std::vector<uint8_t>& b, uint32_t v, int n) {
    for (int k = 0; k < n; k++) b.push_back(uint8_t(v >> (8 * k)));
}

} // namespace

std::vector<uint8_t> wav_file_bytes(uint32_t rate, uint16_t bits,
                                    const std::vector<uint8_t>& data) {
    const uint32_t n = uint32_t(data.size()), align = bits / 8u;
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own first 8 bytes: 4 + 24 + 8 = 36 of headers plus the data, so
    // 400 data bytes give 436.
    put(b, 36 + n, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(b, 16, 4);
    put(b, 1, 2); // PCM
    put(b, 1, 2); // mono
    put(b, rate, 4);
    put(b, rate * align, 4);
    put(b, align, 2);
    put(b, bits, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(b, n, 4);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

std::vector<uint8_t> wav_file_u8(const std::vector<uint8_t>& samples, uint32_t rate) {
    return wav_file_bytes(rate, 8, samples);
}

std::vector<uint8_t> wav_file_s16(const std::vector<int16_t>& samples, uint32_t rate) {
    std::vector<uint8_t> data;
    for (int16_t s : samples) put(data, uint16_t(s), 2);
    return wav_file_bytes(rate, 16, data);
}

std::vector<uint8_t> wav_file_square(int frames) {
    std::vector<uint8_t> samples;
    for (int i = 0; i < frames; i++) samples.push_back((i / 20) % 2 ? 0xC0 : 0x40);
    return wav_file_u8(samples);
}

bool wav_file_write(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first, so the file is closed even after a short write, and a failed final flush
    // counts as failure.
    return std::fclose(f) == 0 && whole;
}
