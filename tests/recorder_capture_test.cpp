// recorder_capture_test.cpp -- capture control on the modelled PC: frame grabs and the manual
// clock, time limit and closing fade, failures (no file, write error, size limit, index growth),
// pacing, and the same file whether the encoder runs on the worker or in place.
#include "app/show.h"
#include "platform/model/machine.h"
#include "platform/worker.h"
#include "recorder/avi.h"
#include "recorder/recorder.h"
#include "sound/sound.h"
#include "sound/voices.h"
#include "support/avi_reader.h"
#include "support/recorder_files.h"
#include "support/test_machine.h"
#include "video/clock.h"
#include "video/keyboard.h"
#include "video/timer.h"
#include "video/video.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>

using avitest::AviFile;
using avitest::Chunk;
using avitest::le32;
using rectest::Image;

namespace {

// What the recording should show: a frame through a palette at a brightness, computed here
// from the pixel format's definition.
Image expected_image(const std::vector<uint8_t>& frame, const std::vector<uint8_t>& pal,
                     uint32_t b) {
    Image im(256000);
    for (size_t i = 0; i < 64000; i++) {
        for (int c = 0; c < 3; c++) {
            uint32_t x = pal[3 * frame[i] + c] & 63u;
            im[4 * i + 2 - c] = uint8_t((((x << 2) | (x >> 4)) * b) >> 8);
        }
        im[4 * i + 3] = 0;
    }
    return im;
}

std::vector<uint8_t> test_frame(int t) {
    std::vector<uint8_t> f(64000);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            f[size_t(y) * 320 + size_t(x)] = uint8_t((x / 4 + y / 4 + 9 * t) & 0xFF);
    return f;
}

std::vector<uint8_t> test_palette(int t) {
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 768; i++) p[size_t(i)] = uint8_t((i * 7 + t * 5) & 63);
    return p;
}

void show(const std::vector<uint8_t>& frame) {
    std::memcpy(back_buffer, frame.data(), 64000);
    video_present();
}

void set_palette(const std::vector<uint8_t>& pal) {
    Palette p;
    std::memcpy(p, pal.data(), 768);
    palette_set(p);
}

struct Decoded {
    AviFile avi;
    std::vector<Image> frames;
    std::vector<const Chunk*> audio;
};

Decoded decode(const std::string& path) {
    Decoded d;
    EXPECT_EQ(avitest::parse_avi(avitest::read_bytes(path), &d.avi), "");
    avitest::ZmbvDecoder dec;
    for (const Chunk& c : d.avi.chunks) {
        if (c.id == "01wb") {
            d.audio.push_back(&c);
            continue;
        }
        EXPECT_EQ(avitest::zmbv_decode(&dec, c.data.data(), c.data.size()), "") << d.frames.size();
        d.frames.push_back(dec.image);
    }
    return d;
}

class RecorderCapture : public ::testing::Test {
protected:
    rectest::ScratchDir tmp;
    void SetUp() override {
        MachineConfig c = test_machine_config();
        c.card = MachineCard::Absent;
        machine_boot(c);
        ASSERT_EQ(video_alloc_back_buffer(), 1);
        quit_requested = 0;
        recorder_set_limits(0, 0);
        recorder_set_size_limit(1900000000);
    }
    void TearDown() override {
        recorder_finish();
        recorder_set_limits(0, 0);
        recorder_set_size_limit(1900000000);
        quit_requested = 0;
        video_free_back_buffer();
        machine_shutdown();
    }
};

} // namespace

