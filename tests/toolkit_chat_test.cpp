// toolkit_chat_test.cpp -- the chat panel's word wrap, geometry, drawing and sounds, and the
// typewriter of the poem lines.
#include "gfx/font.h"
#include "platform/model/machine.h"
#include "sound/sfx.h"
#include "sound/sound.h"
#include "support/s3m_writer.h"
#include "support/test_machine.h"
#include "support/wav_file.h"
#include "toolkit/chat.h"
#include "toolkit/resources.h"
#include "video/video.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Follows the chat panel from message to picture and sound: chat_set_message wraps the text and
// fixes place, size and duration, then chat_draw or chat_frame is called at chosen panel times.
// The results are read from back_buffer, from the panel's fields and from the state of the sound
// effects. Parts of the panel are recognised by their palette index, 240 to 248, so a test clears
// the buffer before it looks for one. Every test on the Chat fixture calls boot first, as it
// creates the media files, the machine and the buffer.
std::string line_of(const ChatPanel& p, int i) {
    return std::string(p.text + p.line_start[i], size_t(p.line_length[i]));
}

// Holds what one test needs on disk and in the machine. The media directory carries the test's
// name, so two different tests do not overwrite each other's files.
class Chat : public ::testing::Test {
protected:
    fs::path media;
    bool with_sound = false;

    void boot(bool sound) {
        // Remembered for TearDown, which stops the sound only when the test asked for it.
        with_sound = sound;
        media = fs::temp_directory_path() /
                ("mode13-chat-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Removes what an earlier run may have left when it ended before TearDown.
        fs::remove_all(media);
        fs::create_directories(media / "audios");
        // At 22050 Hz the three files last about 18 ms, 181 ms and 1 s.
        ASSERT_TRUE(wav_file_write((media / "audios" / "clic.wav").string(), wav_file_square(400)));
        ASSERT_TRUE(wav_file_write((media / "audios" / "bip.wav").string(), wav_file_square(4000)));
        ASSERT_TRUE(
            wav_file_write((media / "audios" / "bourdon.wav").string(), wav_file_square(22050)));
        // A module of one looping note, so that the music's pause can be heard.
        S3mWriterSong song;
        S3mWriterSample smp = s3m_square_sample(2000, 20, 100);
        smp.loop = true;
        smp.loop_end = 2000;
        song.samples = {smp};
        song.patterns = {{S3mWriterEvent{0, 0, s3m_note(4, 0), 1}}};
        ASSERT_TRUE(s3m_write_file((media / "audios" / "musique.s3m").string(), song));
        MachineConfig c = test_machine_config();
        c.card = sound ? MachineCard::Present : MachineCard::Absent;
        c.media_dir = media.string();
        machine_boot(c);
        ASSERT_EQ(video_alloc_back_buffer(), 1);
        if (sound) {
            ASSERT_EQ(sound_start(), 0);
        }
        // Comes last, when the media files, the machine and any sound are ready. TearDown releases
        // these resources first and deletes the files last.
        scene_resources_acquire(7);
    }
    void TearDown() override {
        scene_resources_release();
        if (with_sound) sound_stop();
        video_free_back_buffer();
        machine_shutdown();
        fs::remove_all(media);
    }
    uint8_t px(int x, int y) const { return back_buffer[y * 320 + x]; }
    // Both corners are included, so (0, 0, 319, 199) searches the whole screen.
    bool has_colour_in(int x0, int y0, int x1, int y1, uint8_t c) const {
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                if (px(x, y) == c) return true;
        return false;
    }
};

} // namespace

