// screenshot.cpp -- the picture as the window shows it, and the window's screenshots as PNG files.
#include "platform/frontends/png.h"
#include "platform/model/machine_internal.h"

#include <cinttypes>
#include <cstdio>

namespace {

// Each pixel is an index to three DAC bytes, so pixel 5 reads dac[15] to dac[17]; outside graphics
// mode the whole picture is black.
void picture_rgb(const uint8_t* pixels, const uint8_t* dac, bool graphics, uint8_t rgb[192000]) {
    for (int i = 0; i < 64000; i++)
        for (int c = 0; c < 3; c++)
            rgb[3 * i + c] = graphics ? machine_dac_level(dac[3 * pixels[i] + c]) : 0;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Empty `bytes`, which the encoder returns for a bad size, fail before fopen, so a file
    // already at `path` is not emptied.
    FILE* f = bytes.empty() ? nullptr : std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the test so that the file is closed even after a short write; it can
    // also fail itself, when the last buffered bytes do not reach the disk.
    return std::fclose(f) == 0 && ok;
}

} // namespace

void machine_picture_rgb(uint8_t rgb[192000]) {
    static thread_local uint8_t pixels[64000];
    uint8_t dac[768];
    machine_snapshot(pixels, dac);
    picture_rgb(pixels, dac, machine_video_mode() == 0x13, rgb);
}

int machine_screenshot(const char* folder, int scale, std::vector<std::string>* written) {
    static thread_local uint8_t pixels[64000];
    uint8_t dac[768];
    machine_snapshot(pixels, dac);
    return machine_screenshot_of(pixels, dac, machine_video_mode() == 0x13, machine_time_ns(),
                                 folder, scale, written);
}

int machine_screenshot_of(const uint8_t pixels[64000], const uint8_t dac[768], bool graphics,
                          uint64_t ns, const char* folder, int scale,
                          std::vector<std::string>* written) {
    static thread_local uint8_t rgb[192000];
    picture_rgb(pixels, dac, graphics, rgb);
    // The name carries the time in seconds and milliseconds: 83456789012 ns gives 83456 ms and
    // "mode13-000083.456".
    const uint64_t ms = ns / 1000000;
    char name[64];
    std::snprintf(name, sizeof name, "mode13-%06" PRIu64 ".%03" PRIu64, ms / 1000, ms % 1000);
    std::string base = folder && *folder ? std::string(folder) + "/" + name : std::string(name);
    if (!write_file(base + ".png", png_encode_rgb(320, 200, rgb))) return 1;
    if (written) written->push_back(base + ".png");
    // As the window shows it: each pixel `scale` wide, the 200 lines shown as 240.
    scale = scale < 1 ? 1 : scale > 16 ? 16 : scale;
    const int w = 320 * scale, h = 240 * scale;
    std::vector<uint8_t> big(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; y++) {
        const uint8_t* src = rgb + size_t(y * 200 / h) * 320 * 3;
        uint8_t* dst = big.data() + size_t(y) * size_t(w) * 3;
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) dst[3 * x + c] = src[3 * (x / scale) + c];
    }
    const std::string scaled = base + "-x" + std::to_string(scale) + ".png";
    // A failure here still returns 1, but the unscaled file stays on disk and in `written`.
    if (!write_file(scaled, png_encode_rgb(w, h, big.data()))) return 1;
    if (written) written->push_back(scaled);
    return 0;
}
