// s3m_effects.cpp -- per-channel S3M effects: notes, pitch, volume, channel gain and the filter.
#include "sound/s3m_player.h"

namespace {

// Retrigger volume change by the type x of Qxy: ((volume + ADD) * MUL) >> 4.
const int8_t RETRIG_ADD[16] = {0, -1, -2, -4, -8, -16, 0, 0, 0, 1, 2, 4, 8, 16, 0, 0};
// A multiplier of 16 leaves the sum unchanged. At volume 40, type 6 gives (40 * 10) >> 4 = 25,
// type 14 gives 60, and type 15 gives 80, which retrigger() then clamps to 64.
const uint8_t RETRIG_MUL[16] = {16, 16, 16, 16, 16, 16, 10, 8, 16, 16, 16, 16, 16, 16, 24, 32};

bool extended() {
    return s3m_song.extended_mode;
}

// Instrument numbers in events count from 1, and 0 means the row names none. A non-null result
// does not promise sample data, so note_trigger() tests data separately.
const S3mInstrument* valid_instrument(uint8_t number) {
    if (number == 0 || number > s3m_song.instrument_count) return nullptr;
    return &s3m_instruments[number - 1];
}

// Period, volume and instrument stay as they were. The restart flag makes the next gain_update()
// begin a new volume ramp.
void stop_channel(MusicChannel& c) {
    c.active = 0;
    c.restart = 1;
}

// Tests the counter before advancing it. With an interval of 3 and a count of 0, three calls raise
// it to 3 and the fourth retriggers, leaving 1, so later hits come every third call. An interval
// of 0 leaves the counter alone.
void classic_retrigger_step(MusicChannel& c) {
    if (c.retrig_interval != 0 && c.instrument) {
        if (c.retrig_count_classic >= c.retrig_interval) {
            c.retrig_count_classic = 0;
            retrigger(c);
        }
        c.retrig_count_classic++;
    }
}

// Counts down instead: a counter loaded with 3 fires on the third call and is reloaded, whether or
// not an instrument is there to retrigger.
void extended_retrigger_step(MusicChannel& c) {
    c.retrig_count_ext -= 1;
    if (c.retrig_count_ext < 1) {
        c.retrig_count_ext = c.retrig_interval;
        if (c.instrument) retrigger(c);
    }
}

void apply_volume_slide(MusicChannel& c) {
    c.volume = uint8_t(s3m_clamp(c.volume + c.vslide_amount, 0, 64));
}

// Z: cutoff, resonance and the filter switch.
void filter_command(MusicChannel& c, uint8_t parameter) {
    // 0x00 to 0x7F sets the cutoff, but only while macro 0 is selected. 0x80 to 0x8F sets the
    // resonance in steps of 8, so 0x8F gives 120. Higher values change nothing.
    if (parameter <= 0x7F) {
        if (c.macro_select != 0) return;
        c.cutoff = parameter;
    } else if (parameter <= 0x8F) {
        c.resonance = uint8_t((parameter & 0x0F) * 8);
    } else {
        return;
    }
    // A fully open cutoff without resonance turns the filter off only on a row with a note;
    // otherwise the switch stays as it is.
    if (c.resonance == 0 && c.cutoff >= 127) {
        if (c.note_present) c.filter_on = 0;
    } else {
        // These are cleared only on the change from off to on; adjusting a filter that is already
        // running keeps them.
        if (!c.filter_on) {
            c.y1 = 0;
            c.y2 = 0;
        }
        c.filter_on = 1;
        filter_coefficients(c);
    }
}

// S9F: play backwards from here, or from the end of the sample or loop on a new note.
void backward_play(MusicChannel& c) {
    const S3mInstrument* ins = c.instrument;
    if (ins && ins->loop) {
        bool ended = false;
        c.position = loop_wrap(*ins, c.position, &ended);
    }
    // At the very start there is nothing behind to play, so the position moves to the last frame:
    // a length of 1000 gives 999 with the largest fraction. A looped sample moves only when the
    // row has a note. The test of start against 0 keeps the subtraction from wrapping.
    if (ins && c.position == 0 && c.fraction == 0 && (c.note_present || !ins->loop)) {
        uint32_t start = s3m_loop_usable(*ins) ? ins->loop_end : ins->length;
        if (start != 0) {
            c.position = start - 1;
            c.fraction = 0xFFFF;
        }
    }
    c.backward = 1;
}

void special_command(MusicChannel& c, uint8_t parameter) {
    int x = parameter >> 4, y = parameter & 0x0F;
    switch (x) {
    case 0x1: c.glissando = y != 0; break;
    case 0x2:
        // Replaces the speed note_trigger() may just have loaded, since channel_event() runs the
        // note first. A sounding note is repitched at once from its stored semitone and octave,
        // which discards earlier slides; a period of 0 is refused.
        if (!extended()) {
            c.c4speed = S3M_FINETUNE_SPEEDS[y];
            if (c.active && c.instrument) {
                uint32_t p = note_to_period(c.semitone, c.octave, c.c4speed);
                if (p) c.period = p;
            }
        }
        break;
    case 0x3:
        // The low two bits pick the waveform and bit 2 keeps the wave position across new notes. A
        // y of 5 means waveform 1 without a restart.
        c.vib_wave = uint8_t(y & 3);
        c.vib_noretrig = uint8_t(y & 4);
        break;
    case 0x4:
        c.trem_wave = uint8_t(y & 3);
        c.trem_noretrig = uint8_t(y & 4);
        break;
    case 0x9:
        if (extended() && y == 0xE) c.backward = 0;
        if (extended() && y == 0xF) backward_play(c);
        break;
    case 0xC:
        // With y at 0, cut_tick keeps the -1 from channel_row_reset(), which matches no tick.
        if (y != 0) c.cut_tick = y;
        break;
    case 0xF:
        if (extended()) c.macro_select = uint8_t(y);
        break;
    default: break;
    }
}

} // namespace

