// sound_wav_test.cpp -- WAV loading through the facade, and the facade's result codes.
#include "platform/model/machine.h"
#include "sound/blaster.h"
#include "sound/sfx.h"
#include "sound/sound.h"
#include "sound/voices.h"
#include "sound/wav.h"
#include "support/test_machine.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first, as RIFF stores its numbers. Bits above the low 16 are dropped, so
// callers may pass a wider value.
void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// The low half goes first, which keeps all four bytes little-endian: 0x00010002 becomes 02 00 01
// 00.
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

struct Chunk {
    std::string id;
    Bytes body;
    // A test sets this to make the header claim more bytes than really follow. The default value
    // is a marker, so 0xFFFFFFFF itself cannot be written as a size.
    uint32_t size_field = 0xFFFFFFFF; // as written in the header; default: the body's size
};

// Builds the 16 bytes of a PCM format chunk plus `extra` filler bytes, which serve to give it an
// odd length. Byte rate and frame size are derived: 2 channels of 16 bits at 44100 give 176400 and
// 4. Nothing is checked, so unsupported formats can be built as well.
Bytes fmt_body(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits, int extra = 0) {
    Bytes b;
    put16(b, tag);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * channels * bits / 8);
    put16(b, channels * bits / 8);
    put16(b, bits);
    for (int i = 0; i < extra; i++) b.push_back(0xEE);
    return b;
}

// Negative samples are stored in two's complement: -3 becomes FD FF. For stereo the caller lists
// left and right in turn.
Bytes pcm16(std::initializer_list<int> samples) {
    Bytes b;
    for (int s : samples) put16(b, uint32_t(s) & 0xFFFF);
    return b;
}

// A RIFF/WAVE file of the chunks, each padded to an even size.
Bytes riff(const std::vector<Chunk>& chunks) {
    Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const Chunk& c : chunks) {
        b.insert(b.end(), c.id.begin(), c.id.end());
        put32(b, c.size_field != 0xFFFFFFFF ? c.size_field : uint32_t(c.body.size()));
        b.insert(b.end(), c.body.begin(), c.body.end());
        // The pad follows the real body length, not size_field, and is not counted in the chunk's
        // size. A reader that fails to skip it takes 0x55 as the first byte of the next chunk id.
        if (c.body.size() & 1) b.push_back(0x55);
    }
    // The RIFF size leaves out its own 8-byte header and is known only once all chunks are in, so
    // it is patched into bytes 4 to 7 here. It counts the bytes present, whatever a size_field
    // claims.
    uint32_t size = uint32_t(b.size() - 8);
    for (int i = 0; i < 4; i++) b[4 + i] = uint8_t(size >> (8 * i));
    return b;
}

// The load hook takes no argument, so its count has to live in a global; a test resets it before
// loading.
int hook_calls = 0;
void count_hook() {
    hook_calls++;
}

// Runs each test with the mixer going but no card in the machine, so sound advances only when a
// test calls mix_voices. The directory carries the process id and the test name, which keeps tests
// run in parallel apart.
class WavTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("mode13-wav-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        MachineConfig c = test_machine_config();
        c.card = MachineCard::Absent;
        machine_boot(c);
        sb_set_port_io({nullptr, nullptr});
        EXPECT_NE(sound_start_capture(), 0); // no card: the virtual device mixes for us
        ASSERT_TRUE(sound_running);
    }
    // Sound stops while the machine is still up. The sound state is global, and the SoundFacade
    // test that needs sound_running to be false relies on this stop.
    void TearDown() override {
        sound_stop();
        machine_shutdown();
        fs::remove_all(dir);
    }
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // before the path is returned. Reusing a name replaces the earlier file.
    std::string write(const std::string& name, const Bytes& bytes) {
        std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // The handle must come from a successful load, since the slot is used unchecked. Stored frames
    // are mono whatever the file held.
    std::vector<int16_t> frames_of(int handle) {
        const SampleSlot* s = sample_slot(handle);
        return std::vector<int16_t>(s->data, s->data + s->frames);
    }
};

