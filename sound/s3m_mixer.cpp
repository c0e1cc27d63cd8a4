// s3m_mixer.cpp -- renders the module's channels: resampling, loops, backward play, the filter,
// declick ramps, and the 32-bit sum clipped to 16 bits.
#include "sound/s3m_player.h"

#include <cstring>

namespace {

// Turns channel state into 16-bit output. mix_music alternates between module_tick and
// render_channels, cutting the buffer at tick boundaries. render_channels sums the channels block
// by block through mix_channel, which has a fast loop for plain samples and otherwise calls
// channel_frame, and that passes filtered or backward channels to special_frame. Position,
// fraction and ramp live in the channel, so sound continues seamlessly from call to call. The
// accumulator is one static block, so two renders must not overlap.
constexpr uint32_t ACC_FRAMES = 512;
int32_t accumulator[ACC_FRAMES];

// Moves linearly from ramp_start to the value as ramp_left runs down. The shift by 5 goes with a
// ramp of 32 frames: from 0 towards 1600 with 8 frames left gives 24 * 1600 / 32 = 1200.
int32_t apply_ramp(const MusicChannel& c, int32_t value) {
    return c.ramp_start + (((S3M_RAMP_FRAMES - c.ramp_left) * (value - c.ramp_start)) >> 5);
}

// A sample has run out: the channel stops and fades from `from` to silence over the ramp frames
// still to come.
int32_t end_channel(MusicChannel& c, int32_t from, int32_t frames_left) {
    // The fade itself is produced by the inactive branch of channel_frame. Passing S3M_RAMP_FRAMES
    // makes the next frame repeat `from`; passing one less moves on at once.
    c.active = 0;
    c.ramp_start = from;
    c.ramp_left = frames_left;
    return from;
}

// Plays the nearest sample without interpolation. The position is checked before reading and
// advanced afterwards, so a channel left past the end is caught on its next frame.
int32_t special_frame(MusicChannel& c, const S3mInstrument& ins) {
    const int32_t* table = c.volume_table;
    if (!c.backward) {
        bool ended = false;
        if (ins.loop)
            c.position = loop_wrap(ins, c.position, &ended);
        else
            ended = c.position >= ins.length;
        if (ended)
            return end_channel(c,
                               c.filter_on ? (c.y1 * c.gain) >> 4 : table[ins.data[ins.length - 1]],
                               S3M_RAMP_FRAMES);
    } else if (c.position >= ins.length) {
        // Backward play can be asked for beyond the end of a sample that has no usable loop
        // (an offset at the very end): there is nothing to play backwards from.
        return end_channel(c, 0, S3M_RAMP_FRAMES);
    }
    int32_t value;
    if (c.filter_on) {
        // The volume table is indexed by sample bytes and cannot scale a filtered value, so this
        // path centres the byte on zero and applies the gain after the filter.
        int32_t x = (int32_t(ins.data[c.position]) - 128) * 64;
        // The coefficients are scaled by 4096, and 2048 rounds the shift. The 64-bit products
        // cannot overflow.
        int64_t y =
            (int64_t(x) * c.fg + int64_t(c.y1) * c.fb0 + int64_t(c.y2) * c.fb1 + 2048) >> 12;
        // The clamped value is what feeds back through y1 and y2, so a strongly resonant setting
        // cannot grow without bound.
        if (y < -16384) y = -16384;
        if (y > 16383) y = 16383;
        c.y2 = c.y1;
        c.y1 = int32_t(y);
        value = (c.y1 * c.gain) >> 4;
    } else {
        value = table[ins.data[c.position]];
    }
    if (c.ramp_left > 0) {
        value = apply_ramp(c, value);
        c.ramp_left--;
    }
    if (!c.backward) {
        // Position and fraction form a 16.16 number: a step of 0x18000 from fraction 0x8000
        // carries, moving the position by 2 and leaving fraction 0.
        c.fraction += c.step & 0xFFFF;
        c.position += (c.step >> 16) + (c.fraction >> 16);
        c.fraction &= 0xFFFF;
        return value;
    }
    uint32_t f = c.step & 0xFFFF;
    int64_t s = c.step >> 16;
    // Subtracts with a borrow: 10.25 less 0.5 gives position 9 and fraction 0xC000, which is 9.75.
    if (f > c.fraction) {
        c.fraction += 65536 - f;
        s += 1;
    } else {
        c.fraction -= f;
    }
    int64_t pos = int64_t(c.position) - s;
    if (s3m_loop_usable(ins) && pos < int64_t(ins.loop_start)) {
        int64_t len = ins.loop_end - ins.loop_start;
        // Re-enters from the loop's end by the distance overshot. With a loop from 100 to 200,
        // position 97 becomes 197.
        pos = int64_t(ins.loop_end) - 1 - ((int64_t(ins.loop_start) - 1 - pos) % len);
    } else if (pos < 0) {
        // Played back past the start: this frame is still heard, and the ramp fades out from its
        // value.
        c.active = 0;
        c.ramp_start = value;
        c.ramp_left = S3M_RAMP_FRAMES;
        pos = 0;
    }
    c.position = uint32_t(pos);
    return value;
}

} // namespace

// Uses a remainder because a large step or offset can pass the end by several loop lengths: with a
// loop from 100 to 200, position 425 becomes 125. A sample whose loop is not usable ends at its
// length like a one-shot.
uint32_t loop_wrap(const S3mInstrument& ins, uint32_t position, bool* ended) {
    *ended = false;
    if (s3m_loop_usable(ins) && position >= ins.loop_end)
        return ins.loop_start + (position - ins.loop_start) % (ins.loop_end - ins.loop_start);
    if (position >= ins.length) *ended = true;
    return position;
}