// Mode 0 does not slide, 1 acts on the first tick only, 2 on the first and later ticks, and 3 on
// later ticks, plus the first when fast slides are set. Mode 4 suppresses the slide and also makes
// channel_event() withhold the vibrato or portamento of K and L. The amount is signed, positive
// being louder.
void volume_slide_setup(MusicChannel& c, uint8_t command, uint8_t parameter) {
    c.vslide_mode = 0;
    c.vslide_amount = 0;
    bool kl = command == CMD_K_VIB_VSLIDE || command == CMD_L_PORTA_VSLIDE;
    if (!(command == CMD_D_VSLIDE || kl) || parameter == 0) return;
    int x = parameter >> 4, y = parameter & 0x0F;
    int mode, amount;
    if (!extended()) {
        // The order of the tests decides mixed parameters. 0x5F is a fine slide of +5, 0xF5 one of
        // -5, and 0x53 slides down by 3 because the low digit wins.
        if (y == 0xF && x != 0) {
            mode = 1, amount = x;
        } else if (x == 0xF && y != 0) {
            mode = 1, amount = -y;
        } else if (x == 0 && y == 0xF) {
            mode = 2, amount = -15;
        } else if (x == 0xF && y == 0) {
            mode = 2, amount = 15;
        } else if (y != 0) {
            mode = 3, amount = -y;
        } else {
            mode = 3, amount = x;
        }
        if (kl && mode == 1) mode = 4;
        if (kl && mode == 2) mode = 3;
    } else {
        // Here a parameter with two ordinary digits, such as 0x53, does nothing. 0xFF reaches the
        // y == 0xF test first and becomes a fine slide up by 15.
        if (y == 0) {
            amount = x;
            mode = x == 0xF ? 2 : 3;
        } else if (x == 0) {
            amount = -y;
            mode = y == 0xF ? 2 : 3;
        } else if (y == 0xF) {
            mode = 1, amount = x;
        } else if (x == 0xF) {
            mode = 1, amount = -y;
        } else {
            mode = 0, amount = 0;
        }
    }
    c.vslide_mode = mode;
    c.vslide_amount = amount;
}

