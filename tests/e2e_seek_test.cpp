// e2e_seek_test.cpp -- seeking a live run: after each seek the picture on show is the whole
// show's recorded frame of the target tick, and the sound that follows is the recording's.
#include "app/show.h"
#include "platform/model/machine.h"
#include "sound/blaster.h"
#include "sound/voices.h"
#include "support/avi_reader.h"
#include "support/scratch_dir.h"
#include "support/test_machine.h"
#include "video/video.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

struct Recording {
    size_t frame_count = 0;
    std::map<uint32_t, std::vector<uint8_t>> frames; // the frames asked for, decoded (BGR0)
    std::vector<int16_t> sound;
};

Recording record_whole_show(const std::vector<uint32_t>& keep) {
    const ScratchDir scratch("seek");
    test_machine_boot(70.086);
    ::testing::internal::CaptureStdout();
    const int rc = test_show_main({"/REC", "R.AVI", "/FAST"});
    ::testing::internal::GetCapturedStdout();
    machine_shutdown();
    Recording r;
    EXPECT_EQ(rc, 0);
    avitest::AviFile avi;
    EXPECT_EQ(avitest::parse_avi(avitest::read_bytes("R.AVI"), &avi), "");
    const auto frame = [&](const std::vector<uint8_t>& image) {
        if (std::find(keep.begin(), keep.end(), uint32_t(r.frame_count)) != keep.end())
            r.frames[uint32_t(r.frame_count)] = image;
        r.frame_count++;
    };
    const auto sound = [&](const std::vector<uint8_t>& pcm) {
        const size_t at = r.sound.size();
        r.sound.resize(at + pcm.size() / 2);
        std::memcpy(r.sound.data() + at, pcm.data(), pcm.size() / 2 * 2);
    };
    EXPECT_EQ(avitest::read_recording(avi, frame, sound), "");
    return r;
}

// The picture in VGA memory through the show's palette, as a recording's frame holds it (BGR0).
std::vector<uint8_t> vga_as_frame() {
    uint8_t pixels[64000], dac[768];
    machine_snapshot(pixels, dac);
    const uint8_t* pal = palette_get_shadow();
    std::vector<uint8_t> out(64000 * 4);
    for (int i = 0; i < 64000; i++) {
        const uint8_t* c = pal + 3 * pixels[i];
        out[4 * i + 0] = machine_dac_level(c[2]);
        out[4 * i + 1] = machine_dac_level(c[1]);
        out[4 * i + 2] = machine_dac_level(c[0]);
        out[4 * i + 3] = 0;
    }
    return out;
}

struct Landing {
    uint32_t tick;
    std::vector<uint8_t> picture;
    std::vector<int16_t> sound;
    // Passes after the landing's before the show first started a sound or moved a sound's
    // volume, or started a scene (whose setup takes the live machine's time, and whose first
    // frame starts the music's fade): the live driver mixes those ahead, where a recording puts
    // them at their tick's first frame. The sound is the recording's at least up to there.
    uint32_t quiet_passes = 0;
};

// What the show last told the voices: each one's start (its serial) and the volume it goes to.
std::vector<std::pair<uint32_t, int>> voice_orders() {
    std::vector<std::pair<uint32_t, int>> out;
    for (int v = 0; v < VOICE_COUNT; v++)
        out.push_back({voice_state(v)->serial, voice_state(v)->target});
    return out;
}
std::vector<std::pair<uint32_t, int>> orders_at_landing;
bool orders_moved = false;

std::vector<uint32_t> targets;
size_t next_target = 0;
bool across_wrap_done = false;
uint32_t wrap_target = 0;
int passes_since = -1;
std::vector<Landing> landings;

void on_tick(uint32_t tick) {
    const bool was = machine_seeking();
    machine_note_show_tick(tick);
    if (was && !machine_seeking()) {
        machine_take_audio(); // what the card played before: not the seek's
        landings.push_back({tick, vga_as_frame(), {}});
        passes_since = 0;
        orders_at_landing = voice_orders();
        orders_moved = false;
        return;
    }
    if (passes_since < 0 || machine_seeking()) return;
    if (voice_orders() != orders_at_landing ||
        machine_scene_of(tick) != machine_scene_of(landings.back().tick))
        orders_moved = true;
    if (!orders_moved) landings.back().quiet_passes++;
    if (++passes_since < 40) return;
    passes_since = -1;
    if (!landings.empty() && landings.back().sound.empty())
        landings.back().sound = machine_take_audio();
    if (next_target < targets.size()) {
        machine_seek(targets[next_target++]);
    } else if (!across_wrap_done) {
        across_wrap_done = true; // 10 s on from near the end: scene 1 of the next pass
        wrap_target = (machine_show_tick() + 700) % machine_show_length();
        machine_seek(machine_show_tick() + 700);
    } else {
        machine_request_quit();
    }
}

} // namespace

