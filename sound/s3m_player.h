// s3m_player.h -- the S3M player's records and the operations its files share.
//
// The player is split by job: s3m_load.cpp reads a file into these records, s3m_play.cpp runs the
// ticks, rows and song-wide commands, s3m_effects.cpp the per-channel note, pitch and volume
// effects with the channel gain and filter, s3m_period.cpp the period arithmetic and waveforms, and
// s3m_mixer.cpp renders the channels. module.h is what the rest of the show sees.
#pragma once

#include "sound/module.h"

#include <cstdint>

constexpr int S3M_MAX_ORDERS = 256;
constexpr int S3M_MAX_INSTRUMENTS = 100;
constexpr int S3M_MAX_PATTERNS = 100;
constexpr int S3M_MAX_CHANNELS = 16;  // mixing channels
constexpr int S3M_FILE_CHANNELS = 32; // channels of the file format
constexpr int S3M_ROWS = 64;
constexpr uint8_t S3M_NO_CHANNEL = 0xFF; // channel map entry of a channel that is not mixed
constexpr int S3M_RAMP_FRAMES = 32;
// Most sample memory one module may take; a larger module loads as "out of memory" (result 4).
constexpr uint32_t S3M_SAMPLE_MEMORY_LIMIT = 32u << 20;

// Commands, numbered A = 1 .. Z = 26 as the S3M format numbers them.
enum S3mCommand : uint8_t {
    CMD_A_SPEED = 1,
    CMD_B_JUMP = 2,
    CMD_C_BREAK = 3,
    CMD_D_VSLIDE = 4,
    CMD_E_SLIDE_DOWN = 5,
    CMD_F_SLIDE_UP = 6,
    CMD_G_PORTA = 7,
    CMD_H_VIBRATO = 8,
    CMD_I_TREMOR = 9,
    CMD_J_ARPEGGIO = 10,
    CMD_K_VIB_VSLIDE = 11,
    CMD_L_PORTA_VSLIDE = 12,
    CMD_M_CHANNEL_VOLUME = 13,
    CMD_N_CHANNEL_VSLIDE = 14,
    CMD_O_OFFSET = 15,
    CMD_P_PANNING_SLIDE = 16,
    CMD_Q_RETRIGGER = 17,
    CMD_R_TREMOLO = 18,
    CMD_S_SPECIAL = 19,
    CMD_T_TEMPO = 20,
    CMD_U_FINE_VIBRATO = 21,
    CMD_V_GLOBAL_VOLUME = 22,
    CMD_W_GLOBAL_VSLIDE = 23,
    CMD_X_PANNING = 24,
    CMD_Y_PANBRELLO = 25,
    CMD_Z_FILTER = 26,
};

struct S3mInstrument {
    uint8_t* data = nullptr; // unsigned 8-bit mono, 128 = zero; null when empty
    uint32_t length = 0;
    uint32_t loop_start = 0, loop_end = 0; // end exclusive
    bool loop = false;
    uint8_t volume = 0;
    uint32_t c4speed = 8363;
};

// An instrument's loop is played only when it lies inside the sample and is not empty.
inline bool s3m_loop_usable(const S3mInstrument& ins) {
    return ins.loop && ins.loop_end > ins.loop_start && ins.loop_end <= ins.length;
}

inline int s3m_clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

struct S3mPattern {
    uint8_t* data = nullptr; // packed rows followed by 8 zero bytes; null when empty
    uint32_t length = 0;
    uint32_t row_offset[S3M_ROWS] = {};
};

struct MusicFade {
    int32_t current = 127, start = 127, target = 127;
    uint32_t done = 0, length = 0;
};