// Each capture records the frame presented during the pass, with the palette of that moment; a
// pass without a present records the previous picture with the palette as it stood at the end
// of the previous capture. A capture before any present records the screen at open.
TEST_F(RecorderCapture, RecordsWhatWasPresentedOneTickPerPass) {
    std::string path = tmp.file("run.avi");
    std::vector<uint8_t> screen = test_frame(100), pal = test_palette(0);
    std::memcpy(back_buffer, screen.data(), 64000);
    set_palette(pal);
    ASSERT_EQ(recorder_open(path.c_str(), REC_FAST), 0);
    EXPECT_EQ(clock_is_manual(), 1);
    uint32_t t0 = tick_now();

    std::vector<Image> expect;
    std::vector<uint8_t> carry = pal, shown = screen;
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(tick_now(), t0 + uint32_t(i)) << "pass " << i;
        std::vector<uint8_t> used = carry;
        if (i == 5 || i == 6) {
            set_palette(test_palette(i)); // changed without a present
        } else if (i > 0 && i % 2 == 0) {
            set_palette(test_palette(i));
            shown = test_frame(i);
            show(shown);
            used = test_palette(i);
        }
        expect.push_back(expected_image(shown, used, 256));
        recorder_capture_frame();
        carry = std::vector<uint8_t>(palette_get_shadow(), palette_get_shadow() + 768);
        ASSERT_EQ(quit_requested.load(), 0);
    }
    EXPECT_EQ(recorder_frame_count(), 10u);
    recorder_finish();
    EXPECT_EQ(clock_is_manual(), 0);
    EXPECT_EQ(recorder_status(), 0);
    EXPECT_EQ(recorder_frame_count(), 10u);

    Decoded d = decode(path);
    ASSERT_EQ(d.frames.size(), 10u);
    for (size_t i = 0; i < 10; i++) EXPECT_EQ(d.frames[i], expect[i]) << "frame " << i;
    const uint8_t* b = d.avi.bytes.data();
    EXPECT_EQ(le32(b + 48), 10u);
    EXPECT_EQ(le32(b + 140), 10u);
    EXPECT_EQ(le32(b + 264), 3150u);
    EXPECT_EQ(d.avi.index_size, 320u);
    EXPECT_EQ(d.avi.index[0].offset, 4u);
    ASSERT_EQ(d.audio.size(), 10u);
    for (const Chunk* a : d.audio) EXPECT_EQ(a->size, 630u);

    if (!avitest::ffmpeg_available()) GTEST_SKIP() << "ffmpeg not installed";
    std::vector<uint8_t> rgb;
    EXPECT_EQ(avitest::ffmpeg_decode_rgb24(path, &rgb), "");
    ASSERT_EQ(rgb.size(), 10u * 192000);
    for (size_t i = 0; i < 10; i++) {
        std::vector<uint8_t> e = avitest::bgr0_to_rgb24(expect[i].data(), 64000);
        EXPECT_TRUE(std::equal(e.begin(), e.end(), rgb.begin() + long(i * 192000))) << i;
    }
    EXPECT_EQ(avitest::ffmpeg_warnings(path), "");
}

// /TIME 10 /FADE 3: exactly 700 frames, the last 210 darkening to black; key frames at 0, 300
// and 600; the run is told to stop.
TEST_F(RecorderCapture, TimeLimitWithFadeGivesExactFramesAndDarkens) {
    std::string path = tmp.file("fade.avi");
    std::vector<uint8_t> frame(64000, 1), pal(768, 0);
    pal[3] = pal[4] = pal[5] = 63; // entry 1 white
    set_palette(pal);
    recorder_set_limits(700, 210);
    ASSERT_EQ(recorder_open(path.c_str(), REC_FAST), 0);
    int passes = 0;
    while (!quit_requested && passes < 1000) {
        if (passes % 2 == 0) show(frame);
        recorder_capture_frame();
        passes++;
    }
    EXPECT_EQ(passes, 700);
    EXPECT_EQ(recorder_status(), 0);
    EXPECT_EQ(recorder_frame_count(), 700u);
    EXPECT_EQ(clock_is_manual(), 0) << "finished by the limit";

    Decoded d = decode(path);
    ASSERT_EQ(d.frames.size(), 700u);
    ASSERT_EQ(d.audio.size(), 700u);
    const std::pair<int, uint8_t> white[] = {
        {0, 255}, {489, 255}, {490, 253}, {595, 125}, {699, 0}};
    for (auto [f, v] : white) {
        EXPECT_EQ(d.frames[size_t(f)][0], v) << "frame " << f;
        EXPECT_EQ(d.frames[size_t(f)][255998], v) << "frame " << f;
    }
    std::vector<int> keys;
    for (size_t i = 0; i < d.avi.index.size(); i++) {
        if (d.avi.index[i].id == "00dc" && d.avi.index[i].flags == 0x10) keys.push_back(int(i / 2));
        if (d.avi.index[i].id == "01wb") {
            EXPECT_EQ(d.avi.index[i].flags, 0x10u);
        }
    }
    EXPECT_EQ(keys, (std::vector<int>{0, 300, 600}));
    EXPECT_EQ(le32(d.avi.bytes.data() + 264), 700u * 315);
    // The last audio frame is silent whatever the mix gave.
    EXPECT_EQ(d.audio.back()->data[628], 0);
    EXPECT_EQ(d.audio.back()->data[629], 0);
}

