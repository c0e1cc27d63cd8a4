// voices.h -- the 32 loaded samples, the 4 sample voices and the mix that adds them over the music.
#pragma once

#include <cstdint>

constexpr int SAMPLE_SLOTS = 32;
constexpr int VOICE_COUNT = 4;

constexpr unsigned VOICE_LOOP = 1; // at the end the position wraps to the start
constexpr unsigned VOICE_KEEP = 2; // the voice is never stolen

// A loaded sample, 16-bit mono, owned by its slot. Free when data is null.
struct SampleSlot {
    int16_t* data;
    uint32_t frames;
    uint32_t step; // 16.16 source frames per output frame
    uint32_t rate; // source rate in Hz
    uint32_t bits; // source width, 8 or 16
};

struct Voice {
    int slot;
    uint32_t pos;
    uint32_t frac; // 0..0xFFFF
    bool active;
    unsigned flags;   // VOICE_LOOP | VOICE_KEEP
    int32_t volume;   // 16.16, 0..256 in the integer part
    int32_t vol_step; // 16.16, added once per frame while a ramp runs
    int ramp_left;    // frames left in the ramp, 0 = none
    int target;       // volume reached at the end of the ramp
    uint32_t serial;  // start order (larger = newer)
};

using SampleLoadHook = void (*)();

// Sets the mixing rate (0 means 11025); empties the slot table without freeing and stops every
// voice. Called at sound start.
void samples_set_rate(uint32_t rate);
uint32_t samples_mix_rate();
// Called by the WAV loader after each block it reads (the driver installs sound_update).
void samples_set_load_hook(SampleLoadHook hook);
SampleLoadHook samples_load_hook();

// Source frames per output frame, 16.16: at least 1.
uint32_t sample_step(uint32_t rate, uint32_t mix_rate);
// Lowest free slot, or -1.
int sample_free_slot();
// Fills a free slot with data allocated by std::malloc, which the slot then owns.
void sample_store(int slot, int16_t* data, uint32_t frames, uint32_t rate, uint32_t bits);
// The slot record, or nullptr for a slot outside 0..31.
const SampleSlot* sample_slot(int slot);
// The voice record 0..3, or nullptr.
const Voice* voice_state(int voice);

int voice_play(int slot, unsigned flags, int volume); // 0 started, 6 bad slot, 7 no voice
void voices_stop_sample(int slot);
void voices_set_volume(int slot, int volume);
void voices_ramp_volume(int slot, int volume, uint32_t ms);
void voices_stop_all();
void sample_free(int slot);
void samples_free_all();
// 0, or 6 for a slot outside 0..31 or empty; each output may be null.
int sample_info(int slot, uint32_t* rate, uint32_t* bits, uint32_t* frames);
int sample_is_playing(int slot);
uint32_t sample_position(int slot);
int sample_volume(int slot);
int voices_active_count();

// Adds the active voices into count frames of buffer, saturating.
void mix_voices(int16_t* buffer, uint32_t count);
