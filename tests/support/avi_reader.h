// avi_reader.h -- test-side reader of the recorder's files: RIFF/AVI walk, idx1, an independent
// ZMBV decoder over zlib, a token parser for fixed-Huffman deflate, and ffmpeg decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <zlib.h>

namespace avitest {

uint16_t le16(const uint8_t* p);
uint32_t le32(const uint8_t* p);
std::vector<uint8_t> read_bytes(const std::string& path);

struct Chunk {
    std::string id;
    size_t pos = 0;    // file offset of the chunk's id
    uint32_t size = 0; // as stored in the size field
    std::vector<uint8_t> data;
    bool padded = false;   // an odd chunk followed by its pad byte
    uint8_t pad_value = 0; // that byte
};

struct IndexRow {
    std::string id;
    uint32_t flags = 0, offset = 0, size = 0;
};

struct AviFile {
    std::vector<uint8_t> bytes;
    size_t hdrl_pos = 0; // offset of the hdrl LIST
    size_t movi_pos = 0; // offset of the "movi" code
    uint32_t movi_size = 0;
    std::vector<Chunk> chunks; // inside movi, in file order
    bool has_index = false;
    uint32_t index_size = 0;
    std::vector<IndexRow> index;
};

// Walks the file; returns "" or what is wrong. Every size is checked against the file's end.
std::string parse_avi(const std::vector<uint8_t>& bytes, AviFile* out);

// ZMBV decoder, written from the format's description: 32-bit pixels, 16x16 blocks, one zlib
// stream per key frame, motion vectors allowed but XOR data only where flagged.
struct ZmbvDecoder {
    z_stream z{};
    bool started = false;
    std::vector<uint8_t> image = std::vector<uint8_t>(256000);
    std::vector<uint8_t> inflated; // the last frame's inflated data
    ZmbvDecoder() = default;
    ZmbvDecoder(const ZmbvDecoder&) = delete;
    ZmbvDecoder& operator=(const ZmbvDecoder&) = delete;
    ~ZmbvDecoder();
};
// Decodes one chunk into dec->image; returns "" or what is wrong (bad header, inflate error,
// input not consumed, inflated length other than the frame needs).
std::string zmbv_decode(ZmbvDecoder* dec, const uint8_t* data, size_t size);

// A recording's chunks in file order: each video chunk decoded and its picture (BGR0) given to
// `frame`, each audio chunk's PCM given to `sound`. Returns "" or the first decoding fault.
std::string read_recording(const AviFile& avi,
                           const std::function<void(const std::vector<uint8_t>& image)>& frame,
                           const std::function<void(const std::vector<uint8_t>& pcm)>& sound);

// One symbol of a fixed-Huffman deflate block.
struct Token {
    bool match = false;
    uint32_t value = 0;    // literal byte, or match length
    uint32_t distance = 0; // match only
    bool operator==(const Token&) const = default;
};
Token lit(uint32_t v);
Token match(uint32_t length, uint32_t distance);
// Parses a non-final fixed-Huffman block up to its end-of-block symbol, then requires an empty
// non-final stored block (00 00 FF FF after alignment) ending exactly at data + size.
std::string parse_fixed_block(const uint8_t* data, size_t size, std::vector<Token>* out);

// ffmpeg: true when the program runs; decoding gives rgb24 frames of 320x200 back to back.
bool ffmpeg_available();
std::string ffmpeg_decode_rgb24(const std::string& avi_path, std::vector<uint8_t>* rgb);
// ffprobe's or ffmpeg's messages at warning level when reading the whole file ("" when none).
std::string ffmpeg_warnings(const std::string& avi_path);

// A 32-bit image (blue, green, red, 0) as rgb24.
std::vector<uint8_t> bgr0_to_rgb24(const uint8_t* image, size_t pixels);

} // namespace avitest
