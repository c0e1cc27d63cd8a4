// module_player_test.cpp -- S3M loading and sequencing: channel map, modes, defaults, samples,
// order lists, failures, tick timing, jumps, breaks, loops, tempo, wrap and fade.
#include "support/s3m_fixture.h"

#include <cstdio>
#include <filesystem>

namespace {

// The rows the player starts, in order, over the next `rows` rows (speed 1 keeps it one tick each).
std::vector<int> row_trace(int rows) {
    std::vector<int> trace;
    for (int i = 0; i < rows; i++) {
        // Order and row share one number, so order 2, row 5 is traced as 205. Rows stay below 64,
        // so two positions cannot give the same entry.
        trace.push_back(s3m_song.order_pos * 100 + s3m_song.row);
        // ticks_left is 0 once a row has finished, so a tick has to run before the test. With the
        // test first, the second entry would repeat the first position instead of moving on.
        do {
            module_tick();
        } while (s3m_song.ticks_left != 0);
    }
    return trace;
}

} // namespace

// ---- Loader
// --------------------------------------------------------------------------------------

TEST_F(S3mTest, ChannelMapKeepsSixteenEnabledChannelsAndSkipsDisabledAndAdlib) {
    S3mWriterSong song;
    song.channel_settings.assign(32, 0xFF);
    for (int ch = 0; ch < 10; ch++) song.channel_settings[ch] = uint8_t(ch);
    song.channel_settings[10] = 0x83; // disabled
    song.channel_settings[11] = 20;   // AdLib
    // These ten bring the enabled channels to twenty, four more than the player keeps. Mixer
    // channels are handed out in file order and not by the setting value: file channel 12 has
    // setting 0 but becomes channel 10, and file channels 18 to 21 get none.
    for (int ch = 12; ch < 22; ch++) song.channel_settings[ch] = uint8_t(ch - 12);
    // A speed command in a channel beyond the sixteenth still acts.
    song.patterns = {{fx(0, 20, 'A', 3)}};
    ASSERT_EQ(load(song), 0);
    EXPECT_EQ(s3m_song.channel_count, 16);
    for (int ch = 0; ch < 32; ch++) {
        int expected = S3M_NO_CHANNEL;
        if (ch < 10) expected = ch;
        if (ch >= 12 && ch < 18) expected = ch - 2;
        EXPECT_EQ(s3m_song.channel_map[ch], expected) << "file channel " << ch;
    }
    tick();
    EXPECT_EQ(s3m_song.speed, 3);
}

// Extended mode needs more than a leading 4 in the version, as 0x4100 stays classic. Fast slides
// come from version 0x1300 or from flag 0x40, but extended mode overrides the flag: 0x4123 with
// 0x40 set still has slow slides.
TEST_F(S3mTest, ModeFollowsTrackerVersionAndFlags) {
    struct Case {
        uint16_t version, flags;
        bool extended, fast;
    } cases[] = {
        {0x4100, 0, false, false},   {0x4123, 0, true, false},    {0x1300, 0, false, true},
        {0x1320, 0x40, false, true}, {0x4123, 0x40, true, false}, {0x3215, 0, false, false},
        {0x1320, 0, false, false},
    };
    for (const Case& c : cases) {
        S3mWriterSong song;
        song.version = c.version;
        song.flags = c.flags;
        ASSERT_EQ(load(song), 0);
        EXPECT_EQ(s3m_song.extended_mode, c.extended) << std::hex << c.version;
        EXPECT_EQ(s3m_song.fast_volume_slides, c.fast) << std::hex << c.version;
        EXPECT_EQ(s3m_song.period_shift, c.extended ? 8 : 0);
    }
}