TEST_F(Chat, WordWrapFollowsSpacesLineFeedsAndLongWords) {
    boot(false);
    static ChatPanel p;
    // A line holds 36 characters: the panel is 304 wide, and 8 pixels of margin on each side leave
    // 288, or 36 cells of 8.
    std::string a36(36, 'a');
    chat_set_message(&p, (a36 + " bc").c_str(), -1, 1000);
    ASSERT_EQ(p.line_count, 2);
    EXPECT_EQ(line_of(p, 0), a36) << "36 characters then a space: the space is dropped";
    EXPECT_EQ(line_of(p, 1), "bc");
    // 36 + 2: the dropped space is not counted, so it takes no typing time.
    EXPECT_EQ(p.total, 38);

    std::string w40(40, 'w');
    chat_set_message(&p, ("xy " + w40).c_str(), -1, 1000);
    ASSERT_EQ(p.line_count, 3);
    // The long word does not fill up the rest of this line; it starts on a new one and is cut
    // there.
    EXPECT_EQ(line_of(p, 0), "xy");
    EXPECT_EQ(line_of(p, 1), std::string(36, 'w')) << "a 40-letter word is cut after 36";
    EXPECT_EQ(line_of(p, 2), "wwww");

    chat_set_message(&p, "un\ndeux trois", -1, 1000);
    ASSERT_EQ(p.line_count, 2);
    EXPECT_EQ(line_of(p, 0), "un");
    EXPECT_EQ(line_of(p, 1), "deux trois");

    std::string many;
    for (int i = 0; i < 25; i++) many += "ligne" + std::to_string(i) + "\n";
    chat_set_message(&p, many.c_str(), -1, 1000);
    // 25 lines go in and 24 are kept. The total must count only the kept ones, or the typing would
    // run on after the last visible letter.
    EXPECT_EQ(p.line_count, 24);
    int total = 0;
    for (int i = 0; i < 24; i++) total += p.line_length[i];
    EXPECT_EQ(p.total, total);
    EXPECT_EQ(line_of(p, 23), "ligne23");

    std::string huge(3000, 'z');
    chat_set_message(&p, huge.c_str(), -1, 1000);
    EXPECT_EQ(std::strlen(p.text), 1021u) << "the reply is cut at the text's margin";
}

TEST_F(Chat, GeometryDurationAndDimLevel) {
    boot(false);
    static ChatPanel p;
    // The text has 20 characters. 9028 ms at 70 ticks a second is 631.96, which rounds to the 632
    // ticks expected below.
    chat_set_message(&p, "Je ne comprends pas.", -1, 9028);
    EXPECT_EQ(p.x, 8);
    EXPECT_EQ(p.width, 304);
    EXPECT_EQ(p.height, 37);
    // A y of -1 places the panel 8 pixels above the bottom edge, here at 155; other values, such
    // as 12 below, are taken as they are.
    EXPECT_EQ(p.y, 200 - 37 - 8);
    EXPECT_EQ(p.duration, 632);
    // 77 ticks of opening and thinking, then 20 characters at 25 a second: 1424 / 25 = 56, so
    // typing ends at 133.
    EXPECT_EQ(chat_typing_end(&p), (20 * 70 + 24) / 25 + 77);
    chat_set_message(&p, "x", 12, 1000);
    EXPECT_EQ(p.y, 12);
    EXPECT_EQ(chat_dim_level(0), 256);
    // The level falls from 256 to 72 in 35 ticks: at 34 it is 256 - 184 * 34 / 35 = 256 - 178 =
    // 78.
    EXPECT_EQ(chat_dim_level(34), 78);
    EXPECT_EQ(chat_dim_level(35), 72);
    EXPECT_EQ(chat_dim_level(5000), 72);
}

