// sound_voices_test.cpp -- sample voices: stealing, steps, ramps, saturation, one-shot ends.
#include "sound/voices.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

namespace {

// Loads a sample made of the given frames into the lowest free slot.
int load(std::initializer_list<int16_t> frames, uint32_t rate = 22050) {
    // Samples go into the lowest free slot, so after SetUp the first load gets slot 0. The buffer
    // comes from malloc and is handed to sample_store; the tests don't free it themselves.
    int slot = sample_free_slot();
    auto* data = static_cast<int16_t*>(std::malloc(frames.size() * sizeof(int16_t)));
    int i = 0;
    for (int16_t f : frames) data[i++] = f;
    sample_store(slot, data, uint32_t(frames.size()), rate, 16);
    return slot;
}

// With every frame equal, the mixed output depends on the volume alone, so a ramp can be read
// straight from the output frames.
int load_constant(int16_t value, uint32_t frames, uint32_t rate = 22050) {
    int slot = sample_free_slot();
    auto* data = static_cast<int16_t*>(std::malloc(frames * sizeof(int16_t)));
    for (uint32_t i = 0; i < frames; i++) data[i] = value;
    sample_store(slot, data, frames, rate, 16);
    return slot;
}

// mix_voices adds to what the buffer already holds. The base value plays the part of music mixed
// earlier, and the default of 0 shows the voices alone.
std::vector<int16_t> mix(uint32_t count, int16_t base = 0) {
    std::vector<int16_t> out(count, base);
    mix_voices(out.data(), count);
    return out;
}

// Slots, voices and the mix rate are global state. Clearing them before each test makes slot and
// voice numbers predictable, and the fixed rate of 22050 is what the steps and ramp lengths below
// are worked out from.
class VoicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        samples_free_all();
        samples_set_rate(22050);
    }
    void TearDown() override { samples_free_all(); }
};

TEST_F(VoicesTest, FifthVoiceStealsTheOldestUnprotectedVoice) {
    int a = load({1}), b = load({2}), c = load({3}), d = load({4}), e = load({5}), f = load({6});
    ASSERT_EQ(voice_play(a, VOICE_LOOP | VOICE_KEEP, 256), 0); // voice 0, oldest but protected
    ASSERT_EQ(voice_play(b, VOICE_LOOP, 256), 0);              // voice 1
    ASSERT_EQ(voice_play(c, VOICE_LOOP, 256), 0);              // voice 2
    ASSERT_EQ(voice_play(d, VOICE_LOOP, 256), 0);              // voice 3
    // This frees voice 1 in the middle of the order, so that age and index disagree when the next
    // steal has to choose.
    voices_stop_sample(b);
    ASSERT_EQ(voice_play(e, VOICE_LOOP, 256), 0); // the free voice 1, now the newest
    EXPECT_EQ(voice_state(1)->slot, e);
    EXPECT_EQ(voices_active_count(), 4);

    // All busy: voice 2 (c) is the oldest without VOICE_KEEP, though voice 1 has a lower index.
    ASSERT_EQ(voice_play(f, 0, 256), 0);
    EXPECT_EQ(voice_state(2)->slot, f);
    EXPECT_EQ(sample_is_playing(a), 1);
    EXPECT_EQ(sample_is_playing(c), 0);
    EXPECT_EQ(sample_is_playing(d), 1);
    EXPECT_EQ(sample_is_playing(e), 1);

    voices_stop_all();
    // One sample may hold several voices at once. With all four protected there is nothing to
    // steal, so the next play returns 7 and leaves the four running.
    for (int i = 0; i < 4; i++) ASSERT_EQ(voice_play(a, VOICE_KEEP, 256), 0);
    EXPECT_EQ(voice_play(b, 0, 256), 7);
    EXPECT_EQ(voices_active_count(), 4);
}

TEST_F(VoicesTest, PlayRejectsBadSlotsAndClampsVolume) {
    int a = load({1000});
    EXPECT_EQ(voice_play(-1, 0, 256), 6);
    EXPECT_EQ(voice_play(32, 0, 256), 6);
    EXPECT_EQ(voice_play(a + 1, 0, 256), 6); // empty slot
    // The extra bits 4 and 8 must be dropped and the volume 300 limited to 256, which is full
    // volume.
    ASSERT_EQ(voice_play(a, VOICE_LOOP | 4 | 8, 300), 0);
    EXPECT_EQ(voice_state(0)->flags, VOICE_LOOP); // only two flag bits kept
    EXPECT_EQ(sample_volume(a), 256);
    voices_set_volume(a, -7);
    EXPECT_EQ(sample_volume(a), 0);
    voices_set_volume(a, 128);
    EXPECT_EQ(sample_volume(a), 128);
    // Half volume: 1000 * 128 / 256 = 500.
    EXPECT_EQ(mix(1)[0], 500);
}

