// frontend.h -- the host frontend (SDL2 window and audio device) as the machine drives it.
#pragma once

#include "platform/machine.h"

#include <cstdint>

// Starts the frontend thread: a window when `video`, an audio device when `audio`. Returns false
// when nothing could be started; *audio_ok tells whether an audio device plays the card.
bool frontend_start(const MachineConfig& config, bool video, bool audio, bool* audio_ok);
void frontend_stop();
void frontend_mode_changed();

// Called by the frontend when the window it was asked for cannot be opened, with the reason.
void machine_window_failed(const char* why);

// Called by the audio device: the next frames the card plays, at the device's rate.
void machine_audio_pull(int16_t* out, int frames, unsigned device_rate);
