// s3m_play.cpp -- the S3M sequencer: ticks, row decoding, song-wide commands, order list, fade.
#include "sound/s3m_player.h"

// Holds the player's shared state and advances it one tick at a time. module_tick either starts a
// row or runs a later tick of it. Starting a row goes through row_decode, which unpacks events;
// event_apply, which fills in remembered parameters; global_effect for song-wide commands; and
// channel_event for the rest. Flags raised by those commands are read by next_position, which
// picks the following row, and are cleared when that row starts. Pitch, fade and gain are then
// brought up to date for the mixer.
S3mSong s3m_song;
S3mInstrument s3m_instruments[S3M_MAX_INSTRUMENTS];
S3mPattern s3m_patterns[S3M_MAX_PATTERNS];
MusicChannel s3m_channels[S3M_MAX_CHANNELS];
// Indexed by file channel, while s3m_channels is indexed by mixer channel. A file channel with no
// mixer channel therefore still has memory for its song-wide commands.
PatternChannelState s3m_pattern_channels[S3M_FILE_CHANNELS];
// Each channel's level just before the current tick, filled in by module_tick.
int32_t s3m_tick_start_value[S3M_MAX_CHANNELS];

namespace {

// One entry per sample byte value. The storage is static, so the pointers the channels hold stay
// valid for the whole run.
int32_t volume_tables[S3M_MAX_CHANNELS][256];

// Channels start out pointing at their own volume tables, so that a player whose rate was never
// set still renders.
struct TableBinder {
    // Runs during static initialisation and writes to s3m_channels, so it has to stay below that
    // definition in the same file.
    TableBinder() {
        for (int ch = 0; ch < S3M_MAX_CHANNELS; ch++)
            s3m_channels[ch].volume_table = volume_tables[ch];
    }
} table_binder;

} // namespace

// A tick lasts 2.5 / tempo seconds: 44100 Hz at tempo 125 gives 882 frames. The tempo must not be
// 0; the loader, the tempo commands and the slides keep it at 32 or above.
uint32_t samples_per_tick(uint32_t rate, int tempo) {
    uint32_t n = rate * 5 / (2 * uint32_t(tempo));
    return n ? n : 1;
}

// Wipes the channel but carries its table pointer across, since the mixer reads through that
// pointer without testing it.
void channel_reset(int channel) {
    MusicChannel& c = s3m_channels[channel];
    int32_t* table = c.volume_table ? c.volume_table : volume_tables[channel];
    c = MusicChannel{};
    c.volume_table = table;
}

void pattern_channels_reset() {
    for (PatternChannelState& r : s3m_pattern_channels) r = PatternChannelState{};
}

// Also detaches the instruments, so a sounding channel goes silent until it is given one again.
void module_set_rate(uint32_t rate) {
    s3m_song.rate = rate ? rate : 11025;
    for (int ch = 0; ch < S3M_MAX_CHANNELS; ch++) {
        MusicChannel& c = s3m_channels[ch];
        c.instrument_index = -1;
        c.instrument = nullptr;
        c.volume_table = volume_tables[ch];
    }
}

void module_set_paused(int paused) {
    s3m_song.paused = paused != 0;
}

int module_is_audible() {
    return s3m_song.loaded && s3m_song.playing && !s3m_song.paused ? 1 : 0;
}

// Reading clears the flag, so each return to the start of the order list is reported once.
int module_take_wrapped() {
    int w = s3m_song.wrapped ? 1 : 0;
    s3m_song.wrapped = false;
    return w;
}

void module_fade_to(int percent, uint32_t ms) {
    MusicFade& f = s3m_song.music_fade;
    percent = s3m_clamp(percent, 0, 100);
    // Starting from the present level lets a new fade interrupt a running one without a jump.
    // Percent maps to 0..127, so 50 becomes 63.
    f.start = f.current;
    f.target = percent * 127 / 100;
    f.done = 0;
    f.length = uint32_t(uint64_t(ms) * s3m_song.rate / 1000);
    // module_tick skips a fade of length 0, so an immediate change has to be made here.
    if (f.length == 0) f.current = f.target;
}

