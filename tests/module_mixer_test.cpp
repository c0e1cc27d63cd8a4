// module_mixer_test.cpp -- the S3M channel renderer: interpolation, loops, backward play,
// declick ramps, the fast path and clipping of the sum.
#include "support/s3m_fixture.h"

#include <cstring>

namespace {

// Loads a module whose channel 0 plays the sample at C-4 and runs its first tick, so that the
// channel is active at gain 64 with its table built.
S3mWriterSong note_song(S3mWriterSample sample, uint16_t version = 0x1320) {
    S3mWriterSong song = one_pattern_song({ev(0, 0, s3m_note(4, 0), 1)}, std::move(sample));
    song.version = version;
    return song;
}

S3mWriterSample ramp_sample(uint32_t n) {
    S3mWriterSample s;
    s.data.resize(n);
    for (uint32_t i = 0; i < n; i++) s.data[i] = uint8_t(i * 7);
    return s;
}

} // namespace

TEST_F(S3mTest, InterpolationClampsAtTheEndOfAOneShotSample) {
    S3mWriterSample s = ramp_sample(100);
    ASSERT_EQ(load(note_song(s)), 0);
    tick();
    MusicChannel& c = channel(0);
    c.ramp_left = 0;
    const int32_t* t = c.volume_table;
    const uint8_t* d = s3m_instruments[0].data;
    c.position = 50;
    c.fraction = 0x8000;
    EXPECT_EQ(channel_frame(0), t[d[50]] + (((t[d[51]] - t[d[50]]) * 0x4000) >> 15));
    c.position = 99;
    c.fraction = 0x8000;
    EXPECT_EQ(channel_frame(0), t[d[99]]); // next is clamped to sample 99 itself
    EXPECT_TRUE(c.active);
}

TEST_F(S3mTest, LoopWrapForwardAndUnusableLoops) {
    S3mInstrument ins;
    ins.length = 3000;
    ins.loop = true;
    ins.loop_start = 1000;
    ins.loop_end = 2000;
    bool ended = true;
    EXPECT_EQ(loop_wrap(ins, 2005, &ended), 1005u);
    EXPECT_FALSE(ended);
    EXPECT_EQ(loop_wrap(ins, 1999, &ended), 1999u);
    EXPECT_EQ(loop_wrap(ins, 4321, &ended), 1321u);
    ins.loop_end = 3500; // beyond the length: ignored, the sample ends at its length
    EXPECT_EQ(loop_wrap(ins, 2005, &ended), 2005u);
    EXPECT_FALSE(ended);
    EXPECT_EQ(loop_wrap(ins, 3000, &ended), 3000u);
    EXPECT_TRUE(ended);
    ins.loop_end = 1000; // empty loop
    loop_wrap(ins, 3000, &ended);
    EXPECT_TRUE(ended);
}

TEST_F(S3mTest, InterpolationWrapsIntoTheLoop) {
    S3mWriterSample s = ramp_sample(3000);
    s.loop = true;
    s.loop_start = 1000;
    s.loop_end = 2000;
    ASSERT_EQ(load(note_song(s)), 0);
    tick();
    MusicChannel& c = channel(0);
    c.ramp_left = 0;
    const int32_t* t = c.volume_table;
    const uint8_t* d = s3m_instruments[0].data;
    c.position = 1999;
    c.fraction = 0x8000;
    EXPECT_EQ(channel_frame(0), t[d[1999]] + (((t[d[1000]] - t[d[1999]]) * 0x4000) >> 15));
    c.position = 2005;
    c.fraction = 0;
    EXPECT_EQ(channel_frame(0), t[d[1005]]);
    EXPECT_EQ(c.position, 1005u); // plus a step below one sample
}

TEST_F(S3mTest, BackwardPlayWrapsAtTheLoopStart) {
    S3mWriterSample s = ramp_sample(3000);
    s.loop = true;
    s.loop_start = 1000;
    s.loop_end = 2000;
    ASSERT_EQ(load(note_song(s, 0x4123)), 0);
    tick();
    MusicChannel& c = channel(0);
    c.backward = 1;
    c.special = 1;
    c.position = 1000;
    c.fraction = 0;
    c.step = 0x10000;
    channel_frame(0);
    EXPECT_EQ(c.position, 1999u);
    c.position = 1001;
    c.step = 0x30000; // three back from 1001 is 998: 1999 - (1000 - 1 - 998)
    channel_frame(0);
    EXPECT_EQ(c.position, 1998u);
    EXPECT_TRUE(c.active);
}

