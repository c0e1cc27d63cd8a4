// scene11_test.cpp -- the closing credits: the cards' timing and fades, the rainbow and its
// cycling, the build stamp, the three cards as drawn, the music fade-out, the cleanup that lets
// go of what the show shares, a missing glyph buffer, and the same frames on every run.
#include "scenes/scene11.h"

#include "core/build_stamp.h"
#include "gfx/font.h"
#include "scenes/scenes.h"
#include "sound/s3m_player.h"
#include "sound/sfx.h"
#include "sound/sound.h"
#include "support/scene01_png.h"
#include "support/scene_harness.h"
#include "toolkit/resources.h"
#include "video/video.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t ORIGIN = 7000; // tick of the scene's setup
const uint32_t DURATION = scene11_timing.duration;

class Scene11 : public SceneHarness {
protected:
    Scene11() : SceneHarness(scene11_entry, DURATION, ORIGIN) {}

    // With `music`, the audios folder also holds the shared sounds and a small module.
    void boot(bool card, bool music) {
        SceneHarness::boot(
            [music](const fs::path& dir) {
                fs::create_directories(dir / "audios");
                if (!music) return;
                for (const char* name : {"clic.wav", "bip.wav", "bourdon.wav"})
                    ASSERT_TRUE(harness_write_wav(dir / "audios" / name, 2000));
                ASSERT_TRUE(harness_write_module(dir / "audios" / "musique.s3m"));
            },
            card);
    }
    // The picture as seen (the setup's black screen shows under whatever palette came before
    // it).
    static uint64_t frame_hash() { return seen_frame_hash(); }
    // Draws the text alone on a black screen and compares it with the frame: every pixel the
    // text sets is on the frame in its colour, and the frame has nothing else that is not black.
    // Returns the text's pixel count. Leaves back_buffer as it was.
    static int only_this_on_frame(const std::function<void()>& draw) {
        std::vector<uint8_t> frame(back_buffer, back_buffer + SCREEN_BYTES);
        std::memset(back_buffer, 0, SCREEN_BYTES);
        draw();
        int n = 0, wrong = 0;
        for (int i = 0; i < SCREEN_BYTES; i++) {
            if (back_buffer[i] != 0) n++;
            if (back_buffer[i] != frame[size_t(i)]) wrong++;
        }
        std::memcpy(back_buffer, frame.data(), SCREEN_BYTES);
        EXPECT_EQ(wrong, 0);
        return n;
    }
};

TEST(Scene11Cards, CardAndLevelThroughTheScene) {
    struct Case {
        uint32_t ms;
        int card;
        int level;
    };
    const Case cases[] = {
        {0, 0, 0},       {150, 0, 128},  {299, 0, 255}, {300, 0, 256},  {4299, 0, 256},
        {4300, 0, 256},  {4450, 0, 128}, {4599, 0, 0},  {4600, 1, 0},   {4900, 1, 256},
        {8900, 1, 256},  {9050, 1, 128}, {9200, 2, 0},  {9350, 2, 128}, {13500, 2, 256},
        {13650, 2, 128}, {13799, 2, 0},  {13800, 2, 0}, // the scene's end: card 2, faded
        {20000, 2, 0},   {60000, 2, 0}, // a card 2 held however long the scene would run
    };
    for (const Case& c : cases) {
        uint32_t u = 0;
        EXPECT_EQ(scene11_card(c.ms, &u), c.card) << c.ms;
        EXPECT_EQ(scene11_card_level(u), c.level) << c.ms;
    }
    // 4600 ms into a card its level is 0, and beyond too.
    EXPECT_EQ(scene11_card_level(4600), 0);
    EXPECT_EQ(scene11_card_level(4601), 0);
    EXPECT_EQ(scene11_card_level(UINT32_MAX), 0);
}

