// platform_picture_ring_test.cpp -- the window's pictures timed to the sound that is heard: the
// ring of pictures, the heard clock, the queue's machine time, and the window's choice on a
// machine with a fake device latency and a test clock.
#include "platform/model/audio_queue.h"
#include "platform/model/frontend.h"
#include "platform/model/machine.h"
#include "platform/model/machine_internal.h"
#include "platform/model/picture_ring.h"
#include "platform/pc.h"
#include "support/test_machine.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

constexpr uint64_t MS = 1000000;

// A picture told apart by one value: every pixel and the first DAC entry.
void fill(uint8_t* pixels, uint8_t* dac, uint8_t v) {
    std::fill(pixels, pixels + 64000, v);
    std::fill(dac, dac + 768, uint8_t(0));
    dac[0] = uint8_t(v & 63);
}

void put(PictureRing* r, uint64_t ns, uint8_t v) {
    std::vector<uint8_t> pixels(64000), dac(768);
    fill(pixels.data(), dac.data(), v);
    picture_ring_put(r, ns, pixels.data(), dac.data(), true);
}

} // namespace

TEST(PictureRing, TakesTheNewestPictureAtOrBeforeTheTimeAsked) {
    auto r = std::make_unique<PictureRing>();
    auto out = std::make_unique<RingPicture>();
    EXPECT_FALSE(picture_ring_take(r.get(), 100 * MS, out.get())); // nothing yet
    put(r.get(), 10 * MS, 1);
    put(r.get(), 20 * MS, 1); // the same picture: the one from 10 ms stands for it
    put(r.get(), 30 * MS, 2);
    put(r.get(), 40 * MS, 3);
    EXPECT_EQ(picture_ring_newest_ns(r.get()), 40 * MS);
    struct Case {
        uint64_t at;
        uint64_t ns;   // the picture's time
        uint8_t pixel; // and what it shows
    } cases[] = {
        {0, 10 * MS, 1},                                // before every picture: the oldest held
        {25 * MS, 10 * MS, 1},                          // 20 ms was no new picture
        {30 * MS, 30 * MS, 2},                          // exactly at a picture's time
        {39 * MS, 30 * MS, 2}, {1000 * MS, 40 * MS, 3}, // later than all: the newest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        out->serial = 0;
        ASSERT_TRUE(picture_ring_take(r.get(), c.at, out.get()));
        EXPECT_EQ(out->ns, c.ns);
        EXPECT_EQ(out->pixels[0], c.pixel);
        EXPECT_EQ(out->pixels[63999], c.pixel);
        EXPECT_EQ(out->dac[0], c.pixel);
        EXPECT_TRUE(out->graphics);
    }
    // The same picture again is not copied again.
    EXPECT_FALSE(picture_ring_take(r.get(), 1000 * MS, out.get()));
    // A palette change alone is a new picture.
    std::vector<uint8_t> pixels(64000, 3), dac(768, 0);
    dac[0] = 3;
    dac[767] = 9;
    picture_ring_put(r.get(), 50 * MS, pixels.data(), dac.data(), true);
    EXPECT_EQ(picture_ring_newest_ns(r.get()), 50 * MS);
}

TEST(PictureRing, AFullRingKeepsTheNewestPictures) {
    auto r = std::make_unique<PictureRing>();
    auto out = std::make_unique<RingPicture>();
    const int n = PictureRing::SLOTS + 5;
    for (int i = 0; i < n; i++) put(r.get(), uint64_t(i + 1) * MS, uint8_t(i % 2 ? 7 : i + 10));
    // The first five went: asked for one of them, the oldest left is shown.
    ASSERT_TRUE(picture_ring_take(r.get(), 2 * MS, out.get()));
    EXPECT_EQ(out->ns, 6 * MS);
    ASSERT_TRUE(picture_ring_take(r.get(), uint64_t(n) * MS, out.get()));
    EXPECT_EQ(out->ns, uint64_t(n) * MS);
}