void global_effect(PatternChannelState& record, uint8_t command, uint8_t parameter) {
    S3mSong& s = s3m_song;
    int x = parameter >> 4, y = parameter & 0x0F;
    switch (command) {
    case CMD_A_SPEED:
        if (parameter != 0) s.speed = parameter;
        break;
    case CMD_B_JUMP:
        s.jump_flag = true;
        s.jump_order = parameter;
        break;
    case CMD_C_BREAK: {
        // The row is written as two decimal digits: parameter 0x32 means row 32. Rows above 63 are
        // ignored.
        int r = 10 * x + y;
        if (r <= 63) {
            s.break_flag = true;
            s.break_row = r;
        }
        break;
    }
    case CMD_S_SPECIAL:
        if (x == 0x6 && s.extended_mode) {
            // Extra ticks from several channels in one row add up.
            s.extra_ticks += y;
        } else if (x == 0xB && !s.extended_mode) {
            // Classic loops share one counter for the whole song. A count of 2 jumps back twice,
            // so the section is heard three times, and then play runs on.
            if (y == 0) {
                s.loop_start_row = s.row;
            } else if (s.loop_count == 0) {
                s.loop_count = y;
                s.loop_jump = true;
            } else if (--s.loop_count > 0) {
                s.loop_jump = true;
            }
        } else if (x == 0xB) {
            // Extended loops count per file channel. The start row is copied to the song because
            // next_position reads it there.
            if (y == 0) {
                record.loop_start_row = s.row;
            } else if (record.loop_count == 0) {
                record.loop_count = y;
                s.loop_jump = true;
                s.loop_start_row = record.loop_start_row;
            } else if (--record.loop_count > 0) {
                s.loop_jump = true;
                s.loop_start_row = record.loop_start_row;
            } else {
                // Moving the start past this row keeps a later loop with no start of its own from
                // replaying this section.
                record.loop_start_row = s.row + 1;
            }
        } else if (x == 0xE) {
            // The first non-zero delay in a row wins.
            if (s.pattern_delay == 0) s.pattern_delay = y;
        }
        break;
    case CMD_T_TEMPO:
        if (!s.extended_mode) {
            if (parameter >= 33) s.tempo = parameter;
            break;
        }
        if (parameter == 0)
            parameter = record.t_memory;
        else
            record.t_memory = parameter;
        // From 0x20 up the tempo is set directly. Below that it slides on later ticks: 0x13 adds 3
        // per tick and 0x03 takes 3 away.
        if (parameter >= 0x20)
            s.tempo = parameter;
        else if (parameter >= 0x10)
            record.tempo_slide = parameter & 0x0F;
        else
            record.tempo_slide = -(parameter & 0x0F);
        break;
    case CMD_V_GLOBAL_VOLUME:
        if (parameter <= 64) s.global_volume = parameter * 2;
        break;
    case CMD_W_GLOBAL_VSLIDE:
        if (!s.extended_mode) break;
        if (parameter == 0)
            parameter = record.w_memory;
        else
            record.w_memory = parameter;
        x = parameter >> 4;
        y = parameter & 0x0F;
        // 0x2F adds 2 once and 0xF2 takes 2 once, right now, while 0x20 adds 2 on each later tick.
        if (y == 0xF && x != 0)
            s.global_volume = s3m_clamp(s.global_volume + x, 0, 128);
        else if (x == 0xF && y != 0)
            s.global_volume = s3m_clamp(s.global_volume - y, 0, 128);
        else
            record.global_vslide = x != 0 ? x : -y;
        break;
    default: break;
    }
}