// Speed 0 falls back to 6 in both rows that reject a speed, while 255 is rejected in classic mode
// and kept in extended mode. Global volume is held at twice the file's value after a limit of 64,
// so 48 gives 96 and 65 gives 128. Master volume loses its top bit: 0xB0 becomes 0x30.
TEST_F(S3mTest, InitialSpeedTempoAndVolumes) {
    struct Case {
        uint16_t version;
        uint8_t speed, tempo, global, master;
        int want_speed, want_tempo, want_global, want_master;
    } cases[] = {
        {0x1320, 0, 125, 64, 127, 6, 125, 128, 127},
        {0x1320, 255, 32, 48, 0xB0, 6, 125, 96, 0x30},
        {0x4123, 255, 33, 65, 0x80, 255, 33, 128, 0},
        {0x4123, 3, 255, 0, 48, 3, 255, 0, 48},
    };
    for (const Case& c : cases) {
        S3mWriterSong song;
        song.version = c.version;
        song.speed = c.speed;
        song.tempo = c.tempo;
        song.global_volume = c.global;
        song.master_volume = c.master;
        ASSERT_EQ(load(song), 0);
        EXPECT_EQ(s3m_song.speed, c.want_speed);
        EXPECT_EQ(s3m_song.tempo, c.want_tempo);
        EXPECT_EQ(s3m_song.global_volume, c.want_global);
        EXPECT_EQ(s3m_song.master_volume, c.want_master);
    }
}

TEST_F(S3mTest, SamplesAreReducedToUnsignedEightBitMono) {
    S3mWriterSong song;
    // Signed data has to be shifted by 128 to become unsigned. For the 8-bit sample below, 0x00
    // becomes 128, 0x7F becomes 255, 0x80 becomes 0 and 0xFF becomes 127.
    song.sample_format = 1; // signed
    S3mWriterSample s16;
    s16.sixteen_bit = true;
    s16.stereo = true;
    // Left channel 0x1234, 0xFFFF; right channel 0xF000, 0x8000 (little-endian 16-bit).
    s16.data = {0x34, 0x12, 0xFF, 0xFF, 0x00, 0xF0, 0x00, 0x80};
    S3mWriterSample s8;
    s8.data = {0x00, 0x7F, 0x80, 0xFF};
    s8.loop = true;
    s8.loop_start = 1;
    s8.loop_end = 3;
    // Both values are out of range on purpose: a volume above 64 is cut to 64, and a C-4 speed of
    // zero is replaced by 8363.
    s8.volume = 99;
    s8.c4speed = 0;
    song.samples = {s16, s8};
    ASSERT_EQ(load(song), 0);
    const S3mInstrument& a = s3m_instruments[0];
    ASSERT_NE(a.data, nullptr);
    // Eight bytes give two samples: two bytes per value and two channels. The left channel is
    // stored whole before the right one, so each result averages values that lie four bytes apart.
    ASSERT_EQ(a.length, 2u);
    // (0x12 + 128 + (-0x10 + 128)) / 2 and (-1 + 128 + (-128 + 128)) / 2.
    EXPECT_EQ(a.data[0], (146 + 112) / 2);
    // The average is an integer division, so 127 / 2 gives 63.
    EXPECT_EQ(a.data[1], (127 + 0) / 2);
    const S3mInstrument& b = s3m_instruments[1];
    ASSERT_EQ(b.length, 4u);
    EXPECT_EQ(b.data[0], 128);
    EXPECT_EQ(b.data[1], 255);
    EXPECT_EQ(b.data[2], 0);
    EXPECT_EQ(b.data[3], 127);
    EXPECT_TRUE(b.loop);
    EXPECT_EQ(b.loop_start, 1u);
    EXPECT_EQ(b.loop_end, 3u);
    EXPECT_EQ(b.volume, 64);
    EXPECT_EQ(b.c4speed, 8363u);
}

TEST_F(S3mTest, UnsignedSixteenBitKeepsTheHighByte) {
    S3mWriterSong song;
    S3mWriterSample s;
    s.sixteen_bit = true;
    // The high byte comes second in each little-endian pair. Unsigned data takes no shift, so 0x10
    // must stay 0x10; treated as signed it would come out as 0x90.
    s.data = {0xFF, 0x10, 0x00, 0xF0};
    song.samples = {s};
    ASSERT_EQ(load(song), 0);
    ASSERT_EQ(s3m_instruments[0].length, 2u);
    EXPECT_EQ(s3m_instruments[0].data[0], 0x10);
    EXPECT_EQ(s3m_instruments[0].data[1], 0xF0);
}

