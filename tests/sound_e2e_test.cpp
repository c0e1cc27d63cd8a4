// sound_e2e_test.cpp -- a WAV played through the facade on the modelled SB16 under the virtual
// clock: what the audio output took from the DMA ring must be the mixed sample.
#include "platform/model/machine.h"
#include "sound/blaster.h"
#include "sound/sfx.h"
#include "sound/sound.h"
#include "sound/voices.h"
#include "support/test_machine.h"
#include "support/wav_file.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint64_t NS_PER_PASS = 1000000000ull / 35; // a main loop at 35 passes a second

// A mono 16-bit 22050 Hz WAV of frames that are never silent, even in 8 bits.
std::vector<int16_t> write_wav(const std::string& path, uint32_t frames) {
    std::vector<int16_t> samples(frames);
    for (uint32_t i = 0; i < frames; i++) {
        int v = int((i * 2654435761u) >> 17) - 16384; // -16384..16383
        if (v > -512 && v < 512) v = v < 0 ? -600 : 600;
        samples[i] = int16_t(v);
    }
    wav_file_write(path, wav_file_s16(samples));
    return samples;
}

struct E2eCase {
    const char* blaster; // nullptr: the platform's default setting
    uint32_t bits;
};

class SoundE2eTest : public ::testing::TestWithParam<E2eCase> {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("mode13-e2e-" + std::to_string(getpid()));
        fs::create_directories(dir);
        if (GetParam().blaster)
            setenv("BLASTER", GetParam().blaster, 1);
        else
            unsetenv("BLASTER");
        MachineConfig c = test_machine_config();
        c.card = MachineCard::Present;
        c.keep_audio = true;
        machine_boot(c);
    }
    void TearDown() override {
        sound_stop();
        machine_shutdown();
        unsetenv("BLASTER");
        fs::remove_all(dir);
    }
};

TEST_P(SoundE2eTest, TheOutputPlaysTheMixedSampleWithoutUnderrun) {
    const uint32_t frames = 22050 / 2;
    std::string path = (dir / "probe.wav").string();
    std::vector<int16_t> sample = write_wav(path, frames);

    ASSERT_EQ(sound_start(), 0);
    EXPECT_EQ(output_ring.bits, GetParam().bits);
    EXPECT_EQ(machine_dsp_rate(), SOUND_RATE);
    int h = sfx_load(path.c_str());
    ASSERT_GE(h, 0);

    for (int pass = 0; pass < 10; pass++) { // the card plays silence for a while
        sound_update();
        machine_advance_ns(NS_PER_PASS);
    }
    ASSERT_EQ(sfx_play(h), 0);
    for (int pass = 0; pass < 35 * 2; pass++) {
        sound_update();
        machine_advance_ns(NS_PER_PASS);
    }
    EXPECT_EQ(output_ring.underruns, 0u);
    EXPECT_EQ(sfx_is_playing(h), 0);
    EXPECT_GE(machine_irq_count(5), 20u); // a block interrupt every 2048 frames

    std::vector<int16_t> heard = machine_take_audio();
    ASSERT_GT(heard.size(), size_t(22050 * 2));
    auto first = std::find_if(heard.begin(), heard.end(), [](int16_t s) { return s != 0; });
    ASSERT_NE(first, heard.end());
    size_t start = size_t(first - heard.begin());
    EXPECT_GT(start, size_t(22050 * 10 / 35)); // not before the sample was started
    ASSERT_LE(start + frames, heard.size());
    for (uint32_t i = 0; i < frames; i++) {
        int s = sample[i];
        int expect = GetParam().bits == 16 ? s : (((s + 32768) >> 8) - 128) * 256;
        ASSERT_EQ(heard[start + i], expect) << "frame " << i;
    }
    for (size_t i = start + frames; i < heard.size(); i++)
        ASSERT_EQ(heard[i], 0) << "after the sample, frame " << i - start;
}