// Produces one frame and advances the channel. An inactive channel still gives output until its
// ramp has run out.
int32_t channel_frame(int channel) {
    MusicChannel& c = s3m_channels[channel];
    if (!c.active) {
        if (c.ramp_left > 0) {
            int32_t v = apply_ramp(c, 0);
            c.ramp_left--;
            return v;
        }
        return 0;
    }
    if (!c.instrument || !c.instrument->data) return 0;
    const S3mInstrument& ins = *c.instrument;
    if (c.special) return special_frame(c, ins);
    const int32_t* table = c.volume_table;
    bool ended = false;
    if (ins.loop)
        c.position = loop_wrap(ins, c.position, &ended);
    else
        ended = c.position >= ins.length;
    if (ended) return end_channel(c, table[ins.data[ins.length - 1]], S3M_RAMP_FRAMES - 1);
    int32_t a = table[ins.data[c.position]];
    if (c.fraction != 0) {
        uint32_t next = c.position + 1;
        if (s3m_loop_usable(ins)) {
            // The last frame of a loop blends into its first, so the seam is interpolated too; a
            // one-shot holds its last sample instead.
            if (next >= ins.loop_end) next = ins.loop_start;
        } else if (next >= ins.length) {
            next = ins.length - 1;
        }
        int32_t b = table[ins.data[next]];
        // The fraction is cut to 15 bits to leave the 32-bit product more room. Halfway between
        // 100 and 300 this adds 200 * 16384 >> 15 = 100.
        a += ((b - a) * int32_t(c.fraction >> 1)) >> 15;
    }
    if (c.ramp_left > 0) {
        a = apply_ramp(c, a);
        c.ramp_left--;
    }
    c.fraction += c.step & 0xFFFF;
    c.position += (c.step >> 16) + (c.fraction >> 16);
    c.fraction &= 0xFFFF;
    return a;
}

// Gives the channel's present level without advancing it, and without interpolation. module_tick
// records it before the tick changes anything.
int32_t channel_value(int channel) {
    const MusicChannel& c = s3m_channels[channel];
    int32_t value = 0;
    if (c.active && c.instrument && c.instrument->data) {
        const S3mInstrument& ins = *c.instrument;
        if (c.filter_on) {
            value = (c.y1 * c.gain) >> 4;
        } else {
            bool ended = false;
            uint32_t pos = c.position;
            if (ins.loop && !c.backward)
                pos = loop_wrap(ins, pos, &ended);
            else
                ended = pos >= ins.length;
            value = ended ? 0 : c.volume_table[ins.data[pos]];
        }
    }
    if (c.ramp_left > 0) value = apply_ramp(c, value);
    return value;
}

void mix_channel(int channel, int32_t* acc, uint32_t count) {
    MusicChannel& c = s3m_channels[channel];
    uint32_t i = 0;
    while (i < count && (c.active || c.ramp_left > 0)) {
        const S3mInstrument* ins = c.instrument;
        if (c.active && ins && ins->data && !ins->loop && !c.special && c.ramp_left == 0) {
            // Common case: a one-shot sample played forwards at a steady gain.
            const uint8_t* data = ins->data;
            const int32_t* table = c.volume_table;
            uint32_t length = ins->length, last = length - 1;
            uint32_t pos = c.position, frac = c.fraction;
            uint32_t step_frac = c.step & 0xFFFF, step_int = c.step >> 16;
            // Repeats the arithmetic of channel_frame on local copies, so a change to one belongs
            // in the other. When the data runs out the loop just stops, and the channel_frame call
            // below sees the position past the end and starts the fade.
            while (i < count && pos < length) {
                int32_t a = table[data[pos]];
                if (frac != 0) {
                    uint32_t next = pos + 1 < length ? pos + 1 : last;
                    int32_t b = table[data[next]];
                    a += ((b - a) * int32_t(frac >> 1)) >> 15;
                }
                acc[i++] += a;
                frac += step_frac;
                pos += step_int + (frac >> 16);
                frac &= 0xFFFF;
            }
            c.position = pos;
            c.fraction = frac;
            if (i >= count) break;
        }
        acc[i++] += channel_frame(channel);
    }
}

// Works in blocks of up to 512 frames: a count of 1200 is done as 512, 512 and 176. Clipping comes
// after the whole sum, so loud channels can still cancel each other.
void render_channels(int16_t* out, uint32_t count) {
    while (count > 0) {
        uint32_t n = count < ACC_FRAMES ? count : ACC_FRAMES;
        std::memset(accumulator, 0, n * sizeof(int32_t));
        for (int ch = 0; ch < s3m_song.channel_count; ch++) mix_channel(ch, accumulator, n);
        for (uint32_t i = 0; i < n; i++) {
            int32_t v = accumulator[i];
            out[i] = int16_t(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
        }
        out += n;
        count -= n;
    }
}

void mix_music(int16_t* buffer, uint32_t count) {
    S3mSong& s = s3m_song;
    if (!s.loaded || !s.playing || s.paused) {
        std::memset(buffer, 0, count * sizeof(int16_t));
        return;
    }
    uint32_t i = 0;
    while (i < count) {
        if (s.frames_left == 0) {
            module_tick();
            // A tick can stop the song, for instance when no order is playable; the rest of the
            // buffer is then silence.
            if (!s.playing) {
                std::memset(buffer + i, 0, (count - i) * sizeof(int16_t));
                return;
            }
            // samples_per_tick never returns 0, so each pass makes progress.
            s.frames_left = s.frames_per_tick;
        }
        // With 882 frames per tick, a buffer of 1000 takes 882, runs a tick and takes 118; the
        // other 764 wait in frames_left for the next call.
        uint32_t n = count - i < s.frames_left ? count - i : s.frames_left;
        render_channels(buffer + i, n);
        s.frames_left -= n;
        i += n;
    }
}