TEST(Scene11Rainbow, LettersSpreadOverTheWheelAndMove53StepsASecond) {
    // One letter: step 160, the letter takes 64 + h with h = 53 ms / 1000 mod 160.
    EXPECT_EQ(scene11_letter_colour(0, 0, 1), 64);
    EXPECT_EQ(scene11_letter_colour(1000, 0, 1), 64 + 53);
    EXPECT_EQ(scene11_letter_colour(4000, 0, 1), 64 + 52); // 212 mod 160
    // Nine letters: step 17, so the name spans 0..136 of the wheel.
    EXPECT_EQ(scene11_letter_colour(0, 1, 9), 64 + 17);
    EXPECT_EQ(scene11_letter_colour(0, 8, 9), 64 + 136);
    EXPECT_EQ(scene11_letter_colour(4000, 8, 9), 64 + 28); // (52 + 136) mod 160
    // 160 letters: step 1; more than 160: step 0, every letter the same colour.
    EXPECT_EQ(scene11_letter_colour(0, 159, 160), 64 + 159);
    EXPECT_EQ(scene11_letter_colour(1000, 170, 161), 64 + 53);
}

TEST(Scene11Stamp, DayMonthYearHoursMinutesFromTheCompilersDateAndTime) {
    struct Case {
        const char* date;
        const char* time;
        const char* stamp;
    };
    const Case cases[] = {
        {"Nov 15 2026", "22:59:08", "15/11/2026 - 22:59"},
        {"Mar  5 2027", "07:04:59", "05/03/2027 - 07:04"}, // the space before a day below 10
        {"Jan  1 1999", "00:00:00", "01/01/1999 - 00:00"},
        {"Dec 31 2030", "23:59:59", "31/12/2030 - 23:59"},
        {"Sep 09 2026", "12:30:00", "09/09/2026 - 12:30"},
        {"Foo 12 2026", "10:11:12", "12/13/2026 - 10:11"}, // a month not recognised: 13
        {"nov 15 2026", "10:11:12", "15/13/2026 - 10:11"}, // compared as the compiler writes it
        {"Nov", "1", "0 /11/     - 1 :  "},                // short texts read as spaces
    };
    for (const Case& c : cases) {
        char out[SCENE11_STAMP_SIZE];
        std::memset(out, 'x', sizeof out);
        scene11_build_stamp(out, c.date, c.time);
        EXPECT_STREQ(out, c.stamp) << c.date << " " << c.time;
    }
}

TEST_F(Scene11, SetupIsBlackWithTheHueWheelAndAStampOfThisBuild) {
    boot(false, false);
    start();
    for (int i = 0; i < SCREEN_BYTES; i++) ASSERT_EQ(back_buffer[i], 0) << i;
    for (int i = 0; i < 768; i++) ASSERT_EQ(palette_get_shadow()[i], 0) << i;
    const uint8_t* pal = scene11_palette();
    auto own = [&](int i) { return std::vector<uint8_t>(pal + 3 * i, pal + 3 * i + 3); };
    // k = 0: v 0, red. k = 27: v 64, segment 1 at its start. k = 106: v 254, segment 3, s 62.
    // k = 133: v 319, segment 4, s 63. k = 159: v 381, segment 5, s 61.
    EXPECT_EQ(own(64), (std::vector<uint8_t>{63, 0, 0}));
    EXPECT_EQ(own(64 + 26), (std::vector<uint8_t>{63, 62, 0})); // v 62
    EXPECT_EQ(own(64 + 27), (std::vector<uint8_t>{63, 63, 0})); // v 64: 63 - 0, 63
    EXPECT_EQ(own(64 + 54), (std::vector<uint8_t>{0, 63, 1}));  // v 129: segment 2, s 1
    EXPECT_EQ(own(64 + 106), (std::vector<uint8_t>{0, 1, 63}));
    EXPECT_EQ(own(64 + 133), (std::vector<uint8_t>{63, 0, 63}));
    EXPECT_EQ(own(64 + 159), (std::vector<uint8_t>{63, 0, 2}));
    EXPECT_EQ(own(224), (std::vector<uint8_t>{63, 63, 63}));
    for (int i : {0, 63, 225, 239}) EXPECT_EQ(own(i), (std::vector<uint8_t>{0, 0, 0})) << i;

    // "dd/mm/yyyy - hh:mm" with a known month: the program's one build stamp, the same that
    // --version prints.
    const std::string stamp = scene11_stamp();
    ASSERT_EQ(stamp.size(), 18u) << stamp;
    for (int i : {0, 1, 3, 4, 6, 7, 8, 9, 13, 14, 16, 17})
        EXPECT_TRUE(stamp[size_t(i)] >= '0' && stamp[size_t(i)] <= '9') << stamp;
    EXPECT_EQ(stamp.substr(2, 1) + stamp.substr(5, 1) + stamp.substr(10, 3) + stamp.substr(15, 1),
              "// - :");
    const int month = std::atoi(stamp.substr(3, 2).c_str());
    EXPECT_TRUE(month >= 1 && month <= 12) << stamp;
    char expected[SCENE11_STAMP_SIZE];
    scene11_build_stamp(expected, build_date, build_time);
    EXPECT_EQ(stamp, expected);
}