TEST(Seek, LandsOnTheRecordingsPictureAndSound) {
    std::vector<uint32_t> starts;
    for (int k = 0; k < SCENE_COUNT; k++) starts.push_back(show_scene_first_tick(k));
    const uint32_t length = show_length_ticks();
    // First and last seconds of scenes, their middles, backwards and forwards (once ahead in the
    // scene the show is in), and the last one near the end, from which the next seek goes across
    // the wrap.
    targets = {starts[2] + 10,  starts[4] - 5,    starts[1] + 3,    starts[3] + 1200,
               starts[5] + 35,  starts[6] - 2,    starts[7] + 1,    starts[8] + 69,
               starts[9] - 69,  starts[10] + 20,  starts[9] + 1000, starts[9] + 1500,
               starts[4] + 500, starts[1] + 1234, starts[7] + 2000, starts[3],
               starts[0] + 100, starts[10] - 1,   starts[8] + 1500, starts[0] + 2,
               length - 200};
    std::vector<uint32_t> keep = targets;
    // The seek across the wrap goes 10 s on from 40 passes after landing at length - 200.
    keep.push_back((length - 200 + 40 + 700) % length);
    keep.push_back((length - 200 + 41 + 700) % length);
    for (size_t i = 0, n = keep.size(); i < n; i++) keep.push_back(keep[i] + 1);
    const Recording rec = record_whole_show(keep);
    ASSERT_EQ(rec.frame_count, length);
    next_target = 0;
    across_wrap_done = false;
    landings.clear();
    passes_since = 0; // the first seek 40 passes into the run

    MachineConfig c = test_machine_config(70.086, MachineCard::Present);
    c.keep_audio = true;
    machine_boot(c);
    machine_set_timeline(starts, length);
    show_set_tick_observer(on_tick);
    std::vector<std::string> args;
    int rc = test_show_main(args);
    uint32_t at = 0;
    while (machine_take_restart(&at)) rc = test_show_main({}, at);
    show_set_tick_observer(nullptr);
    machine_shutdown();
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(landings.size(), targets.size() + 1);
    // Most landings are followed by 40 passes with no new sound and no new scene: there the whole
    // stretch the card played is compared.
    EXPECT_GE(std::count_if(landings.begin(), landings.end(),
                            [](const Landing& l) { return l.quiet_passes >= 40; }),
              long(landings.size() / 2));
    for (size_t i = 0; i < landings.size(); i++) {
        const Landing& l = landings[i];
        const uint32_t want = i < targets.size() ? targets[i] : wrap_target;
        SCOPED_TRACE("target " + std::to_string(want));
        EXPECT_GE(l.tick, want);
        EXPECT_LE(l.tick, want + 1);
        ASSERT_TRUE(rec.frames.count(l.tick));
        const bool same = l.picture == rec.frames.at(l.tick);
        EXPECT_TRUE(same);
        // The sound the card plays from the landing on is the recording's from the landing's
        // tick: the music where the whole show has it, with the sounds started before. What
        // the card plays first was mixed at the landing's pass, or ahead of it by at most the
        // driver's lead and a tick when the pass came a tick late; the card may have played a
        // few frames of it before the pass ended.
        long best = 0;
        size_t best_run = 0;
        for (long off = -long(TARGET_LEAD) - 630; off <= 315; off++) {
            const long at = long(l.tick) * 315 + off;
            if (at < 0) continue;
            size_t run = 0;
            while (run < l.sound.size() && size_t(at) + run < rec.sound.size() &&
                   l.sound[run] == rec.sound[size_t(at) + run])
                run++;
            if (run > best_run) best_run = run, best = off;
        }
        std::printf("seek to %u: picture %s, %zu of %zu sound frames the recording's (from %ld)\n",
                    l.tick, same ? "the recording's" : "differs", best_run, l.sound.size(), best);
        // Up to the first sound the show starts or changes after the landing (placed by the live
        // driver's time from then on, as in a run that never seeked), every frame.
        const size_t quiet = std::min(l.sound.size(), size_t(l.quiet_passes) * 315);
        std::printf("  %u quiet passes\n", l.quiet_passes);
        EXPECT_GT(l.sound.size(), 12000u);
        EXPECT_GE(best_run + 630, quiet);
    }
}
