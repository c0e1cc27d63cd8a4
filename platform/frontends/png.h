// png.h -- a minimal PNG encoder (8-bit RGB, stored deflate blocks): the window's screenshots.
//
// Stored blocks need no compressor: the file is a little larger than the picture, which for a
// screenshot taken now and then does not matter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// CRC-32 (as in PNG chunks and zlib) and Adler-32 (zlib) of `n` bytes, continuing from `crc`/`a`.
uint32_t png_crc32(uint32_t crc, const uint8_t* data, size_t n);
uint32_t png_adler32(uint32_t a, const uint8_t* data, size_t n);

// The PNG file of a `w` x `h` RGB picture, rows one after another, 3 bytes a pixel.
std::vector<uint8_t> png_encode_rgb(int w, int h, const uint8_t* rgb);
