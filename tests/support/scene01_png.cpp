// scene01_png.cpp -- a minimal PNG writer (one IDAT, zlib) for the frames of the scene tests.
#include "support/scene01_png.h"

#include "video/video.h"

#include <cstdio>
#include <vector>
#include <zlib.h>

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + start, uInt(out.size() - start));
    put32(out, uint32_t(crc));
}

} // namespace

bool scene_png_write(const std::string& path) {
    if (!back_buffer) return false;
    const uint8_t* pal = palette_get_shadow();
    std::vector<uint8_t> raw;
    raw.reserve(size_t(SCREEN_H) * (1 + 3 * SCREEN_W));
    for (int y = 0; y < SCREEN_H; y++) {
        raw.push_back(0); // no filter
        for (int x = 0; x < SCREEN_W; x++) {
            const uint8_t* c = pal + 3 * back_buffer[y * SCREEN_W + x];
            for (int k = 0; k < 3; k++) raw.push_back(uint8_t((c[k] & 63) * 255 / 63));
        }
    }
    uLongf packed_size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress(packed.data(), &packed_size, raw.data(), uLong(raw.size())) != Z_OK) return false;
    packed.resize(packed_size);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    put32(ihdr, SCREEN_W);
    put32(ihdr, SCREEN_H);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && ok;
}
