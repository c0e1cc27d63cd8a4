// recorder_files.h -- test helpers for the recorder: scratch folders, synthetic frames, and a
// writer that lays chunks out as a recording does (headers, then per frame 00dc and 01wb).
#pragma once

#include "recorder/avi.h"
#include "recorder/zmbv.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace rectest {

using Image = std::vector<uint8_t>; // 320x200, 4 bytes a pixel: blue, green, red, 0

// A folder of its own per test, removed afterwards.
struct ScratchDir {
    std::filesystem::path dir;
    ScratchDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              (std::string("mode13-rec-") + std::to_string(getpid()) + "-" +
               info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~ScratchDir() { std::filesystem::remove_all(dir); }
    std::string file(const char* name) const { return (dir / name).string(); }
};

inline Image uniform_image(uint8_t b, uint8_t g, uint8_t r) {
    Image im(ZMBV_IMAGE_BYTES);
    for (size_t i = 0; i < im.size(); i += 4)
        im[i] = b, im[i + 1] = g, im[i + 2] = r, im[i + 3] = 0;
    return im;
}

inline Image noise_image(uint32_t seed) {
    std::mt19937 rng(seed);
    Image im(ZMBV_IMAGE_BYTES);
    for (size_t i = 0; i < im.size(); i += 4)
        im[i] = uint8_t(rng()), im[i + 1] = uint8_t(rng()), im[i + 2] = uint8_t(rng()),
        im[i + 3] = 0;
    return im;
}

// A picture like the show's: a smooth background and a moving box, at time t.
inline Image scene_image(int t) {
    Image im(ZMBV_IMAGE_BYTES);
    for (int y = 0; y < 200; y++) {
        for (int x = 0; x < 320; x++) {
            uint8_t* p = &im[size_t(y) * 1280 + size_t(x) * 4];
            bool box = x >= 10 + 7 * t && x < 50 + 7 * t && y >= 30 + 3 * t && y < 90 + 3 * t;
            p[0] = box ? 250 : uint8_t(y);
            p[1] = box ? 40 : uint8_t(x / 2);
            p[2] = box ? 10 : uint8_t((x + y) / 4);
            p[3] = 0;
        }
    }
    return im;
}

// The audio of frame i in these recordings: a ramp that differs from frame to frame.
inline std::vector<int16_t> test_audio(uint32_t i) {
    std::vector<int16_t> a(315);
    for (uint32_t k = 0; k < 315; k++) a[k] = int16_t(int32_t(i * 1000 + k * 97) % 60000 - 30000);
    return a;
}

// Writes images as a recording with a key frame every key_interval frames; returns the status.
inline int write_recording(const std::string& path, const std::vector<Image>& images,
                           uint32_t key_interval) {
    if (int st = avi_create(path.c_str())) return st;
    avi_write_headers();
    Image prev(ZMBV_IMAGE_BYTES);
    std::vector<uint8_t> scratch(ZMBV_SCRATCH);
    for (uint32_t i = 0; i < images.size(); i++) {
        zmbv_write_frame(images[i].data(), prev.data(), scratch.data(), i % key_interval == 0);
        prev = images[i];
        std::vector<int16_t> audio = test_audio(i);
        avi_write_chunk("01wb", audio.data(), 630, AVI_KEY_FRAME);
    }
    avi_finish(uint32_t(images.size()), uint32_t(images.size()) * 315);
    return avi_status();
}

} // namespace rectest