// Rewinds the sample and applies the volume change without touching pitch. It also revives a
// stopped channel, so callers first check that an instrument is set. Type 5 at volume 10 gives -6,
// which the clamp turns into 0.
void retrigger(MusicChannel& c) {
    int type = c.retrig_type & 0x0F;
    int v = ((c.volume + RETRIG_ADD[type]) * RETRIG_MUL[type]) >> 4;
    c.position = 0;
    c.fraction = 0;
    c.active = 1;
    c.restart = 1;
    c.volume = uint8_t(s3m_clamp(v, 0, 64));
}

// Runs on the row's first tick, or later from channel_later_tick_events() for a delayed note. Note
// 255 counts as no note and 254 stops the channel; other values hold the octave in the high digit
// and the semitone in the low one, so 0x49 is octave 4, semitone 9.
void note_trigger(MusicChannel& c, const S3mEvent& e) {
    bool tone_porta =
        e.command_present && (e.command == CMD_G_PORTA || e.command == CMD_L_PORTA_VSLIDE);
    const S3mInstrument* numbered = valid_instrument(e.instrument);
    if (!e.note_present || e.note == 255) {
        // An instrument without a note sets the volume and speed now, but c.instrument is left
        // alone, so a sounding sample carries on and the new one waits for the next note.
        if (numbered) {
            c.instrument_index = e.instrument - 1;
            c.volume = numbered->volume;
            c.c4speed = numbered->c4speed;
        }
    } else if (e.note == 254) {
        stop_channel(c);
    } else {
        int semitone = e.note & 0x0F;
        if (semitone > 11) semitone = 11;
        c.semitone = uint8_t(semitone);
        c.octave = uint8_t(e.note >> 4);
        // A portamento onto a sounding note only moves the target; position and current period
        // stay. On a silent channel the note starts normally in the branch below.
        if (tone_porta && c.active && c.instrument) {
            uint32_t p = note_to_period(c.semitone, c.octave, c.c4speed);
            if (p) c.porta_target = p;
            if (extended() && numbered) {
                c.instrument_index = e.instrument - 1;
                c.volume = numbered->volume;
            }
        } else {
            if (numbered) c.instrument_index = e.instrument - 1;
            const S3mInstrument* ins =
                c.instrument_index >= 0 ? &s3m_instruments[c.instrument_index] : nullptr;
            if (ins && ins->data) {
                // Without an instrument number the channel keeps its current speed, including one
                // set by S2y.
                if (numbered) c.c4speed = ins->c4speed;
                uint32_t period = note_to_period(c.semitone, c.octave, c.c4speed);
                uint32_t step = period ? period_to_step(period) : 0;
                // A step of 0 means the pitch cannot be played, so the note is not started and
                // whatever was sounding goes on.
                if (step != 0) {
                    c.period = period;
                    c.step = step;
                    c.position = 0;
                    c.fraction = 0;
                    c.active = 1;
                    c.restart = 1;
                    if (numbered) c.volume = ins->volume;
                    if (!c.vib_noretrig) c.vib_pos = 0;
                    if (!c.trem_noretrig) c.trem_pos = 0;
                    c.retrig_count_classic = 0;
                    c.backward = 0;
                    c.y1 = 0;
                    c.y2 = 0;
                    if (c.cutoff >= 127 && c.resonance == 0) c.filter_on = 0;
                    // backward was just cleared, so only the filter counts here. A delayed note
                    // needs this line because channel_event() has already set the flag by then.
                    c.special = c.filter_on;
                    c.instrument = ins;
                    // Offsets count 256 sample frames: parameter 5 starts at 1280, and 0 repeats
                    // the last nonzero value. An offset at or past the end silences the note in
                    // classic mode and is limited to the length in extended mode.
                    if (e.command_present && e.command == CMD_O_OFFSET) {
                        if (e.parameter != 0) c.offset_memory = e.parameter;
                        uint32_t offset = uint32_t(c.offset_memory) * 256;
                        if (offset >= ins->length) {
                            if (!extended())
                                c.active = 0;
                            else
                                offset = ins->length;
                        }
                        if (c.active) c.position = offset;
                    }
                    // With the target equal to the new period, a portamento that follows without a
                    // note has no distance to travel.
                    c.porta_target = period;
                }
            }
        }
    }
    // Comes last so that the row's own volume overrides the instrument's default; values above 64
    // are ignored.
    if (e.volume_present && e.volume <= 64) c.volume = e.volume;
}

