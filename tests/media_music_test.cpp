// Checks of the music module mkmedia writes (audios\musique.s3m), read field by field.
#include "platform/model/machine.h"
#include "sound/module.h"
#include "support/media_files.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <set>

namespace {

// Decodes the S3M file once into header numbers, an order list and per-row events, then holds that
// copy to the format's limits and the song's own musical rules. read_module parses, module() hands
// out the one shared result, and play_once walks the order list to time the song without making
// sound. The last test leaves the decoded copy aside and runs the show's loader and mixer on the
// same file. A note or volume of 255 means the row gave none, and command 0 means no effect.
struct Event {
    int channel;
    int note = 255, instrument = 0, volume = 255, command = 0, param = 0;
};

// A file too short for a header leaves the counts at 0 and the lists empty while rows_ok stays
// true, so rows_ok alone does not prove that a song was read.
struct Module {
    MediaBytes file;
    int orders = 0, instruments = 0, patterns = 0, version = 0, format = 0;
    int speed = 0, tempo = 0, channels = 0;
    std::vector<int> order_list;
    std::vector<size_t> ins_at, pat_at;
    std::vector<std::vector<std::vector<Event>>> rows; // [pattern][row] -> events
    bool rows_ok = true;
};

Module read_module() {
    Module m;
    m.file = media_read(media_dir() + "/audios/musique.s3m");
    const MediaBytes& b = m.file;
    if (b.size() < 0x60) return m;
    m.orders = media_u16(b, 0x20);
    m.instruments = media_u16(b, 0x22);
    m.patterns = media_u16(b, 0x24);
    m.version = media_u16(b, 0x28);
    m.format = media_u16(b, 0x2A);
    m.speed = b[0x31];
    m.tempo = b[0x32];
    // A channel setting below 16 is an enabled sample channel; higher values are AdLib or
    // switched-off channels and are not counted.
    for (int ch = 0; ch < 32; ch++) m.channels += b[0x40 + ch] < 16;
    size_t at = 0x60;
    for (int i = 0; i < m.orders && at < b.size(); i++) m.order_list.push_back(b[at++]);
    // The file stores paragraph numbers, so 0x0012 becomes byte offset 0x120. Instrument pointers
    // follow the order list directly, and pattern pointers follow them.
    for (int i = 0; i < m.instruments; i++, at += 2) m.ins_at.push_back(media_u16(b, at) * 16);
    for (int i = 0; i < m.patterns; i++, at += 2) m.pat_at.push_back(media_u16(b, at) * 16);
    for (size_t p : m.pat_at) {
        std::vector<std::vector<Event>> rows(64);
        // The length word counts its own two bytes, which is why the data starts at p + 2 but ends
        // at p + len.
        size_t len = media_u16(b, p), pos = p + 2, end = p + len;
        int row = 0;
        while (row < 64 && pos < end && pos < b.size()) {
            uint8_t what = b[pos++];
            if (what == 0) {
                row++;
                continue;
            }
            // The low five bits are the channel and the top three say which fields follow, in this
            // fixed order. 0xA3 is channel 3 with note and instrument (0x20) and command and
            // parameter (0x80) but no volume, so four more bytes are read.
            Event e{what & 31};
            if (what & 0x20) {
                e.note = b[pos];
                e.instrument = b[pos + 1];
                pos += 2;
            }
            if (what & 0x40) e.volume = b[pos++];
            if (what & 0x80) {
                e.command = b[pos];
                e.param = b[pos + 1];
                pos += 2;
            }
            rows[row].push_back(e);
        }
        // Fewer than 64 row ends means the packed data stopped early; the rows read so far are
        // still kept, so rows stays in step with pat_at.
        if (row != 64 || end > b.size()) m.rows_ok = false;
        m.rows.push_back(rows);
    }
    return m;
}

// The static is filled on the first call, so the file is parsed once and later callers share the
// same read-only copy.
const Module& module() {
    static const Module m = read_module();
    return m;
}

// Effects are stored as numbers from 1, so 'A' is 1 and 'S' is 19; 0 is left for no command.
int letter(char c) {
    return c - 'A' + 1;
}

TEST(MediaMusic, ClassicModeHeader) {
    const Module& m = module();
    ASSERT_GE(m.file.size(), 0x60u);
    EXPECT_EQ(std::string(m.file.begin() + 0x2C, m.file.begin() + 0x30), "SCRM");
    EXPECT_EQ(m.file[0x1D], 16); // a Scream Tracker 3 module
    EXPECT_EQ(m.version, 0x1320);
    EXPECT_EQ(media_u16(m.file, 0x26) & 0x40, 0u) << "no fast volume slides";
    EXPECT_GE(m.channels, 8);
    EXPECT_LE(m.channels, 16);
    EXPECT_GT(m.speed, 0);
    EXPECT_GE(m.tempo, 33);
    EXPECT_LE(m.file[0x30], 64);
    // The top bit of this byte is the stereo flag, so it is masked off before the volume is
    // tested.
    EXPECT_GT(m.file[0x33] & 0x7F, 0) << "master volume";
    EXPECT_LE(m.instruments, 99);
    EXPECT_LE(m.patterns, 100);
    EXPECT_LE(m.orders, 256);
}

TEST(MediaMusic, SynthesisedSampleInstruments) {
    const Module& m = module();
    const MediaBytes& b = m.file;
    ASSERT_GE(m.instruments, 6);
    for (int i = 0; i < m.instruments; i++) {
        size_t h = m.ins_at[i];
        // An instrument header is 0x50 bytes; this must hold before the fields below are read.
        ASSERT_LE(h + 0x50, b.size()) << "instrument " << i + 1;
        EXPECT_EQ(b[h], 1) << "instrument " << i + 1 << " is a sample";
        EXPECT_EQ(std::string(b.begin() + h + 0x4C, b.begin() + h + 0x50), "SCRS");
        uint32_t length = media_u32(b, h + 0x10), lb = media_u32(b, h + 0x14),
                 le = media_u32(b, h + 0x18);
        // Bit 0 marks a loop, bit 1 stereo and bit 2 16-bit data, so masking with 6 rejects the
        // last two. With both clear, length is also the number of bytes.
        int flags = b[h + 0x1F];
        EXPECT_GT(length, 100u) << "instrument " << i + 1;
        EXPECT_EQ(b[h + 0x1E], 0) << "not packed";
        EXPECT_EQ(flags & 6, 0) << "8-bit mono";
        EXPECT_LE(b[h + 0x1C], 64);
        EXPECT_GT(media_u32(b, h + 0x20), 0u) << "C4 speed";
        if (flags & 1) {
            EXPECT_LT(lb, le) << "instrument " << i + 1;
            EXPECT_LE(le, length) << "instrument " << i + 1;
        }
        // The data pointer is 24 bits of paragraphs with its high byte stored first: 0x01 and
        // 0x0203 give 0x010203, which is byte 0x102030.
        size_t data = ((size_t(b[h + 0x0D]) << 16) | media_u16(b, h + 0x0E)) * 16;
        ASSERT_LE(data + length, b.size()) << "instrument " << i + 1;
        // a sound, not silence (unsigned samples: 128 is zero)
        int lo = 255, hi = 0;
        for (size_t k = data; k < data + length; k++) {
            lo = std::min<int>(lo, b[k]);
            hi = std::max<int>(hi, b[k]);
        }
        EXPECT_GE(hi - lo, 120) << "instrument " << i + 1;
    }
}

TEST(MediaMusic, PatternsHoldValidEvents) {
    const Module& m = module();
    // The loops below index rows by pattern number, so the two counts must agree first.
    ASSERT_EQ(int(m.rows.size()), m.patterns);
    EXPECT_TRUE(m.rows_ok) << "every pattern has 64 rows inside the file";
    for (int o : m.order_list) EXPECT_TRUE(o == 255 || o == 254 || o < m.patterns) << o;
    for (int p = 0; p < m.patterns; p++)
        for (int r = 0; r < 64; r++)
            for (const Event& e : m.rows[p][r]) {
                SCOPED_TRACE(::testing::Message() << "pattern " << p << " row " << r);
                // channels is a count and e.channel an index, so this expects the enabled channels
                // to be the first ones.
                EXPECT_LT(e.channel, m.channels);
                // A note packs its octave in the high nibble and its semitone in the low one: 0x4A
                // is octave 4, semitone 10. 254 is a note cut and 255 an empty note, so neither is
                // split.
                if (e.note < 254) {
                    EXPECT_LE(e.note & 15, 11);
                    EXPECT_LE(e.note >> 4, 7);
                }
                EXPECT_LE(e.instrument, m.instruments);
                EXPECT_TRUE(e.volume == 255 || e.volume <= 64);
                EXPECT_LE(e.command, 26);
                // classic mode shares one effect memory per channel between D, E, F, I, J,
                // K, L, Q, R and S: the song never leans on it
                if (std::string("DEFIJKLQRSGH").find(char('A' + e.command - 1)) !=
                    std::string::npos) {
                    EXPECT_NE(e.param, 0);
                }
                // A non-zero parameter is not enough for vibrato: 0x40 has a speed but no depth,
                // and each zero nibble would be taken from memory.
                if (e.command == letter('H')) {
                    EXPECT_NE(e.param >> 4, 0);
                    EXPECT_NE(e.param & 15, 0);
                }
            }
}

TEST(MediaMusic, NotesKeepToTheKeyAndARange) {
    // D minor, with the C sharp of its dominant and the E flat of the break: no F#, G# or B
    const Module& m = module();
    ASSERT_FALSE(m.rows.empty());
    int notes = 0;
    for (int p = 0; p < m.patterns; p++)
        for (int r = 0; r < 64; r++)
            for (const Event& e : m.rows[p][r]) {
                if (e.note >= 254) continue;
                notes++;
                int semi = e.note & 15, oct = e.note >> 4;
                EXPECT_TRUE(semi != 6 && semi != 8 && semi != 11)
                    << "pattern " << p << " row " << r << " semitone " << semi;
                EXPECT_GE(oct, 1) << "pattern " << p << " row " << r;
                EXPECT_LE(oct, 6) << "pattern " << p << " row " << r;
            }
    // Each stored pattern counts once, however often the order list repeats it. The floor also
    // keeps the loop above from passing on an empty song.
    EXPECT_GE(notes, 1000);
}

TEST(MediaMusic, UsesARangeOfEffects) {
    const Module& m = module();
    std::set<int> used, s_used;
    for (const auto& pat : m.rows)
        for (const auto& row : pat)
            for (const Event& e : row) {
                used.insert(e.command);
                // S holds its sub-command in the high nibble, so 0xB2 is recorded as 0xB.
                if (e.command == letter('S')) s_used.insert(e.param >> 4);
            }
    for (char c : {'A', 'T', 'D', 'G', 'H', 'J', 'Q'})
        EXPECT_TRUE(used.count(letter(c))) << "command " << c;
    EXPECT_TRUE(used.count(letter('E')) || used.count(letter('F'))) << "pitch slides";
    EXPECT_TRUE(s_used.count(0xB) || s_used.count(0xE)) << "pattern loop or delay";
}

// Plays the order list row by row as the player does (speed, tempo, breaks, jumps, pattern
// loops and delays) and returns the seconds until the song wraps, and the speed and tempo in
// force at its start and after the wrap.
struct Timing {
    double seconds = 0;
    int start_speed = 0, start_tempo = 0, wrap_speed = 0, wrap_tempo = 0;
};

Timing play_once(const Module& m) {
    Timing t;
    int speed = m.speed, tempo = m.tempo;
    size_t pos = 0;
    int row = 0, loop_start = 0, loop_count = 0;
    double frames = 0;
    // Reading past the list gives 255, the end marker, so the loops that skip 254 markers stop
    // there.
    auto order = [&](size_t i) { return i < m.order_list.size() ? m.order_list[i] : 255; };
    while (order(pos) == 254) pos++;
    bool first_row = true, wrapped = false;
    // The limit ends a song whose jumps never reach the end of the list; seconds then stays 0 and
    // fails the caller's lower bound.
    for (int guard = 0; guard < 100000; guard++) {
        const auto& events = m.rows[order(pos)][row];
        bool jump = false, brk = false, loop_jump = false;
        int jump_to = 0, break_row = 0, delay = 0;
        for (const Event& e : events) {
            int x = e.param >> 4, y = e.param & 15;
            if (e.command == letter('A') && e.param) speed = e.param;
            if (e.command == letter('T') && e.param >= 33) tempo = e.param;
            if (e.command == letter('B')) jump = true, jump_to = e.param;
            // The break row is written in decimal digits: 0x32 means row 32, not 50. Rows above 63
            // are ignored.
            if (e.command == letter('C') && x * 10 + y <= 63) brk = true, break_row = x * 10 + y;
            if (e.command == letter('S') && x == 0xE && !delay) delay = y;
            if (e.command == letter('S') && x == 0xB) {
                // SB0 marks the start and SBn repeats n times. With SB2 the count goes to 2 and
                // jumps, drops to 1 and jumps, then drops to 0 and falls through, so the section
                // is heard three times.
                if (y == 0) {
                    loop_start = row;
                } else if (loop_count == 0) {
                    loop_count = y;
                    loop_jump = true;
                } else if (--loop_count > 0) {
                    loop_jump = true;
                }
            }
        }
        // Taken after the row's commands, so an A or T on the first row counts as the starting
        // value.
        if (first_row) {
            t.start_speed = speed;
            t.start_tempo = tempo;
            first_row = false;
        }
        // The first row after the wrap is run for its commands only; returning here keeps its
        // length out of seconds.
        if (wrapped) {
            t.wrap_speed = speed;
            t.wrap_tempo = tempo;
            return t;
        }
        // A tick lasts 2.5 / tempo seconds, cut to whole frames: tempo 125 gives 110250 / 250 =
        // 441. At speed 6 a row is 2646 frames, or 0.12 s, and a delay of 2 triples it.
        frames += double(speed * (delay + 1)) * (22050 * 5 / (2 * tempo));
        size_t npos = pos;
        int r = row + 1;
        // A pattern loop that jumps back wins over any break or jump on the same row.
        if (loop_jump) {
            r = loop_start;
        } else {
            if (brk) r = break_row, npos++;
            // With both commands on one row, B chooses the order and C the row; B alone starts at
            // row 0.
            if (jump) npos = jump_to, r = brk ? r : 0;
            if (!jump && !brk && r == 64) npos++, r = 0;
        }
        while (order(npos) == 254) npos++;
        if (npos >= m.order_list.size() || order(npos) == 255) {
            t.seconds = frames / 22050;
            npos = 0;
            while (order(npos) == 254) npos++;
            r = 0;
            wrapped = true;
        }
        // Loop state belongs to one pass through a pattern. The row 0 test catches a wrap or jump
        // to the same order position, where npos alone shows no change.
        if (npos != pos || (r == 0 && !loop_jump)) loop_start = 0, loop_count = 0;
        pos = npos;
        row = r;
    }
    return t;
}

TEST(MediaMusic, PlaysMoreThanTwoMinutesAndWrapsCleanly) {
    const Module& m = module();
    // play_once indexes the rows of each pattern directly, so it needs them to have decoded fully.
    ASSERT_TRUE(m.rows_ok);
    ASSERT_FALSE(m.order_list.empty());
    Timing t = play_once(m);
    EXPECT_GT(t.seconds, 120.0);
    EXPECT_LT(t.seconds, 600.0);
    // the speed and tempo after the wrap are those the song started with
    EXPECT_EQ(t.wrap_speed, t.start_speed);
    EXPECT_EQ(t.wrap_tempo, t.start_tempo);
}

// The show's module loader takes the song and its player makes music of it, without clipping.
TEST(MediaMusicShow, LoadsAndPlays) {
    ASSERT_FALSE(media_dir().empty());
    media_boot();
    module_set_rate(22050);
    ASSERT_EQ(module_load("audios\\musique.s3m"), 0);
    EXPECT_EQ(module_is_audible(), 1);
    // forty seconds: the intro, the first theme's beat and the lead
    std::vector<int16_t> out(22050 * 40);
    // The music is mixed in blocks of 256 frames; 882000 is not a multiple, so the last block is
    // only 80.
    for (size_t at = 0; at < out.size(); at += 256)
        mix_music(out.data() + at, uint32_t(std::min<size_t>(256, out.size() - at)));
    int peak = 0;
    size_t clipped = 0;
    for (int16_t v : out) {
        peak = std::max(peak, std::abs(int(v)));
        clipped += v >= 32767 || v <= -32768;
    }
    EXPECT_GE(peak, 8000);
    EXPECT_EQ(clipped, 0u);
    // every second has sound in it
    for (size_t s = 0; s < 40; s++) {
        int64_t energy = 0;
        // Dividing the sum by 22050 gives the mean magnitude of that second, so a lone click
        // cannot pass for music.
        for (size_t i = s * 22050; i < (s + 1) * 22050; i++) energy += std::abs(int(out[i]));
        EXPECT_GT(energy / 22050, 100) << "second " << s;
    }
    module_unload();
    machine_shutdown();
}

} // namespace