// A step is the number of source frames per mixed frame in 16.16 fixed point, so 1 << 16 means
// equal rates.
struct StepCase {
    uint32_t mix_rate, rate, step;
};

// The step is rate * 65536 / mix_rate, rounded down: 8000 at 22050 gives 23777.2, so 23777. A
// result of 0 is raised to 1, so that a voice still moves forward, and a result too large for 32
// bits stays at 0xFFFFFFFF.
TEST_F(VoicesTest, StepFollowsTheRateRatio) {
    for (StepCase c :
         {StepCase{22050, 11025, 0x8000}, StepCase{22050, 44100, 2 << 16},
          StepCase{22050, 22050, 1 << 16}, StepCase{22050, 8000, 23777}, StepCase{22050, 1, 2},
          StepCase{22050, 0, 1}, StepCase{200000, 1, 1}, StepCase{22050, 0xFFFFFFFF, 0xFFFFFFFF}}) {
        EXPECT_EQ(sample_step(c.rate, c.mix_rate), c.step) << c.rate << " at " << c.mix_rate;
    }
    int s = load({5}, 48000);
    EXPECT_EQ(sample_slot(s)->step, sample_step(48000, 22050));
}

TEST_F(VoicesTest, HalfRateRepeatsFramesAndDoubleRateSkipsThem) {
    int slow = load({10, 20, 30}, 11025);
    ASSERT_EQ(voice_play(slow, 0, 256), 0);
    // The step is 0x8000, so each source frame is heard twice. The voice ends after six frames and
    // the last two stay as they were.
    EXPECT_EQ(mix(8), (std::vector<int16_t>{10, 10, 20, 20, 30, 30, 0, 0}));
    EXPECT_EQ(voices_active_count(), 0);

    int fast = load({1, 2, 3, 4, 5, 6, 7, 8}, 44100);
    ASSERT_EQ(voice_play(fast, VOICE_LOOP, 256), 0);
    // The step is two frames: positions 0, 2, 4 and 6 are played, 8 wraps to 0, then 2 is played,
    // which leaves the position at 4.
    EXPECT_EQ(mix(6), (std::vector<int16_t>{1, 3, 5, 7, 1, 3}));
    EXPECT_EQ(sample_position(fast), 4u);
}

TEST_F(VoicesTest, RampToZeroOver900msStopsTheVoiceAfter19845Frames) {
    int s = load_constant(1000, 100);
    ASSERT_EQ(voice_play(s, VOICE_LOOP, 256), 0);
    voices_ramp_volume(s, 0, 900);
    EXPECT_EQ(voice_state(0)->ramp_left, 19845);
    // 900 ms at 22050 Hz is 19845 frames. Mixing one frame fewer leaves the voice alive on the
    // last frame of its ramp.
    std::vector<int16_t> out(19844);
    for (size_t at = 0; at < out.size(); at += 256)
        mix_voices(out.data() + at, uint32_t(std::min<size_t>(256, out.size() - at)));
    EXPECT_EQ(out[0], 1000);
    EXPECT_LT(out[10000], 1000);
    EXPECT_GT(out[10000], 0);
    EXPECT_EQ(voices_active_count(), 1);
    std::vector<int16_t> last = mix(4);
    EXPECT_EQ(voices_active_count(), 0);
    EXPECT_EQ(last[1], 0); // nothing after the frame that ended the ramp
    EXPECT_EQ(sample_volume(s), 0);

    ASSERT_EQ(voice_play(s, VOICE_LOOP, 256), 0);
    voices_ramp_volume(s, 0, 0); // at once
    EXPECT_EQ(voices_active_count(), 0);
}