// Sets up a row's effects for the tick functions. channel_row_reset() must have run first, because
// the tremor, retrigger and delay flags are only ever set here, not cleared.
void channel_event(MusicChannel& c, const S3mEvent& e) {
    c.note_present = e.note_present && e.note != 255;
    uint8_t cmd = e.command_present ? e.command : 0;
    uint8_t param = e.parameter;
    int x = param >> 4, y = param & 0x0F;

    // The whole event is stored and note_trigger() skipped until the given tick. If the row ends
    // sooner, channel_row_reset() drops the pending note. A row with only an instrument number is
    // not delayed.
    if (cmd == CMD_S_SPECIAL && x == 0xD && y != 0 && (e.note_present || e.volume_present)) {
        c.delay_pending = 1;
        c.delay_tick = uint8_t(y);
        c.delay_note = e.note;
        c.delay_instrument = e.instrument;
        c.delay_volume = e.volume;
        c.delay_has_note = e.note_present;
        c.delay_has_volume = e.volume_present;
    } else {
        note_trigger(c, e);
    }

    // Must precede the portamento and vibrato code below, which looks for mode 4.
    volume_slide_setup(c, cmd, param);

    c.slide_cmd = 0;
    c.fine_cmd = 0;
    // 0xF3 moves the period by 12 once and 0xE3 by 3 once, both on the first tick. 0x13 moves it
    // by 76 on each later tick.
    if (cmd == CMD_E_SLIDE_DOWN || cmd == CMD_F_SLIDE_UP) {
        if (x == 0xF) {
            c.fine_cmd = cmd;
            c.fine_amount = y * 4;
        } else if (x == 0xE) {
            c.fine_cmd = cmd;
            c.fine_amount = y;
        } else {
            c.slide_cmd = cmd;
            c.slide_amount = param * 4;
        }
    }

    if (cmd == CMD_G_PORTA) {
        if (!extended()) {
            if (param != 0) c.porta_memory = param;
            c.porta_speed = c.porta_memory * 4;
        } else {
            c.porta_speed = param * 4;
        }
        c.porta_on = 1;
    } else if (cmd == CMD_L_PORTA_VSLIDE && c.vslide_mode != 4) {
        c.porta_speed = 4 * (extended() ? c.mem_efg : c.porta_memory);
        c.porta_on = 1;
    } else {
        c.porta_on = 0;
    }

    if (cmd == CMD_H_VIBRATO || cmd == CMD_U_FINE_VIBRATO) {
        // A zero digit keeps the earlier speed or depth. The extended depth is in quarter units,
        // so H stores 4 * y and U stores y; the classic path divides by vib_fine instead.
        if (x != 0) c.vib_speed = uint8_t(x);
        if (y != 0) {
            c.vib_depth = uint8_t(y);
            c.vib_depth_ext = uint8_t(cmd == CMD_U_FINE_VIBRATO ? y : 4 * y);
        }
        c.vib_on = 1;
        c.vib_fine = cmd == CMD_U_FINE_VIBRATO;
    } else if (cmd == CMD_K_VIB_VSLIDE && c.vslide_mode != 4) {
        c.vib_on = 1;
    } else {
        c.vib_on = 0;
    }

    if (cmd == CMD_J_ARPEGGIO) {
        c.arp_x = uint8_t(x);
        c.arp_y = uint8_t(y);
        c.arp_on = 1;
    } else {
        c.arp_on = 0;
    }

    if (cmd == CMD_R_TREMOLO) {
        if (x != 0) c.trem_speed = uint8_t(x);
        if (y != 0) c.trem_depth = uint8_t(y);
        c.trem_on = 1;
    } else {
        c.trem_on = 0;
    }

    if (cmd == CMD_I_TREMOR) {
        // One is added to each digit, so a 0 still lasts one tick. The running counters are left
        // alone, letting the pattern continue across rows.
        c.tremor_on_time = uint8_t(x + 1);
        c.tremor_off_time = uint8_t(y + 1);
        c.tremor_on = 1;
    }

    if (cmd == CMD_Q_RETRIGGER) {
        c.retrig_type = uint8_t(x);
        c.retrig_interval = uint8_t(y);
        c.retrig_on = 1;
        // Classic mode counts the row's first tick too. Extended mode reloads its counter on a new
        // note, so the first repeat comes a full interval later.
        if (!extended())
            classic_retrigger_step(c);
        else if (c.note_present)
            c.retrig_count_ext = c.retrig_interval;
        else
            extended_retrigger_step(c);
    }

    c.channel_vslide = 0;
    if (extended() && cmd == CMD_M_CHANNEL_VOLUME) {
        if (param <= 64) c.channel_volume = param;
    } else if (extended() && cmd == CMD_N_CHANNEL_VSLIDE) {
        if (y == 0xF && x != 0)
            c.channel_volume = uint8_t(s3m_clamp(c.channel_volume + x, 0, 64));
        else if (x == 0xF && y != 0)
            c.channel_volume = uint8_t(s3m_clamp(c.channel_volume - y, 0, 64));
        else
            c.channel_vslide = y == 0 ? x : -y;
    }

    // Follows note_trigger(), which clears backward and reloads the speed; run earlier, S9F and
    // S2y would be undone by a note on the same row.
    if (cmd == CMD_S_SPECIAL) special_command(c, param);
    if (cmd == CMD_Z_FILTER && extended()) filter_command(c, param);
    c.special = c.backward || c.filter_on;
}