TEST_F(RecorderCapture, FadeLongerThanTheLimitFadesFromTheFirstFrame) {
    std::string path = tmp.file("long.avi");
    std::vector<uint8_t> frame(64000, 1), pal(768, 0);
    pal[3] = pal[4] = pal[5] = 63;
    set_palette(pal);
    recorder_set_limits(70, 700);
    ASSERT_EQ(recorder_open(path.c_str(), REC_FAST), 0);
    int passes = 0;
    while (!quit_requested && passes < 100) {
        show(frame);
        recorder_capture_frame();
        passes++;
    }
    EXPECT_EQ(passes, 70);
    Decoded d = decode(path);
    ASSERT_EQ(d.frames.size(), 70u);
    EXPECT_EQ(d.frames[0][0], 251); // brightness 69 * 256 / 70 = 252
    EXPECT_EQ(d.frames[69][0], 0);
}

TEST_F(RecorderCapture, UnwritablePathFailsOpenAndLeavesTheRecorderClosed) {
    std::string path = tmp.file("no/such/folder/x.avi");
    EXPECT_EQ(recorder_open(path.c_str(), REC_FAST), 1);
    EXPECT_EQ(recorder_status(), 1);
    EXPECT_EQ(recorder_frame_count(), 0u);
    EXPECT_EQ(clock_is_manual(), 0);
    recorder_capture_frame();
    EXPECT_EQ(quit_requested.load(), 0);
    recorder_finish();
    EXPECT_EQ(recorder_status(), 1);
    EXPECT_EQ(recorder_frame_count(), 0u);
}

TEST_F(RecorderCapture, FullDeviceFailsWithWriteError) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(recorder_open("/dev/full", REC_FAST), 3);
    EXPECT_EQ(recorder_status(), 3);
    EXPECT_EQ(clock_is_manual(), 0);
    recorder_capture_frame();
    EXPECT_EQ(recorder_frame_count(), 0u);
}

