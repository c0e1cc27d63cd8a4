// writer.h -- what the recorder writes a recording through: the output file with its video and
// audio chunks, the bookkeeping that grows with them, and the status rule (the first error wins).
//
// The capture control knows the output only through one RecorderWriter; recorder_writer is the
// AVI file of ZMBV video and PCM sound (avi_writer.cpp). The chunk writes may come from the
// recorder's background worker; the status and the size can be read from any thread.
#pragma once

#include <cstdint>

// A 320x200 picture as the writers take it: 4 bytes a pixel, blue, green, red, 0.
constexpr uint32_t REC_IMAGE_BYTES = 256000;

struct RecorderWriter {
    // The most bytes one tick (a video and an audio chunk) ever adds to the output.
    uint32_t tick_bytes_bound;
    // Creates the output under `name` and writes what comes before the chunks; on a failure
    // nothing is left behind. Returns the status.
    int (*begin)(const char* name);
    // Ends the output after `frames` video and `samples` audio frames (see avi_finish); a
    // successful output may replace a file of its name only when `may_replace`.
    void (*finish)(uint32_t frames, uint32_t samples, bool may_replace);
    // After finish: the frames the output holds, 0 when it left none, and where it is (its name
    // or its partial name), "" for none.
    uint32_t (*kept_frames)();
    const char* (*kept_name)();

    // One tick's picture: a key frame of `image`, or a delta frame against `previous` (the
    // same pointer: the picture repeated).
    void (*video)(const uint8_t* image, const uint8_t* previous, int key);
    // The delta frame of an 8-bit frame against the last one through the same 256 pixels, where
    // `image` is the picture of `last`; `image` becomes the picture of `frame`.
    void (*video_indexed)(const uint8_t* frame, const uint8_t* last, const uint32_t* pixel,
                          uint8_t* image);
    // One tick's sound, 16-bit mono; 1 when it reached the output with its bookkeeping.
    int (*audio)(int16_t* samples, uint32_t count);

    // Chunks the bookkeeping has room for, and growing that room now by n chunks (1, or 0 when
    // memory ran out; the status is not touched).
    uint32_t (*capacity)();
    int (*reserve)(uint32_t chunks);

    uint32_t (*size)(); // bytes written so far
    int (*status)();
    void (*set_status)(int code);   // only while the status is REC_OK
    void (*reset_status)(int code); // unconditionally; REC_OK clears the cause too
    void (*note_cause)(const char* text);
    const char* (*failure_cause)();
};

extern const RecorderWriter recorder_writer;
