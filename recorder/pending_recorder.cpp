// pending_recorder.cpp -- link stand-ins for the recorder until it lands: every open fails.
#include "recorder/recorder.h"

void recorder_set_limits(uint32_t, uint32_t) {}
int recorder_open(const char*, unsigned) {
    return 1;
}
void recorder_capture_frame() {}
void recorder_grab_frame() {}
void recorder_finish() {}
int recorder_status() {
    return 1;
}
uint32_t recorder_frame_count() {
    return 0;
}
