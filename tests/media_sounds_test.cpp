// Checks of the sound effects mkmedia writes (audios\*.wav).
#include "platform/model/machine.h"
#include "sound/voices.h"
#include "sound/wav.h"
#include "support/media_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

struct SoundCase {
    const char* file;
    int min_ms, max_ms;
    bool looped;
    friend std::ostream& operator<<(std::ostream& os, const SoundCase& s) { return os << s.file; }
};

const SoundCase SOUNDS[] = {
    {"clic.wav", 10, 120, false},      {"bip.wav", 150, 900, false},
    {"bourdon.wav", 1500, 6000, true}, {"rot.wav", 300, 1500, false},
    {"rafale.wav", 150, 800, false},   {"tictac.wav", 500, 2000, true},
    {"verre.wav", 400, 2500, false},   {"elastiq.wav", 300, 1500, false},
    {"crepite.wav", 1000, 5000, true},
};

class MediaSound : public ::testing::TestWithParam<SoundCase> {
protected:
    void SetUp() override {
        wav = media_parse_wav(media_read(media_dir() + "/audios/" + GetParam().file));
    }
    MediaWav wav;
};

// The value of the given fraction (0..1000 per mille) of the sorted magnitudes.
int percentile(std::vector<int> v, int permille) {
    if (v.empty()) return 0;
    size_t k = std::min(v.size() - 1, v.size() * permille / 1000);
    std::nth_element(v.begin(), v.begin() + k, v.end());
    return v[k];
}

TEST_P(MediaSound, PcmMonoOfTheRightLength) {
    ASSERT_TRUE(wav.ok) << "not a RIFF/WAVE file with fmt and data";
    EXPECT_EQ(wav.format, 1u);
    EXPECT_EQ(wav.channels, 1u);
    EXPECT_TRUE(wav.bits == 8 || wav.bits == 16);
    EXPECT_GE(wav.rate, 8000u);
    EXPECT_LE(wav.rate, 44100u);
    ASSERT_GT(wav.rate, 0u);
    long ms = long(wav.samples.size()) * 1000 / long(wav.rate);
    EXPECT_GE(ms, GetParam().min_ms);
    EXPECT_LE(ms, GetParam().max_ms);
}

TEST_P(MediaSound, AudibleWithoutClipping) {
    ASSERT_TRUE(wav.ok);
    int peak = 0;
    size_t clipped = 0;
    for (int16_t v : wav.samples) {
        peak = std::max(peak, std::abs(int(v)));
        clipped += v >= 32767 || v <= -32767;
    }
    EXPECT_GE(peak, 8000);
    EXPECT_LE(clipped, wav.samples.size() / 1000);
}

TEST_P(MediaSound, EndsWithoutAClick) {
    ASSERT_TRUE(wav.ok);
    ASSERT_GE(wav.samples.size(), 64u);
    const std::vector<int16_t>& s = wav.samples;
    size_t n = s.size();
    if (!GetParam().looped) {
        // a one-shot starts and stops at silence
        EXPECT_LE(std::abs(int(s[0])), 1024);
        EXPECT_LE(std::abs(int(s[n - 1])), 256);
        return;
    }
    // a loop: the step from the last sample to the first is one more step of the waveform
    std::vector<int> d1, d2;
    for (size_t i = 1; i < n; i++) d1.push_back(std::abs(s[i] - s[i - 1]));
    for (size_t i = 2; i < n; i++) d2.push_back(std::abs(s[i] - 2 * s[i - 1] + s[i - 2]));
    int jump = std::abs(s[0] - s[n - 1]);
    int bend = std::abs(s[0] - 2 * s[n - 1] + s[n - 2]);
    EXPECT_LE(jump, std::max(64, percentile(d1, 999))) << "the loop jumps";
    EXPECT_LE(bend, std::max(64, percentile(d2, 999))) << "the loop breaks its slope";
}

TEST(MediaSoundLoops, DroneIsPeriodicOverItsLength) {
    MediaWav wav = media_parse_wav(media_read(media_dir() + "/audios/bourdon.wav"));
    ASSERT_TRUE(wav.ok);
    // with no noise in it, the drone played twice in a row is smooth across the seam: the
    // second difference there is no larger than anywhere inside
    const std::vector<int16_t>& s = wav.samples;
    size_t n = s.size();
    ASSERT_GT(n, 1000u);
    int most = 0;
    for (size_t i = 2; i < n; i++) most = std::max(most, std::abs(s[i] - 2 * s[i - 1] + s[i - 2]));
    EXPECT_LE(std::abs(s[0] - 2 * s[n - 1] + s[n - 2]), most);
    EXPECT_LE(std::abs(s[1] - 2 * s[0] + s[n - 1]), most);
}

// The show's WAV loader takes every sound, and the voices play the looped ones round their loop
// without a jump.
class MediaSoundShow : public ::testing::TestWithParam<SoundCase> {
protected:
    void SetUp() override {
        ASSERT_FALSE(media_dir().empty());
        media_boot();
        samples_set_rate(22050);
    }
    void TearDown() override {
        voices_stop_all();
        samples_free_all();
        machine_shutdown();
    }
};

TEST_P(MediaSoundShow, LoadsAndPlays) {
    std::string dos = std::string("audios\\") + GetParam().file;
    MediaWav file = media_parse_wav(media_read(media_dir() + "/audios/" + GetParam().file));
    ASSERT_TRUE(file.ok);
    int slot = wav_load(dos.c_str());
    ASSERT_GE(slot, 0) << dos;
    uint32_t rate = 0, bits = 0, frames = 0;
    ASSERT_EQ(sample_info(slot, &rate, &bits, &frames), 0);
    EXPECT_EQ(rate, file.rate);
    EXPECT_EQ(bits, file.bits);
    ASSERT_EQ(frames, file.samples.size());
    const SampleSlot* s = sample_slot(slot);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(std::equal(file.samples.begin(), file.samples.end(), s->data));

    // play it (looped when it is a loop) for one and a half lengths through the voice mix
    unsigned flags = GetParam().looped ? VOICE_LOOP : 0;
    ASSERT_EQ(voice_play(slot, flags, 256), 0);
    std::vector<int16_t> out(frames + frames / 2, 0);
    for (size_t at = 0; at < out.size(); at += 256)
        mix_voices(out.data() + at, uint32_t(std::min<size_t>(256, out.size() - at)));
    int peak = 0;
    for (int16_t v : out) peak = std::max(peak, std::abs(int(v)));
    EXPECT_GE(peak, 8000);
    if (!GetParam().looped) return;
    // across the loop point the output steps no more than the sample does inside
    std::vector<int> d1;
    for (size_t i = 1; i < frames; i++) d1.push_back(std::abs(s->data[i] - s->data[i - 1]));
    int seam = std::abs(out[frames] - out[frames - 1]);
    EXPECT_LE(seam, std::max(64, percentile(d1, 999)));
    EXPECT_EQ(out[frames], s->data[0]) << "the voice wraps to the first sample";
}

INSTANTIATE_TEST_SUITE_P(Show, MediaSoundShow, ::testing::ValuesIn(SOUNDS), [](const auto& info) {
    std::string name = info.param.file;
    return name.substr(0, name.find('.'));
});

INSTANTIATE_TEST_SUITE_P(Sounds, MediaSound, ::testing::ValuesIn(SOUNDS), [](const auto& info) {
    std::string name = info.param.file;
    return name.substr(0, name.find('.'));
});

} // namespace
