// png_writer.h -- a minimal PNG writer (8-bit greyscale, RGB or RGBA, one IDAT, zlib) for the tools
// and tests that save pictures for a person to look at. Header only: include it and link zlib.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline void png_put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// One chunk: length, type, data and the CRC of type and data.
inline void png_put_chunk(std::vector<uint8_t>& out, const char* type,
                          const std::vector<uint8_t>& data) {
    png_put_u32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    png_put_u32(out, static_cast<uint32_t>(
                         crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// The PNG file of a `w` x `h` picture whose rows follow one another, `channels` bytes a pixel
// (1: greyscale, 3: RGB, 4: RGB with alpha); empty when zlib fails.
inline std::vector<uint8_t> png_encode(int w, int h, int channels,
                                       const std::vector<uint8_t>& pixels) {
    const size_t row = static_cast<size_t>(w) * static_cast<size_t>(channels);
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(h) * (row + 1));
    for (int y = 0; y < h; y++) {
        raw.push_back(0); // filter: none
        raw.insert(raw.end(), pixels.begin() + static_cast<long>(y * row),
                   pixels.begin() + static_cast<long>((y + 1) * row));
    }
    uLongf zsize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> z(zsize);
    if (compress2(z.data(), &zsize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        return {};
    z.resize(zsize);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    png_put_u32(ihdr, static_cast<uint32_t>(w));
    png_put_u32(ihdr, static_cast<uint32_t>(h));
    const uint8_t colour_type = channels == 4 ? 6 : (channels == 3 ? 2 : 0);
    ihdr.insert(ihdr.end(), {8, colour_type, 0, 0, 0}); // 8 bits a sample, no interlace
    png_put_chunk(png, "IHDR", ihdr);
    png_put_chunk(png, "IDAT", z);
    png_put_chunk(png, "IEND", {});
    return png;
}

// Writes png_encode's file; false when it cannot be made or written whole.
inline bool png_write(const std::string& path, int w, int h, int channels,
                      const std::vector<uint8_t>& pixels) {
    const std::vector<uint8_t> png = png_encode(w, h, channels, pixels);
    if (png.empty()) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && ok;
}