TEST_F(Scene11, TheCreditsFontIsItsOwn16x16LatinSetAdvancing16) {
    boot(false, false);
    start();
    const Font* font = scene11_font();
    EXPECT_EQ(font->uses_glyph_set, 1);
    EXPECT_EQ(font->advance, 16);
    ASSERT_NE(font->glyph_set, nullptr);
    const GlyphSet* set = font->glyph_set;
    EXPECT_EQ(set->kind, GLYPH_16X16);
    EXPECT_EQ(set->capacity, 256);
    EXPECT_EQ(set->bytes_per_glyph, 32);
    ASSERT_NE(set->data, nullptr);
    // Not one of the shared built-in sets.
    EXPECT_NE(set, font_16x16.glyph_set);
    EXPECT_NE(set, font_8x8.glyph_set);
    // 'A' as the credits letters draw it: rows 0000 0000 0E00 1F00 1980 19F0 1FF0 3CC0 1860 1860
    // 3870 3870 3060, then three empty rows; the leftmost pixel is bit 15.
    static const uint16_t a_rows[16] = {0x0000, 0x0000, 0x0E00, 0x1F00, 0x1980, 0x19F0,
                                        0x1FF0, 0x3CC0, 0x1860, 0x1860, 0x3870, 0x3870,
                                        0x3060, 0x0000, 0x0000, 0x0000};
    std::memset(back_buffer, 0, SCREEN_BYTES);
    font_draw_char(0, 0, 'A', 9, font);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            ASSERT_EQ(back_buffer[y * 320 + x], (a_rows[y] >> (15 - x) & 1) ? 9 : 0)
                << x << "," << y;
    // A code with no letter of its own (0x7F) shows the hollow box: rows 0000, 03E0, nine rows
    // 0220, 03E0, four rows 0000.
    std::memset(back_buffer, 0, SCREEN_BYTES);
    font_draw_char(0, 0, 0x7F, 9, font);
    for (int y = 0; y < 16; y++) {
        const uint16_t row = y == 1 || y == 11 ? 0x03E0 : (y >= 2 && y <= 10 ? 0x0220 : 0);
        for (int x = 0; x < 16; x++)
            ASSERT_EQ(back_buffer[y * 320 + x], (row >> (15 - x) & 1) ? 9 : 0) << x << "," << y;
    }
}

TEST_F(Scene11, TheNameInRainbowLettersAtTick140) {
    boot(false, false);
    start();
    run_to(140); // 2000 ms: card 0 at full level, h = 106
    const Font* font = scene11_font();
    const char* name = "QUORVANDE";
    const int n = only_this_on_frame([&] {
        for (int i = 0; i < 9; i++)
            font_draw_char(88 + 16 * i, 92, uint8_t(name[i]), uint8_t(64 + (106 + 17 * i) % 160),
                           font);
    });
    EXPECT_GT(n, 9 * 20);
    // Letter 0 in entry 170 (k 106: (0, 1, 63)), letter 4 in entry 64 + 174 mod 160 = 78
    // (k 14: v 33, (63, 33, 0)), both at full level.
    EXPECT_EQ(entry(170), (std::vector<uint8_t>{0, 1, 63}));
    EXPECT_EQ(entry(78), (std::vector<uint8_t>{63, 33, 0}));
    int first = 0, fifth = 0;
    for (int y = 92; y < 108; y++)
        for (int x = 0; x < 16; x++) {
            first += back_buffer[y * 320 + 88 + x] == 170;
            fifth += back_buffer[y * 320 + 88 + 64 + x] == 78;
        }
    EXPECT_GT(first, 20);
    EXPECT_GT(fifth, 20);
}