// Each pair is summed in more than 16 bits and halved toward zero: -3 and 0 give -1, not -2, and
// 32767 twice stays 32767.
TEST_F(WavTest, SixteenBitStereoBecomesMonoWithTruncatingAverage) {
    std::string path = write("s16.wav", riff({{"fmt ", fmt_body(1, 2, 44100, 16)},
                                              {"data", pcm16({100, 200, -3, 0, 32767, 32767, -32768,
                                                              -32767, -32768, -32768, 5, 6})}}));
    int h = sfx_load(path.c_str());
    ASSERT_GE(h, 0);
    EXPECT_EQ(frames_of(h), (std::vector<int16_t>{150, -1, 32767, -32767, -32768, 5}));
    SfxInfo info{};
    ASSERT_EQ(sfx_info(h, &info), 0);
    EXPECT_EQ(info.rate, 44100u);
    EXPECT_EQ(info.bits, 16u);
    EXPECT_EQ(info.frames, 6u);
    // The step is 16.16 fixed point: 44100 over the mix rate of 22050 is 2.0. The mix below
    // therefore takes frames 0, 2 and 4, and the fourth output lies past the end, so it is 0.
    EXPECT_EQ(sample_slot(h)->step, 2u << 16);
    ASSERT_EQ(sfx_play(h), 0);
    std::vector<int16_t> out(4, 0);
    mix_voices(out.data(), 4);
    EXPECT_EQ(out, (std::vector<int16_t>{150, 32767, -32768, 0}));
}

// A byte b becomes (b - 128) * 256, so 0xFF gives 32512. Stereo is averaged at the wider scale:
// 0x00 and 0x01 are -32768 and -32512, giving -32640, a value no single byte could produce.
TEST_F(WavTest, EightBitBytesAreUnsignedAroundHalfScale) {
    int mono = sfx_load(
        write("u8.wav", riff({{"fmt ", fmt_body(1, 1, 11025, 8)}, {"data", {0x00, 0x80, 0xFF}}}))
            .c_str());
    ASSERT_GE(mono, 0);
    EXPECT_EQ(frames_of(mono), (std::vector<int16_t>{-32768, 0, 32512}));
    int stereo = sfx_load(
        write("u8s.wav", riff({{"fmt ", fmt_body(1, 2, 0, 8)}, {"data", {0x00, 0x01, 0x7F, 0x80}}}))
            .c_str());
    ASSERT_GE(stereo, 0);
    EXPECT_EQ(frames_of(stereo), (std::vector<int16_t>{-32640, -128}));
    uint32_t rate = 0, bits = 0;
    ASSERT_EQ(sample_info(stereo, &rate, &bits, nullptr), 0);
    EXPECT_EQ(rate, 22050u); // a rate of 0 takes the mix rate
    EXPECT_EQ(bits, 8u);
}

// The 3-byte LIST and 17-byte format chunks both need their pad skipped; otherwise the following
// ids are read one byte off and "data" is not found.
TEST_F(WavTest, OddChunksArePaddedAndOtherChunksSkipped) {
    // An odd "fmt " (one extra byte), an odd LIST chunk, a fact chunk, and a chunk after "data".
    Bytes file = riff({{"LIST", {1, 2, 3}},
                       {"fmt ", fmt_body(1, 1, 22050, 16, 1)},
                       {"fact", {4, 0, 0, 0}},
                       {"data", pcm16({7, -7})},
                       {"junk", {9, 9, 9}}});
    int h = sfx_load(write("odd.wav", file).c_str());
    ASSERT_GE(h, 0);
    EXPECT_EQ(frames_of(h), (std::vector<int16_t>{7, -7}));
}

struct BadCase {
    const char* name;
    Bytes file;
};

