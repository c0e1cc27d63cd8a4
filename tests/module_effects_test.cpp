// module_effects_test.cpp -- S3M channel effects: periods and steps, pitch effects, note delay and
// cut, volume slides, retrigger, channel gain and the resonant filter, in both modes.
#include "support/s3m_fixture.h"

#include <cstdlib>

namespace {

// Both words go into the song's version field through song_with. The player takes its rules from
// the loaded song, so a test switches mode by loading again, not by setting a flag.
constexpr uint16_t CLASSIC = 0x1320;
constexpr uint16_t EXTENDED = 0x4123;

// Volume of channel 0 after each of the next n ticks.
std::vector<int> volume_trace(int n) {
    // Each entry is read after its tick, so the first one already includes the row's first-tick
    // effects. The trace goes on from wherever the song stands, which lets a test also call it
    // just to move six ticks ahead.
    std::vector<int> v;
    for (int i = 0; i < n; i++) {
        module_tick();
        v.push_back(s3m_channels[0].volume);
    }
    return v;
}

// The default sample is long enough that a C-4 note outlasts these tests: 20000 samples at about
// 0.379 per frame last some 52000 frames, or well over 100 ticks of 441 frames. A note that stops
// has therefore been stopped by an effect.
S3mWriterSong song_with(uint16_t version, std::vector<S3mWriterEvent> events,
                        S3mWriterSample sample = s3m_constant_sample(20000, 200)) {
    S3mWriterSong song = one_pattern_song(std::move(events), std::move(sample));
    song.version = version;
    return song;
}

} // namespace

// ---- Periods
// -------------------------------------------------------------------------------------

TEST_F(S3mTest, PeriodsAndStepsOfNotes) {
    // The load has to come before the direct calls to note_to_period, because the unit of its
    // result depends on the mode of the loaded song.
    ASSERT_EQ(load(song_with(CLASSIC, {ev(0, 0, s3m_note(4, 0), 1), ev(0, 1, s3m_note(5, 0), 1),
                                       ev(0, 2, s3m_note(11, 0), 1)})),
              0);
    // A period is inversely proportional to pitch: an octave up halves it, 1712 to 856, and eleven
    // semitones up divide it by 2^(11/12), which gives 907. Zero means that there is no playable
    // period.
    EXPECT_EQ(note_to_period(0, 4, 8363), 1712u);
    EXPECT_EQ(note_to_period(0, 5, 8363), 856u);
    EXPECT_EQ(note_to_period(11, 4, 8363), 907u);
    EXPECT_EQ(note_to_period(15, 4, 8363), 907u); // semitones above 11 count as 11
    EXPECT_EQ(note_to_period(0, 11, 8363), 0u);
    EXPECT_EQ(note_to_period(0, 4, 0), 0u);
    EXPECT_EQ(note_to_period(0, 4, 16726), 856u); // twice the C4 speed: an octave up
    // Steps are 16.16 fixed point, in samples per output frame: 8363 / 22050 x 65536 = 24856.
    EXPECT_EQ(period_to_step(1712), 24856u);      // 8363 Hz at 22050 Hz
    EXPECT_EQ(period_to_step(0), 0u);
    tick();
    EXPECT_TRUE(channel(0).active);
    EXPECT_EQ(channel(0).period, 1712u);
    EXPECT_EQ(channel(0).step, 24856u);
    EXPECT_EQ(channel(1).period, 856u);
    EXPECT_EQ(channel(1).step, period_to_step(856));
    EXPECT_FALSE(channel(2).active); // octave 11: no period, no note

    ASSERT_EQ(load(song_with(EXTENDED, {ev(0, 0, s3m_note(4, 0), 1)})), 0);
    // Extended periods carry eight more fraction bits than classic ones. Both describe the same
    // pitch, so the step checked at the end of this test is again 24856.
    EXPECT_EQ(note_to_period(0, 4, 8363), 1712u << 8);
    EXPECT_EQ(note_to_period(0, 11, 8363), 0u);
    // Extended periods snap to whole-Hz frequencies: 3665268736 / p is (almost) an integer.
    const int64_t n = 3665268736;
    // hz is the quotient rounded to the nearest integer. If p is itself n / hz rounded to an
    // integer, it is off by at most one half, so hz x p misses n by at most hz / 2. A period that
    // had not been snapped would leave a larger remainder.
    int64_t p = note_to_period(1, 4, 8363);
    int64_t hz = (n + p / 2) / p;
    EXPECT_LE(std::llabs(n - hz * p), hz / 2 + 1);
    tick();
    EXPECT_EQ(channel(0).step, 24856u);
}

TEST_F(S3mTest, SemitoneSnapFindsTheNextNoteBelowInPitch) {
    // No events are needed; the load only puts the player in classic mode, whose periods the
    // checks below use.
    ASSERT_EQ(load(song_with(CLASSIC, {})), 0);
    EXPECT_EQ(semitone_snap(1712, 8363), 1712u);
    // 1700 lies between two neighbouring semitones, 1712 and 1616. The result is the nearest note
    // period not above the input, so an exact note period such as 1712 comes back as it is.
    EXPECT_EQ(semitone_snap(1700, 8363), 1616u);
    EXPECT_EQ(semitone_snap(1, 8363), 1u); // nothing below: unchanged
}