TEST_F(Chat, PanelOpensFromItsMiddleAndDrawsHeaderDotsTextAndCursor) {
    boot(false);
    static ChatPanel p;
    chat_set_message(&p, "Bonjour tout le monde", -1, 9000);
    const int X = p.x, W = p.width, H = p.height;
    // Opening, at panel time 3: a band of 4/9 of the height, no header yet.
    std::memset(back_buffer, 0, SCREEN_BYTES);
    EXPECT_EQ(chat_draw(&p, 3), 0);
    // With a height of 37 the band is 4 * 37 / 9 = 16 rows and starts (37 - 16) / 2 = 10 rows
    // below the panel's top.
    int h = 4 * H / 9, top = p.y + (H - h) / 2;
    EXPECT_EQ(px(X + 50, top), 241);         // border
    EXPECT_EQ(px(X + 50, top + 1), 240);     // body
    EXPECT_EQ(px(X + 50, top + h - 1), 241); // border at the bottom line
    EXPECT_EQ(px(X + 50, top - 1), 0);       // nothing above
    EXPECT_EQ(px(X + W + 2, top + 5), 248);  // shadow
    EXPECT_FALSE(has_colour_in(0, 0, 319, 199, 242)) << "no header while opening";

    // Open and thinking, at 40: header band, "Assistant", "en ligne", status dot, three dots.
    std::memset(back_buffer, 0, SCREEN_BYTES);
    EXPECT_EQ(chat_draw(&p, 40), 0);
    top = p.y;
    EXPECT_EQ(px(X + 100, top + 1), 242);
    EXPECT_EQ(px(X + 8, top + 7), 246);
    EXPECT_TRUE(has_colour_in(X + 15, top + 3, X + 15 + 72, top + 10, 243));
    EXPECT_TRUE(has_colour_in(X + W - 76, top + 3, X + W - 76 + 64, top + 10, 245));
    EXPECT_EQ(px(X + 100, top + 13), 241);
    int dots = 0;
    for (int i = 0; i < 3; i++) {
        // Each dot is either at rest (245 at row 24) or raised by two rows and brighter (244 at
        // row 22), so either pixel proves that it is there.
        uint8_t low = px(X + 11 + 8 * i, top + 24), high = px(X + 11 + 8 * i, top + 22);
        EXPECT_TRUE(low == 245 || high == 244) << "dot " << i;
        dots += (low == 245 || high == 244);
    }
    EXPECT_EQ(dots, 3);
    EXPECT_FALSE(has_colour_in(0, 0, 319, 199, 247)) << "no cursor while thinking";

    // Typing, at 120: (120 - 77) * 25 / 70 = 15 characters, steady cursor after them.
    std::memset(back_buffer, 0, SCREEN_BYTES);
    EXPECT_EQ(chat_draw(&p, 120), 15);
    EXPECT_TRUE(has_colour_in(X + 8, top + 20, X + 8 + 8 * 15 - 1, top + 27, 244));
    int cx = X + 8 + 8 * 15;
    EXPECT_EQ(px(cx + 1, top + 20), 247);
    EXPECT_EQ(px(cx + 6, top + 27), 247);

    // After the typing end the cursor blinks: 20 ticks on, 20 off.
    int end = chat_typing_end(&p);
    for (int t : {end + 20, end + 21}) {
        std::memset(back_buffer, 0, SCREEN_BYTES);
        chat_draw(&p, uint32_t(t));
        bool on = (t / 20) % 2 == 0;
        EXPECT_EQ(has_colour_in(0, 0, 319, 199, 247), on) << t;
    }
}

