// s3m_writer.cpp -- builds small S3M files from a few rows, for the module player's tests.
#include "s3m_writer.h"

#include <cstdio>

namespace {

// Grows the file as needed, with zeros in any gap, so the put functions can also append by writing
// at v.size().
void put8(std::vector<uint8_t>& v, size_t at, uint8_t x) {
    if (v.size() < at + 1) v.resize(at + 1);
    v[at] = x;
}
void put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
    put8(v, at, uint8_t(x));
    put8(v, at + 1, uint8_t(x >> 8));
}
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    put16(v, at, uint16_t(x));
    put16(v, at + 2, uint16_t(x >> 16));
}
// Sample headers, sample data and patterns are located by offsets counted in units of 16 bytes, so
// each must start on a multiple of 16.
void align16(std::vector<uint8_t>& v) {
    while (v.size() % 16) v.push_back(0);
}

// Events may be listed in any row order; those outside rows 0 to 63 are left out, and events of
// one row keep their list order. Each row ends with a zero byte, even an empty one.
std::vector<uint8_t> pack_pattern(const std::vector<S3mWriterEvent>& events) {
    std::vector<uint8_t> p;
    for (int row = 0; row < 64; row++) {
        for (const S3mWriterEvent& e : events) {
            if (e.row != row) continue;
            // The low five bits are the channel and the upper three announce the fields that
            // follow. A note with a volume on channel 2 starts with 0x62, then note, instrument
            // and volume.
            uint8_t b = uint8_t(e.channel & 0x1F);
            if (e.note >= 0) b |= 0x20;
            if (e.volume >= 0) b |= 0x40;
            if (e.command > 0) b |= 0x80;
            p.push_back(b);
            if (e.note >= 0) {
                p.push_back(uint8_t(e.note));
                p.push_back(uint8_t(e.instrument));
            }
            if (e.volume >= 0) p.push_back(uint8_t(e.volume));
            if (e.command > 0) {
                p.push_back(uint8_t(e.command));
                p.push_back(uint8_t(e.parameter));
            }
        }
        p.push_back(0);
    }
    return p;
}

} // namespace

S3mWriterSample s3m_constant_sample(uint32_t n, uint8_t value) {
    S3mWriterSample s;
    s.data.assign(n, value);
    return s;
}

S3mWriterSample s3m_square_sample(uint32_t n, uint32_t half_period, uint8_t amplitude) {
    S3mWriterSample s;
    s.data.resize(n);
    // Samples are unsigned around 128: an amplitude of 100 alternates between 227 and 28. The -1
    // lets an amplitude of 128 reach 255 without wrapping. half_period must not be 0.
    for (uint32_t i = 0; i < n; i++)
        s.data[i] = uint8_t((i / half_period) % 2 ? 128 - amplitude : 128 + amplitude - 1);
    return s;
}

// Lays out the header, order list, two offset tables, samples and patterns in that order. The
// tables are reserved as zeros first and filled in once each part's position is known.
std::vector<uint8_t> s3m_build(const S3mWriterSong& song) {
    std::vector<uint8_t> f(0x60, 0);
    const char title[] = "test";
    for (size_t i = 0; i < 4; i++) f[i] = uint8_t(title[i]);
    f[0x1C] = 0x1A;
    f[0x1D] = 16;
    put16(f, 0x20, uint16_t(song.orders.size()));
    put16(f, 0x22, uint16_t(song.samples.size()));
    put16(f, 0x24, uint16_t(song.patterns.size()));
    put16(f, 0x26, song.flags);
    put16(f, 0x28, song.version);
    put16(f, 0x2A, song.sample_format);
    f[0x2C] = 'S', f[0x2D] = 'C', f[0x2E] = 'R', f[0x2F] = 'M';
    f[0x30] = song.global_volume;
    f[0x31] = song.speed;
    f[0x32] = song.tempo;
    f[0x33] = song.master_volume;
    for (int ch = 0; ch < 32; ch++) {
        // By default channels 0 to 15 get their own number and the rest 0xFF; entries in
        // channel_settings replace these from channel 0 upwards.
        uint8_t setting = ch < 16 ? uint8_t(ch) : 0xFF;
        if (ch < int(song.channel_settings.size())) setting = song.channel_settings[ch];
        f[0x40 + ch] = setting;
    }
    f.insert(f.end(), song.orders.begin(), song.orders.end());
    size_t ins_table = f.size();
    f.resize(f.size() + 2 * song.samples.size());
    size_t pat_table = f.size();
    f.resize(f.size() + 2 * song.patterns.size());
    align16(f);

    for (size_t i = 0; i < song.samples.size(); i++) {
        const S3mWriterSample& s = song.samples[i];
        // Kept as an offset, not a pointer, because later inserts may move the vector's storage.
        size_t header = f.size();
        f.resize(header + 0x50, 0);
        put16(f, ins_table + 2 * i, uint16_t(header / 16));
        uint32_t width = (s.sixteen_bit ? 2 : 1) * (s.stereo ? 2 : 1);
        // Length counts sample frames, not bytes: 400 bytes of 16-bit stereo are 100. A nonzero
        // s.length is written as given, so a test can make the header disagree with the data.
        uint32_t length = s.length ? s.length : uint32_t(s.data.size() / width);
        f[header] = s.type;
        put32(f, header + 0x10, length);
        put32(f, header + 0x14, s.loop_start);
        put32(f, header + 0x18, s.loop_end);
        f[header + 0x1C] = s.volume;
        f[header + 0x1E] = s.packing;
        f[header + 0x1F] = uint8_t((s.loop ? 1 : 0) | (s.stereo ? 2 : 0) | (s.sixteen_bit ? 4 : 0));
        put32(f, header + 0x20, s.c4speed);
        f[header + 0x4C] = 'S', f[header + 0x4D] = 'C', f[header + 0x4E] = 'R';
        f[header + 0x4F] = 'S';
        align16(f);
        uint32_t data_at = uint32_t(f.size() / 16);
        // The data position has 24 bits, with the high byte stored apart in front: data at
        // 0x123450 is unit 0x12345, stored as 0x01 here and 0x2345 in the next field.
        f[header + 0x0D] = uint8_t(data_at >> 16);
        put16(f, header + 0x0E, uint16_t(data_at));
        f.insert(f.end(), s.data.begin(), s.data.end());
        align16(f);
    }
    for (size_t i = 0; i < song.patterns.size(); i++) {
        // An empty pattern gets no data, and its table entry stays 0.
        if (i < song.empty_patterns.size() && song.empty_patterns[i]) continue;
        std::vector<uint8_t> packed = pack_pattern(song.patterns[i]);
        put16(f, pat_table + 2 * i, uint16_t(f.size() / 16));
        size_t at = f.size();
        // The stored length leaves out its own two bytes.
        put16(f, at, uint16_t(packed.size()));
        f.insert(f.end(), packed.begin(), packed.end());
        align16(f);
    }
    return f;
}

bool s3m_write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs even after a short write, so the file is not left open. Its result counts
    // because buffered bytes may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

bool s3m_write_file(const std::string& path, const S3mWriterSong& song) {
    return s3m_write_bytes(path, s3m_build(song));
}
