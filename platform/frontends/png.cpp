// png.cpp -- a minimal PNG encoder: signature, IHDR, one IDAT of stored deflate blocks, IEND.
#include "platform/frontends/png.h"

#include <algorithm>

namespace {

// Most significant byte first, the order PNG uses for lengths, sizes and CRCs and zlib for its
// Adler-32: 0x01020304 goes out as 01 02 03 04.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// One chunk: length, type, data and the CRC of type and data.
void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put_u32(out, uint32_t(data.size()));
    // Marks where the type begins, so that the CRC below covers type and data but leaves out the
    // length already written.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_u32(out, png_crc32(0, out.data() + start, out.size() - start));
}

} // namespace

uint32_t png_crc32(uint32_t crc, const uint8_t* data, size_t n) {
    // Built on the first call and kept: entry i is the remainder of byte i after eight shifts
    // through the reflected polynomial.
    static const auto table = [] {
        struct Table {
            uint32_t v[256];
        } t{};
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t.v[i] = c;
        }
        return t;
    }();
    // Inverting here and again on return lets calls chain: start with 0 and pass each result as
    // the next `crc`.
    crc = ~crc;
    for (size_t i = 0; i < n; i++) crc = table.v[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t png_adler32(uint32_t a, const uint8_t* data, size_t n) {
    // The two running sums travel packed in one word, s2 in the high half; a fresh checksum starts
    // from 1, not 0.
    uint32_t s1 = a & 0xFFFF, s2 = a >> 16;
    while (n > 0) {
        const size_t run = std::min<size_t>(n, 5552); // the longest run that cannot overflow
        for (size_t i = 0; i < run; i++) {
            s1 += data[i];
            s2 += s1;
        }
        s1 %= 65521;
        s2 %= 65521;
        data += run;
        n -= run;
    }
    return s2 << 16 | s1;
}

std::vector<uint8_t> png_encode_rgb(int w, int h, const uint8_t* rgb) {
    if (w <= 0 || h <= 0) return {};
    const size_t row = size_t(w) * 3;
    std::vector<uint8_t> raw;
    raw.reserve(size_t(h) * (row + 1));
    for (int y = 0; y < h; y++) {
        raw.push_back(0); // filter: none
        raw.insert(raw.end(), rgb + size_t(y) * row, rgb + size_t(y + 1) * row);
    }
    std::vector<uint8_t> z = {0x78, 0x01}; // deflate, 32 KB window, no dictionary
    // A stored block's length has 16 bits, hence pieces of at most 65535 bytes. A 320x200 picture
    // makes 200 * 961 = 192200 raw bytes: two full blocks, then a last one of 61130.
    for (size_t at = 0;;) {
        const size_t n = std::min<size_t>(raw.size() - at, 65535);
        const bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0); // BFINAL, BTYPE 00: stored
        // The length goes low byte first, then its complement, unlike the big-endian fields
        // elsewhere.
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
        if (last) break;
    }
    // Taken over the filtered rows, filter bytes included, without the block headers.
    put_u32(z, png_adler32(1, raw.data(), raw.size()));
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    put_u32(ihdr, uint32_t(w));
    put_u32(ihdr, uint32_t(h));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0}); // 8 bits a sample, RGB, no interlace
    put_chunk(png, "IHDR", ihdr);
    put_chunk(png, "IDAT", z);
    put_chunk(png, "IEND", {});
    return png;
}
