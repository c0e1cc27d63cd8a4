// scene_harness.cpp -- the headless machine, clock and frame probes of the scene tests.
#include "support/scene_harness.h"

#include "platform/model/machine.h"
#include "sound/sfx.h"
#include "sound/sound.h"
#include "support/s3m_writer.h"
#include "support/scene_media.h"
#include "support/test_machine.h"
#include "support/wav_file.h"
#include "toolkit/chat.h"
#include "toolkit/resources.h"
#include "video/clock.h"
#include "video/video.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// Runs one scene on a headless machine and a hand-driven clock, so that a test decides which ticks
// the scene sees. boot prepares the machine, start makes the setup call at the origin tick, and
// run_to or jump_to set the clock before each further call of the scene's entry function. The
// present hook takes no arguments, so these two globals carry the running harness's callback and
// origin to it. The probes then read the shared back_buffer and the shadow palette, and TearDown
// ends a scene still running before it dismantles the machine.
std::function<void(uint32_t)>* current_hook = nullptr;
uint32_t origin = 0;

void present_hook() {
    // current_hook points at the on_present member itself, so a test can set or clear the callback
    // after boot. An empty one is skipped, as calling an empty std::function throws.
    if (current_hook && *current_hook) (*current_hook)(tick_now() - origin);
}
} // namespace

void harness_write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

bool harness_write_wav(const fs::path& path, int frames) {
    fs::create_directories(path.parent_path());
    return wav_file_write(path.string(), wav_file_square(frames));
}

bool harness_write_module(const fs::path& path) {
    fs::create_directories(path.parent_path());
    S3mWriterSong song;
    song.samples.push_back(s3m_constant_sample(20000, 200));
    S3mWriterEvent e;
    e.row = 0;
    e.channel = 0;
    e.note = s3m_note(4, 0);
    e.instrument = 1;
    // One pattern holding one event; the song's default order list, 0 then 255, plays it.
    song.patterns = {{e}};
    return s3m_write_file(path.string(), song);
}

void SceneHarness::boot(const std::function<void(const fs::path&)>& write_media, bool card) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    // Parameterised tests have slashes in their names, which would turn the folder name into
    // nested folders.
    for (char& c : name)
        if (c == '/') c = '-';
    media = fs::temp_directory_path() / ("mode13-scene-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(media);
    fs::create_directories(media);
    MachineConfig c = test_machine_config();
    c.card = card ? MachineCard::Present : MachineCard::Absent;
    c.media_dir = media.string();
    machine_boot(c);
    // Set before the first ASSERT, which only returns from boot when it fails: TearDown then still
    // shuts the machine down.
    booted_ = true;
    ASSERT_EQ(video_alloc_back_buffer(), 1);
    if (write_media) write_media(media);
    // write_media may have drawn its pictures in the back buffer, so the scene gets a black one
    // again.
    if (back_buffer) std::memset(back_buffer, 0, SCREEN_BYTES);
    if (card) {
        ASSERT_EQ(sound_start(), 0);
        sound_ = true;
    }
    clock_set_manual(1);
    current_hook = &on_present;
    origin = origin_;
    video_set_post_present_hook(present_hook);
}

void SceneHarness::start() {
    // The clock moves before the entry call, so the setup sees exactly the origin tick.
    clock_set(origin_);
    at = 0;
    entry_();
    started_ = true;
}

void SceneHarness::run_to(uint32_t to) {
    // A target at or before the current tick makes no call, so tests must ask for rising ticks.
    while (at < to) {
        at++;
        clock_set(origin_ + at);
        entry_();
    }
}

void SceneHarness::jump_to(uint32_t to) {
    at = to;
    clock_set(origin_ + at);
    entry_();
}

void SceneHarness::finish() {
    // The last call falls on duration_ itself, where the runner cleans up. Clearing started_
    // afterwards keeps TearDown from ending the scene a second time.
    run_to(duration_);
    started_ = false;
}

void SceneHarness::stop() {
    jump_to(duration_);
    started_ = false;
}

