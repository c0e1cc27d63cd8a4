// recorder_fade_test.cpp -- frame to 32-bit image through the palette, and the closing fade of a
// time-limited recording (brightness per video frame, gain per audio frame).
#include "recorder/fade.h"

#include <gtest/gtest.h>
#include <vector>

TEST(RecorderImage, PaletteExpandsTo8BitsInBlueGreenRedOrder) {
    std::vector<uint8_t> frame(64000), pal(768), image(256000, 0xEE);
    for (int i = 0; i < 64000; i++) frame[i] = uint8_t(i % 5);
    const uint8_t entries[5][3] = {
        {0, 0, 0}, {63, 63, 63}, {32, 1, 62}, {16, 48, 0}, {0x7F, 0x40, 0xFF}};
    for (int e = 0; e < 5; e++)
        for (int c = 0; c < 3; c++) pal[3 * e + c] = entries[e][c];
    // Expected blue, green, red, 0 at full brightness and at 254 and 0.
    struct Case {
        uint32_t b;
        uint8_t px[5][4];
    };
    const Case cases[] = {
        {256,
         {{0, 0, 0, 0}, {255, 255, 255, 0}, {251, 4, 130, 0}, {0, 195, 65, 0}, {255, 0, 255, 0}}},
        {254,
         {{0, 0, 0, 0}, {253, 253, 253, 0}, {249, 3, 128, 0}, {0, 193, 64, 0}, {253, 0, 253, 0}}},
        {0, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        image_from_frame(frame.data(), pal.data(), c.b, image.data());
        for (int i = 0; i < 64000; i++)
            for (int k = 0; k < 4; k++)
                ASSERT_EQ(image[4 * i + k], c.px[i % 5][k])
                    << "b " << c.b << " pixel " << i << " byte " << k;
    }
}

// The table of a palette gives every pixel of the frame conversion, and knows what it was built
// from: another brightness or a change in any one palette byte asks for a new table.
TEST(RecorderImage, PixelTableGivesTheSameImageAndTellsWhenItIsStale) {
    std::vector<uint8_t> frame(64000), pal(768), direct(256000), tabled(256000, 0xEE);
    for (int i = 0; i < 64000; i++) frame[size_t(i)] = uint8_t((i * 37) ^ (i >> 7));
    for (int i = 0; i < 768; i++) pal[size_t(i)] = uint8_t(i * 11 + 5); // bits above 6 too
    PixelTable t;
    for (uint32_t b : {256u, 200u, 1u, 0u}) {
        pixel_table_build(&t, pal.data(), b);
        EXPECT_EQ(pixel_table_matches(&t, pal.data(), b), 1) << b;
        EXPECT_EQ(pixel_table_matches(&t, pal.data(), b ^ 1), 0) << b;
        image_from_frame(frame.data(), pal.data(), b, direct.data());
        image_from_table(frame.data(), &t, tabled.data());
        ASSERT_EQ(tabled, direct) << "brightness " << b;
    }
    for (int at : {0, 383, 767}) {
        std::vector<uint8_t> other = pal;
        other[size_t(at)] ^= 1;
        EXPECT_EQ(pixel_table_matches(&t, other.data(), 0), 0) << "palette byte " << at;
    }
}

TEST(RecorderFade, BrightnessOfTenSecondsWithThreeSecondsOfFade) {
    const uint32_t limit = 700, fade = 210;
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 256}, {489, 256}, {490, 254}, {491, 253}, {594, 128}, {698, 1}, {699, 0},
    };
    for (auto [frame, b] : cases) EXPECT_EQ(fade_brightness(limit, fade, frame), b) << frame;
    uint32_t last = 256;
    for (uint32_t f = 0; f < limit; f++) {
        uint32_t b = fade_brightness(limit, fade, f);
        ASSERT_LE(b, last) << f;
        last = b;
    }
    // No limit or no fade: always full.
    EXPECT_EQ(fade_brightness(0, 210, 5), 256u);
    EXPECT_EQ(fade_brightness(700, 0, 699), 256u);
    // A fade as long as the recording darkens from the first frame.
    EXPECT_EQ(fade_brightness(700, 700, 0), 255u);
}

TEST(RecorderFade, AudioFallsLinearlyToSilenceOverTheLastFadeFrames) {
    const uint32_t limit = 700, fade = 210, L = limit * 315, F = fade * 315;
    EXPECT_EQ(fade_audio_gain(limit, fade, 0), 65536u);
    EXPECT_EQ(fade_audio_gain(limit, fade, L - F), 65536u);
    // Halfway: the fade length needs a shift of 1 to fit 16 bits, which costs the last step.
    EXPECT_EQ(fade_audio_gain(limit, fade, L - F / 2), 32767u);
    EXPECT_EQ(fade_audio_gain(limit, fade, L - 1), 0u);
    EXPECT_EQ(fade_audio_gain(limit, fade, L), 0u);
    uint32_t last = 65536;
    for (uint32_t s = L - F; s < L; s++) {
        uint32_t g = fade_audio_gain(limit, fade, s);
        ASSERT_LE(g, last) << s;
        ASSERT_LE(last - g, 2u) << "steps of about 65536 / " << F << " at " << s;
        last = g;
    }

    std::vector<int16_t> pcm(315);
    for (uint32_t frame : {489u, 490u, 600u, 699u}) {
        for (auto& v : pcm) v = -32768;
        fade_audio(pcm.data(), 315, limit, fade, frame * 315);
        for (uint32_t i = 0; i < 315; i++) {
            uint32_t g = fade_audio_gain(limit, fade, frame * 315 + i);
            int32_t expect = g >= 65536 ? -32768 : (-32768 * int32_t(g >> 1)) >> 15;
            ASSERT_EQ(pcm[i], expect) << frame << " " << i;
        }
    }
    EXPECT_EQ(pcm[314], 0);
    for (auto& v : pcm) v = 12345;
    fade_audio(pcm.data(), 315, 0, 210, 0);
    EXPECT_EQ(pcm[0], 12345) << "no limit, no fade";
}

TEST(RecorderFade, LongLimitsDoNotWrap) {
    // A hundred hours with a fifty-hour fade: 32-bit products of these would wrap.
    const uint32_t limit = 100 * 3600 * 70, fade = 50 * 3600 * 70;
    EXPECT_EQ(fade_brightness(limit, fade, limit - fade - 1), 256u);
    EXPECT_EQ(fade_brightness(limit, fade, limit - fade), 255u);
    EXPECT_EQ(fade_brightness(limit, fade, limit - fade / 2 - 1), 128u);
    EXPECT_EQ(fade_audio_gain(limit, fade, 0), 65536u);
    EXPECT_EQ(fade_audio_gain(limit, fade, 1000000000u), 65536u);
    EXPECT_EQ(fade_audio_gain(limit, fade, 0xFFFFFFFFu), 60153u);
}