void channel_row_reset(MusicChannel& c) {
    c.vslide_mode = 0;
    c.vslide_amount = 0;
    c.slide_cmd = 0;
    c.fine_cmd = 0;
    // pitch_update() snaps only the pitch that is heard, so the stored period is snapped here when
    // the glide's row is over. It must happen before porta_on is cleared.
    if (c.glissando && c.porta_on && c.period != 0) c.period = semitone_snap(c.period, c.c4speed);
    c.porta_on = 0;
    c.vib_on = 0;
    c.arp_on = 0;
    c.trem_on = 0;
    c.tremor_on = 0;
    c.retrig_on = 0;
    c.cut_tick = -1;
    c.delay_pending = 0;
    c.channel_vslide = 0;
}

void channel_first_tick(MusicChannel& c) {
    if (c.vslide_mode == 1 || c.vslide_mode == 2 ||
        (c.vslide_mode == 3 && s3m_song.fast_volume_slides))
        apply_volume_slide(c);
    if (c.fine_cmd == CMD_E_SLIDE_DOWN) period_up(c, c.fine_amount);
    if (c.fine_cmd == CMD_F_SLIDE_UP) period_down(c, c.fine_amount);
}

void channel_later_tick_events(MusicChannel& c) {
    int tick = s3m_song.tick_index;
    if (c.delay_pending && c.delay_tick == tick) {
        c.delay_pending = 0;
        S3mEvent e;
        e.note_present = c.delay_has_note != 0;
        e.note = c.delay_note;
        e.instrument = c.delay_instrument;
        e.volume_present = c.delay_has_volume != 0;
        e.volume = c.delay_volume;
        note_trigger(c, e);
    }
    // Classic mode only zeroes the volume, so the sample keeps running and a later volume makes it
    // audible again; extended mode stops the channel.
    if (c.cut_tick == tick) {
        if (!extended())
            c.volume = 0;
        else if (c.active)
            stop_channel(c);
    }
    if (c.retrig_on) {
        if (!extended())
            classic_retrigger_step(c);
        else
            extended_retrigger_step(c);
    }
    if (c.channel_vslide)
        c.channel_volume = uint8_t(s3m_clamp(c.channel_volume + c.channel_vslide, 0, 64));
}

void channel_later_tick_slides(MusicChannel& c) {
    if (c.vslide_mode == 2 || c.vslide_mode == 3) apply_volume_slide(c);
}