void event_apply(int file_channel, const S3mEvent& in) {
    S3mSong& s = s3m_song;
    // Worked on as a copy, because a zero parameter may be replaced by the remembered one.
    S3mEvent e = in;
    uint8_t mix = s.channel_map[file_channel];
    PatternChannelState& record = s3m_pattern_channels[file_channel];
    if (e.command_present) {
        uint8_t* memory = nullptr;
        uint8_t cmd = e.command;
        // Classic mode shares one memory among the listed commands, so a zero parameter can recall
        // a value that a different command left. Extended mode keeps separate memories for small
        // groups.
        if (!s.extended_mode) {
            if (mix != S3M_NO_CHANNEL) {
                switch (cmd) {
                case CMD_D_VSLIDE:
                case CMD_E_SLIDE_DOWN:
                case CMD_F_SLIDE_UP:
                case CMD_I_TREMOR:
                case CMD_J_ARPEGGIO:
                case CMD_K_VIB_VSLIDE:
                case CMD_L_PORTA_VSLIDE:
                case CMD_Q_RETRIGGER:
                case CMD_R_TREMOLO:
                case CMD_S_SPECIAL: memory = &s3m_channels[mix].shared_memory; break;
                default: break;
                }
            }
        } else if (cmd == CMD_S_SPECIAL) {
            memory = &record.s_memory;
        } else if (mix != S3M_NO_CHANNEL) {
            MusicChannel& c = s3m_channels[mix];
            switch (cmd) {
            case CMD_D_VSLIDE:
            case CMD_K_VIB_VSLIDE:
            case CMD_L_PORTA_VSLIDE: memory = &c.mem_dkl; break;
            case CMD_E_SLIDE_DOWN:
            case CMD_F_SLIDE_UP:
            case CMD_G_PORTA: memory = &c.mem_efg; break;
            case CMD_I_TREMOR: memory = &c.mem_i; break;
            case CMD_J_ARPEGGIO: memory = &c.mem_j; break;
            case CMD_Q_RETRIGGER: memory = &c.mem_q; break;
            case CMD_N_CHANNEL_VSLIDE: memory = &c.mem_n; break;
            default: break;
            }
        }
        if (memory) {
            if (e.parameter != 0)
                *memory = e.parameter;
            else
                e.parameter = *memory;
        }
        // Must follow the memory lookup so that a recalled special command acts with its real
        // parameter. It also runs for file channels that have no mixer channel.
        global_effect(record, e.command, e.parameter);
    }
    if (mix == S3M_NO_CHANNEL) return;
    channel_event(s3m_channels[mix], e);
}

void row_decode(int pattern, int row) {
    S3mSong& s = s3m_song;
    // A bad pattern or row number, or a pattern without data, is treated as an empty row.
    if (pattern < 0 || pattern >= S3M_MAX_PATTERNS || row < 0 || row >= S3M_ROWS) return;
    const S3mPattern& pat = s3m_patterns[pattern];
    if (!pat.data) return;
    // The packed data is followed by 8 zero bytes, so an event that starts before the end is
    // always readable whole.
    uint32_t pos = pat.row_offset[row];
    while (pos < pat.length) {
        uint8_t b = pat.data[pos++];
        if (b == 0) break;
        int channel = b & 0x1F;
        S3mEvent e;
        if (b & 0x20) {
            e.note_present = true;
            e.note = pat.data[pos++];
            e.instrument = pat.data[pos++];
        }
        if (b & 0x40) {
            e.volume_present = true;
            e.volume = pat.data[pos++];
        }
        if (b & 0x80) {
            e.command_present = true;
            e.command = pat.data[pos++];
            e.parameter = pat.data[pos++];
        }
        if (!e.command_present) {
            e.command = 0;
            e.parameter = 0;
        }
        if (s.extended_mode) {
            if (e.command_present && e.command == CMD_S_SPECIAL) {
                // Drops the whole event, note included. Its bytes have already been consumed, so
                // decoding carries on at the next event; 0xC0 below loses just the command.
                if (e.parameter == 0xD0) continue;
                if (e.parameter == 0xC0) {
                    e.command_present = false;
                    e.command = 0;
                    e.parameter = 0;
                } else if ((e.parameter & 0xF0) == 0xA0 &&
                           ((s.channel_settings[channel] & 0x7F) >= 16 || e.parameter > 0xA7)) {
                    e.command_present = false;
                    e.command = 0;
                    e.parameter = 0;
                }
            }
            if (e.volume_present && e.volume != 255) {
                // Volume bytes 0x80 to 0xC0 count as no volume at all, while others above 64 are
                // limited: 0x90 is dropped and 100 becomes 64.
                if (e.volume >= 0x80 && e.volume <= 0xC0) {
                    e.volume_present = false;
                    e.volume = 255;
                } else if (e.volume > 64) {
                    e.volume = 64;
                }
            }
        }
        event_apply(channel, e);
    }
}