// ---- Pitch effects
// -------------------------------------------------------------------------------

TEST_F(S3mTest, VibratoDepthEightInBothForms) {
    // Speed 4 reaches the sine peak (position 16) on the fifth tick.
    ASSERT_EQ(load(song_with(CLASSIC, {ev(0, 0, s3m_note(4, 0), 1, -1, 'H', 0x48),
                                       ev(0, 1, s3m_note(4, 0), 1, -1, 'U', 0x48)})),
              0);
    // The row's first tick leaves the pitch alone, and classic mode reads the position before
    // moving it on by 4. Ticks 2 to 6 thus read 0, 4, 8, 12 and 16, and the sixth tick shows the
    // peak.
    ticks(6);
    EXPECT_EQ(channel(0).step, period_to_step(1712 + 127 * 8 / 16)); // +63
    EXPECT_EQ(channel(1).step, period_to_step(1712 + 127 * 8 / 64)); // +15
    EXPECT_EQ(channel(0).period, 1712u); // the stored period is unchanged

    ASSERT_EQ(load(song_with(EXTENDED, {ev(0, 0, s3m_note(4, 0), 1, -1, 'H', 0x48),
                                        ev(0, 1, s3m_note(4, 0), 1, -1, 'U', 0x48)})),
              0);
    ticks(5); // extended mode advances before it reads: position 16 on the fifth tick
    uint32_t base = 1712u << 8;
    // H scales the depth by four, 8 to 32, while U uses it as it is. At the peak of 64 this gives
    // 16384 for H and 4096 for U, or 64 and 16 classic period units. The sum is rounded to a
    // whole-Hz period before it becomes a step.
    EXPECT_EQ(channel(0).step, period_to_step(period_round(base + ((64 * 32 * 256) >> 5))));
    EXPECT_EQ(channel(1).step, period_to_step(period_round(base + ((64 * 8 * 256) >> 5))));
}

TEST_F(S3mTest, VibratoWaveforms) {
    // Wave 1 falls by 4 a step in classic mode, to -124 at position 31, and jumps to 127 at 32. In
    // extended mode it falls by 2 from 64, so 31 gives 64 - 62 = 2. The second half of the
    // extended square wave is 0, not -64, so it bends the pitch one way only.
    struct Case {
        int wave, position, classic, extended;
    } cases[] = {
        {0, 0, 0, 0},     {0, 16, 127, 64}, {0, 48, -127, -64}, {1, 0, 0, 64},
        {1, 31, -124, 2}, {1, 32, 127, 0},  {2, 31, 127, 64},   {2, 32, -127, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wave_classic(c.wave, c.position), c.classic);
        EXPECT_EQ(wave_extended(c.wave, c.position), c.extended);
    }
    // Wave 3 is random, so there is no value to compare with; many draws are checked against the
    // range of each mode instead.
    for (int i = 0; i < 200; i++) {
        int r = wave_classic(3, 0), e = wave_extended(3, 0);
        ASSERT_GE(r, -128);
        ASSERT_LE(r, 127);
        ASSERT_GE(e, -64);
        ASSERT_LE(e, 63);
    }
}

TEST_F(S3mTest, ArpeggioPlaysNoteThirdAndFifth) {
    ASSERT_EQ(load(song_with(CLASSIC, {ev(0, 0, s3m_note(4, 0), 1, -1, 'J', 0x37)})), 0);
    // The parameter 0x37 holds two semitone offsets, 3 and 7. Tick t plays the root, the first or
    // the second offset according to t % 3, and the row's first tick plays the root.
    uint32_t want[3] = {period_to_step(note_to_period(0, 4, 8363)),
                        period_to_step(note_to_period(3, 4, 8363)),
                        period_to_step(note_to_period(7, 4, 8363))};
    for (int t = 0; t < 6; t++) {
        tick();
        EXPECT_EQ(channel(0).step, want[t % 3]) << "tick " << t;
    }
    // Beyond the octave in classic mode: B-4 + 3 is D-5.
    ASSERT_EQ(load(song_with(CLASSIC, {ev(0, 0, s3m_note(4, 11), 1, -1, 'J', 0x30)})), 0);
    // The second tick plays the first offset: semitone 11 + 3 = 14 has to carry into the octave,
    // as semitone 2 of octave 5. Without the carry it would be held at semitone 11.
    ticks(2);
    EXPECT_EQ(channel(0).step, period_to_step(note_to_period(2, 5, 8363)));

    ASSERT_EQ(load(song_with(EXTENDED, {ev(0, 0, s3m_note(4, 0), 1, -1, 'J', 0x37)})), 0);
    tick();
    uint32_t root = channel(0).step;
    tick();
    // Extended mode is compared by ratio with a small tolerance, because its periods are rounded
    // to whole-Hz frequencies and miss the exact semitone slightly.
    EXPECT_NEAR(double(channel(0).step) / root, 1.18921, 0.0005); // 2^(3/12)
    tick();
    EXPECT_NEAR(double(channel(0).step) / root, 1.49831, 0.0005); // 2^(7/12)
    tick();
    EXPECT_EQ(channel(0).step, root);
}

