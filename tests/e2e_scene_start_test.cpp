// e2e_scene_start_test.cpp -- a run started at a later scene is the whole show from there: the
// recording from scene n holds the whole show's frames and sound from scene n's first tick on,
// and the player's key table is what the usage text, the README and the manual page list.
#include "app/show.h"
#include "platform/frontends/player_controls.h"
#include "support/avi_reader.h"
#include "support/scratch_dir.h"
#include "support/test_machine.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Recording {
    std::vector<std::vector<uint8_t>> frames; // decoded, BGR0
    std::vector<std::vector<uint8_t>> sound;  // each tick's PCM chunk
};

// Records the show with the given extra options in a scratch folder, from show tick `start_tick`
// when it is not 0 (as the host starts a run again for a seek), and reads the file back.
Recording record(const std::vector<std::string>& extra, uint32_t start_tick = 0) {
    const ScratchDir scratch("scene-start");
    std::vector<std::string> args = {"/REC", "R.AVI", "/FAST"};
    args.insert(args.end(), extra.begin(), extra.end());
    test_machine_boot(70.086);
    ::testing::internal::CaptureStdout();
    const int rc = test_show_main(args, start_tick);
    ::testing::internal::GetCapturedStdout();
    machine_shutdown();
    Recording r;
    EXPECT_EQ(rc, 0);
    avitest::AviFile avi;
    EXPECT_EQ(avitest::parse_avi(avitest::read_bytes("R.AVI"), &avi), "");
    EXPECT_EQ(avitest::read_recording(
                  avi, [&](const std::vector<uint8_t>& image) { r.frames.push_back(image); },
                  [&](const std::vector<uint8_t>& pcm) { r.sound.push_back(pcm); }),
              "");
    return r;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// From the first ticks of scenes 3, 10 and 11, and from ticks inside scenes 5 and 9 (where a seek
// starts the run), every frame and every tick of sound to the end is the whole show's: the music
// (notes held, volumes, fades, effect memories), the sounds still playing from before, and the
// pictures of the start scene up to the start tick, though the scenes before it drew nothing.
TEST(SceneStart, ARecordingFromAnySceneIsTheWholeShowFromThere) {
    const Recording whole = record({});
    ASSERT_EQ(whole.frames.size(), show_length_ticks());
    ASSERT_EQ(whole.sound.size(), show_length_ticks());
    struct Start {
        int scene;       // /SCENE n, or
        uint32_t inside; // ticks into scene `scene` (then no /SCENE)
    };
    for (const Start& start :
         {Start{3, 0}, Start{10, 0}, Start{11, 0}, Start{5, 777}, Start{9, 1501}}) {
        SCOPED_TRACE(std::to_string(start.scene) + " + " + std::to_string(start.inside));
        const uint32_t first = show_scene_first_tick(start.scene - 1) + start.inside;
        const Recording part =
            start.inside ? record({}, first) : record({"/SCENE", std::to_string(start.scene)});
        ASSERT_EQ(part.frames.size(), show_length_ticks() - first);
        ASSERT_EQ(part.sound.size(), part.frames.size());
        uint32_t sound_differs = 0, frames_differ = 0;
        for (size_t t = 0; t < part.frames.size(); t++) {
            sound_differs += part.sound[t] != whole.sound[first + t];
            frames_differ += part.frames[t] != whole.frames[first + t];
        }
        EXPECT_EQ(sound_differs, 0u);
        EXPECT_EQ(frames_differ, 0u);
    }
}

// Each control's help line is in the usage text, and its keys and help in the README's table and
// the manual page's list; the keys the page and the window share do the same.
TEST(SceneStart, ThePlayersKeysAreListedFromTheirTable) {
    const std::string readme = read_text(std::string(MODE13_SOURCE_DIR) + "/README.md");
    const std::string manual = read_text(std::string(MODE13_SOURCE_DIR) + "/dist/mode13.6");
    const std::string usage = options_usage;
    for (const PlayerControl& c : player_controls) {
        SCOPED_TRACE(c.keys);
        EXPECT_NE(usage.find(player_control_line(c) + "\n"), std::string::npos);
        std::string row = "| ";
        row.append(c.keys).append(" | ").append(c.help).append(" |");
        EXPECT_NE(readme.find(row), std::string::npos);
        if (c.action != PlayerAction::Quit) {
            EXPECT_NE(manual.find(std::string(".B ") + c.keys + "\n"), std::string::npos);
        }
        for (const PlayerControl& other : player_controls)
            for (int i = 0; c.page_keys[i]; i++)
                for (int j = 0; other.window_keys[j]; j++)
                    if (std::string(c.page_keys[i]) == other.window_keys[j]) {
                        EXPECT_EQ(int(c.action), int(other.action)) << c.page_keys[i];
                    }
    }
    EXPECT_NE(player_controls_json().find("\"action\":\"previous-scene\""), std::string::npos);
}