TEST_F(S3mTest, TwoFullChannelsClip) {
    S3mWriterSong song;
    song.samples = {s3m_constant_sample(20000, 255), s3m_constant_sample(20000, 0)};
    song.patterns = {{ev(0, 0, s3m_note(4, 0), 1), ev(0, 1, s3m_note(4, 0), 1)}, {}};
    song.orders = {0, 1, 255};
    ASSERT_EQ(load(song), 0);
    std::vector<int16_t> out = render(200);
    EXPECT_EQ(out[100], 32767); // 2 x 127 x 4 x 64 = 65024
    song.patterns[0] = {ev(0, 0, s3m_note(4, 0), 2), ev(0, 1, s3m_note(4, 0), 2)};
    ASSERT_EQ(load(song), 0);
    out = render(200);
    EXPECT_EQ(out[100], -32768);
    song.patterns[0] = {ev(0, 0, s3m_note(4, 0), 1)};
    ASSERT_EQ(load(song), 0);
    out = render(200);
    EXPECT_EQ(out[100], 127 * 4 * 64); // one channel: no scaling by the channel count
}

TEST_F(S3mTest, OneShotEndFadesOutOverThirtyTwoFrames) {
    ASSERT_EQ(load(note_song(s3m_constant_sample(100, 0xFF))), 0);
    std::vector<int16_t> out = render(400);
    const int32_t full = 127 * 4 * 64;
    // The note starts with its own ramp from silence, then holds the full value.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[40], full);
    size_t end = 40;
    while (end < out.size() && out[end] == full) end++;
    // 100 samples at 0.3793 per frame last 264 frames; the end frame repeats the last value.
    ASSERT_EQ(end, 265u);
    for (int k = 1; k < 32; k++) EXPECT_EQ(out[end - 1 + k], full + ((k * (0 - full)) >> 5)) << k;
    EXPECT_EQ(out[end + 31], 0);
    EXPECT_FALSE(channel(0).active);
    EXPECT_EQ(channel(0).ramp_left, 0);
}

TEST_F(S3mTest, NoteCutFadesFromWhatPlayed) {
    S3mWriterSong song = one_pattern_song({ev(0, 0, s3m_note(4, 0), 1), ev(1, 0, S3M_NOTE_CUT, 0)},
                                          s3m_constant_sample(20000, 0xFF));
    ASSERT_EQ(load(song), 0);
    std::vector<int16_t> out = render(441 * 6 + 40);
    const int32_t full = 127 * 4 * 64;
    EXPECT_EQ(out[441 * 6 - 1], full);
    EXPECT_EQ(out[441 * 6], full); // the ramp starts at the value the channel had
    EXPECT_EQ(out[441 * 6 + 16], full / 2);
    EXPECT_EQ(out[441 * 6 + 32], 0);
}

TEST_F(S3mTest, ChannelValueIsTheNextFrameWithoutInterpolation) {
    ASSERT_EQ(load(note_song(ramp_sample(5000))), 0);
    render(1000);
    MusicChannel& c = channel(0);
    c.fraction = 0;
    EXPECT_EQ(channel_value(0), channel_frame(0));
    c.active = 0;
    c.ramp_left = 10;
    c.ramp_start = 640;
    EXPECT_EQ(channel_value(0), 640 + (((32 - 10) * (0 - 640)) >> 5));
    EXPECT_EQ(c.ramp_left, 10); // no ramp frame used
}

TEST_F(S3mTest, FastPathMatchesFrameByFrameRendering) {
    ASSERT_EQ(load(note_song(ramp_sample(900))), 0);
    tick();
    MusicChannel& c = channel(0);
    c.step = 0x2C000; // 2.75 samples per frame: the sample ends inside the piece
    c.ramp_left = 0;
    MusicChannel saved = c;
    int32_t fast[400] = {}, slow[400] = {};
    mix_channel(0, fast, 400);
    MusicChannel after_fast = c;
    c = saved;
    for (int i = 0; i < 400 && (c.active || c.ramp_left > 0); i++) slow[i] = channel_frame(0);
    EXPECT_EQ(std::memcmp(fast, slow, sizeof fast), 0);
    EXPECT_EQ(after_fast.position, c.position);
    EXPECT_EQ(after_fast.active, c.active);
    EXPECT_EQ(after_fast.ramp_left, c.ramp_left);
}
