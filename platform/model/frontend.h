// frontend.h -- the host frontend (SDL2 window and audio device) as the machine drives it.
#pragma once

#include "platform/model/machine.h"
#include "platform/model/picture_ring.h"

#include <cstdint>

// Starts the frontend thread: a window when `video`, an audio device when `audio`. With `wait`,
// returns once SDL is up: false when nothing could be started, and *audio_ok tells whether an
// audio device plays the card. Without, returns at once (true, *audio_ok = audio) and the window
// and the device come up while the machine runs; whatever fails to start stays away.
bool frontend_start(const MachineConfig& config, bool video, bool audio, bool* audio_ok, bool wait);
void frontend_stop();
void frontend_mode_changed();

// Called by the frontend when the window it was asked for cannot be opened, with the reason.
void machine_window_failed(const char* why);

// Called by the audio device: the next frames the card plays, at the device's rate.
void machine_audio_pull(int16_t* out, int frames, unsigned device_rate);
// The audio device is open: what it is handed is heard `latency_ns` later, or, when `heard` is
// false (SDL's dummy or disk driver), never: pictures then wait for nothing.
void machine_note_audio_device(bool heard, uint64_t latency_ns);
// The picture the window shows now, to be on screen `ahead_ns` from now: the picture of the
// machine time heard then when pictures wait for their sound (never going back in time), else
// VGA memory and the DAC as they are. False when `out` already holds it.
bool machine_window_picture(RingPicture* out, uint64_t ahead_ns);

// Names the calling thread as top -H shows it ("mode13-irq", "mode13-video", ...).
void machine_name_thread(const char* name);
// Start-up milestones: whether the show has presented a picture yet, and the window showing one.
bool machine_presented();
void machine_note_shown();
void machine_note_frontend_up();