TEST_F(Chat, TypewriterDropsEachLetterIntoPlace) {
    boot(false);
    std::memset(back_buffer, 0, SCREEN_BYTES);
    EXPECT_EQ(typewriter_draw(10, 20, "HHHHHH", 9, &font_8x8, 0), 0);
    // One character, 6 pixels high: nothing at its resting rows, something 6 rows up.
    EXPECT_TRUE(has_colour_in(10, 14, 17, 21, 9));
    EXPECT_FALSE(has_colour_in(10, 22, 17, 27, 9));
    EXPECT_FALSE(has_colour_in(18, 0, 319, 199, 9));
    std::memset(back_buffer, 0, SCREEN_BYTES);
    EXPECT_EQ(typewriter_draw(10, 20, "HHHHHH", 9, &font_8x8, 7), 0);
    // Four characters: the first at rest, the fourth (age 0) lifted 6.
    EXPECT_TRUE(has_colour_in(10, 26, 17, 27, 9));
    EXPECT_FALSE(has_colour_in(34, 22, 41, 27, 9));
    EXPECT_TRUE(has_colour_in(34, 14, 41, 21, 9));
    EXPECT_FALSE(has_colour_in(42, 0, 319, 199, 9));
    // The result turns to 1 once the whole text is out; at the same time 7 the six-letter line
    // still gave 0.
    EXPECT_EQ(typewriter_draw(10, 20, "HH", 9, &font_8x8, 7), 1);
    // Centred: (320 - 6 * 8) / 2 = 136, even while only part of the line shows.
    std::memset(back_buffer, 0, SCREEN_BYTES);
    typewriter_draw(-1, 100, "HHHHHH", 9, &font_8x8, 0);
    // The position comes from the full length, so the line does not slide sideways as letters are
    // added.
    EXPECT_TRUE(has_colour_in(136, 94, 143, 101, 9));
    EXPECT_FALSE(has_colour_in(0, 0, 135, 199, 9));
    EXPECT_EQ(typewriter_draw(10, 20, "", 9, &font_8x8, 0), 1);
}

TEST(ChatTyping, TypewriterTimeStartsAtTheExactMillisecond) {
    // 0 at the start itself, then ((ms - start) * 70 + 500) / 1000 but at least 1.
    struct {
        // For example 621 gives (21 * 70 + 500) / 1000 = 1 and 622 gives 2040 / 1000 = 2. At 601
        // the division gives 0 and the minimum of 1 applies.
        uint32_t ms, start, ticks;
    } cases[] = {{0, 0, 0},       {600, 600, 0},      {601, 600, 1},       {614, 600, 1},
                 {621, 600, 1},   {622, 600, 2},      {628, 600, 2},       {1600, 600, 70},
                 {1514, 1500, 1}, {2000, 1500, 35},   {2400, 1900, 35},    {6199, 3000, 224},
                 {6914, 6900, 1}, {11099, 8900, 154}, {4000000, 0, 280000}};
    for (const auto& c : cases)
        EXPECT_EQ(typewriter_time(c.ms, c.start), c.ticks) << c.ms << " " << c.start;
}

TEST_F(Chat, FrameDrawsThePanelFromItsTickAndDimsTheSceneUnderIt) {
    boot(false);
    // Two panels with the same message: p is driven by chat_frame with scene ticks, q by chat_draw
    // with panel times, and both must end alike.
    static ChatPanel p, q;
    chat_set_message(&p, "Je ne comprends pas.", -1, 9028);
    chat_set_message(&q, "Je ne comprends pas.", -1, 9028);
    std::memset(back_buffer, 0, SCREEN_BYTES);
    // One tick before the panel's start the scene keeps its full level of 256 and the panel stays
    // unopened.
    EXPECT_EQ(chat_frame(&p, 499, 500), 256);
    EXPECT_FALSE(has_colour_in(0, 0, 319, 199, 240)) << "nothing before the panel's tick";
    EXPECT_EQ(p.opened, 0);
    EXPECT_EQ(chat_frame(&p, 500, 500), 256);
    EXPECT_EQ(p.opened, 1);
    // At scene tick 600 the panel is 100 ticks open: typing, scene level at its floor, and the
    // same picture as chat_draw at panel time 100.
    static uint8_t drawn[SCREEN_BYTES];
    std::memset(back_buffer, 0, SCREEN_BYTES);
    EXPECT_EQ(chat_frame(&p, 534, 500), 78);
    EXPECT_EQ(chat_frame(&p, 600, 500), 72);
    std::memcpy(drawn, back_buffer, SCREEN_BYTES);
    std::memset(back_buffer, 0, SCREEN_BYTES);
    // The buffer is not cleared between the two draws, just as for p above, so both pictures build
    // up from the same steps, 34 and 100.
    chat_draw(&q, 34);
    chat_draw(&q, 100);
    EXPECT_EQ(0, std::memcmp(drawn, back_buffer, SCREEN_BYTES));
    EXPECT_EQ(p.revealed, q.revealed);
    EXPECT_GT(p.revealed, 0);
}

