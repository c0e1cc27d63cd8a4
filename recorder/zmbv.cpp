// zmbv.cpp -- ZMBV key and delta frames over the recorder's own deflate.
#include "recorder/zmbv.h"

#include "recorder/avi.h"
#include "recorder/deflate.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t BLOCK_ROW_BYTES = ZMBV_BLOCK * 4; // 64 bytes of one block row

// Key frame header: flags (key), version 0.1, zlib, 32 bits per pixel, 16x16 blocks, then the
// zlib header (deflate, 32 KB window, fastest level).
constexpr uint8_t KEY_HEADER[9] = {0x01, 0x00, 0x01, 0x01, 0x08, 0x10, 0x10, 0x78, 0x01};

// The chunk's header goes out with its first bytes of data: with a size of 0, patched at the end,
// when the compressed data fills the deflate buffer; with its size when it all fits (most delta
// frames), so that the file needs no seek for it.
int header_out = 0;
uint32_t data_start = 0;

void put_header(uint32_t size) {
    avi_put_fourcc("00dc");
    avi_put_u32(size);
    data_start = avi_file_pos();
    header_out = 1;
}

void to_file(const uint8_t* data, uint32_t size) {
    if (!header_out) put_header(0);
    avi_put(data, size);
}

int block_rows(int i) {
    int rows = ZMBV_HEIGHT - i * ZMBV_BLOCK;
    return rows < ZMBV_BLOCK ? rows : ZMBV_BLOCK;
}

uint32_t block_offset(int i, int j, int k) {
    return uint32_t(i * ZMBV_BLOCK + k) * ZMBV_PITCH + uint32_t(j) * BLOCK_ROW_BYTES;
}

// x = a XOR b over one block row, stored 16 bytes at a time: the compressor reads the row back
// in loads of 16 bytes, which a store of the same bytes hands on at once.
void xor_row(uint8_t* x, const uint8_t* a, const uint8_t* b) {
#if defined(__SSE2__)
    for (uint32_t k = 0; k < BLOCK_ROW_BYTES; k += 16) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(x + k), _mm_xor_si128(u, v));
    }
#else
    for (uint32_t k = 0; k < BLOCK_ROW_BYTES; k += 8) {
        uint64_t u, v;
        std::memcpy(&u, a + k, 8);
        std::memcpy(&v, b + k, 8);
        u ^= v;
        std::memcpy(x + k, &u, 8);
    }
#endif
}

void write_key(const uint8_t* cur) {
    for (uint8_t b : KEY_HEADER) out_byte(b);
    deflate_block_begin();
    lz_compress_rows(cur, ZMBV_PITCH, ZMBV_HEIGHT); // each row against the one above
}

void write_delta(const uint8_t* cur, const uint8_t* prev, uint8_t* scratch) {
    out_byte(0x00);
    deflate_block_begin();
    uint8_t table[ZMBV_TABLE_BYTES] = {};
    // An image against itself: no block changed, nothing to compare.
    for (int i = 0; i < ZMBV_BLOCK_ROWS && cur != prev; i++) {
        for (int j = 0; j < ZMBV_BLOCK_COLS; j++) {
            for (int k = 0; k < block_rows(i); k++) {
                uint32_t at = block_offset(i, j, k);
                if (std::memcmp(cur + at, prev + at, BLOCK_ROW_BYTES) != 0) {
                    table[2 * (ZMBV_BLOCK_COLS * i + j)] = 1;
                    break;
                }
            }
        }
    }
    lz_compress(table, nullptr, ZMBV_TABLE_BYTES);
    // A changed block: its XORed rows one after another in scratch, each against the one above.
    static_assert(ZMBV_BLOCK * BLOCK_ROW_BYTES <= ZMBV_SCRATCH);
    for (int i = 0; i < ZMBV_BLOCK_ROWS; i++) {
        for (int j = 0; j < ZMBV_BLOCK_COLS; j++) {
            if (!table[2 * (ZMBV_BLOCK_COLS * i + j)]) continue;
            for (int k = 0; k < block_rows(i); k++) {
                const uint32_t at = block_offset(i, j, k);
                xor_row(scratch + k * BLOCK_ROW_BYTES, cur + at, prev + at);
            }
            lz_compress_rows(scratch, BLOCK_ROW_BYTES, uint32_t(block_rows(i)));
        }
    }
}

