// module.h -- the S3M module player as the driver and the facade use it.
#pragma once

#include <cstdint>

using ModuleHook = void (*)();

int module_load(
    const char* path); // 0 ok, 1 cannot open, 2 read error, 3 no "SCRM", 4 out of memory
void module_unload();
void module_set_load_hook(ModuleHook hook);
void module_set_rate(uint32_t rate); // 0 means 11025
void module_set_paused(int paused);
int module_is_audible();
int module_take_wrapped();
void module_fade_to(int percent, uint32_t ms);
// Writes count frames of music (silence when no module plays).
void mix_music(int16_t* buffer, uint32_t count);