TEST_F(Chat, EmptyReplyDrawsACursorOnTheFirstLine) {
    boot(false);
    static ChatPanel p;
    chat_set_message(&p, "", -1, 3000);
    EXPECT_EQ(p.line_count, 0);
    std::memset(back_buffer, 0, SCREEN_BYTES);
    // With no characters the typing ends at 77. Then 80 / 20 = 4 is even and shows the cursor,
    // while 100 / 20 = 5 is odd and leaves the body colour 240.
    EXPECT_EQ(chat_draw(&p, 80), 0); // nothing to type: the cursor blinks at once
    EXPECT_EQ(px(p.x + 9, p.y + 20), 247);
    std::memset(back_buffer, 0, SCREEN_BYTES);
    chat_draw(&p, 100);
    EXPECT_EQ(px(p.x + 9, p.y + 20), 240);
}

TEST_F(Chat, SoundsFollowThePanelTimeline) {
    boot(true);
    ASSERT_GE(sound_bip, 0);
    ASSERT_GE(sound_clic, 0);
    ASSERT_GE(sound_bourdon, 0);
    static ChatPanel p;
    chat_set_message(&p, "Je ne comprends pas ce que vous voulez dire, vraiment pas.", -1, 9028);
    // Steps of 10 ms let sound_update run between stretches of playing, so the volume fades can
    // progress.
    auto run_ms = [](int ms) { // let the card play, the main loop pumping
        for (int i = 0; i < ms / 10; i++) {
            machine_advance_ns(10000000);
            sound_update();
        }
    };
    ASSERT_EQ(music_load("audios\\musique.s3m"), 0);
    music_start_faded();
    EXPECT_TRUE(music_is_playing());
    chat_draw(&p, 0);
    EXPECT_TRUE(sfx_is_playing(sound_bip));
    EXPECT_TRUE(sfx_is_playing(sound_bourdon));
    EXPECT_EQ(sfx_get_volume(sound_bourdon), 0) << "the drone starts silent";
    run_ms(800);
    int mid = sfx_get_volume(sound_bourdon);
    // An even rise to 80 over 1.5 s would be near 42 after 800 ms; the wide limits only ask that
    // the fade is under way.
    EXPECT_GT(mid, 10);
    EXPECT_LT(mid, 80);
    run_ms(900);
    EXPECT_EQ(sfx_get_volume(sound_bourdon), 80) << "and swells to 80 over 1.5 s";
    // Panel time is whatever the caller passes: the machine has run 1.7 s by now, yet the panel is
    // only at tick 34.
    chat_draw(&p, 34);
    EXPECT_TRUE(music_is_playing()) << "the music fades out but plays on until tick 35";
    chat_draw(&p, 35);
    EXPECT_FALSE(music_is_playing()) << "paused at 35";
    // Clicks: at most one every 2 ticks, one whenever characters appeared.
    std::vector<int> clicks;
    // A click is seen through a change of last_click. The 122 ticks from 77 to 199 type about 43
    // characters, well above the 20 clicks required.
    int last = p.last_click;
    for (uint32_t t = 77; t < 200; t++) {
        chat_draw(&p, t);
        if (p.last_click != last) clicks.push_back(p.last_click);
        last = p.last_click;
    }
    ASSERT_GT(clicks.size(), 20u);
    for (size_t i = 1; i < clicks.size(); i++) EXPECT_GE(clicks[i] - clicks[i - 1], 2);
    // The drone fades out from duration - 70 and stops.
    chat_draw(&p, uint32_t(p.duration - 71));
    EXPECT_EQ(p.drone_fading, 0);
    chat_draw(&p, uint32_t(p.duration - 70));
    EXPECT_EQ(p.drone_fading, 1);
    run_ms(1000);
    EXPECT_FALSE(sfx_is_playing(sound_bourdon));
}
