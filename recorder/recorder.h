// recorder.h -- frame-exact capture of a run into an AVI file (ZMBV video, 22050 Hz PCM).
#pragma once

#include <cstdint>

constexpr unsigned REC_FAST = 1; // recorder flag: capture as fast as possible

void recorder_set_limits(uint32_t limit_ticks, uint32_t fade_ticks);
int recorder_open(const char* filename, unsigned flags); // 0 ok, else a status code
void recorder_capture_frame();
void recorder_grab_frame(); // post-present hook
void recorder_finish();
int recorder_status();
uint32_t recorder_frame_count();
