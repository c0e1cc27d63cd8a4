// sound.h -- the Sound Blaster 16 driver and its polled DMA ring, as the rest of the show uses it.
#pragma once

#include <cstdint>

// Frames the pump keeps mixed ahead of the play position (about 50 ms): the latency of every
// sound the scenes start, and what a live-monitored recording keeps queued.
constexpr uint32_t TARGET_LEAD = 1102;

constexpr unsigned SOUND_RATE = 22050;

int sound_start(); // live run: 0 running, 1 no/bad BLASTER or DSP reset failed, 5 DSP < 4, 2 no
                   // ring memory
int sound_start_capture(); // recording run: as sound_start; a virtual device runs when it fails
void sound_stop();
void sound_update(); // the pump: keeps TARGET_LEAD frames mixed ahead of the play position
int sound_capture_live();
uint32_t sound_queued_frames();
// Recording: fills count frames with the mix (music then voices) and, with a card, monitors them.
void sound_capture_pull(int16_t* buffer, uint32_t count);
// Scenes played through unheard (a run up to its first scene): while on, sound_update mixes
// nothing; sound_drop mixes count frames as sound_capture_pull would and drops them, the card
// getting nothing.
void sound_set_unheard(int on);
void sound_drop(uint32_t count);
