// recorder.h -- frame-exact capture of a run into an AVI file (ZMBV video, 22050 Hz PCM).
//
// Called by the entry: recorder_set_limits (only for a time limit), recorder_open, then
// recorder_capture_frame once per pass of the main loop, and recorder_finish at shutdown.
// recorder_grab_frame is the post-present hook installed while a recording is open.
#pragma once

#include "recorder/status.h"

#include <cstdint>

constexpr unsigned REC_FAST = 1; // recorder flag: capture as fast as possible

void recorder_set_limits(uint32_t limit_ticks, uint32_t fade_ticks);
int recorder_open(const char* filename, unsigned flags); // 0 ok, else a status code
void recorder_capture_frame();
void recorder_grab_frame(); // post-present hook
void recorder_finish();
int recorder_status();
// The system's cause of a failed status ("No space left on device"), or "" when it gave none.
const char* recorder_failure_cause();
// Once finished, where the file left behind is (the name resolved, or the partial name it was
// kept under); "" when none was left (or a device was written).
const char* recorder_kept_name();
// Frames captured so far; once finished, the frames of the file left behind (its header's
// count: fewer after a write error, 0 when no file was kept).
uint32_t recorder_frame_count();

// The file size above which a recording stops at the start of the next tick (1900000000 bytes).
// Tests lower it to reach the limit quickly; recorder_open does not reset it.
void recorder_set_size_limit(uint32_t bytes);