TEST_F(VoicesTest, RampFromZeroTo80Over1500msLandsExactly) {
    int s = load_constant(32767, 64);
    ASSERT_EQ(voice_play(s, VOICE_LOOP, 0), 0);
    voices_ramp_volume(s, 80, 1500);
    EXPECT_EQ(voice_state(0)->vol_step, 158);
    EXPECT_EQ(voice_state(0)->ramp_left, 33075);
    int16_t prev = 0;
    // The ramp is mixed in pieces of 256 with a last one of 51, so it ends exactly with the last
    // buffer. The output may stay level between frames but must not fall.
    for (int left = 33075; left > 0; left -= 256) {
        std::vector<int16_t> out = mix(uint32_t(std::min(left, 256)));
        EXPECT_GE(out.front(), prev);
        prev = out.back();
    }
    // The step is rounded down from 158.5, and 33075 steps of 158 reach only 5225850 of 5242880.
    // The end of the ramp therefore has to set the target itself.
    EXPECT_EQ(voice_state(0)->volume, 80 << 16);
    EXPECT_EQ(voice_state(0)->ramp_left, 0);
    EXPECT_EQ(voices_active_count(), 1);
    // The 16.16 volume shifted right by 9 is a gain in which 32768 means full volume: 80 gives
    // 10240, and 32767 * 10240 >> 15 is 10239.
    EXPECT_EQ(mix(1)[0], (32767 * ((80 << 16) >> 9)) >> 15);
    voices_ramp_volume(s, 300, 1);
    EXPECT_EQ(voice_state(0)->target, 256); // clamped
    // One millisecond is 22.05 frames, rounded down to 22.
    EXPECT_EQ(voice_state(0)->ramp_left, 22);
}

struct SatCase {
    int16_t music, sample;
    int volume;
    int16_t expect;
};

// Sums are held at the 16-bit limits instead of wrapping. Scaling rounds towards minus infinity:
// -3 at volume 128 is -1.5 and becomes -2.
TEST_F(VoicesTest, AdditionSaturatesAndVolumeScalesWithArithmeticShifts) {
    for (SatCase c : {SatCase{32767, 32767, 256, 32767}, SatCase{-32768, -32768, 256, -32768},
                      SatCase{30000, 10000, 256, 32767}, SatCase{-30000, -10000, 256, -32768},
                      SatCase{100, -50, 256, 50}, SatCase{0, -3, 128, -2},
                      SatCase{0, 1000, 64, 250}, SatCase{0, 1000, 0, 0}}) {
        // Clearing the samples for each case keeps earlier voices out of the sum and stops the
        // slots from filling up.
        samples_free_all();
        int s = load({c.sample});
        ASSERT_EQ(voice_play(s, 0, c.volume), 0);
        EXPECT_EQ(mix(1, c.music)[0], c.expect)
            << c.music << " + " << c.sample << " at " << c.volume;
    }
}

TEST_F(VoicesTest, OneShotEndingMidBufferLeavesTheRestToOtherVoices) {
    int shot = load({100, 200, 300});
    int loop = load({1, 2});
    ASSERT_EQ(voice_play(shot, 0, 256), 0);
    ASSERT_EQ(voice_play(loop, VOICE_LOOP, 256), 0);
    // The loop runs on undisturbed under the one-shot: 100+1, 200+2, 300+1, then 2, 1, 2, 1, 2
    // alone.
    EXPECT_EQ(mix(8), (std::vector<int16_t>{101, 202, 301, 2, 1, 2, 1, 2}));
    EXPECT_EQ(sample_is_playing(shot), 0);
    EXPECT_EQ(sample_is_playing(loop), 1);
    EXPECT_EQ(voices_active_count(), 1);
}

TEST_F(VoicesTest, QueriesReportTheNewestVoiceOfASample) {
    int s = load_constant(7, 1000, 11025);
    uint32_t rate = 0, bits = 0, frames = 0;
    EXPECT_EQ(sample_info(s, &rate, &bits, &frames), 0);
    EXPECT_EQ(rate, 11025u);
    EXPECT_EQ(bits, 16u);
    EXPECT_EQ(frames, 1000u);
    EXPECT_EQ(sample_info(s, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(sample_info(-1, &rate, nullptr, nullptr), 6);
    EXPECT_EQ(sample_info(s + 1, &rate, nullptr, nullptr), 6);

    ASSERT_EQ(voice_play(s, 0, 200), 0);
    mix(100); // 50 source frames
    ASSERT_EQ(voice_play(s, 0, 90), 0);
    mix(10);
    // The older voice stands at frame 50 with volume 200. Ten mixed frames at half rate put the
    // newer one at frame 5.
    EXPECT_EQ(sample_position(s), 5u); // the newer voice
    EXPECT_EQ(sample_volume(s), 90);
    EXPECT_EQ(sample_position(s + 1), 0u);
    EXPECT_EQ(sample_volume(s + 1), 0);

    // Freeing a sample must also end both of its voices, since they would otherwise go on reading
    // frames that are gone.
    sample_free(s);
    EXPECT_EQ(voices_active_count(), 0);
    EXPECT_EQ(sample_slot(s)->data, nullptr);
    EXPECT_EQ(sample_free_slot(), s);
    sample_free(s);  // already empty
    sample_free(99); // outside
}

} // namespace
