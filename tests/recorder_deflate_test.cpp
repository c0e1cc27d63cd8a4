// recorder_deflate_test.cpp -- the recorder's deflate: bit packing, fixed Huffman symbols, the
// two-candidate parse and the sync-flushed frame end, checked bit for bit and through zlib.
#include "recorder/deflate.h"
#include "support/avi_reader.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>
#include <zlib.h>

using avitest::lit;
using avitest::match;
using avitest::Token;

namespace {

std::vector<uint8_t> sunk;
std::vector<uint32_t> sink_calls;

void collect(const uint8_t* data, uint32_t size) {
    sunk.insert(sunk.end(), data, data + size);
    sink_calls.push_back(size);
}

void start() {
    sunk.clear();
    sink_calls.clear();
    deflate_start(collect);
}

// Raw inflate (no zlib header) of a sync-flushed stream; empty optional on error.
bool inflate_raw(const std::vector<uint8_t>& in, std::vector<uint8_t>* out, size_t max_out) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    out->assign(max_out + 1, 0);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out->data();
    z.avail_out = uInt(out->size());
    int r = inflate(&z, Z_SYNC_FLUSH);
    bool ok = r == Z_OK && z.avail_in == 0;
    out->resize(out->size() - z.avail_out);
    inflateEnd(&z);
    return ok;
}

// Compresses rows of n bytes the way the video encoder does: each row against the one before.
std::vector<uint8_t> compress_rows(const std::vector<uint8_t>& data, uint32_t n) {
    start();
    deflate_block_begin();
    for (size_t at = 0; at < data.size(); at += n)
        lz_compress(data.data() + at, at ? data.data() + at - n : nullptr, n);
    deflate_frame_end();
    return sunk;
}

std::vector<Token> tokens_of(const std::vector<uint8_t>& stream) {
    std::vector<Token> t;
    std::string err = avitest::parse_fixed_block(stream.data(), stream.size(), &t);
    EXPECT_EQ(err, "");
    return t;
}

std::vector<uint8_t> bytes(const char* s) {
    return std::vector<uint8_t>(s, s + std::strlen(s));
}

} // namespace