TEST_F(S3mTest, PitchSlidesStopTheNoteOrStopRising) {
    // An ordinary slide skips the row's first tick, so those cases need two ticks, while a fine
    // slide (high digit F) acts on the first. Both move by four times their amount: 0x70 is 112 x
    // 4 = 448, and 0xF4 is 4 x 4 = 16, which leaves 53 - 16 = 37 and a note that still plays.
    struct Case {
        uint16_t version;
        int note, parameter, ticks;
        char command;
        bool active;
    } cases[] = {
        {CLASSIC, s3m_note(7, 0), 0x70, 2, 'F', false}, // 214 - 448 per tick
        {CLASSIC, s3m_note(9, 0), 0xFF, 1, 'F', false}, // 53 - 60 on the first tick
        {CLASSIC, s3m_note(9, 0), 0xF4, 1, 'F', true},  // 53 - 16
        {EXTENDED, s3m_note(7, 0), 0x70, 2, 'F', false},
        {EXTENDED, s3m_note(9, 0), 0xFF, 1, 'F', false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(load(song_with(c.version, {ev(0, 0, c.note, 1, -1, c.command, c.parameter)})), 0);
        ticks(c.ticks);
        EXPECT_EQ(bool(channel(0).active), c.active) << std::hex << c.parameter;
        // A slide that would pass zero parks the period at 1 as it stops the note, so the unsigned
        // period never wraps round to a huge value.
        if (!c.active) {
            EXPECT_EQ(channel(0).period, 1u);
        }
    }
    // A classic E slide stops rising at 0x7FFF; the note keeps playing.
    ASSERT_EQ(
        load(song_with(CLASSIC, {ev(0, 0, s3m_note(0, 0), 1, -1, 'E', 0xDF), fx(1, 0, 'E', 0)})),
        0);
    // The slide adds 0xDF x 4 = 892 on five of the row's six ticks, 27392 to 31852. E00 on the
    // next row repeats it from memory and would reach 36312, past the limit of 32767.
    ticks(6);
    EXPECT_EQ(channel(0).period, 27392u + 5 * 0xDF * 4);
    ticks(6);
    EXPECT_EQ(channel(0).period, 0x7FFFu);
    EXPECT_TRUE(channel(0).active);
    // Extra-fine slides move by y on the first tick only.
    ASSERT_EQ(load(song_with(CLASSIC, {ev(0, 0, s3m_note(4, 0), 1, -1, 'E', 0xE3)})), 0);
    ticks(6);
    // Extra-fine slides are not multiplied by four: 1712 + 3 = 1715. All six ticks are run to show
    // that the later ones add nothing.
    EXPECT_EQ(channel(0).period, 1715u);
}

TEST_F(S3mTest, TonePortamentoStopsExactlyAtTheTarget) {
    // In classic mode the distance is 856, which is a multiple of neither 0xFF nor 0x40. The slide
    // can end exactly on the target only if its last step is cut short, and the cases test that in
    // both directions.
    struct Case {
        uint16_t version;
        int from, to, parameter;
    } cases[] = {
        {CLASSIC, s3m_note(4, 0), s3m_note(5, 0), 0xFF},
        {CLASSIC, s3m_note(5, 0), s3m_note(4, 0), 0x40},
        {EXTENDED, s3m_note(4, 0), s3m_note(5, 0), 0xFF},
        {EXTENDED, s3m_note(5, 0), s3m_note(4, 0), 0x40},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(load(song_with(c.version,
                                 {ev(0, 0, c.from, 1), ev(1, 0, c.to, 1, -1, 'G', c.parameter)})),
                  0);
        // One row is six ticks of 441 frames. The frames are really rendered here because the
        // sample position moves only when the channel is mixed, not when a tick runs.
        render(441 * 6);
        uint32_t position = channel(0).position;
        // A note byte holds the semitone in its low four bits and the octave above them. The
        // target is computed while the case's song is loaded, so it is in that mode's period
        // units.
        uint32_t target = note_to_period(c.to & 15, c.to >> 4, 8363);
        render(441 * 6);
        EXPECT_EQ(channel(0).period, target);
        EXPECT_GT(channel(0).position, position); // the note was not restarted
        if (c.version == EXTENDED)
            EXPECT_EQ(channel(0).porta_target, 0u); // reached: stops until a new target
        else
            EXPECT_EQ(channel(0).porta_target, target);
    }
}

TEST_F(S3mTest, SampleOffsetBeyondTheEnd) {
    S3mWriterSample plain = s3m_constant_sample(4000, 200);
    S3mWriterSample looped = plain;
    looped.loop = true;
    looped.loop_start = 1000;
    looped.loop_end = 2000;
    // The offset is the parameter x 256: 0x20 asks for 8192, beyond the 4000 samples, and 0x0F for
    // 3840, just inside. Past the end, classic mode does not start the note, while extended mode
    // starts it at the length, with or without a loop.
    struct Case {
        uint16_t version;
        S3mWriterSample sample;
        int parameter;
        bool active;
        uint32_t position;
    } cases[] = {
        {CLASSIC, plain, 0x20, false, 0},     {EXTENDED, plain, 0x20, true, 4000},
        {EXTENDED, looped, 0x20, true, 4000}, {CLASSIC, plain, 0x0F, true, 3840},
        {EXTENDED, plain, 0x0F, true, 3840},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(load(song_with(c.version, {ev(0, 0, s3m_note(4, 0), 1, -1, 'O', c.parameter)},
                                 c.sample)),
                  0);
        // Only the tick runs, so the position read below is the one the offset set, before any
        // frame has moved it.
        tick();
        EXPECT_EQ(bool(channel(0).active), c.active);
        if (c.active) {
            EXPECT_EQ(channel(0).position, c.position);
        }
    }
    // At the end: a one-shot ends at once, a looped sample carries on inside its loop.
    ASSERT_EQ(load(song_with(EXTENDED, {ev(0, 0, s3m_note(4, 0), 1, -1, 'O', 0x20)}, plain)), 0);
    render(10);
    EXPECT_FALSE(channel(0).active);
    ASSERT_EQ(load(song_with(EXTENDED, {ev(0, 0, s3m_note(4, 0), 1, -1, 'O', 0x20)}, looped)), 0);
    // Position 4000 is folded back by whole loop lengths, 1000 + (4000 - 1000) % 1000 = 1000, and
    // ten frames then move it only a few samples on.
    render(10);
    EXPECT_TRUE(channel(0).active);
    EXPECT_GE(channel(0).position, 1000u);
    EXPECT_LT(channel(0).position, 2000u);
    // The offset is remembered: O00 uses the last one.
    ASSERT_EQ(load(song_with(CLASSIC, {ev(0, 0, s3m_note(4, 0), 1, -1, 'O', 0x02),
                                       ev(1, 0, s3m_note(4, 0), 1, -1, 'O', 0)})),
              0);
    // The seventh tick is the first of the second row. O00 there gives 2 x 256 = 512; taken
    // literally it would start the note at 0.
    ticks(7);
    EXPECT_EQ(channel(0).position, 512u);
}

TEST_F(S3mTest, NoteDelayFiresOnItsTickOrNever) {
    // A row has six ticks, counted from 0, so a delay of 3 fires inside it and one of 7 does not.
    // SE1 on another channel plays the row a second time without resetting the delay, and the
    // count then reaches 7.
    struct Case {
        std::vector<S3mWriterEvent> events;
        int fires_at; // -1: never within the row
    } cases[] = {
        {{ev(0, 0, s3m_note(4, 0), 1, -1, 'S', 0xD3)}, 3},
        {{ev(0, 0, s3m_note(4, 0), 1, -1, 'S', 0xD7)}, -1},
        {{ev(0, 0, s3m_note(4, 0), 1, -1, 'S', 0xD7), fx(0, 1, 'S', 0xE1)}, 7},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(load(song_with(CLASSIC, c.events)), 0);
        int row_ticks = 0, fired = -1;
        // The tick runs before ticks_left is tested, because the first tick is what starts the row
        // and fills the counter. Looping on the counter instead of a fixed six also covers the
        // repeated row.
        do {
            tick();
            if (channel(0).active && fired < 0) fired = row_ticks;
            row_ticks++;
        } while (s3m_song.ticks_left != 0);
        EXPECT_EQ(fired, c.fires_at);
        tick(); // the next row's reset clears a delay that did not fire
        if (c.fires_at < 0) {
            EXPECT_FALSE(channel(0).active);
        }
    }
}

TEST_F(S3mTest, NoteCutInBothModes) {
    ASSERT_EQ(load(song_with(CLASSIC, {ev(0, 0, s3m_note(4, 0), 1, -1, 'S', 0xC2)})), 0);
    // SC2 acts on tick 2 counted from 0, which is the third call, so two ticks still show full
    // volume. Classic mode only silences the note and keeps the channel active; extended mode
    // stops the channel.
    ticks(2);
    EXPECT_EQ(channel(0).volume, 64);
    tick();
    EXPECT_EQ(channel(0).volume, 0);
    EXPECT_TRUE(channel(0).active);
    ASSERT_EQ(load(song_with(EXTENDED, {ev(0, 0, s3m_note(4, 0), 1, -1, 'S', 0xC2)})), 0);
    ticks(3);
    EXPECT_FALSE(channel(0).active);
    EXPECT_EQ(channel(0).ramp_left, S3M_RAMP_FRAMES); // fades out what played
    // Note 254 cuts at once.
    ASSERT_EQ(load(song_with(CLASSIC, {ev(0, 0, s3m_note(4, 0), 1), ev(1, 0, S3M_NOTE_CUT, 0)})),
              0);
    // Six ticks finish the first row with the note still playing; the cut belongs to the first
    // tick of the next.
    ticks(6);
    EXPECT_TRUE(channel(0).active);
    tick();
    EXPECT_FALSE(channel(0).active);
}

TEST_F(S3mTest, FinetuneRetunesAPlayingNoteWithoutRestartingIt) {
    ASSERT_EQ(load(song_with(CLASSIC, {ev(0, 0, s3m_note(4, 0), 1), fx(1, 0, 'S', 0x20)})), 0);
    render(441 * 6);
    uint32_t position = channel(0).position;
    EXPECT_GT(position, 0u);
    // One more frame is enough to run the first tick of the next row, where S20 replaces the C4
    // speed of 8363 with 7895. The period is worked out again for the same note, and a lower speed
    // gives a longer one, about 1813.
    render(1);
    EXPECT_EQ(channel(0).c4speed, 7895u);
    EXPECT_EQ(channel(0).period, note_to_period(0, 4, 7895));
    EXPECT_NE(channel(0).period, 1712u);
    // Equality is allowed because a single frame advances by less than one sample and may leave
    // the whole-number position where it was. A restart would put it back near 0.
    EXPECT_GE(channel(0).position, position); // carried on
    // Extended mode has no S2y.
    ASSERT_EQ(load(song_with(EXTENDED, {ev(0, 0, s3m_note(4, 0), 1), fx(1, 0, 'S', 0x20)})), 0);
    ticks(7);
    EXPECT_EQ(channel(0).c4speed, 8363u);
}

TEST_F(S3mTest, InstrumentOnlyEventSetsVolumeAndSpeedWithoutRestart) {
    S3mWriterSong song =
        song_with(CLASSIC, {ev(0, 0, s3m_note(4, 0), 1, 20), ev(1, 0, S3M_NOTE_NONE, 2)});
    // The second sample differs from the first in volume and C4 speed, so the checks can tell
    // which values the channel took over.
    S3mWriterSample second = s3m_constant_sample(100, 10);
    second.volume = 50;
    second.c4speed = 16726;
    song.samples.push_back(second);
    ASSERT_EQ(load(song), 0);
    ticks(6);
    EXPECT_EQ(channel(0).volume, 20);
    render(441 * 6 + 1);
    EXPECT_EQ(channel(0).volume, 50);
    EXPECT_EQ(channel(0).c4speed, 16726u);
    // Events count instruments from 1 and the array from 0, so this is instrument 1. Only volume
    // and C4 speed came from instrument 2; the sample data being played did not change.
    EXPECT_EQ(channel(0).instrument, &s3m_instruments[0]); // still playing the first sample
}

// ---- Volume effects
// ------------------------------------------------------------------------------

TEST_F(S3mTest, VolumeSlidesInBothModes) {
    // All cases start at volume 32. A plain slide skips the first tick, so D04 gives 32, 28, 24.
    // Flag 0x40 or version 0x1300 makes classic mode slide there too, while extended mode ignores
    // the flag. D0F also acts on every tick: 17, 2, then held at 0. With both digits set, 0x32
    // slides down by 2 in classic mode and does nothing in extended mode. K takes the fine form
    // 0xF1 only in extended mode.
    struct Case {
        uint16_t version, flags;
        char command;
        int parameter;
        std::vector<int> volumes;
    } cases[] = {
        {CLASSIC, 0, 'D', 0x0F, {17, 2, 0, 0, 0, 0}},
        {CLASSIC, 0, 'K', 0x0F, {32, 17, 2, 0, 0, 0}},
        {CLASSIC, 0, 'D', 0xF1, {31, 31, 31, 31, 31, 31}},
        {CLASSIC, 0, 'K', 0xF1, {32, 32, 32, 32, 32, 32}},
        {CLASSIC, 0, 'D', 0xF0, {47, 62, 64, 64, 64, 64}},
        {CLASSIC, 0, 'D', 0x32, {32, 30, 28, 26, 24, 22}},
        {CLASSIC, 0, 'D', 0x40, {32, 36, 40, 44, 48, 52}},
        {CLASSIC, 0x40, 'D', 0x04, {28, 24, 20, 16, 12, 8}},
        {0x1300, 0, 'D', 0x04, {28, 24, 20, 16, 12, 8}},
        {CLASSIC, 0, 'D', 0x04, {32, 28, 24, 20, 16, 12}},
        {EXTENDED, 0, 'D', 0x32, {32, 32, 32, 32, 32, 32}},
        {EXTENDED, 0, 'D', 0x0F, {17, 2, 0, 0, 0, 0}},
        {EXTENDED, 0, 'D', 0xF1, {31, 31, 31, 31, 31, 31}},
        {EXTENDED, 0, 'D', 0x4F, {36, 36, 36, 36, 36, 36}},
        {EXTENDED, 0, 'D', 0x04, {32, 28, 24, 20, 16, 12}},
        {EXTENDED, 0x40, 'D', 0x04, {32, 28, 24, 20, 16, 12}},
        {EXTENDED, 0, 'K', 0xF1, {31, 31, 31, 31, 31, 31}},
    };
    for (const Case& c : cases) {
        S3mWriterSong song =
            song_with(c.version, {ev(0, 0, s3m_note(4, 0), 1, 32, c.command, c.parameter)});
        song.flags = c.flags;
        ASSERT_EQ(load(song), 0);
        EXPECT_EQ(volume_trace(6), c.volumes)
            << std::hex << c.version << " " << c.command << c.parameter;
    }
}

TEST_F(S3mTest, EffectMemoryPerMode) {
    // Classic mode: D, E, F, ... share one memory, so D00 after E05 slides the volume by 5.
    ASSERT_EQ(
        load(song_with(CLASSIC, {ev(0, 0, s3m_note(4, 0), 1, 40, 'E', 0x05), fx(1, 0, 'D', 0)})),
        0);
    // The pitch slide of the first row leaves the volume at 40 but stores 5 in the shared memory.
    // The second row then takes 5 off on five of its six ticks, ending at 15.
    ticks(6);
    volume_trace(6);
    EXPECT_EQ(channel(0).volume, 40 - 5 * 5);
    // Extended mode: D has its own memory, shared with K and L but not with E.
    ASSERT_EQ(load(song_with(EXTENDED, {ev(0, 0, s3m_note(4, 0), 1, 40, 'D', 0x02),
                                        fx(1, 0, 'E', 0x05), fx(2, 0, 'K', 0)})),
              0);
    // The first row slides 40 down to 30 and the second only bends the pitch. K00 on the third row
    // must find the 2 left by D; if E had overwritten it, the volume would fall by 25 instead of
    // 10.
    ticks(12);
    EXPECT_EQ(channel(0).volume, 40 - 2 * 5);
    volume_trace(6);
    EXPECT_EQ(channel(0).volume, 40 - 2 * 5 - 2 * 5);
}

TEST_F(S3mTest, RetriggerVolumeChanges) {
    // The type selects the volume change made at each retrigger: 6 scales by 5/8 (48 to 30), 7
    // halves, 15 doubles, 5 subtracts, 9 adds and 0 changes nothing. Results stay within 0 to 64,
    // so 40 doubled gives 64 and not 80.
    struct Case {
        int type, volume, result;
    } cases[] = {{6, 48, 30}, {15, 40, 64}, {5, 10, 0}, {0, 33, 33}, {9, 64, 64}, {7, 20, 10}};
    for (const Case& c : cases) {
        MusicChannel ch;
        ch.retrig_type = uint8_t(c.type);
        ch.volume = uint8_t(c.volume);
        // A position other than 0 makes the reset to the start visible.
        ch.position = 500;
        retrigger(ch);
        EXPECT_EQ(ch.volume, c.result) << "type " << c.type;
        EXPECT_EQ(ch.position, 0u);
        EXPECT_TRUE(ch.active);
        EXPECT_TRUE(ch.restart);
    }
}

TEST_F(S3mTest, RetriggerTicksInBothModes) {
    for (uint16_t version : {CLASSIC, EXTENDED}) {
        ASSERT_EQ(load(song_with(version, {ev(0, 0, s3m_note(4, 0), 1, -1, 'Q', 0x02)})), 0);
        std::vector<int> restarts;
        for (int t = 0; t < 6; t++) {
            tick();
            // A restart is seen by its declick ramp, which is still at full length right after the
            // tick. Tick 0 is left out because the note's own start sets the same ramp. Rendering
            // the tick's frames afterwards uses the ramp up, so an old one is not counted again.
            if (t > 0 && channel(0).ramp_left == S3M_RAMP_FRAMES) restarts.push_back(t);
            render(441);
        }
        EXPECT_EQ(restarts, (std::vector<int>{2, 4})) << std::hex << version;
    }
}

TEST_F(S3mTest, GainCombinesTheVolumes) {
    ASSERT_EQ(load(song_with(CLASSIC, {})), 0);
    // Full values are 64, 64, 128, 127 and 127, and together they give a gain of 64. Each one
    // scales the result in proportion and fractions are dropped: a master volume of 48 gives 64 x
    // 48 / 127 = 24, and a fade of 63 gives 31.
    struct Case {
        int volume, channel_volume, global, master, fade, gain;
    } cases[] = {
        {64, 64, 128, 127, 127, 64}, {64, 64, 128, 48, 127, 24},  {64, 64, 64, 127, 127, 32},
        {32, 64, 128, 127, 127, 32}, {64, 32, 128, 127, 127, 32}, {64, 64, 128, 127, 0, 0},
        {1, 64, 128, 127, 127, 1},   {64, 64, 128, 127, 63, 31},
    };
    for (const Case& c : cases) {
        MusicChannel& ch = channel(0);
        ch.volume = uint8_t(c.volume);
        ch.channel_volume = uint8_t(c.channel_volume);
        s3m_song.global_volume = c.global;
        s3m_song.master_volume = c.master;
        s3m_song.music_fade.current = c.fade;
        gain_update(0);
        EXPECT_EQ(ch.gain, c.gain);
        // The table is indexed by the unsigned sample byte, with 128 as silence, so entry i is (i
        // - 128) x 4 x gain. At gain 64 the top entry is 32512, which still fits in 16 bits.
        EXPECT_EQ(ch.volume_table[255], 127 * 4 * c.gain);
        EXPECT_EQ(ch.volume_table[0], -128 * 4 * c.gain);
        EXPECT_EQ(ch.volume_table[128], 0);
    }
}

TEST_F(S3mTest, GainJumpsOfEightOrMoreStartARamp) {
    ASSERT_EQ(load(song_with(CLASSIC, {})), 0);
    MusicChannel& ch = channel(0);
    // The limit is a difference of 8 in either direction: 40 to 47 is a change of 7 and is applied
    // at once, 40 to 48 is ramped.
    struct Case {
        int from, to;
        bool ramp;
    } cases[] = {{40, 47, false}, {40, 48, true}, {48, 40, true}, {47, 40, false}, {0, 64, true}};
    for (const Case& c : cases) {
        // The previous gain is set by hand so that each case is independent of the one before. The
        // other volumes are still at full, so the new gain equals the channel volume.
        ch.prev_gain = c.from;
        ch.volume = uint8_t(c.to);
        ch.ramp_left = 0;
        // This stands for the value the channel had when the tick began. The ramp must start from
        // it, or the output would jump before the fade even begins.
        s3m_tick_start_value[0] = 1234;
        gain_update(0);
        EXPECT_EQ(ch.gain, c.to);
        EXPECT_EQ(ch.ramp_left, c.ramp ? S3M_RAMP_FRAMES : 0) << c.from << " -> " << c.to;
        if (c.ramp) {
            EXPECT_EQ(ch.ramp_start, 1234);
        }
    }
}

TEST_F(S3mTest, TremoloAndTremor) {
    // Classic tremolo, square wave, depth 8: +-(127 x 8 / 64) x 4 = +-60 on v = 128.
    ASSERT_EQ(load(song_with(CLASSIC, {ev(0, 0, s3m_note(4, 0), 1, 32, 'S', 0x42),
                                       ev(1, 0, -1, 0, -1, 'R', 0x88)})),
              0);
    // S42 on the first row selects the square wave for the R88 that follows. Tremolo already acts
    // on the first tick of its row: the volume is 64 x 188 x 128 >> 15 = 47, against 32 without
    // it.
    ticks(7);
    EXPECT_EQ(channel(0).final_volume, (64 * (128 + 60) * 128) >> 15);
    // Tremor I11: two ticks on, two ticks off.
    ASSERT_EQ(load(song_with(CLASSIC, {ev(0, 0, s3m_note(4, 0), 1, -1, 'I', 0x11)})), 0);
    std::vector<int> gains;
    for (int t = 0; t < 6; t++) {
        tick();
        gains.push_back(channel(0).gain);
    }
    EXPECT_EQ(gains, (std::vector<int>{64, 64, 0, 0, 64, 64}));
}

TEST_F(S3mTest, ChannelVolumeCommandsInExtendedMode) {
    ASSERT_EQ(
        load(song_with(EXTENDED, {ev(0, 0, s3m_note(4, 0), 1, -1, 'M', 0x20), fx(1, 0, 'N', 0x02),
                                  fx(2, 0, 'N', 0x3F), fx(3, 0, 'M', 0x41)})),
        0);
    // M20 sets 32. N02 then takes off 2 on five of six ticks, leaving 22, and N3F is a fine slide
    // that adds 3 once, giving 25.
    ticks(6);
    EXPECT_EQ(channel(0).channel_volume, 32);
    ticks(6);
    EXPECT_EQ(channel(0).channel_volume, 32 - 2 * 5);
    ticks(6);
    EXPECT_EQ(channel(0).channel_volume, 22 + 3);
    ticks(6);
    EXPECT_EQ(channel(0).channel_volume, 25); // M above 64 is ignored
    // Classic mode has no M.
    ASSERT_EQ(load(song_with(CLASSIC, {ev(0, 0, s3m_note(4, 0), 1, -1, 'M', 0x20)})), 0);
    tick();
    EXPECT_EQ(channel(0).channel_volume, 64);
}

// ---- Filter
// --------------------------------------------------------------------------------------

TEST_F(S3mTest, FilterCommandsInExtendedMode) {
    ASSERT_EQ(
        load(song_with(EXTENDED, {ev(0, 0, s3m_note(4, 0), 1, -1, 'Z', 0x40), fx(1, 0, 'Z', 0x7F),
                                  ev(2, 0, s3m_note(4, 0), 1, -1, 'Z', 0x7F), fx(3, 0, 'Z', 0x85),
                                  fx(4, 0, 'Z', 0x95), fx(5, 0, 'S', 0xF1), fx(6, 0, 'Z', 0x20)})),
        0);
    MusicChannel& c = channel(0);
    // After this single tick, each group of six ends on the first tick of the next row, so every
    // check sees the state just after that row's command was applied.
    tick();
    EXPECT_TRUE(c.filter_on);
    EXPECT_TRUE(c.special);
    EXPECT_EQ(c.cutoff, 0x40);
    // The coefficient is kept to show that Z7F on the next row changes the stored cutoff but does
    // not recompute the running filter.
    int32_t fg = c.fg;
    EXPECT_NEAR(c.fg + c.fb0 + c.fb1, 4096, 3); // a low-pass passes DC unchanged
    ticks(6); // row 1: Z7F without a note keeps the filter running with its coefficients
    EXPECT_EQ(c.cutoff, 0x7F);
    EXPECT_TRUE(c.filter_on);
    EXPECT_EQ(c.fg, fg);
    ticks(6); // row 2: with a note it turns off
    EXPECT_FALSE(c.filter_on);
    EXPECT_FALSE(c.special);
    ticks(6); // row 3: Z85 sets resonance 40 and turns the filter on
    // Z80 and above set the resonance in steps of 8: (0x85 - 0x80) x 8 = 40. A nonzero resonance
    // keeps the filter on even at the full cutoff of 0x7F.
    EXPECT_EQ(c.resonance, 40);
    EXPECT_TRUE(c.filter_on);
    EXPECT_NEAR(c.fg + c.fb0 + c.fb1, 4096, 3);
    int32_t fb0 = c.fb0;
    ticks(6); // row 4: Z95 does nothing
    EXPECT_EQ(c.resonance, 40);
    EXPECT_EQ(c.cutoff, 0x7F);
    EXPECT_EQ(c.fb0, fb0);
    ticks(12); // rows 5, 6: with a macro selected, Z00..7F is ignored
    EXPECT_EQ(c.macro_select, 1);
    EXPECT_EQ(c.cutoff, 0x7F);

    // Classic mode ignores Z.
    ASSERT_EQ(load(song_with(CLASSIC, {ev(0, 0, s3m_note(4, 0), 1, -1, 'Z', 0x40)})), 0);
    tick();
    EXPECT_FALSE(channel(0).filter_on);
}

TEST_F(S3mTest, FilteredConstantSampleSettlesAtItsLevel) {
    ASSERT_EQ(load(song_with(EXTENDED, {ev(0, 0, s3m_note(4, 0), 1, -1, 'Z', 0x30)},
                             s3m_constant_sample(20000, 192))),
              0);
    // Each filtered output depends on the two before it, so the level is approached gradually. The
    // last of 3000 frames is read, long after it has settled.
    std::vector<int16_t> out = render(3000);
    // (192 - 128) x 64 through a unit-gain low-pass, times gain 64 >> 4: 64 x 256.
    EXPECT_NEAR(out[2999], 64 * 256, 64 * 256 / 50); // within the 4.12 rounding of the gain
    EXPECT_LT(out[2], out[2999]);                    // it rises to the level, it does not jump
}

TEST_F(S3mTest, BackwardPlayRunsDownAndStopsAtTheStart) {
    ASSERT_EQ(load(song_with(EXTENDED, {ev(0, 0, s3m_note(4, 0), 1, -1, 'S', 0x9F)},
                             s3m_constant_sample(1000, 200))),
              0);
    tick();
    EXPECT_TRUE(channel(0).backward);
    // Backward play starts at the last sample of 1000, with the fraction at its maximum so that
    // this sample is played over its full width.
    EXPECT_EQ(channel(0).position, 999u);
    EXPECT_EQ(channel(0).fraction, 0xFFFFu);
    render(441 - 1);
    EXPECT_LT(channel(0).position, 999u - 100);
    // At about 0.379 samples per frame, 3000 frames cover more than 1100 samples, enough to run
    // past the start. Without a loop the note then stops and its position is held at 0 instead of
    // wrapping below it.
    render(3000);
    EXPECT_FALSE(channel(0).active);
    EXPECT_EQ(channel(0).position, 0u);
}

TEST_F(S3mTest, ExtendedModeFiltersEvents) {
    struct Case {
        uint16_t version;
        S3mWriterEvent event;
        bool active;
        int volume;
    } cases[] = {
        {EXTENDED, ev(0, 0, s3m_note(4, 0), 1, 30, 'S', 0xD0), false, 0}, // whole event dropped
        {EXTENDED, ev(0, 0, s3m_note(4, 0), 1, 30, 'S', 0xC0), true, 30}, // command dropped
        {EXTENDED, ev(0, 0, s3m_note(4, 0), 1, 0x90), true, 64},          // volume dropped
        {EXTENDED, ev(0, 0, s3m_note(4, 0), 1, 0x50), true, 64},          // above 64: 64
        {EXTENDED, ev(0, 0, s3m_note(4, 0), 1, 0x45), true, 64},
        {CLASSIC, ev(0, 0, s3m_note(4, 0), 1, 0x45), true, 64}, // ignored: the default stays
        {CLASSIC, ev(0, 0, s3m_note(4, 0), 1, 30, 'S', 0xC0), true, 30},
    };
    for (const Case& c : cases) {
        S3mWriterSample s = s3m_constant_sample(20000, 200);
        // The sample's default of 64 differs from the 30 in the events, so the result shows
        // whether the event's own volume was used. A dropped event loads neither, and the volume
        // stays 0.
        s.volume = 64;
        ASSERT_EQ(load(song_with(c.version, {c.event}, s)), 0);
        tick();
        EXPECT_EQ(bool(channel(0).active), c.active);
        EXPECT_EQ(channel(0).volume, c.volume);
    }
    // SC0 is dropped before the memory: it does not repeat the last S command (a note cut).
    ASSERT_EQ(load(song_with(EXTENDED, {ev(0, 0, s3m_note(4, 0), 1, -1, 'S', 0xC2),
                                        ev(1, 0, s3m_note(4, 0), 1, -1, 'S', 0xC0)})),
              0);
    // The ninth tick is tick 2 of the second row, counted from 0. That is where a repeated SC2
    // would stop the new note, so the test has to run this far.
    ticks(9);
    EXPECT_TRUE(channel(0).active);
}
