// deflate.cpp -- fixed-Huffman deflate with a two-candidate greedy parse, for the video encoder.
#include "recorder/deflate.h"

#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// RFC 1951, 3.2.5: base values and extra bits of the length and distance codes.
constexpr uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t DIST_BASE[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t DIST_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

constexpr uint32_t reverse_bits(uint32_t code, int n) {
    uint32_t r = 0;
    for (int i = 0; i < n; i++) r |= ((code >> i) & 1u) << (n - 1 - i);
    return r;
}

// Fixed Huffman code of a literal/length symbol (RFC 1951, 3.2.6): code and its bit count.
constexpr void fixed_code(uint32_t v, uint32_t* code, int* n) {
    if (v <= 143)
        *code = 0x30 + v, *n = 8;
    else if (v <= 255)
        *code = 0x190 + (v - 144), *n = 9;
    else if (v <= 279)
        *code = v - 256, *n = 7;
    else
        *code = 0xC0 + (v - 280), *n = 8;
}

// Bits ready for bit_put: the code already reversed, extra bits (if any) above it.
struct BitSeq {
    uint32_t bits;
    uint8_t n;
};

struct Tables {
    BitSeq literal[288];
    BitSeq length[DEFLATE_MAX_MATCH + 1]; // symbol and extra bits of lengths 3..258
};

constexpr Tables build_tables() {
    Tables t{};
    for (uint32_t v = 0; v < 288; v++) {
        uint32_t code = 0;
        int n = 0;
        fixed_code(v, &code, &n);
        t.literal[v] = {reverse_bits(code, n), uint8_t(n)};
    }
    for (uint32_t len = 3; len <= DEFLATE_MAX_MATCH; len++) {
        int i = 28;
        while (LENGTH_BASE[i] > len) i--;
        BitSeq sym = t.literal[257 + i];
        t.length[len] = {sym.bits | ((len - LENGTH_BASE[i]) << sym.n),
                         uint8_t(sym.n + LENGTH_EXTRA[i])};
    }
    return t;
}

constexpr Tables TABLES = build_tables();

// Compressor state, emptied at the start of every frame.
uint32_t bit_acc = 0;
int bit_count = 0;
// Room past the end: the compressor stores 8 bytes at a time and hands on DEFLATE_OUT_SIZE.
constexpr uint32_t OUT_SLACK = 16;
uint8_t out_buf[DEFLATE_OUT_SIZE + OUT_SLACK];
uint32_t out_fill = 0;
DeflateSink out_sink = nullptr;

inline void emit(uint8_t b) {
    out_buf[out_fill++] = b;
    if (out_fill == DEFLATE_OUT_SIZE) out_flush();
}

inline void put_bits(uint32_t value, int n) {
    bit_acc |= value << bit_count;
    bit_count += n;
    while (bit_count >= 8) {
        emit(uint8_t(bit_acc));
        bit_acc >>= 8;
        bit_count -= 8;
    }
}

// Code and extra bits of a distance, ready for put_bits.
constexpr BitSeq distance_bits(uint32_t distance) {
    int j = 29;
    while (DIST_BASE[j] > distance) j--;
    return {reverse_bits(uint32_t(j), 5) | ((distance - DIST_BASE[j]) << 5),
            uint8_t(5 + DIST_EXTRA[j])};
}

inline void put_distance(uint32_t distance) {
    BitSeq s = distance_bits(distance);
    put_bits(s.bits, s.n);
}

// Number of equal bytes at a and b, at most max. Reads never go past a + max or b + max.
inline uint32_t match_length(const uint8_t* a, const uint8_t* b, uint32_t max) {
    uint32_t k = 0;
#if defined(__SSE2__)
    while (k + 16 <= max) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
        uint32_t equal = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
        if (equal != 0xFFFF) return k + uint32_t(std::countr_one(equal));
        k += 16;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        while (k + 8 <= max) {
            uint64_t x, y;
            std::memcpy(&x, a + k, 8);
            std::memcpy(&y, b + k, 8);
            if (uint64_t diff = x ^ y) return k + uint32_t(std::countr_zero(diff) >> 3);
            k += 8;
        }
    }
    while (k < max && a[k] == b[k]) k++;
    return k;
}

// Literals ahead: how many of the 16 positions from d (at least 4 bytes in, 16 bytes left) can
// start no match of 3 bytes, neither 4 bytes back nor in p. Positions 14 and 15 would need bytes
// beyond the 16 and count as possible matches. 0 where the test is not available.
inline uint32_t literals_ahead(const uint8_t* d, const uint8_t* p) {
#if defined(__SSE2__)
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d - 4));
    uint32_t e = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, left)));
    uint32_t starts = e & (e >> 1) & (e >> 2);
    if (p) {
        __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        uint32_t u = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, up)));
        starts |= u & (u >> 1) & (u >> 2);
    }
    return uint32_t(std::countr_zero(starts | 0xC000u));