// A recording run with the card: the recorder pulls 315 frames per video frame and waits while more
// than TARGET_LEAD frames are queued; the card plays the pulled frames as they were pulled.
TEST_P(SoundE2eTest, CaptureModeMonitorsThePulledFramesThroughTheCard) {
    const uint32_t frames = 22050 / 4;
    std::string path = (dir / "probe.wav").string();
    std::vector<int16_t> sample = write_wav(path, frames);
    ASSERT_EQ(sound_start_capture(), 0);
    ASSERT_EQ(sound_capture_live(), 1);
    int h = sfx_load(path.c_str());
    ASSERT_GE(h, 0);
    ASSERT_EQ(sfx_play(h), 0);
    std::vector<int16_t> pulled, piece(315);
    for (int video_frame = 0; video_frame < 70; video_frame++) {
        while (sound_queued_frames() > TARGET_LEAD) machine_advance_ns(1000000);
        sound_capture_pull(piece.data(), 315);
        pulled.insert(pulled.end(), piece.begin(), piece.end());
    }
    machine_advance_ns(200000000); // let the ring drain
    EXPECT_EQ(output_ring.underruns, 0u);
    ASSERT_TRUE(std::equal(sample.begin(), sample.end(), pulled.begin()));
    EXPECT_EQ(pulled[frames], 0);

    std::vector<int16_t> heard = machine_take_audio();
    auto first = std::find_if(heard.begin(), heard.end(), [](int16_t s) { return s != 0; });
    ASSERT_NE(first, heard.end());
    size_t start = size_t(first - heard.begin());
    ASSERT_LE(start + frames, heard.size());
    for (uint32_t i = 0; i < frames; i++) {
        int s = sample[i];
        int expect = GetParam().bits == 16 ? s : (((s + 32768) >> 8) - 128) * 256;
        ASSERT_EQ(heard[start + i], expect) << "frame " << i;
    }
}

// A stall of the main loop, however long, plays what was mixed ahead once and then silence: the
// ring never plays old frames a second time when the card comes round to them again. Stalls
// shorter and longer than the ring (about 371 ms) and several rings long.
TEST_P(SoundE2eTest, AStalledMainLoopPlaysSilenceNotOldSound) {
    std::string path = (dir / "loop.wav").string();
    write_wav(path, 22050 / 3);
    ASSERT_EQ(sound_start(), 0);
    int h = sfx_load(path.c_str());
    ASSERT_GE(h, 0);
    ASSERT_EQ(sfx_play_ex(h, VOICE_LOOP, 256), 0); // never silent while it is mixed
    for (uint64_t stall_ms : {100, 400, 2000}) {
        SCOPED_TRACE(std::to_string(stall_ms) + " ms stall");
        for (int pass = 0; pass < 35; pass++) {
            sound_update();
            machine_advance_ns(NS_PER_PASS);
        }
        sound_update();
        const uint32_t ahead = (output_ring.write_cursor - output_ring.read_cursor) & RING_MASK;
        const uint64_t stall_start = machine_audio_frames();
        machine_take_audio();
        machine_advance_ns(stall_ms * 1000000);
        const uint64_t stall_end = machine_audio_frames();
        const std::vector<int16_t> heard = machine_take_audio();
        ASSERT_EQ(heard.size(), stall_end - stall_start);
        ASSERT_GT(heard.size(), size_t(ahead) + 64);
        // What was mixed ahead plays on, then nothing but silence until the loop comes back.
        // The play position read by the last update may lag the card by a few frames.
        const size_t slack = 8;
        EXPECT_NE(heard[ahead - slack - 1], 0);
        size_t loud = 0, first_loud = 0;
        for (size_t i = ahead + slack; i < heard.size(); i++) {
            if (heard[i] != 0 && loud++ == 0) first_loud = i;
        }
        EXPECT_EQ(loud, 0u) << "old sound from frame " << first_loud << " of " << heard.size();
        // The loop comes back with sound at once.
        for (int pass = 0; pass < 4; pass++) {
            sound_update();
            machine_advance_ns(NS_PER_PASS);
        }
        const std::vector<int16_t> after = machine_take_audio();
        EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](int16_t v) { return v != 0; }));
    }
}

TEST(SoundModelledCard, DspVersionThreeIsRefused) {
    unsetenv("BLASTER");
    MachineConfig c = test_machine_config();
    c.card = MachineCard::Present;
    c.dsp_major = 3;
    c.dsp_minor = 2;
    machine_boot(c);
    EXPECT_EQ(sound_start(), 5);
    EXPECT_FALSE(sound_running);
    EXPECT_EQ(dsp_major, 3);
    EXPECT_EQ(dsp_minor, 2);
    EXPECT_EQ(sound_start_capture(), 5); // the recorder still gets its mix
    EXPECT_TRUE(virtual_device);
    sound_stop();
    machine_shutdown();
}

INSTANTIATE_TEST_SUITE_P(Widths, SoundE2eTest,
                         ::testing::Values(E2eCase{nullptr, 16}, E2eCase{"A220 I5 D1", 8}),
                         [](const ::testing::TestParamInfo<E2eCase>& info) {
                             return info.param.bits == 16 ? std::string("Default16Bit")
                                                          : std::string("EightBit");
                         });

} // namespace