TEST(HeardClock, FollowsTheWallClockFromTheLastPieceLessTheLatency) {
    const HeardPoint p{1000 * MS, 500 * MS, 23 * MS}; // at 1 s, handed 23 ms from 500 ms on
    const uint64_t latency = 33 * MS;
    struct Case {
        uint64_t wall, heard;
    } cases[] = {
        {1000 * MS, 467 * MS}, // handed now, heard 33 ms later: 33 ms before it is heard now
        {1010 * MS, 477 * MS}, {1033 * MS, 500 * MS}, // the piece's first frame reaches the ear
        {1056 * MS, 523 * MS},                        // its last
        {1090 * MS, 523 * MS}, // no new piece: the device waits, and so does the heard time
        {990 * MS, 467 * MS},  // a wall time before the point (another thread's older reading)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wall);
        EXPECT_EQ(heard_machine_ns(p, c.wall, latency), c.heard);
    }
    EXPECT_EQ(heard_machine_ns(HeardPoint{0, 10 * MS, 5 * MS}, 0, 40 * MS), 0u); // not before 0
}

TEST(PlatformAudioQueue, WhatTheDeviceTakesCarriesTheMachineTimeTheCardPlayedItAt) {
    auto q = std::make_unique<AudioQueue>();
    std::vector<int16_t> frames(4410, 1);
    // 4410 frames at 22050 Hz, the last played just before machine time 1 s.
    audio_queue_push(q.get(), frames.data(), uint32_t(frames.size()), 1000 * MS, 22050);
    std::vector<int16_t> out(512);
    uint64_t machine_ns = 0, span_ns = 0;
    ASSERT_FALSE(audio_queue_pull(q.get(), out.data(), 512, 1.0, &machine_ns, &span_ns));
    // Before playing, only the newest target's worth was kept: the first frame taken is the
    // one played that long before 1 s.
    const double frame_ns = 1e9 / 22050;
    EXPECT_NEAR(double(machine_ns), 1e9 - AudioQueue::TARGET_MIN * frame_ns, frame_ns);
    EXPECT_NEAR(double(span_ns), 512 * frame_ns, frame_ns);
    // The next piece follows on where the first ended.
    uint64_t next_ns = 0;
    ASSERT_FALSE(audio_queue_pull(q.get(), out.data(), 128, 1.0, &next_ns, &span_ns));
    EXPECT_NEAR(double(next_ns), double(machine_ns) + 512 * frame_ns, 2 * frame_ns);
    // Silence before the queue plays carries no time.
    auto empty = std::make_unique<AudioQueue>();
    ASSERT_FALSE(audio_queue_pull(empty.get(), out.data(), 512, 1.0, &machine_ns, &span_ns));
    EXPECT_EQ(span_ns, 0u);
}

// The window of a machine whose card is heard through a device: it shows the picture of the
// machine time being heard, less the program's sound lead over its picture, on a test clock with
// a fake latency.
class WindowPicture : public ::testing::Test {
protected:
    void SetUp() override {
        test_machine_boot(70.086);
        the_machine->cfg.sound_lead_ns = 60 * MS;
        the_machine->cfg.picture_lag_ns =
            10 * MS; // the picture is shown 50 ms earlier than its sound
        // As when a window and a device play the card (neither in a headless test).
        the_machine->queues_audio = true;
        the_machine->pictures = std::make_unique<PictureRing>();
        pc_bios_set_mode(0x13);
    }
    void TearDown() override { machine_shutdown(); }

    // The device took a piece of `span` at wall time `wall`, from machine time `machine`.
    void handed(uint64_t wall, uint64_t machine, uint64_t span) {
        std::lock_guard<std::mutex> g(the_machine->heard_m);
        the_machine->heard = HeardPoint{wall, machine, span};
        the_machine->heard_known = true;
    }
};