void channel_later_tick_pitch(MusicChannel& c) {
    if (c.slide_cmd == CMD_E_SLIDE_DOWN) period_up(c, c.slide_amount);
    if (c.slide_cmd == CMD_F_SLIDE_UP) period_down(c, c.slide_amount);
    if (c.porta_on && c.porta_target != 0) {
        uint32_t s = uint32_t(c.porta_speed) << s3m_song.period_shift;
        uint32_t target = c.porta_target;
        if (c.period < target) {
            // The sum is formed in 64 bits and capped so it cannot wrap. Limiting after rounding
            // keeps the glide from passing its target: 1000 plus 16 towards 1010 ends at 1010.
            uint64_t p = uint64_t(c.period) + s;
            uint32_t q = period_round(p > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(p));
            c.period = q > target ? target : q;
        } else if (c.period > target) {
            // The distance is compared before subtracting, since the unsigned period would wrap
            // below 0.
            if (c.period - target <= s) {
                c.period = target;
            } else {
                uint32_t q = period_round(c.period - s);
                c.period = q < target ? target : q;
            }
        }
        // Arrival clears the target in extended mode, so further portamento does nothing until a
        // note sets a new one.
        if (extended() && c.porta_speed != 0 && c.period == target) c.porta_target = 0;
    }
}

// A larger period is a lower pitch. Classic mode stops at 0x7FFF; in extended mode a period that
// rounds to 0 stops the channel.
void period_up(MusicChannel& c, int32_t amount) {
    uint64_t p = uint64_t(c.period) + (uint64_t(uint32_t(amount)) << s3m_song.period_shift);
    if (!extended()) {
        c.period = p > 0x7FFF ? 0x7FFF : uint32_t(p);
        return;
    }
    if (p > 0x3FFFFFFF) p = 0x3FFFFFFF;
    uint32_t r = period_round(uint32_t(p));
    if (r != 0) {
        c.period = r;
    } else {
        c.period = uint32_t(p);
        stop_channel(c);
    }
}

void period_down(MusicChannel& c, int32_t amount) {
    uint32_t s = uint32_t(amount) << s3m_song.period_shift;
    // Reaching 0 or below ends the note, with 1 stored so that the period is never 0.
    if (c.period <= s) {
        c.period = 1;
        stop_channel(c);
        return;
    }
    c.period -= s;
    if (extended()) c.period = period_round(c.period);
}

// Arpeggio, vibrato and glissando work on a local copy and reach only c.step, so c.period stays
// the base from which slides continue.
void pitch_update(MusicChannel& c) {
    if (!c.active || !c.instrument) return;
    S3mSong& s = s3m_song;
    int64_t p = c.period;
    if (c.glissando && c.porta_on) p = semitone_snap(uint32_t(p), c.c4speed);
    if (c.arp_on) {
        int phase = s.tick_index % 3;
        int k = phase == 0 ? 0 : (phase == 1 ? c.arp_x : c.arp_y);
        if (!s.extended_mode) {
            // Classic arpeggio rebuilds the pitch from the note, ignoring slides on that tick:
            // semitone 10 plus 4 becomes semitone 2 an octave higher. Extended mode scales the
            // current period instead, halving it when k is 12 or more.
            int n = c.semitone + k;
            p = note_to_period(n % 12, c.octave + n / 12, c.c4speed);
        } else if (k != 0) {
            p = muldiv(uint32_t(p), S3M_EXACT_PERIODS[k % 12], S3M_EXACT_PERIODS[0]) >> (k / 12);
        }
        if (p == 0) p = 1;
    }
    if (c.vib_on) {
        int64_t delta;
        // Classic mode reads the wave before advancing, extended mode after. Neither advances on
        // the first tick, and the mask wraps the position at 64.
        if (!s.extended_mode) {
            int w = wave_classic(c.vib_wave, c.vib_pos);
            delta = w * c.vib_depth / (c.vib_fine ? 64 : 16);
            if (s.tick_index != 0) c.vib_pos = uint8_t((c.vib_pos + c.vib_speed) & 63);
        } else {
            if (s.tick_index != 0) c.vib_pos = uint8_t((c.vib_pos + c.vib_speed) & 63);
            delta = (int64_t(wave_extended(c.vib_wave, c.vib_pos)) * c.vib_depth_ext * 256) >> 5;
        }
        p += delta;
        if (p < 1) p = 1;
    }
    if (p > 0xFFFFFFFF) p = 0xFFFFFFFF;
    if (!s.extended_mode) {
        if (p < 64) p = 64;
    } else {
        p = period_round(uint32_t(p));
        if (p == 0) p = 1;
    }
    c.step = period_to_step(uint32_t(p));
}

