// sfx.h -- the sound facade the scenes use: music and sample effects with small result codes.
//
// Every operation does nothing and returns its "sound is off" value when sound is not running,
// so scenes need no special case for a machine without a card.
#pragma once

#include <cstdint>

enum SoundResult {
    SOUND_OK = 0,
    SOUND_OFF = 1,       // sound not running, operation skipped
    SOUND_NO_MEMORY = 2, // and any internal code not listed here
    SOUND_CANNOT_OPEN = 3,
    SOUND_BAD_FILE = 4, // unsupported format, or a read failed
    SOUND_NO_SLOT = 6,
    SOUND_BAD_HANDLE = 7,
    SOUND_NO_VOICE = 8,
};

struct SfxInfo {
    uint32_t rate;
    uint32_t bits;
    uint32_t frames;
    uint32_t ms;
};

// Translates the voices' and the module loader's internal codes into the codes above.
int sound_result_code(int code);
uint32_t frames_to_ms(uint32_t frames, uint32_t rate);

int music_load(const char* path); // loaded and paused: silent until music_resume
int music_play(const char* path);
void music_resume();
void music_pause();
void music_unload();
int music_is_playing();
int music_take_wrapped();
void music_fade_in(uint32_t ms);
void music_fade_out(uint32_t ms);

// A handle 0..31, or a negated result code (-1 off, -2 memory, -3 cannot open, -4 bad file,
// -6 no free slot).
int sfx_load(const char* path);
int sfx_play(int handle);
int sfx_play_ex(int handle, unsigned flags, int volume); // flags VOICE_LOOP | VOICE_KEEP
void sfx_stop(int handle);
void sfx_set_volume(int handle, int volume);
void sfx_fade(int handle, int volume, uint32_t ms);
int sfx_get_volume(int handle);
void sfx_stop_all();
void sfx_free(int handle);
int sfx_info(int handle, SfxInfo* info);
int sfx_is_playing(int handle);
uint32_t sfx_position_ms(int handle);
int sfx_active_count();
