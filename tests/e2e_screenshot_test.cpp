// e2e_screenshot_test.cpp -- the window's picture against the recording: the show's picture at
// each retrace, through the DAC as the window and its screenshots widen it, is the recorded frame
// of its tick, colour for colour. (The PNG files hold exactly that picture:
// platform_controls_test.)
#include "app/show.h"
#include "platform/frontends/png.h"
#include "platform/model/machine.h"
#include "support/avi_reader.h"
#include "support/scratch_dir.h"
#include "support/test_machine.h"
#include "video/clock.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

// The picture on show at each tick of the recording: the last retrace of the tick wins (the
// palette set for a frame reaches the DAC at the retrace after its present).
std::map<uint32_t, std::vector<uint8_t>>* shown = nullptr;

void at_retrace(uint64_t) {
    std::vector<uint8_t> rgb(192000);
    machine_picture_rgb(rgb.data());
    (*shown)[tick_now()] = std::move(rgb);
}

std::vector<int> scenes_told;
void tell_scene(int scene) {
    scenes_told.push_back(scene);
}

} // namespace

TEST(Screenshot, IsTheRecordedFrameOfItsTick) {
    const ScratchDir scratch("shot-e2e");
    std::map<uint32_t, std::vector<uint8_t>> pictures;
    shown = &pictures;
    test_machine_boot(70.086);
    machine_set_retrace_observer(at_retrace);
    show_set_scene_observer(tell_scene);
    ::testing::internal::CaptureStdout();
    const int rc =
        test_show_main({"/SCENE", "2", "/REC", "SHOT.AVI", "/TIME", "3", "/FADE", "0", "/FAST"});
    ::testing::internal::GetCapturedStdout();
    machine_set_retrace_observer(nullptr);
    show_set_scene_observer(nullptr);
    machine_shutdown();
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(scenes_told, std::vector<int>{2}); // the window's title names the scene on show

    // The picture on show from the retrace that began tick t is the one presented for the tick
    // before it: the recording's frame t - 1 (its first frame is the scene's setup, tick 0).
    avitest::AviFile avi;
    ASSERT_EQ(avitest::parse_avi(avitest::read_bytes("SHOT.AVI"), &avi), "");
    std::vector<std::vector<uint8_t>> frames;
    ASSERT_EQ(avitest::read_recording(
                  avi,
                  [&](const std::vector<uint8_t>& image) {
                      frames.push_back(avitest::bgr0_to_rgb24(image.data(), 64000));
                  },
                  [](const std::vector<uint8_t>&) {}),
              "");
    ASSERT_EQ(frames.size(), 210u);
    int compared = 0, changed = 0;
    const std::vector<uint8_t>* previous = nullptr;
    for (const auto& [t, picture] : pictures) {
        if (t == 0 || t > frames.size()) continue;
        SCOPED_TRACE(t);
        EXPECT_TRUE(picture == frames[t - 1]);
        compared++;
        if (previous && *previous != picture) changed++;
        previous = &picture;
    }
    EXPECT_GT(compared, 100);
    EXPECT_GT(changed, 50); // the scene moves: the pictures compared are not one picture
}