TEST_F(S3mTest, TruncatedSampleIsSilenceBeyondTheLastWholeBlock) {
    S3mWriterSong song;
    S3mWriterSample s = s3m_constant_sample(300, 7);
    s.length = 1000; // the file holds only 300 of them, and nothing after
    song.samples = {s};
    song.empty_patterns = {true};
    int hooks = 0;
    // The hook is a lambda without captures, so it cannot reach the local count directly. It goes
    // through this static pointer, which is set again on each run of the test.
    static int* counter;
    counter = &hooks;
    module_set_load_hook([] { ++*counter; });
    ASSERT_EQ(load(song), 0);
    const S3mInstrument& ins = s3m_instruments[0];
    ASSERT_EQ(ins.length, 1000u);
    // The two complete blocks cover samples 0 to 255, 128 in each. The remaining 44 bytes in the
    // file are dropped together with their block, and 128 is the midpoint that stands for silence
    // in unsigned data.
    EXPECT_EQ(ins.data[255], 7);
    EXPECT_EQ(ins.data[256], 128); // the short third block is not used
    EXPECT_EQ(ins.data[999], 128);
    EXPECT_EQ(hooks, 2); // after each of the two complete blocks
}

// An unsupported type, a packed sample and an instrument without data do not make the load fail.
// They leave a null data pointer, and a note on such an instrument must not activate its channel.
TEST_F(S3mTest, EmptyAndUnsupportedInstrumentsStayEmpty) {
    S3mWriterSong song;
    S3mWriterSample adlib = s3m_constant_sample(100, 200);
    adlib.type = 2;
    S3mWriterSample packed = s3m_constant_sample(100, 200);
    packed.packing = 1;
    S3mWriterSample empty;
    song.samples = {adlib, packed, empty};
    song.patterns = {
        {ev(0, 0, s3m_note(4, 0), 1), ev(0, 1, s3m_note(4, 0), 2), ev(0, 2, s3m_note(4, 0), 3)}};
    ASSERT_EQ(load(song), 0);
    for (int i = 0; i < 3; i++) EXPECT_EQ(s3m_instruments[i].data, nullptr);
    tick();
    for (int ch = 0; ch < 3; ch++) EXPECT_FALSE(channel(ch).active);
}

TEST_F(S3mTest, HundredAndFirstInstrumentIsReadPastAndIgnored) {
    S3mWriterSong song;
    for (int i = 0; i < 101; i++) song.samples.push_back(s3m_constant_sample(16, 200));
    // Instrument numbers in a pattern count from 1, so 100 is the last slot, index 99, and 101 has
    // none. Channel 1 sounding also shows that the loader found the pattern, whose pointer is
    // stored after the pointers of all 101 instruments.
    song.patterns = {{ev(0, 0, s3m_note(4, 0), 101), ev(0, 1, s3m_note(4, 0), 100)}};
    ASSERT_EQ(load(song), 0);
    EXPECT_EQ(s3m_song.instrument_count, 100);
    tick();
    EXPECT_FALSE(channel(0).active);
    EXPECT_EQ(channel(0).instrument_index, -1);
    EXPECT_TRUE(channel(1).active);
    EXPECT_EQ(channel(1).instrument_index, 99);
}

TEST_F(S3mTest, OrderListSkipsMarkersAndMissingPatternsPlayPatternZero) {
    struct Case {
        std::vector<uint8_t> orders;
        bool playing;
        int order_pos, pattern;
    } cases[] = {
        {{254, 254, 3, 255}, true, 2, 3}, {{254, 255}, false, 0, 0},
        {{254, 254}, false, 0, 0},        {{}, false, 0, 0},
        {{254, 9, 255}, true, 1, 0},
    };
    for (const Case& c : cases) {
        S3mWriterSong song;
        song.orders = c.orders;
        // With four patterns, order entry 3 exists and entry 9 does not.
        song.patterns.assign(4, {});
        ASSERT_EQ(load(song), 0);
        // A list with nothing to play is still a successful load: the module counts as loaded but
        // does not start, and is not audible.
        EXPECT_TRUE(s3m_song.loaded);
        EXPECT_EQ(s3m_song.playing, c.playing);
        EXPECT_EQ(module_is_audible(), c.playing ? 1 : 0);
        if (c.playing) {
            EXPECT_EQ(s3m_song.order_pos, c.order_pos);
            EXPECT_EQ(s3m_song.pattern, c.pattern);
        }
    }
}

