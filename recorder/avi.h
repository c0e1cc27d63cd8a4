// avi.h -- the recorder's AVI container: headers, chunks, the idx1 index and the status rule.
//
// One file at a time, kept in static state. Every write goes through avi_put, which does nothing
// once the status is not 0 (the first error wins) and otherwise counts the file position itself.
// The writes may come from the recorder's background worker: the status and the file position
// can be read from any thread at any time, everything else only by the side writing.
// Fields known only at the end (sizes, frame counts, buffer sizes) are written as 0 by
// avi_write_headers and patched by avi_finish.
#pragma once

#include "recorder/status.h"

#include <cstdint>

constexpr uint32_t AVI_KEY_FRAME = 0x10;    // index flag of a key frame (and of audio chunks)
constexpr uint32_t AVI_FILE_BUFFER = 65536; // the stream's own buffer, full buffering
constexpr uint32_t AVI_INDEX_STEP = 4096;   // index growth, in entries
constexpr uint32_t AVI_AUDIO_CHUNK = 630;   // 315 frames of 16-bit mono PCM
constexpr uint32_t AVI_MOVI_POS = 322;      // the "movi" code; index offsets count from it

// One idx1 entry as written to the file (16 bytes, little-endian).
struct IndexEntry {
    char id[4];
    uint32_t flags;  // AVI_KEY_FRAME or 0
    uint32_t offset; // from the "movi" code to the chunk's id
    uint32_t size;   // chunk data size without the pad byte
};

// Creates the file with its 65536-byte buffer: under a new name beside `name` ("name.part"), which
// becomes `name` when the recording ends, or `name` itself when that is a device (/dev/null).
// A pipe, socket or folder is refused. Resets the status, the file position, the index and the
// largest-chunk counters. Returns 0, REC_NO_MEMORY or REC_CREATE_FAILED (also stored as the
// status). After the first audio chunk and every 70th after (a second of recording) the header's
// sizes and counts are patched for the file so far and the stream is flushed, so that a killed run
// leaves a file that players read up to there.
int avi_create(const char* name);
// Closes the file without index or patches (after a failed header), removes it and releases its
// buffers.
void avi_release();
// Writes the index, patches the header fields, flushes and closes (see avi.cpp). After a write
// error only closes. Keeps the status. Then gives the file its name, replacing a file of that
// name only after a success that `may_replace` allows (see avi.cpp).
void avi_finish(uint32_t frames, uint32_t samples, bool may_replace = true);
// What the system said about the last failure (strerror text, or why a file was refused); ""
// when it said nothing.
const char* avi_failure_cause();
void avi_note_cause(const char* text); // the cause, unless one is noted already
// After avi_finish: the frames of the file it left (its header's count), 0 when it left none.
uint32_t avi_kept_frames();
const char* avi_kept_name(); // and where it is (its name or its partial name), "" for none

int avi_status();
void avi_set_status(int code);   // stores code only while the status is 0
void avi_reset_status(int code); // stores code unconditionally; REC_OK clears the cause too
uint32_t avi_file_pos();         // logical end of the file
uint32_t avi_movi_pos();

void avi_put(const void* data, uint32_t count);
void avi_put_u16(uint16_t v);
void avi_put_u32(uint32_t v);
void avi_put_fourcc(const char* code);
void avi_patch_u32(uint32_t position, uint32_t v);
int avi_index_add(const char* id, uint32_t flags, uint32_t offset, uint32_t size); // 1, or 0
// Grows the index now, as the next n avi_index_add calls would, so that they will not have to:
// 1, or 0 when a growth failed (the index is then as before; the status is not touched).
int avi_index_reserve(uint32_t n);
uint32_t avi_index_capacity();
void avi_write_chunk(const char* id, const void* data, uint32_t size, uint32_t flags);
void avi_write_headers();                      // the layout up to and including the "movi" code
void avi_note_chunk(uint32_t size, int video); // raises the largest-chunk counters

// Test setting: the index cannot grow beyond this many entries, as if memory ran out.
void avi_set_index_limit(uint32_t entries);

uint32_t avi_index_count();
uint32_t avi_largest_chunk();
uint32_t avi_largest_video_chunk();