void gain_update(int channel) {
    MusicChannel& c = s3m_channels[channel];
    S3mSong& s = s3m_song;
    int v = c.volume * 4;
    if (c.trem_on) {
        int value;
        if (s.extended_mode) {
            // The value is renewed only on later ticks, so the first tick of a row repeats the
            // last one.
            if (s.tick_index != 0) {
                c.trem_value = (wave_extended(c.trem_wave, c.trem_pos) * c.trem_depth * 4) >> 5;
                c.trem_pos = uint8_t((c.trem_pos + c.trem_speed) & 63);
            }
            value = c.trem_value;
        } else {
            value = (wave_classic(c.trem_wave, c.trem_pos) * c.trem_depth / 64) * 4;
            if (s.tick_index != 0) c.trem_pos = uint8_t((c.trem_pos + c.trem_speed) & 63);
        }
        v = s3m_clamp(v + value, 0, 256);
    }
    if (c.tremor_on) {
        // Parameter 0x21 gives 3 audible ticks and then 2 muted ones: each counter is loaded on
        // the tick that changes the state, and that tick counts.
        if (c.tremor_on_count > 0) {
            if (--c.tremor_on_count == 0) {
                c.tremor_muted = 1;
                c.tremor_off_count = c.tremor_off_time;
            }
        } else {
            if (--c.tremor_off_count <= 0) {
                c.tremor_muted = 0;
                c.tremor_on_count = c.tremor_on_time;
            }
        }
        if (c.tremor_muted) v = 0;
    } else {
        c.tremor_muted = 0;
    }
    c.final_volume = uint8_t((c.channel_volume * v * s.global_volume) >> 15);
    // 16129 is 127 * 127, so with master volume and fade both at 127 the gain equals final_volume.
    int gain = c.final_volume * s.master_volume * s.music_fade.current / 16129;
    // A jump of 8 or more between calls asks for a ramp. Smaller steps do not, even if they add
    // up, because prev_gain follows every call.
    int diff = gain - c.prev_gain;
    if (diff >= 8 || diff <= -8) c.restart = 1;
    c.prev_gain = gain;
    if (c.restart) {
        // The ramp starts from this channel's entry, which must therefore be up to date before the
        // call.
        c.ramp_start = s3m_tick_start_value[channel];
        c.ramp_left = S3M_RAMP_FRAMES;
        c.restart = 0;
    }
    c.gain = gain;
    int32_t* table = c.volume_table;
    // Indexed by unsigned sample byte, with 128 as silence. At gain 32, byte 255 gives 16256 and
    // byte 0 gives -16384.
    for (int b = 0; b < 256; b++) table[b] = (b - 128) * 4 * gain;
}

// The results depend on the output rate as well as cutoff and resonance, so they must be computed
// again when any of these changes.
void filter_coefficients(MusicChannel& c) {
    uint32_t rate = s3m_song.rate;
    uint32_t fc = S3M_FILTER_CUTOFF[c.cutoff & 127];
    // The upper limit ties the cutoff to the rate, and the lower one keeps the division below from
    // having a zero divisor.
    if (uint64_t(fc) > uint64_t(rate) * 8) fc = rate * 8;
    if (fc == 0) fc = 1;
    uint32_t k = muldiv(rate, 166886, fc);
    uint32_t a = S3M_FILTER_DAMPING[c.resonance & 127];
    uint32_t m = muldiv(a, k, 65536);
    uint32_t e = muldiv(k, k, 65536);
    // Values here are fixed point with 65536 as 1. With a and k both 65536, den is 196608 and the
    // results are 1365, 4096 and -1365; before rounding the three add up to 4096.
    int32_t d = int32_t(a + m) - 65536;
    uint32_t den = a + m + e;
    c.fg = int32_t(muldiv(4096, 65536, den));
    c.fb0 = muldiv_signed(2 * int32_t(e) + d, 4096, den);
    c.fb1 = -int32_t(muldiv(e, 4096, den));
}
