// sfx.cpp -- the sound facade: tests that sound runs, then calls the voices, the WAV loader or
// the module player and translates their result codes.
#include "sound/sfx.h"

#include "sound/blaster.h"
#include "sound/module.h"
#include "sound/voices.h"
#include "sound/wav.h"

// Scene calls pass through here to the module player or to the sample voices, where a handle is
// simply a slot index. Internal codes are renumbered on the way back, and a code without a case,
// such as 4, becomes SOUND_NO_MEMORY. Music loads in a paused state and is released by a separate
// resume, while a sample has to be loaded before its handle can be played. Positions and lengths
// arrive in source frames and are turned into milliseconds with the sample's own rate.
int sound_result_code(int code) {
    switch (code) {
    case 0: return SOUND_OK;
    case 1: return SOUND_CANNOT_OPEN;
    case 2:
    case 3: return SOUND_BAD_FILE;
    case 5: return SOUND_NO_SLOT;
    case 6: return SOUND_BAD_HANDLE;
    case 7: return SOUND_NO_VOICE;
    default: return SOUND_NO_MEMORY;
    }
}

// Whole seconds and the remainder are converted apart: 33075 frames at 22050 Hz give 1000 ms plus
// 11025 * 1000 / 22050 = 500 ms. A zero rate yields 0 instead of dividing by it.
uint32_t frames_to_ms(uint32_t frames, uint32_t rate) {
    if (rate == 0) return 0;
    return uint32_t(uint64_t(frames % rate) * 1000 / rate + uint64_t(frames / rate) * 1000);
}

int music_load(const char* path) {
    if (!sound_running) return SOUND_OFF;
    int result = module_load(path);
    if (result != 0) return sound_result_code(result);
    module_set_paused(1);
    return SOUND_OK;
}

int music_play(const char* path) {
    int result = music_load(path);
    // A failed load skips the resume, so the pause state is not touched and the caller gets the
    // load's code.
    if (result == SOUND_OK) music_resume();
    return result;
}

void music_resume() {
    if (sound_running) module_set_paused(0);
}

void music_pause() {
    if (sound_running) module_set_paused(1);
}

void music_unload() {
    if (sound_running) module_unload();
}

int music_is_playing() {
    return sound_running ? module_is_audible() : 0;
}

int music_take_wrapped() {
    return sound_running ? module_take_wrapped() : 0;
}

void music_fade_in(uint32_t ms) {
    if (sound_running) module_fade_to(100, ms);
}

void music_fade_out(uint32_t ms) {
    if (sound_running) module_fade_to(0, ms);
}

int sfx_load(const char* path) {
    if (!sound_running) return -SOUND_OFF;
    int result = wav_load(path);
    // Errors are negative on both sides but numbered differently: a full slot table comes back as
    // -5, is looked up as 5 and leaves as -6.
    return result >= 0 ? result : -sound_result_code(-result);
}

int sfx_play(int handle) {
    // No flags means one pass through the sample on a voice that may be stolen; 256 is full
    // volume.
    return sfx_play_ex(handle, 0, 256);
}

int sfx_play_ex(int handle, unsigned flags, int volume) {
    if (!sound_running) return SOUND_OFF;
    return sound_result_code(voice_play(handle, flags, volume));
}

void sfx_stop(int handle) {
    if (sound_running) voices_stop_sample(handle);
}

void sfx_set_volume(int handle, int volume) {
    if (sound_running) voices_set_volume(handle, volume);
}

void sfx_fade(int handle, int volume, uint32_t ms) {
    if (sound_running) voices_ramp_volume(handle, volume, ms);
}

int sfx_get_volume(int handle) {
    return sound_running ? sample_volume(handle) : 0;
}

void sfx_stop_all() {
    if (sound_running) voices_stop_all();
}

void sfx_free(int handle) {
    if (sound_running) sample_free(handle);
}

int sfx_info(int handle, SfxInfo* info) {
    if (!sound_running) return SOUND_OFF;
    uint32_t rate = 0, bits = 0, frames = 0;
    if (sample_info(handle, &rate, &bits, &frames) != 0) return SOUND_BAD_HANDLE;
    // A null info turns the call into a plain test of the handle.
    if (info) *info = SfxInfo{rate, bits, frames, frames_to_ms(frames, rate)};
    return SOUND_OK;
}

int sfx_is_playing(int handle) {
    return sound_running ? sample_is_playing(handle) : 0;
}

uint32_t sfx_position_ms(int handle) {
    if (!sound_running) return 0;
    uint32_t rate = 0;
    if (sample_info(handle, &rate, nullptr, nullptr) != 0 || rate == 0) return 0;
    return frames_to_ms(sample_position(handle), rate);
}

int sfx_active_count() {
    return sound_running ? voices_active_count() : 0;
}