void SceneHarness::TearDown() {
    on_present = nullptr; // it may hold references to the test's locals
    if (started_) {
        if (end_ == HarnessEnd::Jump)
            stop();
        else
            finish();
    }
    // The media folder and the machine exist only after boot, and booted_ is cleared below, so a
    // repeated call ends here.
    if (!booted_) return;
    video_set_post_present_hook(nullptr);
    current_hook = nullptr;
    // Music, scene resources and sound are let go while the machine still runs, and the back
    // buffer just before shutdown.
    music_unload();
    scene_resources_release();
    if (sound_) sound_stop();
    sound_ = false;
    clock_set_manual(0);
    video_free_back_buffer();
    machine_shutdown();
    booted_ = false;
    fs::remove_all(media);
}

uint8_t SceneHarness::px(int x, int y) {
    return back_buffer[y * 320 + x];
}

int SceneHarness::count(int x0, int y0, int x1, int y1, uint8_t lo, uint8_t hi) {
    int n = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            if (px(x, y) >= lo && px(x, y) <= hi) n++;
    return n;
}

int SceneHarness::text_on_frame(int x, int y, const char* text, uint8_t colour, const Font* font) {
    std::vector<uint8_t> frame(back_buffer, back_buffer + SCREEN_BYTES);
    const uint8_t probe = colour == 1 ? 2 : 1;
    // The text is drawn alone on a cleared buffer to learn which pixels it sets; the saved frame
    // is then checked at just those places. Pixels around the letters are not compared, and a text
    // that sets no pixel also gives 0.
    std::memset(back_buffer, 0, SCREEN_BYTES);
    font_draw_text(x, y, text, probe, font);
    int n = 0, wrong = 0;
    for (int i = 0; i < SCREEN_BYTES; i++)
        if (back_buffer[i] == probe) {
            n++;
            if (frame[size_t(i)] != colour) wrong++;
        }
    std::memcpy(back_buffer, frame.data(), SCREEN_BYTES);
    return wrong ? 0 : n;
}

int SceneHarness::glyph_on_frame(int x, int y, uint8_t code, uint8_t colour, const Font* font) {
    std::vector<uint8_t> frame(back_buffer, back_buffer + SCREEN_BYTES);
    std::memset(back_buffer, 0, SCREEN_BYTES);
    // 255 only marks the glyph's pixels here, whatever colour is expected. Unlike text_on_frame, a
    // mismatch fails the test and the full pixel count is still returned.
    font_draw_char(x, y, code, 255, font);
    int n = 0, wrong = 0;
    for (int i = 0; i < SCREEN_BYTES; i++)
        if (back_buffer[i] == 255) {
            n++;
            if (frame[size_t(i)] != colour) wrong++;
        }
    std::memcpy(back_buffer, frame.data(), SCREEN_BYTES);
    EXPECT_EQ(wrong, 0) << "code " << int(code) << " at " << x << ", " << y;
    return n;
}

std::vector<uint8_t> SceneHarness::entry(int i) {
    const uint8_t* p = palette_get_shadow() + 3 * i;
    return {p[0], p[1], p[2]};
}

void SceneHarness::expect_panel_dims_entry(uint32_t panel_tick, uint32_t before, int i,
                                           std::vector<uint8_t> rgb,
                                           std::initializer_list<uint32_t> ticks) {
    run_to(before);
    EXPECT_EQ(count(0, 0, 319, 199, 240, 255), 0);
    EXPECT_EQ(entry(i), rgb);
    for (uint32_t t : ticks) {
        // The ticks must be in rising order: for an earlier one the frame would stay where it is
        // while the level below is worked out for t.
        run_to(t);
        const int level = chat_dim_level(t - panel_tick);
        // Levels are in 256ths, rounded down: a component of 40 at level 128 gives 40 * 128 >> 8 =
        // 20.
        EXPECT_EQ(entry(i),
                  (std::vector<uint8_t>{uint8_t(rgb[0] * level >> 8), uint8_t(rgb[1] * level >> 8),
                                        uint8_t(rgb[2] * level >> 8)}))
            << t;
    }
    EXPECT_GT(count(0, 0, 319, 199, 240, 255), 1000) << "the panel";
}