TEST_F(Scene11, MusiqueCardAtTick420AndTheStampAtTick700) {
    boot(false, false);
    start();
    run_to(420); // 6000 ms: card 1, 1400 ms in
    const Font* font = scene11_font();
    EXPECT_GT(only_this_on_frame([&] {
                  font_draw_text(104, 78, "MUSIQUE", 224, font);  // (320 - 7 * 16) / 2
                  font_draw_text(96, 106, "ZIMBRALE", 224, font); // (320 - 8 * 16) / 2
              }),
              15 * 20);
    EXPECT_EQ(entry(224), (std::vector<uint8_t>{63, 63, 63}));

    run_to(700); // 10000 ms: card 2, 800 ms in
    const std::string stamp = scene11_stamp();
    EXPECT_GT(only_this_on_frame([&] { font_draw_text(88, 184, stamp.c_str(), 224, &font_8x8); }),
              18 * 6);
    EXPECT_EQ(entry(224), (std::vector<uint8_t>{63, 63, 63}));
}

TEST_F(Scene11, TheCardsFadeInAndOut) {
    boot(false, false);
    start();
    // Tick 10: 142 ms, level 142 * 256 / 300 = 121; white 63 * 121 * 256 >> 16 = 29.
    run_to(10);
    EXPECT_EQ(entry(224), (std::vector<uint8_t>{29, 29, 29}));
    EXPECT_EQ(entry(64), (std::vector<uint8_t>{29, 0, 0}));
    // Tick 322: 4600 ms, card 1 at level 0: all black, the name gone.
    run_to(322);
    for (int i = 0; i < 240 * 3; i++) ASSERT_EQ(palette_get_shadow()[i], 0) << i;
    // Tick 966 ends the scene; its last frame (tick 964, 13771 ms) is at level 29 * 256 / 300
    // = 24: white 63 * 24 >> 8 = 5.
    run_to(964);
    EXPECT_EQ(entry(224), (std::vector<uint8_t>{5, 5, 5}));
}

TEST_F(Scene11, MusicFadesOutFrom6300MsAndTheCleanupLetsGoOfWhatTheShowShares) {
    boot(true, true);
    ASSERT_EQ(music_load("audios\\musique.s3m"), 0);
    music_resume();
    start();
    EXPECT_GE(sound_clic, 0);
    ASSERT_NE(font_8x8.glyph_set, nullptr);
    run_to(440); // 6285 ms
    EXPECT_EQ(scene11_music_faded(), 0);
    EXPECT_EQ(s3m_song.music_fade.target, 127);
    run_to(442); // 6314 ms: the fade to silence over 7 s
    EXPECT_EQ(scene11_music_faded(), 1);
    EXPECT_EQ(s3m_song.music_fade.target, 0);
    EXPECT_EQ(s3m_song.music_fade.length, 7000u * 22050u / 1000u);
    EXPECT_EQ(music_is_playing(), 1);
    finish();
    EXPECT_EQ(s3m_song.loaded, false);
    EXPECT_EQ(music_is_playing(), 0);
    EXPECT_EQ(sound_clic, -1);
    EXPECT_EQ(sound_bip, -1);
    EXPECT_EQ(sound_bourdon, -1);
    EXPECT_EQ(font_8x8.glyph_set, nullptr);
    EXPECT_EQ(font_8x16.glyph_set, nullptr);
    EXPECT_EQ(font_16x16.glyph_set, nullptr);
    EXPECT_EQ(scene11_font()->glyph_set, nullptr);
}

TEST_F(Scene11, WithoutItsGlyphBufferTheCardsStayBlackAndTheFadesRun) {
    boot(false, false);
    start();
    scene11_forget_font();
    for (uint32_t t : {140u, 420u, 700u}) {
        run_to(t);
        for (int i = 0; i < SCREEN_BYTES; i++) ASSERT_EQ(back_buffer[i], 0) << t << " " << i;
    }
    EXPECT_EQ(entry(224), (std::vector<uint8_t>{63, 63, 63})); // the fade goes on
    run_to(442);
    EXPECT_EQ(scene11_music_faded(), 1);
}

TEST_F(Scene11, TwoRunsGiveTheSameFrames) {
    boot(false, false);
    expect_two_runs_alike(
        SetupFrame::Whole, "scene11", {20, 140, 300, 420, 700, 940},
        [] { EXPECT_EQ(scene11_font()->glyph_set, nullptr); }, FrameHash::Seen);
}

} // namespace
