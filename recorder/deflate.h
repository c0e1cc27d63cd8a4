// deflate.h -- the recorder's own deflate compressor (RFC 1951, fixed Huffman code only).
//
// Tailored to the picture data of the video encoder: repeats are looked for at two distances
// only (4 bytes back, the previous pixel, and one row back), every frame is one fixed-Huffman
// block closed by a sync flush (an empty stored block, bytes 00 00 FF FF), so that each chunk
// inflates completely on its own given the stream since the last key frame. The stream is never
// closed: no final block, no Adler-32. Compressed bytes are collected in a 16384-byte buffer and
// handed to a sink (the AVI writer) when it fills and at the end of each frame.
#pragma once

#include <cstdint>

constexpr uint32_t DEFLATE_OUT_SIZE = 16384; // output buffer, flushed to the sink when full
constexpr uint32_t DEFLATE_MAX_MATCH = 258;

using DeflateSink = void (*)(const uint8_t* data, uint32_t size);

// Starts a frame: empties the bit accumulator and the output buffer, sets where bytes go.
void deflate_start(DeflateSink sink);

void out_byte(uint8_t b); // one byte into the output buffer; a full buffer goes to the sink
void out_flush();         // hands the buffered bytes, if any, to the sink and empties the buffer
void bit_put(uint32_t value, int n);    // n bits, least significant first
void bit_put_msb(uint32_t code, int n); // an n-bit Huffman code, most significant bit first
void bit_align();                       // zero bits up to the next byte boundary

void deflate_block_begin(); // a fixed-Huffman block, not the final one
void deflate_frame_end();   // end of block, then the sync flush; ends on a byte boundary, flushed
void deflate_frame_close(); // deflate_frame_end without its out_flush: the last bytes stay
uint32_t deflate_pending(); // bytes in the output buffer, not yet given to the sink

// Greedy parse of n bytes of d with two candidates: distance 4 (d four bytes back) and, when the
// previous row p is given, distance n (p was emitted just before d). A tie goes to distance 4;
// a match needs at least 3 bytes and is at most 258.
void lz_compress(const uint8_t* d, const uint8_t* p, uint32_t n);
// The same for `rows` rows of n bytes one after another from d: the first without a previous
// row, each later one against the row before it. The stream is that of one lz_compress a row.
void lz_compress_rows(const uint8_t* d, uint32_t n, uint32_t rows);

// Symbol coders, exposed for the encoder's tests.
void deflate_put_literal(uint32_t v);                       // literal or length symbol 0..287
void deflate_put_match(uint32_t length, uint32_t distance); // length 3..258, distance 1..32768
