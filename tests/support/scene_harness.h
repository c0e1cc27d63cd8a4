// scene_harness.h -- a headless machine for one scene's tests: a media folder of its own, the
// manual clock, one runner call per tick as the main loop makes, and frame probes.
#pragma once

#include "core/scene.h"
#include "gfx/font.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

// How TearDown ends a scene still running: with every frame up to its end, or with one call at
// its end after a stall.
enum class HarnessEnd { RunFrames, Jump };

class SceneHarness : public ::testing::Test {
protected:
    static constexpr uint32_t ORIGIN = 5000; // default tick of the scene's setup

    SceneHarness(SceneEntryFn entry, uint32_t duration, uint32_t origin = ORIGIN,
                 HarnessEnd end = HarnessEnd::RunFrames)
        : entry_(entry), duration_(duration), origin_(origin), end_(end) {}

    std::filesystem::path media;
    uint32_t at = 0; // elapsed ticks of the last call
    // Called after every present with the scene's elapsed ticks.
    std::function<void(uint32_t)> on_present;

    // Boots the machine on a fresh media folder, which write_media fills (with a back buffer
    // already there), with or without a sound card.
    void boot(const std::function<void(const std::filesystem::path&)>& write_media, bool card);
    void start();              // the scene's setup, at the origin tick
    void run_to(uint32_t to);  // one call per tick up to elapsed `to`
    void jump_to(uint32_t to); // one call at elapsed `to` after a stall
    void finish();             // to the scene's end: the runner cleans up
    void stop();               // straight to the scene's end, without the frames in between
    // Ends a running scene as the HarnessEnd says, unloads the music and shuts the machine down;
    // a second call does nothing.
    void TearDown() override;

    static uint8_t px(int x, int y);
    // Pixels of colours lo..hi in the rectangle, corners included.
    static int count(int x0, int y0, int x1, int y1, uint8_t lo, uint8_t hi);
    // Every set pixel of the text drawn with the font in the colour at (x, y) has that colour on
    // the frame; returns how many there are (0 when one is missing). Leaves the frame as it was.
    static int text_on_frame(int x, int y, const char* text, uint8_t colour, const Font* font);
    // Every set pixel of the glyph of `code` at (x, y) is on the frame in the colour, which it
    // expects; returns how many there are. Leaves the frame as it was.
    static int glyph_on_frame(int x, int y, uint8_t code, uint8_t colour, const Font* font);
    // Screen entry i after the fade, as {r, g, b}.
    static std::vector<uint8_t> entry(int i);
    // The chat panel opening at panel_tick: at tick `before` (just before it), no interface colour
    // (240..255) on the frame and screen entry i at rgb; at each of `ticks` (from panel_tick on,
    // in the body) entry i dimmed by chat_dim_level; at the last, the panel on the frame.
    void expect_panel_dims_entry(uint32_t panel_tick, uint32_t before, int i,
                                 std::vector<uint8_t> rgb, std::initializer_list<uint32_t> ticks);
    // A frame's place in the scene's fades: its tick and the phase and permille it falls in.
    struct FadeAt {
        uint32_t t, phase, permille;
    };
    // At each tick, screen entry i = rgb x the panel's level (from panel_tick on) x phase_level,
    // as palette_fade combines them.
    void expect_fades(uint32_t panel_tick, int i, std::vector<uint8_t> rgb,
                      std::initializer_list<FadeAt> cases);
    // FNV-1a of the frame and, with_palette, the screen palette.
    static uint64_t frame_hash(bool with_palette = true);
    // FNV-1a of the picture as seen: every pixel's colour through the screen palette.
    static uint64_t seen_frame_hash();
    // A frame with its palette as a PNG, when the variable names a folder.
    static void write_png_if(const char* variable, const char* scene, uint32_t t);

    // How two runs compare the setup's black frame, which keeps the palette that was on the
    // screen before: not at all, by its pixels only, or whole (the scene set its palette).
    enum class SetupFrame { Skip, Pixels, Whole };
    // What a frame's hash covers: its bytes and palette (frame_hash), or what is seen
    // (seen_frame_hash).
    enum class FrameHash { Bytes, Seen };
    // Runs the scene twice from its setup to its end, hashing every frame presented: both runs
    // give the same frames, one per frame the scene draws. After each run `freed` checks what the
    // cleanup released. <SCENE>_PNG=folder (MODE13_SCENE05_PNG for "scene05") writes the `shown`
    // frames of the first run as PNG files.
    void expect_two_runs_alike(SetupFrame setup, const char* scene,
                               const std::vector<uint32_t>& shown,
                               const std::function<void()>& freed,
                               FrameHash hash = FrameHash::Bytes);

private:
    SceneEntryFn entry_;
    uint32_t duration_;
    uint32_t origin_;
    HarnessEnd end_;
    bool booted_ = false;
    bool sound_ = false;
    bool started_ = false;
};

// Writes bytes to a file, making its folder.
void harness_write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// Writes a square-wave WAV file of `frames` frames, making its folder; false when it cannot.
bool harness_write_wav(const std::filesystem::path& path, int frames);
// Writes a small S3M module, making its folder: one long constant sample played on the first row.
// False when it cannot.
bool harness_write_module(const std::filesystem::path& path);