TEST_F(S3mTest, BadFilesFailWithTheirResultAndLeaveNothingLoaded) {
    S3mWriterSong song;
    song.samples = {s3m_constant_sample(100, 200)};
    std::vector<uint8_t> good = s3m_build(song);

    std::vector<uint8_t> no_mark = good;
    // The format's "SCRM" mark lies at offset 0x2C. The file is otherwise whole, so only the mark
    // can cause result 3.
    no_mark[0x2C] = 'X';
    // The fixed header is 0x60 bytes long. The cut at 0x50 keeps the mark, the one at 0x20 loses
    // it, and the one at 0x61 leaves a single byte of the order list. All three count as a short
    // file, so a missing mark is reported only when the header could be read.
    std::vector<uint8_t> short_header(good.begin(), good.begin() + 0x50);
    std::vector<uint8_t> tiny(good.begin(), good.begin() + 0x20);
    std::vector<uint8_t> short_orders(good.begin(), good.begin() + 0x61);
    std::vector<uint8_t> bad_pointer = good;
    // The pointers follow the two order bytes. They count in units of 16 bytes, so 0x7FFF points
    // to offset 524272.
    bad_pointer[0x60 + 2] = 0xFF; // instrument parapointer far beyond the end
    bad_pointer[0x60 + 3] = 0x7F;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
    } cases[] = {
        {"no mark", no_mark, 3},           {"short header", short_header, 2}, {"tiny", tiny, 2},
        {"short orders", short_orders, 2}, {"bad pointer", bad_pointer, 2},
    };
    for (const Case& c : cases) {
        // Without a good module in place first, the checks for an empty state would pass even if a
        // failed load cleared nothing.
        ASSERT_EQ(load(song), 0); // something loaded before
        EXPECT_EQ(load_bytes(c.bytes, "bad.s3m"), c.result) << c.name;
        EXPECT_FALSE(s3m_song.loaded) << c.name;
        EXPECT_EQ(s3m_song.instrument_count, 0) << c.name;
        EXPECT_EQ(s3m_instruments[0].data, nullptr) << c.name;
    }
    EXPECT_EQ(module_load((dir / "absent.s3m").string().c_str()), 1);
}

TEST_F(S3mTest, SampleMemoryBeyondTheLimitIsOutOfMemory) {
    S3mWriterSong song;
    S3mWriterSample s = s3m_constant_sample(16, 200);
    // The file holds 16 bytes but claims almost 4 GiB. Unlike a moderately overlong sample, which
    // is filled up with silence, this length makes the whole load fail.
    s.length = 0xFFFFFFF0u;
    song.samples = {s};
    EXPECT_EQ(load(song), 4);
    EXPECT_FALSE(s3m_song.loaded);
}

TEST_F(S3mTest, ModuleLoadsByDosPathFromTheMediaFolder) {
    S3mWriterSong song;
    std::filesystem::create_directories(dir / "audios");
    ASSERT_TRUE(s3m_write_file((dir / "audios" / "musique.s3m").string(), song));
    EXPECT_EQ(module_load("audios\\musique.s3m"), 0);
    EXPECT_TRUE(s3m_song.playing);
}

TEST_F(S3mTest, UnloadStopsAndSilences) {
    ASSERT_EQ(load(one_pattern_song({ev(0, 0, s3m_note(4, 0), 1)})), 0);
    render(1000);
    EXPECT_TRUE(channel(0).active);
    // Moves the fade away from 127, so that the later check shows unloading puts it back to full.
    module_fade_to(50, 0);
    module_unload();
    EXPECT_FALSE(s3m_song.loaded);
    EXPECT_FALSE(channel(0).active);
    EXPECT_EQ(s3m_song.music_fade.current, 127);
    EXPECT_EQ(module_is_audible(), 0);
    std::vector<int16_t> out = render(300);
    for (int16_t v : out) ASSERT_EQ(v, 0);
}

// ---- Ticks and timing
// ----------------------------------------------------------------------------