// The delta frame of write_delta for the 8-bit frame against last, both through pixel, where
// image is the picture of last: a block whose bytes are those of last is unchanged, one whose
// bytes differ changed if one of those pixels did. Only the changed blocks are made 32-bit, and
// image takes their new pixels.
void write_delta_indexed(const uint8_t* frame, const uint8_t* last, const uint32_t* pixel,
                         uint8_t* image, uint8_t* scratch) {
    out_byte(0x00);
    deflate_block_begin();
    uint8_t table[ZMBV_TABLE_BYTES] = {};
    for (int i = 0; i < ZMBV_BLOCK_ROWS; i++) {
        for (int j = 0; j < ZMBV_BLOCK_COLS; j++) {
            bool changed = false;
            for (int k = 0; k < block_rows(i) && !changed; k++) {
                const uint32_t at =
                    uint32_t(i * ZMBV_BLOCK + k) * ZMBV_WIDTH + uint32_t(j * ZMBV_BLOCK);
                if (std::memcmp(frame + at, last + at, ZMBV_BLOCK) == 0) continue;
                for (int x = 0; x < ZMBV_BLOCK && !changed; x++)
                    changed = pixel[frame[at + x]] != pixel[last[at + x]];
            }
            table[2 * (ZMBV_BLOCK_COLS * i + j)] = changed;
        }
    }
    lz_compress(table, nullptr, ZMBV_TABLE_BYTES);
    for (int i = 0; i < ZMBV_BLOCK_ROWS; i++) {
        for (int j = 0; j < ZMBV_BLOCK_COLS; j++) {
            if (!table[2 * (ZMBV_BLOCK_COLS * i + j)]) continue;
            for (int k = 0; k < block_rows(i); k++) {
                const uint8_t* f =
                    frame + uint32_t(i * ZMBV_BLOCK + k) * ZMBV_WIDTH + uint32_t(j * ZMBV_BLOCK);
                uint32_t row[ZMBV_BLOCK];
                for (int x = 0; x < ZMBV_BLOCK; x++) row[x] = pixel[f[x]];
                uint8_t* old = image + block_offset(i, j, k);
                xor_row(scratch + k * BLOCK_ROW_BYTES, reinterpret_cast<const uint8_t*>(row), old);
                std::memcpy(old, row, BLOCK_ROW_BYTES);
            }
            lz_compress_rows(scratch, BLOCK_ROW_BYTES, uint32_t(block_rows(i)));
        }
    }
}

// One 00dc chunk with its index entry, its data written by `body` into the deflate stream.
template <typename Body>
void write_chunk(int key, Body body) {
    uint32_t chunk_start = avi_file_pos();
    if (avi_status() != REC_OK) return;
    header_out = 0;
    deflate_start(to_file);
    body();
    deflate_frame_close();
    const int patch = header_out;
    if (!patch) put_header(deflate_pending());
    out_flush();
    uint32_t size = avi_file_pos() - data_start;
    if (size & 1) {
        uint8_t pad = 0;
        avi_put(&pad, 1);
    }
    if (patch) avi_patch_u32(data_start - 4, size);
    if (avi_status() != REC_OK) return;
    if (!avi_index_add("00dc", key ? AVI_KEY_FRAME : 0, chunk_start - avi_movi_pos(), size)) return;
    avi_note_chunk(size, 1);
}

} // namespace

void zmbv_write_frame(const uint8_t* cur, const uint8_t* prev, uint8_t* scratch, int key) {
    write_chunk(key, [&] {
        if (key)
            write_key(cur);
        else
            write_delta(cur, prev, scratch);
    });
}

void zmbv_write_delta_indexed(const uint8_t* frame, const uint8_t* last, const uint32_t* pixel,
                              uint8_t* image, uint8_t* scratch) {
    write_chunk(0, [&] { write_delta_indexed(frame, last, pixel, image, scratch); });
}