struct S3mSong {
    int order_count = 0;
    uint8_t orders[S3M_MAX_ORDERS] = {};
    int instrument_count = 0;
    int pattern_count = 0;
    int channel_count = 0;
    uint8_t channel_map[S3M_FILE_CHANNELS] = {};
    uint8_t channel_settings[S3M_FILE_CHANNELS] = {};
    bool extended_mode = false;
    bool fast_volume_slides = false;
    int period_shift = 0;
    bool signed_samples = false;
    int master_volume = 127;
    bool loaded = false, playing = false, paused = false, wrapped = false;
    ModuleHook load_hook = nullptr;

    int order_pos = 0;
    int pattern = 0;
    int row = 0;
    int speed = 6;
    int tempo = 125;
    int global_volume = 128;
    int ticks_left = 0;
    int tick_index = 0;
    uint32_t frames_per_tick = 1, frames_left = 0;
    bool jump_flag = false;
    int jump_order = 0;
    bool break_flag = false;
    int break_row = 0;
    bool loop_jump = false;
    int loop_start_row = 0, loop_count = 0;
    int pattern_delay = 0;
    int extra_ticks = 0;
    MusicFade music_fade;
    uint32_t rate = 22050;
};

struct PatternChannelState {
    uint8_t s_memory = 0, t_memory = 0, w_memory = 0;
    int32_t tempo_slide = 0, global_vslide = 0;
    int loop_start_row = 0, loop_count = 0;
};

struct MusicChannel {
    int32_t instrument_index = -1;
    const S3mInstrument* instrument = nullptr;
    int32_t* volume_table = nullptr;
    uint32_t position = 0;
    uint32_t fraction = 0;
    uint32_t step = 0;
    uint8_t volume = 0;
    uint8_t final_volume = 0;
    uint8_t shared_memory = 0;
    int32_t vslide_mode = 0;
    int32_t vslide_amount = 0;
    int32_t active = 0;
    uint32_t period = 0;
    uint8_t semitone = 0, octave = 0;
    uint8_t slide_cmd = 0;
    int32_t slide_amount = 0;
    uint8_t fine_cmd = 0;
    int32_t fine_amount = 0;
    uint32_t porta_target = 0;
    uint8_t porta_memory = 0;
    int32_t porta_speed = 0;
    int32_t porta_on = 0;
    uint8_t vib_speed = 0, vib_depth = 0, vib_pos = 0;
    int32_t vib_on = 0;
    uint8_t arp_x = 0, arp_y = 0;
    int32_t arp_on = 0;
    uint8_t offset_memory = 0;
    uint32_t c4speed = 8363;
    uint8_t vib_fine = 0, vib_wave = 0, vib_noretrig = 0;
    uint8_t trem_speed = 0, trem_depth = 0, trem_pos = 0, trem_wave = 0, trem_noretrig = 0;
    int32_t trem_on = 0;
    uint8_t tremor_on_time = 1, tremor_off_time = 1;
    int32_t tremor_on_count = 0, tremor_off_count = 0, tremor_muted = 0, tremor_on = 0;
    uint8_t retrig_type = 0, retrig_interval = 0;
    int32_t retrig_on = 0;
    uint8_t retrig_count_classic = 0;
    int32_t glissando = 0;
    int32_t cut_tick = -1;
    int32_t delay_pending = 0;
    uint8_t delay_tick = 0, delay_note = 0, delay_instrument = 0, delay_volume = 0;
    int32_t delay_has_note = 0, delay_has_volume = 0;
    uint8_t mem_dkl = 0, mem_efg = 0, mem_i = 0, mem_j = 0, mem_q = 0, mem_n = 0;
    uint8_t vib_depth_ext = 0;
    uint8_t channel_volume = 64;
    int32_t channel_vslide = 0;
    int32_t trem_value = 0;
    int32_t retrig_count_ext = 0;
    int32_t note_present = 0;
    int32_t backward = 0;
    int32_t filter_on = 0;
    int32_t special = 0;
    uint8_t cutoff = 127, resonance = 0, macro_select = 0;
    int32_t fg = 0, fb0 = 0, fb1 = 0;
    int32_t y1 = 0, y2 = 0;
    int32_t gain = 0;
    int32_t restart = 0;
    int32_t ramp_start = 0;
    int32_t ramp_left = 0;
    int32_t prev_gain = 0;
};