void next_position() {
    S3mSong& s = s3m_song;
    int pos = s.order_pos;
    int r = s.row + 1;
    // A pattern loop takes priority over a break or jump in the same row.
    if (s.loop_jump) {
        r = s.loop_start_row;
    } else {
        if (s.break_flag) {
            r = s.break_row;
            pos += 1;
        }
        // The jump replaces the order chosen by the break but keeps its row: a jump to 5 with a
        // break to 10 goes to order 5, row 10.
        if (s.jump_flag) {
            pos = s.jump_order;
            if (!s.break_flag) r = 0;
        }
        if (!s.jump_flag && !s.break_flag && r == 64) {
            pos += 1;
            r = 0;
        }
    }
    while (pos < s.order_count && s.orders[pos] == 254) pos++;
    if (pos >= s.order_count || s.orders[pos] == 255) {
        // Restarts at the first order that is not a 254 marker and drops any break row. If there
        // is none, the check below stops the song.
        pos = 0;
        while (pos < s.order_count && s.orders[pos] == 254) pos++;
        r = 0;
        s.wrapped = true;
    }
    if (pos >= s.order_count || s.order_count == 0) {
        s.playing = false;
        return;
    }
    // Loop state is cleared on entering another order, or row 0 by any way but a loop, so a count
    // cannot leak into the next pattern.
    if (pos != s.order_pos || (r == 0 && !s.loop_jump)) {
        s.loop_start_row = 0;
        s.loop_count = 0;
    }
    s.order_pos = pos;
    s.row = r;
    s.pattern = s.orders[pos] < s.pattern_count ? s.orders[pos] : 0;
}

void module_tick() {
    S3mSong& s = s3m_song;
    int count = s.channel_count;
    // Has to come first, before commands, slides or gain alter the channels.
    for (int ch = 0; ch < count; ch++) s3m_tick_start_value[ch] = channel_value(ch);

    if (s.ticks_left != 0) {
        s.tick_index += 1;
        for (int ch = 0; ch < count; ch++) channel_later_tick_events(s3m_channels[ch]);
        for (PatternChannelState& r : s3m_pattern_channels) {
            if (r.tempo_slide) s.tempo = s3m_clamp(s.tempo + r.tempo_slide, 32, 255);
            if (r.global_vslide)
                s.global_volume = s3m_clamp(s.global_volume + r.global_vslide, 0, 128);
        }
        for (int ch = 0; ch < count; ch++) channel_later_tick_slides(s3m_channels[ch]);
        for (int ch = 0; ch < count; ch++) channel_later_tick_pitch(s3m_channels[ch]);
    } else {
        // Cleared before row_decode, which may set them again for this row.
        s.jump_flag = false;
        s.break_flag = false;
        s.loop_jump = false;
        s.pattern_delay = 0;
        s.extra_ticks = 0;
        s.tick_index = 0;
        for (int ch = 0; ch < count; ch++) channel_row_reset(s3m_channels[ch]);
        for (PatternChannelState& r : s3m_pattern_channels) {
            r.tempo_slide = 0;
            r.global_vslide = 0;
        }
        row_decode(s.pattern, s.row);
        if (!s.playing) return;
        for (int ch = 0; ch < count; ch++) channel_first_tick(s3m_channels[ch]);
        // Runs on the row's first tick, so during the later ticks order_pos, row and pattern
        // already describe the row to come.
        next_position();
        // Speed 6 with a delay of 2 and 3 extra ticks gives 6 * 3 + 3 = 21. The first tick is
        // taken off just below.
        s.ticks_left = s.speed * (s.pattern_delay + 1) + s.extra_ticks;
    }
    if (s.ticks_left > 0) s.ticks_left -= 1;

    for (int ch = 0; ch < count; ch++) pitch_update(s3m_channels[ch]);

    MusicFade& f = s.music_fade;
    if (f.length > 0) {
        // frames_per_tick still holds the length of the previous tick here, which is the time that
        // has just been played.
        f.done += s.frames_per_tick;
        if (f.done < f.length) {
            // A fade from 127 to 0 over 22050 frames stands at 127 - 5 = 122 after 882 of them.
            f.current = f.start +
                        int32_t(int64_t(f.target - f.start) * int64_t(f.done) / int64_t(f.length));
        } else {
            f.current = f.target;
            f.length = 0;
        }
    }

    // Comes after the slides and the fade, so the gain is worked out from this tick's final
    // values.
    for (int ch = 0; ch < count; ch++) gain_update(ch);
    // Done last so that a tempo change takes effect in this very tick; mix_music reads the result
    // as soon as module_tick returns.
    s.frames_per_tick = samples_per_tick(s.rate, s.tempo);
}