void SceneHarness::expect_fades(uint32_t panel_tick, int i, std::vector<uint8_t> rgb,
                                std::initializer_list<FadeAt> cases) {
    for (const FadeAt& k : cases) {
        run_to(k.t);
        // Both levels are multiplied before one shift by 16, so rounding happens once: 60 at
        // levels 128 and 128 gives 60 * 16384 >> 16 = 15. Before panel_tick the panel counts as
        // 256, full level, because the unsigned difference would wrap.
        const uint32_t level =
            uint32_t(k.t >= panel_tick ? chat_dim_level(k.t - panel_tick) : 256) *
            uint32_t(phase_level(k.phase, k.permille));
        EXPECT_EQ(entry(i), (std::vector<uint8_t>{uint8_t(rgb[0] * level >> 16),
                                                  uint8_t(rgb[1] * level >> 16),
                                                  uint8_t(rgb[2] * level >> 16)}))
            << k.t;
    }
}

uint64_t SceneHarness::frame_hash(bool with_palette) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](const uint8_t* p, size_t n) {
        // Xor then multiply for each byte makes the result depend on the order of bytes as well as
        // their values.
        for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
    };
    mix(back_buffer, SCREEN_BYTES);
    if (with_palette) mix(palette_get_shadow(), 768);
    return h;
}

uint64_t SceneHarness::seen_frame_hash() {
    uint64_t h = 1469598103934665603ull;
    const uint8_t* pal = palette_get_shadow();
    // Hashes colours instead of indices: frames that use different entries of equal colour match,
    // and a change to an entry no pixel uses is not noticed.
    for (int i = 0; i < SCREEN_BYTES; i++)
        for (int k = 0; k < 3; k++) h = (h ^ pal[3 * back_buffer[i] + k]) * 1099511628211ull;
    return h;
}

void SceneHarness::write_png_if(const char* variable, const char* scene, uint32_t t) {
    const char* dir = std::getenv(variable);
    if (!dir) return;
    const fs::path file = fs::path(dir) / (std::string(scene) + "_" + std::to_string(t) + ".png");
    EXPECT_TRUE(scene_media_write_png(file, back_buffer, palette_get_shadow()));
}

void SceneHarness::expect_two_runs_alike(SetupFrame setup, const char* scene,
                                         const std::vector<uint32_t>& shown,
                                         const std::function<void()>& freed, FrameHash hash) {
    std::string variable = "MODE13_" + std::string(scene) + "_PNG";
    for (char& c : variable) c = char(std::toupper(static_cast<unsigned char>(c)));
    std::vector<uint64_t> runs[2];
    for (int run = 0; run < 2; run++) {
        on_present = [&](uint32_t t) {
            // Only the setup's frame, at t = 0, is treated specially. Skip records nothing for it,
            // and Pixels hashes its indices without the palette even when hash is Seen.
            if (hash == FrameHash::Seen && (t > 0 || setup == SetupFrame::Whole))
                runs[run].push_back(seen_frame_hash());
            else if (t > 0 || setup == SetupFrame::Whole)
                runs[run].push_back(frame_hash());
            else if (setup == SetupFrame::Pixels)
                runs[run].push_back(frame_hash(false));
            if (run == 0)
                for (uint32_t s : shown)
                    if (s == t) write_png_if(variable.c_str(), scene, t);
        };
        start();
        finish();
        // The callback holds references to this function's locals, so it is dropped before the
        // next run or the return.
        on_present = nullptr;
        freed();
        at = 0;
    }
    // The frame at duration_ is not counted: a duration of 100 gives 99 / 2 = 49 frames, at ticks
    // 2 to 98.
    const size_t drawn = (duration_ - 1) / 2; // every second tick after the setup's
    EXPECT_EQ(runs[0].size(), setup == SetupFrame::Skip ? drawn : drawn + 1);
    EXPECT_EQ(runs[0], runs[1]);
}