TEST_F(WindowPicture, ShowsThePictureOfTheMachineTimeBeingHeard) {
    // The show draws a new picture every second retrace; the machine flow puts each in the ring,
    // stamped with the retrace that first showed it.
    const uint64_t period = uint64_t(1e9 / machine_config().refresh_hz);
    std::vector<uint64_t> shown_at; // picture i + 1's time
    for (int i = 0; i < 20; i++) {
        pc_mem_fill(PC_VGA_MEMORY, uint8_t(i + 1), 64000);
        machine_advance_ns(2 * period);
        shown_at.push_back(picture_ring_newest_ns(the_machine->pictures.get()));
        if (i) {
            ASSERT_GT(shown_at[size_t(i)], shown_at[size_t(i - 1)]);
        }
    }
    // The picture on show at machine time t.
    auto picture_at = [&](uint64_t t) {
        int v = 1;
        for (size_t i = 0; i < shown_at.size(); i++)
            if (shown_at[i] <= t) v = int(i + 1);
        return v;
    };
    machine_note_audio_device(true, 40 * MS);
    auto out = std::make_unique<RingPicture>();

    // Nothing heard yet: the newest picture at once.
    ASSERT_TRUE(window_picture_at(out.get(), 5000 * MS));
    EXPECT_EQ(out->pixels[0], 20);
    the_machine->window_at = 0; // as at the start of a run, before anything was shown

    // At wall time 5 s the device was handed 23 ms of sound from 90 ms after picture 8 was put.
    // 40 ms later (the latency) that sound is heard; now, what is heard is the card's sound of
    // 50 ms after picture 8, and the program's sound comes 50 ms after its picture: picture 8
    // goes with it.
    handed(5000 * MS, shown_at[7] + 90 * MS, 23 * MS);
    ASSERT_TRUE(window_picture_at(out.get(), 5000 * MS));
    EXPECT_EQ(out->pixels[0], 8);
    EXPECT_EQ(out->ns, shown_at[7]);
    // The wall clock moves on, and the heard time with it.
    for (uint64_t ms : {5010, 5020, 5030}) {
        SCOPED_TRACE(ms);
        window_picture_at(out.get(), ms * MS);
        EXPECT_EQ(out->pixels[0], picture_at(shown_at[7] + (ms - 5000) * MS));
    }
    EXPECT_GT(out->pixels[0], 8);
    const uint8_t before = out->pixels[0];
    // A later piece from a little earlier machine time (the device's ratio wavering): the
    // window does not go back.
    handed(5031 * MS, shown_at[7] + 60 * MS, 23 * MS);
    EXPECT_FALSE(window_picture_at(out.get(), 5031 * MS));
    EXPECT_EQ(out->pixels[0], before);
    // Far on, with no new piece, the heard time holds at the end of what was handed.
    handed(5040 * MS, shown_at[12], 23 * MS);
    ASSERT_TRUE(window_picture_at(out.get(), 9000 * MS));
    EXPECT_EQ(out->pixels[0], picture_at(shown_at[12] + 23 * MS - 50 * MS));
    EXPECT_LT(out->pixels[0], 13);
}

TEST_F(WindowPicture, WithoutARingTheWindowShowsVgaMemoryAtOnce) {
    the_machine->pictures.reset();
    auto out = std::make_unique<RingPicture>();
    pc_mem_fill(PC_VGA_MEMORY, 42, 64000);
    ASSERT_TRUE(window_picture_at(out.get(), 0));
    EXPECT_EQ(out->pixels[0], 42);
    EXPECT_FALSE(window_picture_at(out.get(), 0)); // unchanged
    pc_mem_fill(PC_VGA_MEMORY, 43, 1);
    ASSERT_TRUE(window_picture_at(out.get(), 0));
    EXPECT_EQ(out->pixels[0], 43);
}

TEST_F(WindowPicture, ADeviceNobodyHearsHoldsNoPictureBack) {
    const uint64_t period = uint64_t(1e9 / machine_config().refresh_hz);
    for (int i = 0; i < 4; i++) {
        pc_mem_fill(PC_VGA_MEMORY, uint8_t(i + 1), 64000);
        machine_advance_ns(2 * period);
    }
    // SDL's dummy driver takes the sound at its pace: its pieces name moments long past.
    machine_note_audio_device(false, 40 * MS);
    handed(5000 * MS, 0, 23 * MS);
    auto out = std::make_unique<RingPicture>();
    ASSERT_TRUE(window_picture_at(out.get(), 5000 * MS));
    EXPECT_EQ(out->pixels[0], 4); // the newest, at once
}
