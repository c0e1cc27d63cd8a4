// zmbv.h -- ZMBV video encoder: 320x200 32-bit frames as key frames or XOR delta frames.
//
// Key frames carry the whole image, delta frames a table of the 16x16 blocks that changed and
// the XOR of those blocks with the previous image; both are deflated by deflate.h, one zlib
// stream from each key frame on. Chunks go to the AVI writer (avi.h) with their index entries.
#pragma once

#include <cstdint>

constexpr int ZMBV_WIDTH = 320;
constexpr int ZMBV_HEIGHT = 200;
constexpr uint32_t ZMBV_PITCH = 1280;         // bytes per row of a 32-bit image
constexpr uint32_t ZMBV_IMAGE_BYTES = 256000; // pixels blue, green, red, 0
constexpr int ZMBV_BLOCK = 16;                // block width and height
constexpr int ZMBV_BLOCK_COLS = 20;
constexpr int ZMBV_BLOCK_ROWS = 13;        // the last row of blocks is 8 pixels tall
constexpr uint32_t ZMBV_TABLE_BYTES = 520; // 2 bytes per block
constexpr uint32_t ZMBV_SCRATCH = 1024;    // the XOR data of one block: 16 rows of 64 bytes

// Appends one 00dc chunk with its index entry: a key frame of cur, or a delta frame of cur
// against prev. scratch is a buffer of ZMBV_SCRATCH bytes. Does nothing once the recording's
// status is not 0. A delta frame with cur == prev (a repeated picture) is the empty delta frame,
// written without comparing.
void zmbv_write_frame(const uint8_t* cur, const uint8_t* prev, uint8_t* scratch, int key);
// The delta frame of an 8-bit frame (320x200, one byte a pixel) against the last one, both
// through the same 256 pixels (4 bytes each, as in the image), where image is the 32-bit image
// of last: the chunk zmbv_write_frame(image of frame, image, scratch, 0) writes, without making
// the unchanged blocks 32-bit. Image becomes the image of frame (unless the status is not 0).
void zmbv_write_delta_indexed(const uint8_t* frame, const uint8_t* last, const uint32_t* pixel,
                              uint8_t* image, uint8_t* scratch);
