// wav.h -- reads a RIFF/WAVE file into a 16-bit mono sample slot.
#pragma once

constexpr int WAV_CANNOT_OPEN = -1;
constexpr int WAV_UNSUPPORTED = -3; // not a PCM WAVE file we play, or damaged
constexpr int WAV_NO_MEMORY = -4;
constexpr int WAV_NO_SLOT = -5;

// Largest sample accepted, in frames (32 MB of 16-bit data); a bigger "data" chunk is treated as
// an allocation failure rather than trusted.
constexpr unsigned WAV_MAX_FRAMES = 1u << 24;

// Loads path (8 or 16-bit PCM, mono or stereo) into the lowest free slot; returns the slot index,
// or one of the negative codes above. Calls the samples' load hook after each block it reads.
int wav_load(const char* path);