// The disk fills part way: the tick that meets the error ends the recording.
TEST_F(RecorderCapture, WriteErrorPartWayEndsTheRecording) {
    std::string path = tmp.file("full.avi");
    const rlim_t cap = 300000;
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    if (old.rlim_cur != RLIM_INFINITY && old.rlim_cur < cap) GTEST_SKIP() << "file size limit";
    set_palette(test_palette(1));
    ASSERT_EQ(recorder_open(path.c_str(), REC_FAST), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old;
    lim.rlim_cur = cap;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    int passes = 0;
    while (!quit_requested && passes < 50) {
        std::vector<uint8_t> f(64000);
        for (size_t i = 0; i < f.size(); i++)
            f[i] = uint8_t((i * 2654435761u + uint32_t(passes) * 977u) >> 13);
        show(f);
        recorder_capture_frame();
        passes++;
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_LT(passes, 50);
    EXPECT_EQ(recorder_status(), 3);
    EXPECT_EQ(clock_is_manual(), 0);
    // The file holds no index; its header covers the frames of its last sync (the first frame,
    // then one a second), which are fewer than those captured, and the count reported is the
    // file's.
    std::vector<uint8_t> bytes = avitest::read_bytes(path);
    ASSERT_GE(bytes.size(), 326u);
    EXPECT_EQ(le32(&bytes[48]), 1u);
    EXPECT_LT(1, passes);
    EXPECT_EQ(recorder_frame_count(), 1u);
    EXPECT_LT(le32(&bytes[4]), bytes.size() - 8);
    EXPECT_GT(le32(&bytes[4]), 326u);
}

TEST_F(RecorderCapture, SizeLimitFinishesTheFileNormally) {
    std::string path = tmp.file("big.avi");
    recorder_set_size_limit(400000);
    ASSERT_EQ(recorder_open(path.c_str(), REC_FAST), 0);
    int passes = 0;
    std::vector<uint8_t> pal = test_palette(1);
    set_palette(pal);
    while (!quit_requested && passes < 100) {
        std::vector<uint8_t> f(64000);
        for (size_t i = 0; i < f.size(); i++)
            f[i] = uint8_t((i * 2654435761u + uint32_t(passes) * 977u) >> 13);
        show(f);
        recorder_capture_frame();
        passes++;
    }
    EXPECT_EQ(recorder_status(), 4);
    uint32_t n = recorder_frame_count();
    EXPECT_EQ(uint32_t(passes), n + 1) << "the pass that finds the file too big records nothing";
    Decoded d = decode(path);
    EXPECT_EQ(d.frames.size(), n);
    EXPECT_EQ(d.avi.index.size(), 2 * n);
    EXPECT_EQ(le32(d.avi.bytes.data() + 48), n);
    // The file went past the limit during the last recorded tick only.
    size_t last_audio_end = d.audio.back()->pos + 8 + 630;
    EXPECT_GT(last_audio_end, 400000u);
    EXPECT_LE(d.audio[d.audio.size() - 2]->pos + 8 + 630, 400000u);
}

// The size limit over the name of an earlier file: the recording is finished whole but, ending
// the run as a failure, does not replace that file; it stays under its partial name, and the
// cause says both the limit and where the recording is.
TEST_F(RecorderCapture, SizeLimitNeverReplacesAnEarlierFile) {
    std::string path = tmp.file("earlier.avi");
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("earlier", f);
        std::fclose(f);
    }
    recorder_set_size_limit(400000);
    ASSERT_EQ(recorder_open(path.c_str(), REC_FAST), 0);
    set_palette(test_palette(1));
    for (int passes = 0; !quit_requested && passes < 100; passes++) {
        std::vector<uint8_t> f(64000);
        for (size_t i = 0; i < f.size(); i++)
            f[i] = uint8_t((i * 2654435761u + uint32_t(passes) * 977u) >> 13);
        show(f);
        recorder_capture_frame();
    }
    EXPECT_EQ(recorder_status(), REC_SIZE_LIMIT);
    const std::vector<uint8_t> kept = avitest::read_bytes(path);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "earlier");
    const std::string cause = recorder_failure_cause();
    EXPECT_NE(cause.find("passed 400000 bytes"), std::string::npos) << cause;
    const std::string partial = std::filesystem::canonical(path).string() + ".part";
    EXPECT_NE(cause.find("kept as " + partial), std::string::npos) << cause;
    const uint32_t n = recorder_frame_count();
    EXPECT_GT(n, 0u);
    Decoded d = decode(partial);
    EXPECT_EQ(d.frames.size(), n);
    EXPECT_EQ(d.avi.index.size(), 2 * n);
}