TEST_F(S3mTest, FramesPerTickFollowTheTempo) {
    struct Case {
        int tempo;
        uint32_t frames;
    } cases[] = {{125, 441}, {255, 216}, {32, 1722}, {33, 1670}};
    for (const Case& c : cases) {
        // A tick lasts 5 x rate / (2 x tempo) frames, rounded down: 55125 / 32 = 1722.66 gives
        // 1722.
        EXPECT_EQ(samples_per_tick(22050, c.tempo), c.frames);
        S3mWriterSong song;
        song.tempo = 125;
        song.patterns = {{fx(0, 0, 'T', c.tempo)}};
        song.version = 0x4123; // extended mode: any tempo from 32 up
        ASSERT_EQ(load(song), 0);
        tick();
        EXPECT_EQ(s3m_song.frames_per_tick, c.frames) << c.tempo;
    }
}

TEST_F(S3mTest, TicksStartAtTheSameFramesHoweverTheCallsAreCut) {
    ASSERT_EQ(load(one_pattern_song({ev(0, 0, s3m_note(4, 0), 1)})), 0);
    for (uint32_t n = 256; n <= 2048; n += 256) {
        // At n = 512 the second tick has run, so the index is 511 / 441 = 1, and 2 x 441 - 512 =
        // 370 frames are left. The loop ends at 2048, within the fifth tick, so the index never
        // starts over at a new row.
        render(256);
        // Ticks ran before frames 0, 441, 882, ...: n frames in, the tick index is n / 441.
        EXPECT_EQ(uint32_t(s3m_song.tick_index), (n - 1) / 441) << n;
        EXPECT_EQ(s3m_song.frames_left, 441 * ((n + 440) / 441) - n) << n;
    }
    std::vector<int16_t> in_pieces, in_odd_pieces;
    // Vibrato changes the pitch from tick to tick, so a tick that began at another frame would
    // change the output. The song is loaded again before the second rendering to give both the
    // same starting state.
    ASSERT_EQ(load(one_pattern_song({ev(0, 0, s3m_note(4, 0), 1, -1, 'H', 0x48)},
                                    s3m_square_sample(30000, 7, 100))),
              0);
    in_pieces = render(5000, 256);
    ASSERT_EQ(load(one_pattern_song({ev(0, 0, s3m_note(4, 0), 1, -1, 'H', 0x48)},
                                    s3m_square_sample(30000, 7, 100))),
              0);
    in_odd_pieces = render(5000, 97);
    EXPECT_EQ(in_pieces, in_odd_pieces);
}

TEST_F(S3mTest, PausedModuleIsSilentAndStandsStill) {
    ASSERT_EQ(load(one_pattern_song({ev(0, 0, s3m_note(4, 0), 1)})), 0);
    render(1000);
    int tick_index = s3m_song.tick_index;
    uint32_t left = s3m_song.frames_left;
    module_set_paused(1);
    EXPECT_EQ(module_is_audible(), 0);
    std::vector<int16_t> out = render(2000);
    for (int16_t v : out) ASSERT_EQ(v, 0);
    EXPECT_EQ(s3m_song.tick_index, tick_index);
    EXPECT_EQ(s3m_song.frames_left, left);
    module_set_paused(0);
    EXPECT_EQ(module_is_audible(), 1);
    out = render(100);
    EXPECT_NE(out[50], 0);
}

// SEx repeats the row's 6 ticks x more times: 6 x (2 + 1) = 18. S6x adds its ticks once, after
// that product, so 18 + 3 = 21, and several S6x in one row add up: 6 + 2 + 3 = 11.
TEST_F(S3mTest, PatternDelayAndExtraTicksLengthenTheRow) {
    struct Case {
        uint16_t version;
        std::vector<S3mWriterEvent> events;
        int ticks;
    } cases[] = {
        {0x1320, {fx(0, 0, 'S', 0xE2)}, 18},
        {0x1320, {fx(0, 0, 'S', 0xE2), fx(0, 1, 'S', 0xE5)}, 18}, // the first SEx wins
        {0x4123, {fx(0, 0, 'S', 0xE2), fx(0, 1, 'S', 0x63)}, 21},
        {0x1320, {fx(0, 0, 'S', 0xE2), fx(0, 1, 'S', 0x63)}, 18}, // no S6x in classic mode
        {0x4123, {fx(0, 0, 'S', 0x62), fx(0, 1, 'S', 0x63)}, 11},
    };
    for (const Case& c : cases) {
        S3mWriterSong song;
        song.version = c.version;
        song.patterns = {c.events};
        ASSERT_EQ(load(song), 0);
        int n = 0;
        do {
            tick();
            n++;
        } while (s3m_song.ticks_left != 0);
        EXPECT_EQ(n, c.ticks);
        EXPECT_EQ(s3m_song.row, 1);
    }
}