// One decoded pattern event.
struct S3mEvent {
    bool note_present = false;
    uint8_t note = 255, instrument = 0;
    bool volume_present = false;
    uint8_t volume = 255;
    bool command_present = false;
    uint8_t command = 0, parameter = 0;
};

// ---- State (s3m_play.cpp) ----------------------------------------------------------------------
extern S3mSong s3m_song;
extern S3mInstrument s3m_instruments[S3M_MAX_INSTRUMENTS];
extern S3mPattern s3m_patterns[S3M_MAX_PATTERNS];
extern MusicChannel s3m_channels[S3M_MAX_CHANNELS];
extern PatternChannelState s3m_pattern_channels[S3M_FILE_CHANNELS];
// Each channel's output value at the start of the current tick: where a declick ramp starts.
extern int32_t s3m_tick_start_value[S3M_MAX_CHANNELS];

// ---- Sequencer (s3m_play.cpp) ------------------------------------------------------------------
void module_tick();
void row_decode(int pattern, int row);
void event_apply(int file_channel, const S3mEvent& event);
void global_effect(PatternChannelState& record, uint8_t command, uint8_t parameter);
void next_position();
void channel_reset(int channel);
void pattern_channels_reset();
uint32_t samples_per_tick(uint32_t rate, int tempo);

// ---- Channel effects (s3m_effects.cpp) ---------------------------------------------------------
void channel_event(MusicChannel& c, const S3mEvent& event);
void note_trigger(MusicChannel& c, const S3mEvent& event);
void channel_row_reset(MusicChannel& c);
void channel_first_tick(MusicChannel& c);        // first-tick volume slides and fine pitch slides
void channel_later_tick_events(MusicChannel& c); // note delay, note cut, retrigger, channel slide
void channel_later_tick_slides(MusicChannel& c); // volume slides of later ticks
void channel_later_tick_pitch(MusicChannel& c);  // pitch slides and portamento
void pitch_update(MusicChannel& c);
void gain_update(int channel);
void period_up(MusicChannel& c, int32_t amount);
void period_down(MusicChannel& c, int32_t amount);
void volume_slide_setup(MusicChannel& c, uint8_t command, uint8_t parameter);
void retrigger(MusicChannel& c);
void filter_coefficients(MusicChannel& c);

// ---- Periods and waveforms (s3m_period.cpp) ----------------------------------------------------
extern const uint16_t S3M_CLASSIC_PERIODS[12];
extern const uint16_t S3M_FINETUNE_SPEEDS[16];
extern const uint32_t S3M_EXACT_PERIODS[12]; // 16.16
extern const uint32_t S3M_FILTER_CUTOFF[128];
extern const uint32_t S3M_FILTER_DAMPING[128];
extern uint32_t s3m_waveform_random; // state of the random vibrato and tremolo waveform
uint32_t muldiv(uint32_t a, uint32_t b, uint32_t d);
int32_t muldiv_signed(int32_t a, uint32_t b, uint32_t d);
uint32_t note_to_period(int semitone, int octave, uint32_t c4speed);
uint32_t period_round(uint32_t period);
uint32_t period_to_step(uint32_t period);
uint32_t semitone_snap(uint32_t period, uint32_t c4speed);
int wave_classic(int waveform, int position);
int wave_extended(int waveform, int position);

// ---- Renderer (s3m_mixer.cpp) ------------------------------------------------------------------
int32_t channel_value(int channel);
// Wraps a forward position into a usable loop; sets *ended when a sample without one has ended.
uint32_t loop_wrap(const S3mInstrument& instrument, uint32_t position, bool* ended);
void render_channels(int16_t* out, uint32_t count);
void mix_channel(int channel, int32_t* acc, uint32_t count);
int32_t channel_frame(int channel);