// The index cannot grow past 4096 entries: the recording ends after the tick that fills it, with
// every chunk in the file indexed and the sound's length that of the chunks written, the same
// with the encoder on the worker as in place.
TEST_F(RecorderCapture, IndexGrowthFailureEndsTheRecordingWithEveryChunkIndexed) {
    for (int in_place : {0, 1}) {
        std::string path = tmp.file(in_place ? "nomem-inline.avi" : "nomem.avi");
        worker_set_inline(in_place);
        avi_set_index_limit(AVI_INDEX_STEP);
        quit_requested = 0;
        set_palette(test_palette(2));
        ASSERT_EQ(recorder_open(path.c_str(), REC_FAST), 0);
        int passes = 0;
        while (!quit_requested && passes < 3000) {
            if (passes < 8 && passes % 2 == 0) show(test_frame(passes / 2)); // then repeats
            recorder_capture_frame();
            passes++;
        }
        avi_set_index_limit(UINT32_MAX);
        worker_set_inline(0);
        // In place the failure is met within the pass of the tick that fills the index; on the
        // worker that pass may be over before it, and the next pass ends the recording instead.
        if (in_place)
            EXPECT_EQ(passes, 2048);
        else
            EXPECT_TRUE(passes == 2048 || passes == 2049) << passes;
        EXPECT_EQ(recorder_status(), REC_NO_MEMORY) << in_place;
        EXPECT_EQ(recorder_frame_count(), 2048u) << in_place;
        AviFile avi;
        ASSERT_EQ(avitest::parse_avi(avitest::read_bytes(path), &avi), "");
        EXPECT_EQ(avi.index.size(), AVI_INDEX_STEP) << in_place;
        avitest::ZmbvDecoder dec;
        size_t video = 0, audio = 0;
        for (const Chunk& c : avi.chunks) {
            if (c.id == "01wb") {
                audio++;
                continue;
            }
            ASSERT_EQ(avitest::zmbv_decode(&dec, c.data.data(), c.data.size()), "") << video;
            video++;
        }
        EXPECT_EQ(video, 2048u) << in_place;
        EXPECT_EQ(audio, 2048u) << in_place;
        EXPECT_EQ(avi.chunks.back().id, "01wb") << in_place;
        EXPECT_EQ(avi.chunks.size(), avi.index.size()) << in_place; // every chunk indexed
        EXPECT_EQ(le32(avi.bytes.data() + 48), 2048u) << in_place;
        EXPECT_EQ(le32(avi.bytes.data() + 264), 2048u * 315) << in_place;
        EXPECT_EQ(dec.image, expected_image(test_frame(3), test_palette(2), 256)) << in_place;
    }
}

// A run of presents, repeated pictures, palette changes without a present, key frames and a
// closing fade gives the same bytes with the encoder on the worker as in place.
TEST_F(RecorderCapture, WorkerAndInPlaceEncodingWriteTheSameFile) {
    std::vector<uint8_t> files[2];
    for (int in_place : {0, 1}) {
        std::string path = tmp.file(in_place ? "inline.avi" : "worker.avi");
        worker_set_inline(in_place);
        quit_requested = 0;
        set_palette(test_palette(0));
        recorder_set_limits(320, 40);
        ASSERT_EQ(recorder_open(path.c_str(), REC_FAST), 0);
        int passes = 0;
        while (!quit_requested && passes < 500) {
            if (passes % 37 == 5) set_palette(test_palette(passes)); // seen at the next grab
            if (passes % 2 == 0 && (passes < 40 || passes % 10 == 0))
                show(test_frame(passes % 12 < 6 ? 3 : passes / 2));
            recorder_capture_frame();
            passes++;
        }
        worker_set_inline(0);
        EXPECT_EQ(passes, 320);
        EXPECT_EQ(recorder_status(), REC_OK);
        files[in_place] = avitest::read_bytes(path);
    }
    ASSERT_GT(files[0].size(), 334u);
    EXPECT_TRUE(files[0] == files[1]) << "sizes " << files[0].size() << ", " << files[1].size();
}

// Real-time pacing with no timer running would wait for ever; Esc ends the wait at once and the
// file is then finished with status 0.
TEST_F(RecorderCapture, EscEndsAPacingWait) {
    std::string path = tmp.file("esc.avi");
    keyboard_install();
    ASSERT_EQ(recorder_open(path.c_str(), 0), 0);
    machine_key_at(machine_time_ns() + 5000000, 0x01);
    show(test_frame(0));
    recorder_capture_frame();
    EXPECT_EQ(quit_requested.load(), 1);
    EXPECT_EQ(recorder_frame_count(), 1u);
    recorder_finish();
    keyboard_uninstall();
    EXPECT_EQ(recorder_status(), 0);
    Decoded d = decode(path);
    EXPECT_EQ(d.frames.size(), 1u);
}