// The parameter of C is read as two decimal digits, so 0x10 means row 10 and 0x70 means row 70. B
// chooses the order and C the row, whichever channel comes first.
TEST_F(S3mTest, JumpsAndBreaks) {
    struct Case {
        std::vector<S3mWriterEvent> events;
        int order, row;
    } cases[] = {
        {{fx(0, 0, 'B', 5), fx(0, 1, 'C', 0x10)}, 5, 10},
        {{fx(0, 0, 'C', 0x10), fx(0, 1, 'B', 5)}, 5, 10},
        {{fx(0, 0, 'C', 0x10)}, 1, 10},
        {{fx(0, 0, 'C', 0x70)}, 0, 1}, // beyond row 63: ignored
        {{fx(0, 0, 'C', 0x63)}, 1, 63},
        {{fx(0, 0, 'B', 3)}, 3, 0},
        {{fx(0, 0, 'B', 40)}, 0, 0}, // beyond the list: wraps
    };
    for (const Case& c : cases) {
        S3mWriterSong song;
        song.orders = {0, 0, 0, 0, 0, 0, 0};
        song.patterns = {c.events};
        ASSERT_EQ(load(song), 0);
        // One tick is enough although the row lasts six: the position already moves to the next
        // row during the row's first tick.
        tick();
        EXPECT_EQ(s3m_song.order_pos, c.order);
        EXPECT_EQ(s3m_song.row, c.row);
    }
}

TEST_F(S3mTest, PatternLoopsInBothModes) {
    std::vector<int> three_times = {0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7, 8, 9};
    for (uint16_t version : {0x1320, 0x4123}) {
        S3mWriterSong song;
        song.version = version;
        song.speed = 1;
        // SB2 asks for two repeats, so rows 4 to 7 are played three times in total.
        song.patterns = {{fx(4, 0, 'S', 0xB0), fx(7, 0, 'S', 0xB2)}};
        ASSERT_EQ(load(song), 0);
        EXPECT_EQ(row_trace(18), three_times) << std::hex << version;
    }
    // After a finished loop, extended mode starts the next loop at the row after it; classic
    // mode goes back to the last SB0.
    S3mWriterSong song;
    song.speed = 1;
    song.patterns = {{fx(4, 0, 'S', 0xB0), fx(5, 0, 'S', 0xB1), fx(7, 0, 'S', 0xB1)}};
    song.version = 0x4123;
    ASSERT_EQ(load(song), 0);
    // The eleventh entry is the target of the second loop's jump, the first place where the two
    // modes differ.
    EXPECT_EQ(row_trace(11), (std::vector<int>{0, 1, 2, 3, 4, 5, 4, 5, 6, 7, 6}));
    song.version = 0x1320;
    ASSERT_EQ(load(song), 0);
    EXPECT_EQ(row_trace(11), (std::vector<int>{0, 1, 2, 3, 4, 5, 4, 5, 6, 7, 4}));
}

TEST_F(S3mTest, SongWrapsToItsFirstPlayableOrderAndReportsItOnce) {
    S3mWriterSong song;
    song.speed = 1;
    song.orders = {254, 1, 0}; // no end marker
    song.patterns = {{fx(0, 0, 'C', 0)}, {fx(0, 0, 'C', 0)}};
    ASSERT_EQ(load(song), 0);
    // C00 ends each pattern after one row, so four rows play the list twice. The wrap goes back to
    // order 1, since order 0 is a marker. Two wraps leave a single report: it is a flag that
    // reading clears, not a count.
    EXPECT_EQ(row_trace(4), (std::vector<int>{100, 200, 100, 200}));
    EXPECT_EQ(module_take_wrapped(), 1);
    EXPECT_EQ(module_take_wrapped(), 0);
    EXPECT_TRUE(s3m_song.playing);
}