TEST_F(WavTest, UnsupportedOrDamagedFilesFailWithMinusFour) {
    Bytes data = pcm16({1, 2, 3, 4});
    std::vector<BadCase> cases = {
        {"data before fmt", riff({{"data", data}, {"fmt ", fmt_body(1, 1, 22050, 16)}})},
        {"float", riff({{"fmt ", fmt_body(3, 1, 22050, 32)}, {"data", data}})},
        {"24-bit", riff({{"fmt ", fmt_body(1, 1, 22050, 24)}, {"data", data}})},
        {"4 channels", riff({{"fmt ", fmt_body(1, 4, 22050, 16)}, {"data", data}})},
        {"0 channels", riff({{"fmt ", fmt_body(1, 0, 22050, 16)}, {"data", data}})},
        {"no fmt", riff({{"data", data}})},
        {"no data", riff({{"fmt ", fmt_body(1, 1, 22050, 16)}})},
        {"empty data", riff({{"fmt ", fmt_body(1, 1, 22050, 16)}, {"data", {}}})},
        {"half a frame", riff({{"fmt ", fmt_body(1, 2, 22050, 16)}, {"data", {1, 2, 3}}})},
        {"not RIFF", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"not WAVE", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}},
        {"short header", Bytes{'R', 'I', 'F', 'F', 0, 0}},
        {"empty file", Bytes{}},
        {"fmt cut short", Bytes{'R', 'I', 'F', 'F', 0,   0,  0, 0, 'W', 'A', 'V',
                                'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,   1,   0}},
        {"huge data", riff({{"fmt ", fmt_body(1, 1, 22050, 8)}, {"data", {1, 2}, 0xFFFFFFF0}})},
    };
    for (const BadCase& c : cases) {
        // The case is picked by its name, so renaming it in the table changes the expected code.
        // Its format is valid, but its header claims 4294967280 one-byte frames, which is refused
        // with a code of its own.
        int expect = std::string(c.name) == "huge data" ? -2 : -4;
        EXPECT_EQ(sfx_load(write("bad.wav", c.file).c_str()), expect) << c.name;
    }
    // Slots fill from 0 upward, so slot 0 being free shows that the failed loads gave theirs back.
    EXPECT_EQ(sample_free_slot(), 0); // nothing was kept
    EXPECT_EQ(sfx_load((dir / "absent.wav").string().c_str()), -3);
}

// The header claims 2000 bytes, 1000 frames, but only 600 bytes follow. The loader reads 128
// frames at a time, so the last 44 frames form an incomplete block and become silence too. Samples
// start at 1, so real data cannot pass for silence.
TEST_F(WavTest, TruncatedDataKeepsItsLengthWithSilenceAfterTheLastWholeBlock) {
    Bytes samples;
    for (int i = 0; i < 300; i++) put16(samples, uint32_t(i + 1));
    int h = sfx_load(
        write("cut.wav", riff({{"fmt ", fmt_body(1, 1, 22050, 16)}, {"data", samples, 2000}}))
            .c_str());
    ASSERT_GE(h, 0);
    std::vector<int16_t> f = frames_of(h);
    ASSERT_EQ(f.size(), 1000u);
    for (int i = 0; i < 256; i++) ASSERT_EQ(f[i], i + 1) << i; // two whole blocks of 128
    for (int i = 256; i < 1000; i++) ASSERT_EQ(f[i], 0) << i;
}

TEST_F(WavTest, LoadHookRunsAfterEveryBlock) {
    Bytes samples(300 * 2, 0);
    std::string path =
        write("hook.wav", riff({{"fmt ", fmt_body(1, 1, 22050, 16)}, {"data", samples}}));
    hook_calls = 0;
    samples_set_load_hook(count_hook);
    ASSERT_GE(sfx_load(path.c_str()), 0);
    samples_set_load_hook(nullptr);
    // The short last block counts as well.
    EXPECT_EQ(hook_calls, 3); // 128 + 128 + 44 frames
}

// Handles are slot numbers from 0 to 31. The slot is looked for before the file is opened, so with
// all slots taken even a missing file reports WAV_NO_SLOT. A freed slot is the next one handed
// out.
TEST_F(WavTest, ThirtyThirdLoadFindsNoSlot) {
    std::string path = write("one.wav", riff({{"fmt ", fmt_body(1, 1, 22050, 8)}, {"data", {1}}}));
    for (int i = 0; i < 32; i++) ASSERT_EQ(sfx_load(path.c_str()), i);
    EXPECT_EQ(sfx_load(path.c_str()), -6);
    EXPECT_EQ(wav_load((dir / "absent.wav").string().c_str()), WAV_NO_SLOT); // not even opened
    sfx_free(17);
    EXPECT_EQ(sfx_load(path.c_str()), 17);
}

TEST_F(WavTest, InfoPositionAndVoiceResults) {
    Bytes second(22050 * 2, 0);
    int h = sfx_load(
        write("1s.wav", riff({{"fmt ", fmt_body(1, 1, 22050, 16)}, {"data", second}})).c_str());
    ASSERT_GE(h, 0);
    SfxInfo info{};
    ASSERT_EQ(sfx_info(h, &info), 0);
    EXPECT_EQ(info.frames, 22050u);
    EXPECT_EQ(info.ms, 1000u);
    // An empty slot and a negative handle get the same result.
    EXPECT_EQ(sfx_info(h + 1, &info), 7);
    EXPECT_EQ(sfx_info(-1, &info), 7);

    EXPECT_EQ(sfx_play(-1), 7);
    EXPECT_EQ(sfx_play(h + 1), 7);
    ASSERT_EQ(sfx_play_ex(h, VOICE_LOOP, 200), 0);
    EXPECT_EQ(sfx_get_volume(h), 200);
    std::vector<int16_t> buf(256);
    for (int i = 0; i < 43; i++) mix_voices(buf.data(), 256); // 11008 frames
    // 43 * 256 = 11008 frames, and 11008 * 1000 / 22050 = 499.2, rounded down. The sample is all
    // zeros, so the position follows frames mixed, not loudness.
    EXPECT_EQ(sfx_position_ms(h), 499u);
    EXPECT_EQ(sfx_position_ms(h + 1), 0u);
    EXPECT_EQ(sfx_is_playing(h), 1);
    sfx_set_volume(h, 50);
    EXPECT_EQ(sfx_get_volume(h), 50);
    // A fade to 0 over no time ends the voice at once, even a looping one.
    sfx_fade(h, 0, 0);
    EXPECT_EQ(sfx_is_playing(h), 0);

    // VOICE_KEEP lets the same sample sound several times over. With four such voices active a
    // plain play is refused with 8, and one sfx_stop ends all four.
    for (int i = 0; i < 4; i++) ASSERT_EQ(sfx_play_ex(h, VOICE_KEEP, 256), 0);
    EXPECT_EQ(sfx_active_count(), 4);
    EXPECT_EQ(sfx_play(h), 8);
    sfx_stop(h);
    EXPECT_EQ(sfx_active_count(), 0);
    ASSERT_EQ(sfx_play(h), 0);
    sfx_stop_all();
    EXPECT_EQ(sfx_active_count(), 0);
}

TEST(SoundFacade, FramesToMsAndResultCodes) {
    EXPECT_EQ(frames_to_ms(11025, 22050), 500u);
    EXPECT_EQ(frames_to_ms(22050, 22050), 1000u);
    EXPECT_EQ(frames_to_ms(1, 22050), 0u);
    EXPECT_EQ(frames_to_ms(123, 0), 0u);
    // The product with 1000 exceeds 32 bits, so it must be formed in 64. A rate of 0 gives 0
    // instead of a division.
    EXPECT_EQ(frames_to_ms(0xFFFFFFFF, 44100), 97391548u);
    // Pairs of input and expected result. Different inputs may share a result: 2 and 3 both give
    // 4, while 8 and -1 give 2, as 4 does.
    const int table[][2] = {{0, 0}, {1, 3}, {2, 4}, {3, 4}, {4, 2},
                            {5, 6}, {6, 7}, {7, 8}, {8, 2}, {-1, 2}};
    for (auto& t : table) EXPECT_EQ(sound_result_code(t[0]), t[1]) << t[0];
}

TEST(SoundFacade, EverythingIsSkippedWithoutSound) {
    ASSERT_FALSE(sound_running);
    fs::path file =
        fs::temp_directory_path() / ("mode13-nosound-" + std::to_string(getpid()) + ".wav");
    // The file is valid, so the -1 can only come from sound not running.
    Bytes b = riff({{"fmt ", fmt_body(1, 1, 22050, 8)}, {"data", {1}}});
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    EXPECT_EQ(sfx_load(file.string().c_str()), -1);
    EXPECT_EQ(sample_free_slot(), 0);
    fs::remove(file);
    EXPECT_EQ(sfx_play(0), 1);
    EXPECT_EQ(sfx_play_ex(0, VOICE_LOOP, 10), 1);
    EXPECT_EQ(music_load("audios\\musique.s3m"), 1);
    EXPECT_EQ(music_play("audios\\musique.s3m"), 1);
    SfxInfo info{1, 2, 3, 4};
    EXPECT_EQ(sfx_info(0, &info), 1);
    EXPECT_EQ(info.rate, 1u); // untouched
    EXPECT_EQ(sfx_is_playing(0), 0);
    EXPECT_EQ(sfx_get_volume(0), 0);
    EXPECT_EQ(sfx_position_ms(0), 0u);
    EXPECT_EQ(sfx_active_count(), 0);
    EXPECT_EQ(music_is_playing(), 0);
    EXPECT_EQ(music_take_wrapped(), 0);
    // These return nothing to check; they only have to come back with no sound started.
    sfx_stop(0);
    sfx_stop_all();
    sfx_free(0);
    sfx_fade(0, 0, 10);
    sfx_set_volume(0, 10);
    music_fade_in(10);
    music_fade_out(10);
    music_pause();
    music_resume();
    music_unload();
    // The fill of 77 shows that the pull writes silence itself instead of leaving the buffer
    // alone.
    std::vector<int16_t> pulled(315, 77);
    sound_capture_pull(pulled.data(), 315);
    EXPECT_EQ(pulled, std::vector<int16_t>(315, 0));
}

// With sound running a missing file gives 3, where the same call without sound gives 1.
TEST_F(WavTest, MusicLoadOfAMissingFileCannotOpen) {
    EXPECT_EQ(music_load((dir / "absent.s3m").string().c_str()), 3);
    EXPECT_EQ(music_is_playing(), 0);
}

} // namespace