// Without a card the capture follows the timer: after k frames, k ticks have passed.
TEST_F(RecorderCapture, PacingFollowsTheTimerWithoutASoundCard) {
    std::string path = tmp.file("paced.avi");
    timer_install();
    uint32_t before = timer_tick_counter();
    ASSERT_EQ(recorder_open(path.c_str(), 0), 0);
    uint32_t t0 = tick_now();
    for (uint32_t k = 1; k <= 5; k++) {
        show(test_frame(int(k)));
        recorder_capture_frame();
        EXPECT_GE(timer_tick_counter() - before, k);
        EXPECT_EQ(tick_now() - t0, k) << "the manual clock moves one tick per frame";
    }
    recorder_finish();
    timer_uninstall();
    EXPECT_EQ(recorder_status(), 0);
}

// The entry with /REC, /FAST, /TIME and /FADE: the report, the exit code, and a file of exactly
// the asked length whose last frame has faded to black, read back by zlib and by ffmpeg.
TEST(RecorderRun, TimedRecordingOfTheShowReportsAndReadsBack) {
    rectest::ScratchDir tmp;
    // A name starting with '/' would be taken for an option: files go to the current folder.
    auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(tmp.dir);
    std::string path = tmp.file("SHOW.AVI");
    test_machine_boot(70.086);
    ::testing::internal::CaptureStdout();
    int rc = test_show_main({"/rec", "SHOW.AVI", "/fast", "/time", "0:03", "/fade", "1"});
    std::string out = ::testing::internal::GetCapturedStdout();
    std::filesystem::current_path(cwd);
    machine_shutdown();
    quit_requested = 0;
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, "Enregistrement SHOW.AVI : termine\n210 images, 3,00 s\n");

    Decoded d = decode(path);
    ASSERT_EQ(d.frames.size(), 210u);
    EXPECT_EQ(d.audio.size(), 210u);
    EXPECT_EQ(d.frames.back(), Image(256000, 0));
    EXPECT_NE(d.frames[100], d.frames.back());
    if (!avitest::ffmpeg_available()) GTEST_SKIP() << "ffmpeg not installed";
    std::vector<uint8_t> rgb;
    EXPECT_EQ(avitest::ffmpeg_decode_rgb24(path, &rgb), "");
    ASSERT_EQ(rgb.size(), 210u * 192000);
    for (size_t i = 0; i < 210; i += 7) {
        std::vector<uint8_t> e = avitest::bgr0_to_rgb24(d.frames[i].data(), 64000);
        EXPECT_TRUE(std::equal(e.begin(), e.end(), rgb.begin() + long(i * 192000))) << i;
    }
    EXPECT_EQ(avitest::ffmpeg_warnings(path), "");
}

namespace {

// A looping sample of one constant value on a voice: the mix is that value on every frame.
void play_constant(int16_t value) {
    int slot = sample_free_slot();
    ASSERT_GE(slot, 0);
    auto* data = static_cast<int16_t*>(std::malloc(1000 * sizeof(int16_t)));
    for (int i = 0; i < 1000; i++) data[i] = value;
    sample_store(slot, data, 1000, SOUND_RATE, 16);
    ASSERT_EQ(voice_play(slot, VOICE_LOOP, 256), 0);
}

std::vector<int16_t> audio_of(const Decoded& d) {
    std::vector<int16_t> pcm;
    for (const Chunk* a : d.audio)
        for (size_t i = 0; i + 1 < a->data.size(); i += 2)
            pcm.push_back(int16_t(a->data[i] | a->data[i + 1] << 8));
    return pcm;
}

} // namespace

