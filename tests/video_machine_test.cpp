// video_machine_test.cpp -- presentation, the deferred palette upload, the DAC and .pal files on a
// modelled VGA.
#include "platform/pc.h"
#include "support/test_machine.h"
#include "video/timer.h"
#include "video/video.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The hooks take no argument, so they count in file-scope variables. boot() zeroes both last, and
// each test then sees only its own presents.
int pre_calls = 0, post_calls = 0;
void pre_hook() {
    pre_calls++;
}
void post_hook() {
    post_calls++;
}

// Each test calls boot() itself because the refresh rate picks the path under test: at 70.086 Hz
// the timer is expected to lock to the retrace, at 100.0 Hz to fall back.
class Video : public ::testing::Test {
protected:
    fs::path dir;
    // The directory name carries the process id and the test name, so tests running side by side
    // do not delete each other's files.
    void boot(double hz) {
        dir = fs::temp_directory_path() /
              ("mode13-video-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "images");
        test_machine_boot(hz, 0, dir.string());
        ASSERT_EQ(video_alloc_back_buffer(), 1);
        video_set_mode(0x13);
        Palette scratch;
        // The copy in scratch is thrown away. The tests rely on palette_shadow matching the DAC
        // after this read, since they build their changed palettes from the shadow.
        palette_read_hw(scratch);
        timer_install();
        // In locked mode this hook carries a pending palette change to the DAC, so the tests that
        // wait one tick for an upload depend on it.
        timer_set_retrace_hook(palette_upload_pending);
        pre_calls = post_calls = 0;
        booted = true;
    }
    // Runs after a failed assertion too. The hooks are detached before the timer, the back buffer
    // and the machine go away, so none can fire during the shutdown.
    void TearDown() override {
        if (!booted) return;
        video_set_pre_present_hook(nullptr);
        video_set_post_present_hook(nullptr);
        timer_set_retrace_hook(nullptr);
        timer_uninstall();
        video_set_mode(3);
        video_free_back_buffer();
        machine_shutdown();
        fs::remove_all(dir);
    }
    // A snapshot always delivers picture and palette together; the unwanted 64000 pixels go to a
    // static buffer to keep them off the stack.
    static void dac(uint8_t out[768]) {
        static uint8_t pixels[64000];
        machine_snapshot(pixels, out);
    }
    static void screen(uint8_t out[64000]) {
        uint8_t d[768];
        machine_snapshot(out, d);
    }
    void write_file(const char* name, size_t size) {
        std::vector<char> bytes(size);
        // The mask keeps each byte in the DAC's range 0..63: byte 0 is 3, byte 9 is 66 & 63 = 2.
        // The load test recomputes the same formula.
        for (size_t i = 0; i < size; i++) bytes[i] = char((i * 7 + 3) & 63);
        std::ofstream(dir / "images" / name, std::ios::binary).write(bytes.data(), long(size));
    }
    bool booted = false;
};

TEST_F(Video, ModeIsSetAndTheBufferIsZeroed) {
    boot(70.086);
    EXPECT_EQ(machine_video_mode(), 0x13);
    for (int i = 0; i < SCREEN_BYTES; i++) ASSERT_EQ(back_buffer[i], 0) << i;
    uint8_t d[768];
    dac(d);
    EXPECT_EQ(std::memcmp(d, palette_shadow, 768), 0); // the shadow was read from the DAC
}

TEST_F(Video, LockedPresentRunsThePreHookWaitsForTheTickThenCopies) {
    boot(70.086);
    ASSERT_EQ(timer_is_locked(), 1);
    video_set_pre_present_hook(pre_hook);
    video_set_post_present_hook(post_hook);
    // The pattern repeats every 256 bytes, which does not divide a 320-byte row, so row 1 starts
    // with 64 where row 0 starts with 0. A copy shifted by a row would not match.
    for (int i = 0; i < SCREEN_BYTES; i++) back_buffer[i] = uint8_t(i * 13);
    const uint32_t t = timer_tick_counter();
    video_present();
    EXPECT_EQ(timer_tick_counter(), t + 1);
    EXPECT_EQ(pre_calls, 1);
    EXPECT_EQ(post_calls, 1);
    static uint8_t shown[64000];
    screen(shown);
    EXPECT_EQ(std::memcmp(shown, back_buffer, SCREEN_BYTES), 0);
}

TEST_F(Video, FallbackPresentCopiesAtOnceWithoutThePreHook) {
    boot(100.0);
    ASSERT_EQ(timer_is_locked(), 0);
    // Installed although it must not run: the zero count below then shows that the fallback path
    // skips it.
    video_set_pre_present_hook(pre_hook);
    video_set_post_present_hook(post_hook);
    std::memset(back_buffer, 42, SCREEN_BYTES);
    const uint32_t t = timer_tick_counter();
    const uint64_t t0 = machine_time_ns();
    video_present();
    EXPECT_EQ(timer_tick_counter(), t);
    // One tick at 100 Hz lasts 10 ms, so less than 1 ms of machine time shows that the present did
    // not wait for one.
    EXPECT_LT(machine_time_ns() - t0, 1'000'000u);
    EXPECT_EQ(pre_calls, 0);
    EXPECT_EQ(post_calls, 1);
    static uint8_t shown[64000];
    screen(shown);
    EXPECT_EQ(shown[0], 42);
    EXPECT_EQ(shown[63999], 42);
}

TEST_F(Video, LockedPaletteChangeWaitsForTheRetraceAndWritesOnlyItsSpan) {
    boot(70.086);
    ASSERT_EQ(timer_is_locked(), 1);
    Palette pal;
    std::memcpy(pal, palette_shadow, 768);
    // XOR changes the byte whatever it held, so there is always a difference to find, and 0x21
    // touches only the low six bits.
    pal[16] = uint8_t(pal[16] ^ 0x21); // green of entry 5
    uint8_t before[768], after[768];
    dac(before);
    palette_apply(pal);
    // The shadow takes the new colours at once, ahead of the DAC. Code that reads the shadow sees
    // what was asked for, not yet what is displayed.
    EXPECT_EQ(std::memcmp(palette_shadow, pal, 768), 0);
    int lo, hi;
    ASSERT_EQ(palette_pending(&lo, &hi), 1);
    EXPECT_EQ(lo, 15);
    // The upper bound is exclusive: changed byte 16 widens to bytes 15..17 of its entry, reported
    // as 15 and 18.
    EXPECT_EQ(hi, 18);
    dac(after);
    EXPECT_EQ(std::memcmp(before, after, 768), 0); // not yet
    wait_next_tick(timer_tick_counter());
    EXPECT_EQ(palette_pending(&lo, &hi), 0);
    dac(after);
    EXPECT_EQ(std::memcmp(after, pal, 768), 0);
}

TEST_F(Video, TwoChangesBetweenRetracesMergeIntoOneUpload) {
    boot(70.086);
    ASSERT_EQ(timer_is_locked(), 1);
    Palette pal;
    std::memcpy(pal, palette_shadow, 768);
    // Adding 1 modulo 64 changes every byte, even 63, which becomes 0. Bytes 0..29 are entries
    // 0..9.
    for (int i = 0; i < 30; i++) pal[i] = uint8_t((pal[i] + 1) & 63);
    palette_apply(pal);
    for (int i = 300; i < 330; i++) pal[i] = uint8_t((pal[i] + 1) & 63);
    pal[5] = uint8_t((pal[5] + 1) & 63); // entry 1 changes again: the newest value is uploaded
    palette_apply(pal);
    int lo, hi;
    ASSERT_EQ(palette_pending(&lo, &hi), 1);
    EXPECT_EQ(lo, 0);
    // Bytes 300..329 are entries 100..109. The merged range runs from the lowest to the highest
    // change and so includes the unchanged entries 10..99 between them.
    EXPECT_EQ(hi, 330);
    // Applying the same palette again changes nothing, not even the pending range.
    palette_apply(pal);
    ASSERT_EQ(palette_pending(&lo, &hi), 1);
    EXPECT_EQ(hi, 330);
    wait_next_tick(timer_tick_counter());
    uint8_t d[768];
    dac(d);
    EXPECT_EQ(std::memcmp(d, pal, 768), 0);
}

TEST_F(Video, FallbackPaletteChangeIsWrittenDirectly) {
    boot(100.0);
    ASSERT_EQ(timer_is_locked(), 0);
    Palette pal;
    std::memcpy(pal, palette_shadow, 768);
    // Byte 765 is the red of entry 255, so the direct write has to reach the last entry.
    pal[765] = uint8_t((pal[765] + 5) & 63);
    palette_set(pal);
    int lo, hi;
    EXPECT_EQ(palette_pending(&lo, &hi), 0);
    uint8_t d[768];
    dac(d);
    EXPECT_EQ(std::memcmp(d, pal, 768), 0);
}

TEST_F(Video, SetEntryWritesAtOnceAndReadBackMatches) {
    boot(70.086);
    // No tick is waited for before the DAC is read, although the timer runs at the locking rate:
    // single entries do not go through the pending range. Entry 200 starts at byte 600.
    palette_set_entry(200, 1, 2, 3);
    palette_set_entry(256, 9, 9, 9); // outside the palette: ignored
    palette_set_entry(-1, 9, 9, 9);
    uint8_t d[768];
    dac(d);
    EXPECT_EQ(d[600], 1);
    EXPECT_EQ(d[601], 2);
    EXPECT_EQ(d[602], 3);
    Palette back;
    palette_read_hw(back);
    EXPECT_EQ(std::memcmp(back, d, 768), 0);
    EXPECT_EQ(std::memcmp(palette_get_shadow(), d, 768), 0);
}

TEST_F(Video, PalFilesShortAreRejectedLongAreCut) {
    boot(100.0); // direct writes: the DAC shows the result at once
    Palette before;
    std::memcpy(before, palette_shadow, 768);
    // A marker value: if a rejected file wrote even part of itself into loaded_palette, the loop
    // below would find it.
    std::memset(loaded_palette, 0x11, 768);
    write_file("short.pal", 767);
    write_file("long.pal", 800);
    write_file("empty.pal", 0);
    // The result is 2 for a file under 768 bytes, 1 for one that is absent and 0 on success. 767
    // bytes is the longest file that must still be refused.
    EXPECT_EQ(palette_load_file("images\\short.pal"), 2);
    EXPECT_EQ(palette_load_file("images\\empty.pal"), 2);
    EXPECT_EQ(palette_load_file("images\\absent.pal"), 1);
    EXPECT_EQ(std::memcmp(palette_shadow, before, 768), 0);
    for (int i = 0; i < 768; i++) ASSERT_EQ(loaded_palette[i], 0x11) << i;

    // The file was written as long.pal, so this also checks that the lookup ignores case and
    // accepts a backslash. Its last 32 bytes are not used.
    ASSERT_EQ(palette_load_file("images\\LONG.PAL"), 0);
    for (int i = 0; i < 768; i++) ASSERT_EQ(loaded_palette[i], (i * 7 + 3) & 63) << i;
    uint8_t d[768];
    dac(d);
    EXPECT_EQ(std::memcmp(d, loaded_palette, 768), 0);
}

TEST_F(Video, PalFileSavedThenLoadedRoundTrips) {
    boot(100.0);
    Palette pal;
    for (int i = 0; i < 768; i++) pal[i] = uint8_t((i * 5) & 63);
    const fs::path old = fs::current_path();
    // The saved file is expected in the current directory, so the test moves into its own and goes
    // back before TearDown removes it.
    fs::current_path(dir);
    // Saving returns 1 on success and 0 on failure, while loading returns 0 on success.
    EXPECT_EQ(palette_save_file("SAVED.PAL", pal), 1);
    EXPECT_EQ(palette_save_file("nodir\\SAVED.PAL", pal), 0);
    EXPECT_EQ(fs::file_size(dir / "SAVED.PAL"), 768u);
    EXPECT_EQ(palette_load_file("SAVED.PAL"), 0);
    fs::current_path(old);
    EXPECT_EQ(std::memcmp(loaded_palette, pal, 768), 0);
}

TEST_F(Video, ModeSwitchesBetweenTextAndGraphics) {
    boot(70.086);
    video_set_mode(3);
    EXPECT_EQ(machine_video_mode(), 3);
    video_set_mode(0x13);
    EXPECT_EQ(machine_video_mode(), 0x13);
}

} // namespace