TEST(DeflateBits, PackLeastSignificantFirstAndCodesMostSignificantFirst) {
    struct Case {
        const char* name;
        void (*ops)();
        std::vector<uint8_t> expect;
    };
    const Case cases[] = {
        {"two fields fill a byte", [] { bit_put(5, 3), bit_put(31, 5); }, {0xFD}},
        {"16 bits little-endian", [] { bit_put(0x1234, 16); }, {0x34, 0x12}},
        {"code reversed", [] { bit_put_msb(0x6, 3), bit_align(); }, {0x03}},
        {"align pads with zeros",
         [] { bit_put(1, 1), bit_align(), bit_put(0xFF, 8); },
         {0x01, 0xFF}},
        {"align on a boundary adds nothing", [] { bit_put(0xAB, 8), bit_align(); }, {0xAB}},
        {"bytes and bits interleave", [] { bit_put(0x3, 2), bit_put_msb(0x1, 6); }, {0x83}},
        // Length 258 is symbol 285 (8-bit code 11000101) without extra bits, distance 4 is
        // code 3 in 5 bits.
        {"match 258 at distance 4", [] { deflate_put_match(258, 4), bit_align(); }, {0xA3, 0x18}},
        // Block header (0, then 1 in two bits), end of block (7 zero bits), stored block header,
        // alignment, then length 0 and its complement.
        {"empty frame",
         [] { deflate_block_begin(), deflate_frame_end(); },
         {0x02, 0x00, 0x00, 0x00, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        start();
        c.ops();
        out_flush();
        EXPECT_EQ(sunk, c.expect) << c.name;
    }
}

TEST(DeflateBits, OutputBufferGoesToTheSinkWhenFullAndOnFlush) {
    start();
    out_flush();
    EXPECT_TRUE(sink_calls.empty()) << "an empty buffer is not passed on";
    for (uint32_t i = 0; i < DEFLATE_OUT_SIZE + 10; i++) out_byte(uint8_t(i * 7));
    ASSERT_EQ(sink_calls, std::vector<uint32_t>{DEFLATE_OUT_SIZE});
    out_flush();
    ASSERT_EQ(sink_calls, (std::vector<uint32_t>{DEFLATE_OUT_SIZE, 10}));
    for (uint32_t i = 0; i < DEFLATE_OUT_SIZE + 10; i++) ASSERT_EQ(sunk[i], uint8_t(i * 7));
    // A new frame starts empty: nothing of an unflushed frame survives.
    out_byte(1);
    bit_put(1, 3);
    start();
    out_flush();
    EXPECT_TRUE(sink_calls.empty());
}

TEST(DeflateSymbols, EveryLengthAndTheUsedDistancesInflateWithZlib) {
    std::mt19937 rng(7);
    for (uint32_t distance : {1u, 4u, 64u, 1280u, 32768u}) {
        std::vector<uint8_t> history(distance);
        for (auto& b : history) b = uint8_t(rng());
        for (uint32_t length = 3; length <= DEFLATE_MAX_MATCH; length++) {
            start();
            deflate_block_begin();
            for (uint8_t b : history) deflate_put_literal(b);
            deflate_put_match(length, distance);
            deflate_frame_end();
            std::vector<uint8_t> expect = history;
            for (uint32_t k = 0; k < length; k++)
                expect.push_back(expect[expect.size() - distance]);
            std::vector<uint8_t> got;
            ASSERT_TRUE(inflate_raw(sunk, &got, expect.size())) << length << " at " << distance;
            ASSERT_EQ(got, expect) << length << " at " << distance;
        }
    }
}

TEST(DeflateParse, CandidatesTieRuleAndMinimumLength) {
    struct Case {
        const char* name;
        std::vector<uint8_t> d, p; // p empty: no previous row
        std::vector<Token> expect;
    };
    const Case cases[] = {
        {"no candidate before position 4",
         bytes("ABCDABCDAB"),
         {},
         {lit('A'), lit('B'), lit('C'), lit('D'), match(6, 4)}},
        {"two equal bytes stay literals",
         bytes("ABCDABXY"),
         {},
         {lit('A'), lit('B'), lit('C'), lit('D'), lit('A'), lit('B'), lit('X'), lit('Y')}},
        {"three equal bytes make a match",
         bytes("ABCDABCX"),
         {},
         {lit('A'), lit('B'), lit('C'), lit('D'), match(3, 4), lit('X')}},
        {"row above from the first byte", bytes("WXYZABCD"), bytes("WXYZABCD"), {match(8, 8)}},
        {"tie goes to distance 4",
         bytes("ABCDABCD"),
         bytes("QQQQABCD"),
         {lit('A'), lit('B'), lit('C'), lit('D'), match(4, 4)}},
        {"longer upper candidate wins",
         bytes("ABCDABCDXYZ"),
         bytes("QQQQABCDXYZ"),
         {lit('A'), lit('B'), lit('C'), lit('D'), match(7, 11)}},
        {"longer left candidate wins",
         bytes("ABCDABCDABCD"),
         bytes("ABCDQQQQQQQQ"),
         {match(4, 12), match(8, 4)}},
        {"upper match of 2 is a literal",
         bytes("ABCDEFGH"),
         bytes("ABQQQQQQ"),
         {lit('A'), lit('B'), lit('C'), lit('D'), lit('E'), lit('F'), lit('G'), lit('H')}},
    };
    for (const Case& c : cases) {
        uint32_t n = uint32_t(c.d.size());
        // The previous row goes into the stream right before, as in a frame.
        size_t before = c.p.empty() ? 0 : tokens_of(compress_rows(c.p, n)).size();
        start();
        deflate_block_begin();
        if (!c.p.empty()) lz_compress(c.p.data(), nullptr, n);
        lz_compress(c.d.data(), c.p.empty() ? nullptr : c.p.data(), n);
        deflate_frame_end();
        std::vector<Token> t = tokens_of(sunk);
        std::vector<Token> mine(t.begin() + long(before), t.end());
        EXPECT_EQ(mine, c.expect) << c.name;
        std::vector<uint8_t> got, expect = c.p;
        expect.insert(expect.end(), c.d.begin(), c.d.end());
        ASSERT_TRUE(inflate_raw(sunk, &got, expect.size())) << c.name;
        EXPECT_EQ(got, expect) << c.name;
    }
}

// The parse written the plain way, one byte at a time: what lz_compress must produce.
std::vector<Token> reference_parse(const uint8_t* d, const uint8_t* p, uint32_t n) {
    std::vector<Token> t;
    uint32_t pos = 0;
    while (pos < n) {
        uint32_t a = 0, b = 0;
        if (pos >= 4)
            while (pos + a < n && a < 258 && d[pos + a] == d[pos + a - 4]) a++;
        if (p)
            while (pos + b < n && b < 258 && d[pos + b] == p[pos + b]) b++;
        uint32_t length = b > a ? b : a, distance = b > a ? n : 4;
        if (length >= 3) {
            t.push_back(match(length, distance));
            pos += length;
        } else {
            t.push_back(lit(d[pos++]));
        }
    }
    return t;
}

// Random and repetitive rows of many lengths, alone and under a previous row that is equal in
// places: the tokens are those of the byte-by-byte parse, and zlib gets the data back.
TEST(DeflateParse, SameTokensAsTheByteByByteParse) {
    std::mt19937 rng(2024);
    const uint32_t lengths[] = {1,  3,   4,   5,   7,   8,   9,   15,  16,  17,   63,   64,
                                65, 257, 258, 259, 262, 263, 520, 516, 600, 1279, 1280, 1500};
    for (int kind = 0; kind < 6; kind++) {
        for (uint32_t n : lengths) {
            for (int with_row : {0, 1}) {
                std::vector<uint8_t> p(n), d(n);
                for (uint32_t i = 0; i < n; i++) {
                    switch (kind) {
                    case 0: p[i] = uint8_t(rng()); break;                   // noise
                    case 1: p[i] = uint8_t(rng() % 3); break;               // short repeats
                    case 2: p[i] = uint8_t(i % 4 == 3 ? 0 : 7); break;      // long runs
                    case 3: p[i] = uint8_t((i / 37) * 5); break;            // steps
                    case 4: p[i] = uint8_t(i % 8 < 4 ? 1 : 2); break;       // period 8
                    default: p[i] = uint8_t(rng() % 64 ? 0 : rng()); break; // sparse
                    }
                }
                // The row: the previous one with runs of changes, some of them longer than 258.
                d = p;
                for (uint32_t i = 0; i < n;) {
                    uint32_t run = 1 + rng() % (kind == 2 ? 400 : 40);
                    if (rng() % 2)
                        for (uint32_t k = i; k < i + run && k < n; k++)
                            d[k] = uint8_t(kind == 0 ? rng() : d[k] + 1 + rng() % 2);
                    i += run;
                }
                start();
                deflate_block_begin();
                if (with_row) lz_compress(p.data(), nullptr, n);
                lz_compress(d.data(), with_row ? p.data() : nullptr, n);
                deflate_frame_end();
                std::vector<Token> expect =
                    reference_parse(d.data(), with_row ? p.data() : nullptr, n);
                if (with_row) {
                    std::vector<Token> first = reference_parse(p.data(), nullptr, n);
                    expect.insert(expect.begin(), first.begin(), first.end());
                }
                ASSERT_EQ(tokens_of(sunk), expect)
                    << "kind " << kind << " n " << n << " row " << with_row;
                std::vector<uint8_t> got, data = with_row ? p : std::vector<uint8_t>();
                data.insert(data.end(), d.begin(), d.end());
                ASSERT_TRUE(inflate_raw(sunk, &got, data.size()));
                ASSERT_EQ(got, data) << "kind " << kind << " n " << n << " row " << with_row;
            }
        }
    }
}

// The video encoder's delta data: 64-byte rows of XORed pixels (blue, green, red, 0), each row
// against the one before it in its block: unchanged pixels (zero), runs of one change, single
// changed bytes, rows equal to the one above. The whole block goes out as one stream, so a fault
// at any position of a row, or in the bits carried from one row to the next, shows.
TEST(DeflateParse, BlockRowsOfPixelDifferencesAsTheByteByByteParse) {
    std::mt19937 rng(64);
    for (int block = 0; block < 400; block++) {
        std::vector<uint8_t> rows(16 * 64);
        for (int k = 0; k < 16; k++) {
            uint8_t* row = rows.data() + k * 64;
            const int kind = int(rng() % 5);
            if (k > 0 && kind == 0) {
                std::memcpy(row, row - 64, 64); // the same change as the row above
                continue;
            }
            for (int x = 0; x < 16; x++) {
                uint32_t pixel = 0;
                switch (kind) {
                case 1: pixel = rng() % 4 ? 0 : uint32_t(rng()) & 0xFFFFFF; break; // sparse
                case 2: pixel = x < int(rng() % 17) ? 0x000404 : 0; break;         // a run
                case 3: pixel = uint32_t(rng() % 3) * 0x010101; break;             // few values
                default: pixel = uint32_t(rng() % 2) << (8 * (rng() % 3)); break;  // one byte
                }
                for (int c = 0; c < 4; c++) row[4 * x + c] = uint8_t(pixel >> (8 * c));
            }
            // Now and then a row like the one above in a stretch only.
            if (k > 0 && rng() % 3 == 0) {
                const uint32_t from = rng() % 64, len = rng() % (64 - from + 1);
                std::memcpy(row + from, row - 64 + from, len);
            }
        }
        start();
        deflate_block_begin();
        std::vector<Token> expect;
        for (int k = 0; k < 16; k++) {
            const uint8_t* above = k ? rows.data() + (k - 1) * 64 : nullptr;
            lz_compress(rows.data() + k * 64, above, 64);
            std::vector<Token> t = reference_parse(rows.data() + k * 64, above, 64);
            expect.insert(expect.end(), t.begin(), t.end());
        }
        deflate_frame_end();
        ASSERT_EQ(tokens_of(sunk), expect) << "block " << block;
        std::vector<uint8_t> got;
        ASSERT_TRUE(inflate_raw(sunk, &got, rows.size())) << "block " << block;
        ASSERT_EQ(got, rows) << "block " << block;
    }
}

// Rows compressed in one call give the stream of one call a row, for the block rows and the
// image rows of the video encoder and for lengths of either parse, with bits carried between rows
// at every offset.
TEST(DeflateParse, RowsInOneCallAsOneCallARow) {
    std::mt19937 rng(99);
    for (uint32_t n : {1u, 5u, 63u, 64u, 65u, 1280u}) {
        for (uint32_t rows : {1u, 2u, 8u, 16u}) {
            std::vector<uint8_t> d(size_t(n) * rows);
            for (size_t i = 0; i < d.size(); i++)
                d[i] = i >= n && rng() % 3 ? d[i - n] : uint8_t(rng() % 4 ? 0 : rng());
            start();
            deflate_block_begin();
            bit_put(1, 3); // rows starting off a byte boundary
            lz_compress_rows(d.data(), n, rows);
            deflate_frame_end();
            const std::vector<uint8_t> together = sunk;
            start();
            deflate_block_begin();
            bit_put(1, 3);
            for (uint32_t r = 0; r < rows; r++)
                lz_compress(d.data() + r * n, r ? d.data() + (r - 1) * n : nullptr, n);
            deflate_frame_end();
            EXPECT_EQ(together, sunk) << n << " bytes, " << rows << " rows";
        }
    }
}

// Compressed data several times the output buffer, in block rows and image rows: the sink gets
// the buffer whole each time it fills, then the rest at the end, and the bytes inflate back.
TEST(DeflateParse, LongOutputReachesTheSinkByWholeBuffers) {
    std::mt19937 rng(5);
    for (uint32_t n : {64u, 1280u}) {
        std::vector<uint8_t> d(81920); // 1280 rows of 64 bytes, 64 rows of 1280
        for (auto& b : d) b = uint8_t(rng() % 5 ? rng() : 0);
        start();
        deflate_block_begin();
        lz_compress_rows(d.data(), n, uint32_t(d.size() / n));
        deflate_frame_end();
        ASSERT_GE(sink_calls.size(), 4u) << n;
        for (size_t i = 0; i + 1 < sink_calls.size(); i++)
            EXPECT_EQ(sink_calls[i], DEFLATE_OUT_SIZE) << n << " call " << i;
        EXPECT_EQ(sink_calls.size(), sunk.size() / DEFLATE_OUT_SIZE + 1) << n;
        std::vector<uint8_t> got;
        ASSERT_TRUE(inflate_raw(sunk, &got, d.size())) << n;
        EXPECT_EQ(got, d) << n;
    }
}

TEST(DeflateParse, MatchesStopAt258AndAtTheEndOfTheData) {
    std::vector<uint8_t> d(600, 0x55);
    std::vector<Token> t = tokens_of(compress_rows(d, 600));
    std::vector<Token> expect = {lit(0x55),     lit(0x55),     lit(0x55),   lit(0x55),
                                 match(258, 4), match(258, 4), match(80, 4)};
    EXPECT_EQ(t, expect);
}

TEST(DeflateParse, RoundTripsThroughZlib) {
    std::mt19937 rng(42);
    struct Case {
        const char* name;
        uint32_t row, rows;
        int kind;
    };
    const Case cases[] = {
        {"random bytes", 1280, 20, 0},
        {"uniform", 1280, 20, 1},
        {"vertical stripes", 1280, 20, 2},
        {"horizontal gradient", 64, 16, 3},
        {"pixels mostly equal", 1280, 30, 4},
        {"tiny rows", 3, 7, 0},
        {"one byte", 1, 1, 0},
        {"empty", 0, 1, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> d(size_t(c.row) * c.rows);
        for (size_t i = 0; i < d.size(); i++) {
            size_t x = i % (c.row ? c.row : 1), y = i / (c.row ? c.row : 1);
            switch (c.kind) {
            case 0: d[i] = uint8_t(rng()); break;
            case 1: d[i] = 0xC8; break;
            case 2: d[i] = uint8_t((x / 8) * 37); break;
            case 3: d[i] = uint8_t(y * 3 + (x & 3)); break;
            default: d[i] = (rng() % 16 == 0) ? uint8_t(rng()) : uint8_t(x & 3 ? 0 : 0x40); break;
            }
        }
        std::vector<uint8_t> stream = compress_rows(d, c.row), got;
        ASSERT_TRUE(inflate_raw(stream, &got, d.size())) << c.name;
        EXPECT_EQ(got, d) << c.name;
        std::vector<Token> t;
        EXPECT_EQ(avitest::parse_fixed_block(stream.data(), stream.size(), &t), "") << c.name;
    }
}