// The mixer's sound goes into the file unchanged until the closing fade, which takes it down
// linearly towards silence over the last fade frames.
TEST_F(RecorderCapture, ClosingFadeTakesTheSoundToSilence) {
    std::string path = tmp.file("sound.avi");
    sound_start_capture();
    play_constant(20000);
    recorder_set_limits(70, 21);
    ASSERT_EQ(recorder_open(path.c_str(), REC_FAST), 0);
    int passes = 0;
    while (!quit_requested && passes < 100) {
        recorder_capture_frame();
        passes++;
    }
    sound_stop();
    EXPECT_EQ(passes, 70);
    std::vector<int16_t> pcm = audio_of(decode(path));
    ASSERT_EQ(pcm.size(), 70u * 315);
    const uint32_t fade_start = 49 * 315;
    for (uint32_t s = 0; s < fade_start; s++) ASSERT_EQ(pcm[s], 20000) << s;
    for (uint32_t s = fade_start; s < pcm.size(); s++) {
        // Gain 65536 * (L - s) / F over the last F = 21 * 315 frames (F fits 16 bits: no shift).
        uint32_t f = 21 * 315, left = 70 * 315 - s;
        uint32_t g = (left << 16) / f;
        ASSERT_EQ(pcm[s], int16_t((20000 * int32_t(g >> 1)) >> 15)) << s;
        if (s > fade_start) {
            ASSERT_LE(pcm[s], pcm[s - 1]) << s;
        }
    }
    // A fade this short keeps a gain of 1 / F on the very last frame: next to silence.
    EXPECT_LE(pcm.back(), 20000 / (21 * 315) + 1);
    EXPECT_GE(pcm.back(), 0);
}

// With a sound card the capture is paced by the card's queue: it never runs more than about
// 1102 frames ahead of what the card plays, so the recording advances at the card's speed.
TEST(RecorderLive, CaptureWithACardFollowsTheCardsQueue) {
    rectest::ScratchDir tmp;
    std::string path = tmp.file("live.avi");
    MachineConfig c = test_machine_config();
    c.card = MachineCard::Present;
    machine_boot(c);
    ASSERT_EQ(video_alloc_back_buffer(), 1);
    quit_requested = 0;
    timer_install();
    ASSERT_EQ(sound_start_capture(), 0);
    ASSERT_EQ(sound_capture_live(), 1);
    play_constant(1234);
    ASSERT_EQ(recorder_open(path.c_str(), 0), 0);
    const uint64_t t0 = machine_time_ns();
    for (int k = 0; k < 140; k++) {
        recorder_capture_frame();
        ASSERT_LE(sound_queued_frames(), 1102u) << "pass " << k;
    }
    const double seconds = double(machine_time_ns() - t0) / 1e9;
    recorder_finish();
    sound_stop();
    timer_uninstall();
    video_free_back_buffer();
    machine_shutdown();
    EXPECT_EQ(recorder_status(), 0);
    // 140 frames of 315 audio frames at 22050 Hz are 2 s; the queue's lead is 50 ms.
    EXPECT_NEAR(seconds, 2.0, 0.1);
    std::vector<int16_t> pcm = audio_of(decode(path));
    ASSERT_EQ(pcm.size(), 140u * 315);
    EXPECT_EQ(pcm.front(), 1234);
    EXPECT_EQ(pcm.back(), 1234);
}

// Stopped before the first tick: no file that a player would refuse (it would hold no frame), and
// a file of that name from before stays as it was.
TEST_F(RecorderCapture, RecordingEndedBeforeAnyFrameLeavesNoFile) {
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "over an existing file" : "new name");
        std::string path = tmp.file("empty.avi");
        std::filesystem::remove(path);
        if (existing) {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs("before", f);
            std::fclose(f);
        }
        ASSERT_EQ(recorder_open(path.c_str(), REC_FAST), 0);
        recorder_finish();
        EXPECT_EQ(recorder_status(), 0);
        EXPECT_EQ(recorder_frame_count(), 0u);
        if (existing) {
            const std::vector<uint8_t> bytes = avitest::read_bytes(path);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "before");
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
        // Nothing else is left in the folder: the file being written was removed.
        size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(tmp.dir))
            files += !e.is_directory();
        EXPECT_EQ(files, existing ? 1u : 0u);
    }
}