#else
    (void)d;
    (void)p;
    return 0;
#endif
}

// Equality masks of a row of n <= 64 bytes: bit i of *left is set when d[i] == d[i - 4] (i >= 4),
// bit i of *up when d[i] == p[i] (0 without p). Bits from n up are clear.
inline void row_masks(const uint8_t* d, const uint8_t* p, uint32_t n, uint64_t* left,
                      uint64_t* up) {
#if defined(__SSE2__)
    if (n == 64) {
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16));
        const __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 32));
        const __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 48));
        auto mask = [](__m128i a, __m128i b) {
            return uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))));
        };
        // Each 16 bytes against the 16 from 4 bytes back, made of the loaded ones (the row was
        // just written 16 bytes at a time, and a load across two of those stores would wait):
        // the first four bytes have no byte 4 back.
        auto back4 = [](__m128i x, __m128i before) {
            return _mm_or_si128(_mm_slli_si128(x, 4), _mm_srli_si128(before, 12));
        };
        uint64_t l = mask(x0, _mm_slli_si128(x0, 4)) & ~uint64_t(0xF);
        l |= mask(x1, back4(x1, x0)) << 16;
        l |= mask(x2, back4(x2, x1)) << 32;
        l |= mask(x3, back4(x3, x2)) << 48;
        *left = l;
        uint64_t u = 0;
        if (p) {
            u = mask(x0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
            u |= mask(x1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16))) << 16;
            u |= mask(x2, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))) << 32;
            u |= mask(x3, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48))) << 48;
        }
        *up = u;
        return;
    }
#endif
    uint64_t l = 0, u = 0;
    for (uint32_t i = 4; i < n; i++) l |= uint64_t(d[i] == d[i - 4]) << i;
    if (p)
        for (uint32_t i = 0; i < n; i++) u |= uint64_t(d[i] == p[i]) << i;
    *left = l;
    *up = u;
}

} // namespace

void deflate_start(DeflateSink sink) {
    bit_acc = 0;
    bit_count = 0;
    out_fill = 0;
    out_sink = sink;
}

void out_byte(uint8_t b) {
    emit(b);
}

void out_flush() {
    if (out_fill && out_sink) out_sink(out_buf, out_fill);
    out_fill = 0;
}

void bit_put(uint32_t value, int n) {
    put_bits(value, n);
}

void bit_put_msb(uint32_t code, int n) {
    put_bits(reverse_bits(code, n), n);
}

void bit_align() {
    if (bit_count) put_bits(0, 8 - bit_count);
}

void deflate_block_begin() {
    put_bits(0, 1); // not the final block
    put_bits(1, 2); // fixed Huffman codes
}

void deflate_frame_close() {
    deflate_put_literal(256); // end of block
    put_bits(0, 1);           // a stored block, not final
    put_bits(0, 2);
    bit_align();
    emit(0x00); // length 0 and its complement
    emit(0x00);
    emit(0xFF);
    emit(0xFF);
}

void deflate_frame_end() {
    deflate_frame_close();
    out_flush();
}

uint32_t deflate_pending() {
    return out_fill;
}

void deflate_put_literal(uint32_t v) {
    const BitSeq& s = TABLES.literal[v];
    put_bits(s.bits, s.n);
}

void deflate_put_match(uint32_t length, uint32_t distance) {
    const BitSeq& s = TABLES.length[length];
    put_bits(s.bits, s.n);
    put_distance(distance);
}

