// gfx_media.h -- a machine booted over a media folder of the test's own, for the picture tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Boots a headless machine on the virtual clock with an empty media folder and a zeroed
// back_buffer; shuts it down and removes the folder afterwards.
class GfxMediaTest : public ::testing::Test {
protected:
    std::filesystem::path media;
    void SetUp() override;
    void TearDown() override;
    // Writes a file under the media folder ("images/a.raw") and returns its DOS name
    // ("images\\a.raw").
    std::string write_media(const std::string& relative, const std::vector<uint8_t>& bytes);
};

// width x height bytes of a pattern that differs from pixel to pixel and is never 0.
std::vector<uint8_t> gfx_pattern(int width, int height);
