// pending_sound.cpp -- link stand-ins for the driver until it lands: no card, no mix.
#include "sound/sound.h"

#include <cstring>

int sound_start() {
    return 1;
}
int sound_start_capture() {
    return 1;
}
void sound_stop() {}
void sound_update() {}
int sound_capture_live() {
    return 0;
}
uint32_t sound_queued_frames() {
    return 0;
}
void sound_capture_pull(int16_t* buffer, uint32_t count) {
    std::memset(buffer, 0, count * sizeof(int16_t));
}