namespace {

// The greedy parse of `rows` rows of n bytes from d, the first against p (none when null), each
// later one against the row before it; the bits stay in a local accumulator from row to row.
void compress_rows(const uint8_t* d, const uint8_t* p, uint32_t n, uint32_t rows) {
    // The bits go through a 64-bit accumulator holding fewer than 8 bits between puts; a put is
    // at most 54 bits (six literals; a match with its distance is at most 31).
    constexpr BitSeq LEFT = distance_bits(4);
    // The video encoder's two row lengths have their distance codes ready.
    constexpr BitSeq BLOCK_ROW = distance_bits(64), IMAGE_ROW = distance_bits(1280);
    const BitSeq up = n == 64 ? BLOCK_ROW : n == 1280 ? IMAGE_ROW : distance_bits(n);
    uint64_t acc = bit_acc;
    uint32_t count = uint32_t(bit_count);
    // Little-endian: each put stores all 8 bytes of the accumulator and moves on by the whole
    // bytes it filled, without a branch. The buffer goes to the sink by DEFLATE_OUT_SIZE bytes,
    // the few bytes past it kept for the next ones.
    uint8_t* out = out_buf + out_fill;
    auto put = [&](uint64_t bits, uint32_t nbits) {
        acc |= bits << count;
        count += nbits;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out, &acc, 8);
            out += count >> 3;
            acc >>= count & ~7u;
            count &= 7;
            if (out >= out_buf + DEFLATE_OUT_SIZE) [[unlikely]] {
                const uint32_t over = uint32_t(out - (out_buf + DEFLATE_OUT_SIZE));
                out_fill = DEFLATE_OUT_SIZE;
                out_flush();
                std::memcpy(out_buf, out_buf + DEFLATE_OUT_SIZE, over);
                out = out_buf + over;
            }
        } else {
            out_fill = uint32_t(out - out_buf);
            for (; count >= 8; count -= 8, acc >>= 8) emit(uint8_t(acc));
            out = out_buf + out_fill;
        }
    };
    // Literals d[from..to), up to six codes of at most 9 bits at once.
    auto literals = [&](uint32_t from, uint32_t to) {
        for (; from + 6 <= to; from += 6) {
            uint64_t bits = 0;
            uint32_t nbits = 0;
            for (uint32_t k = 0; k < 6; k++) {
                const BitSeq& s = TABLES.literal[d[from + k]];
                bits |= uint64_t(s.bits) << nbits;
                nbits += s.n;
            }
            put(bits, nbits);
        }
        uint64_t bits = 0;
        uint32_t nbits = 0;
        for (; from < to; from++) {
            const BitSeq& s = TABLES.literal[d[from]];
            bits |= uint64_t(s.bits) << nbits;
            nbits += s.n;
        }
        if (nbits) put(bits, nbits);
    };
    for (uint32_t row = 0; row < rows; row++, p = d, d += n) {
        uint32_t pos = 0;
        if (n <= 64) {
            // A short row (the video encoder's block rows are 64 bytes) is parsed from two masks of
            // equal bytes: a run of ones from a position is the length of that candidate's match,
            // and a position starts a match of 3 or more where three ones follow each other.
            uint64_t left, above;
            row_masks(d, p, n, &left, &above);
            const uint64_t starts =
                (left & (left >> 1) & (left >> 2)) | (above & (above >> 1) & (above >> 2));
            while (pos < n) {
                const uint64_t ahead = starts >> pos;
                const uint32_t at = ahead ? pos + uint32_t(std::countr_zero(ahead)) : n;
                literals(pos, at);
                pos = at;
                if (at == n) break;
                // Both runs end at bit n at the latest, the end of the data (n <= 64 < 258).
                const uint32_t l = uint32_t(std::countr_one(left >> at));
                const uint32_t a = uint32_t(std::countr_one(above >> at));
                const BitSeq& s = TABLES.length[a > l ? a : l];
                const BitSeq& dist = a > l ? up : LEFT;
                put(s.bits | (dist.bits << s.n), uint32_t(s.n) + dist.n);
                pos = at + (a > l ? a : l);
            }
        }
        while (pos < n) {
            // A run of bytes that can start no match goes out as literals without the two searches.
            if (pos >= 4 && pos + 16 <= n) {
                const uint32_t end = pos + literals_ahead(d + pos, p ? p + pos : nullptr);
                literals(pos, end);
                pos = end;
            }
            uint32_t limit = n - pos < DEFLATE_MAX_MATCH ? n - pos : DEFLATE_MAX_MATCH;
            uint32_t length = pos >= 4 ? match_length(d + pos, d + pos - 4, limit) : 0;
            BitSeq dist = LEFT;
            if (p && length < limit) {
                uint32_t above = match_length(d + pos, p + pos, limit);
                if (above > length) length = above, dist = up;
            }
            if (length >= 3) {
                const BitSeq& s = TABLES.length[length];
                put(s.bits | (dist.bits << s.n), uint32_t(s.n) + dist.n);
                pos += length;
            } else {
                const BitSeq& s = TABLES.literal[d[pos]];
                put(s.bits, s.n);
                pos++;
            }
        }
    }
    out_fill = uint32_t(out - out_buf);
    while (count >= 8) {
        emit(uint8_t(acc));
        acc >>= 8;
        count -= 8;
    }
    bit_acc = uint32_t(acc);
    bit_count = int(count);
}

} // namespace

void lz_compress(const uint8_t* d, const uint8_t* p, uint32_t n) {
    compress_rows(d, p, n, 1);
}

void lz_compress_rows(const uint8_t* d, uint32_t n, uint32_t rows) {
    compress_rows(d, nullptr, n, rows);
}