TEST_F(S3mTest, TempoCommandInBothModes) {
    struct Case {
        uint16_t version;
        int parameter, tempo_after_row;
    } cases[] = {
        {0x1320, 0x20, 125},                                           // classic: below 33 ignored
        {0x1320, 0x21, 33},  {0x4123, 0x20, 32},  {0x4123, 0x05, 100}, // 5 ticks x -5
        {0x4123, 0x13, 140}, {0x1320, 0x05, 125},
    };
    for (const Case& c : cases) {
        S3mWriterSong song;
        song.version = c.version;
        song.patterns = {{fx(0, 0, 'T', c.parameter)}};
        ASSERT_EQ(load(song), 0);
        // Six ticks make one full row. Tempo slides act on the five ticks after the first, so T13
        // gives 125 + 5 x 3 = 140.
        ticks(6);
        EXPECT_EQ(s3m_song.tempo, c.tempo_after_row)
            << std::hex << c.version << " T" << c.parameter;
    }
    // Extended T00 repeats the last tempo command of its channel.
    S3mWriterSong song;
    song.version = 0x4123;
    song.patterns = {{fx(0, 0, 'T', 0x02), fx(1, 0, 'T', 0)}};
    ASSERT_EQ(load(song), 0);
    ticks(12);
    EXPECT_EQ(s3m_song.tempo, 125 - 10 - 10);
}

// V is doubled like the header value, so 0x20 gives 64, but W moves the doubled value by its plain
// digits. A digit F makes the slide act once instead of on five ticks: W3F adds 3 and WF4 takes
// away 4.
TEST_F(S3mTest, GlobalVolumeCommands) {
    struct Case {
        uint16_t version;
        std::vector<S3mWriterEvent> events;
        int global;
    } cases[] = {
        {0x1320, {fx(0, 0, 'V', 0x20)}, 64},
        {0x1320, {fx(0, 0, 'V', 0x41)}, 128}, // above 64: ignored
        {0x4123, {fx(0, 0, 'V', 0x20), fx(0, 1, 'W', 0x30)}, 64 + 5 * 3},
        {0x4123, {fx(0, 0, 'V', 0x20), fx(0, 1, 'W', 0x02)}, 64 - 5 * 2},
        {0x4123, {fx(0, 0, 'V', 0x20), fx(0, 1, 'W', 0x3F)}, 67},
        {0x4123, {fx(0, 0, 'V', 0x20), fx(0, 1, 'W', 0xF4)}, 60},
        {0x1320, {fx(0, 0, 'V', 0x20), fx(0, 1, 'W', 0x30)}, 64}, // no W in classic mode
    };
    for (const Case& c : cases) {
        S3mWriterSong song;
        song.version = c.version;
        song.patterns = {c.events};
        ASSERT_EQ(load(song), 0);
        ticks(6);
        EXPECT_EQ(s3m_song.global_volume, c.global);
    }
}

TEST_F(S3mTest, MusicFadeRunsWithPlayedFrames) {
    ASSERT_EQ(load(one_pattern_song({})), 0);
    module_fade_to(0, 0);
    EXPECT_EQ(s3m_song.music_fade.current, 0);
    module_fade_to(100, 0);
    EXPECT_EQ(s3m_song.music_fade.current, 127);
    module_fade_to(0, 1500);
    // 1500 ms at 22050 frames per second are 33075 frames.
    EXPECT_EQ(s3m_song.music_fade.length, 33075u);
    module_set_paused(1);
    // This is longer than the whole fade, so a fade that ran during the pause would have ended
    // here.
    render(50000);
    EXPECT_EQ(s3m_song.music_fade.current, 127); // no fading while paused
    module_set_paused(0);
    render(441 * 74); // 74 ticks run; the first of them started the module
    EXPECT_EQ(s3m_song.music_fade.done, 441u * 73 + 1);
    render(441);
    // 1 + 74 x 441 = 32635 frames done: 127 + (0 - 127) x 32635 / 33075.
    EXPECT_EQ(s3m_song.music_fade.done, 32635u);
    EXPECT_EQ(s3m_song.music_fade.current, 127 - 127 * 32635 / 33075);
    // One more tick brings the count to 33076, past the length of 33075. The fade then lands
    // exactly on its target, and a length of 0 marks it as finished.
    render(441);
    EXPECT_EQ(s3m_song.music_fade.current, 0);
    EXPECT_EQ(s3m_song.music_fade.length, 0u);
    // A target above 100 percent is limited to full volume.
    module_fade_to(150, 0);
    EXPECT_EQ(s3m_song.music_fade.current, 127);
}
