// recorder_zmbv_test.cpp -- ZMBV frames as written into the AVI file: key and delta frame layout,
// the parse of a uniform key frame, and independent decoding with zlib and with ffmpeg.
#include "recorder/avi.h"
#include "recorder/fade.h"
#include "recorder/zmbv.h"
#include "support/avi_reader.h"
#include "support/recorder_files.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>

using avitest::AviFile;
using avitest::Chunk;
using avitest::lit;
using avitest::match;
using avitest::Token;
using rectest::Image;

namespace {

// The chunks of one recorded file, split by kind. The pointers lead into avi.chunks, so they hold
// only while that vector is left as parsed; a copy of a Recorded would still point at the chunks
// of its source.
struct Recorded {
    AviFile avi;
    std::vector<const Chunk*> video, audio;
};

// Writes the images to path, reads the file back and sorts its chunks: "00dc" is video, every
// other id counts as audio. One audio chunk is expected for each image. The checks are EXPECTs, so
// after a failure the caller still gets a result, perhaps with fewer chunks than images.
Recorded record(const std::string& path, const std::vector<Image>& images, uint32_t key_interval) {
    Recorded r;
    EXPECT_EQ(rectest::write_recording(path, images, key_interval), REC_OK);
    EXPECT_EQ(avitest::parse_avi(avitest::read_bytes(path), &r.avi), "");
    for (const Chunk& c : r.avi.chunks) (c.id == "00dc" ? r.video : r.audio).push_back(&c);
    EXPECT_EQ(r.video.size(), images.size());
    EXPECT_EQ(r.audio.size(), images.size());
    return r;
}

// Splits deflate data into literals and matches without inflating it, so a test can compare the
// encoder's choices and not just the resulting bytes. The caller must first skip the frame header
// and, in a key frame, the two zlib header bytes.
std::vector<Token> parse(const uint8_t* data, size_t size) {
    std::vector<Token> t;
    EXPECT_EQ(avitest::parse_fixed_block(data, size, &t), "");
    return t;
}

} // namespace

TEST(ZmbvFrames, UniformKeyFrameParsesAsRunsAtDistance4And1280) {
    rectest::ScratchDir tmp;
    Recorded r = record(tmp.file("key.avi"), {rectest::uniform_image(0x10, 0x20, 0x30)}, 300);
    ASSERT_EQ(r.video.size(), 1u);
    const std::vector<uint8_t>& d = r.video[0]->data;
    // Seven bytes of key frame header, beginning with the key flag 1 and ending with the 16 x 16
    // block size, then the zlib header 78 01. The deflate data therefore starts at byte 9.
    const uint8_t head[9] = {0x01, 0x00, 0x01, 0x01, 0x08, 0x10, 0x10, 0x78, 0x01};
    ASSERT_GT(d.size(), 9u);
    EXPECT_EQ(std::memcmp(d.data(), head, 9), 0);

    // The first row has nothing above it: one pixel as 4 literals, then matches at distance 4 that
    // repeat it. A match holds at most 258 bytes, so 4 + 4 * 258 + 244 = 1280, one row of 320
    // pixels.
    std::vector<Token> expect = {lit(0x10), lit(0x20), lit(0x30), lit(0)};
    for (int i = 0; i < 4; i++) expect.push_back(match(258, 4));
    expect.push_back(match(244, 4));
    // Each later row opens with one match on the row above, then goes on at distance 4: 258 + 3 *
    // 258 + 248 = 1280. No match crosses a row end.
    for (int row = 1; row < 200; row++) {
        expect.push_back(match(258, 1280));
        for (int i = 0; i < 3; i++) expect.push_back(match(258, 4));
        expect.push_back(match(248, 4));
    }
    EXPECT_EQ(parse(d.data() + 9, d.size() - 9), expect);
}

TEST(ZmbvFrames, UnchangedDeltaFrameHoldsOnlyTheEmptyBlockTable) {
    rectest::ScratchDir tmp;
    Image im = rectest::scene_image(3);
    Recorded r = record(tmp.file("same.avi"), {im, im, im}, 300);
    for (int i = 1; i < 3; i++) {
        const std::vector<uint8_t>& d = r.video[i]->data;
        ASSERT_GE(d.size(), 1u);
        EXPECT_EQ(d[0], 0x00);
        // The table has two bytes for each of 260 blocks, 20 across and 13 down: 4 literals and
        // two matches of 258 give 520 zeros. A delta frame has a single flag byte and no zlib
        // header, so parsing starts at byte 1.
        std::vector<Token> expect = {lit(0), lit(0), lit(0), lit(0), match(258, 4), match(258, 4)};
        EXPECT_EQ(parse(d.data() + 1, d.size() - 1), expect) << "frame " << i;
    }
    // Delta frames continue the zlib stream and the picture of the key frame, so one decoder has
    // to take the chunks in file order. Its inflated bytes are those of the last chunk alone, here
    // 520.
    avitest::ZmbvDecoder dec;
    for (const Chunk* c : r.video)
        ASSERT_EQ(avitest::zmbv_decode(&dec, c->data.data(), c->data.size()), "");
    EXPECT_EQ(dec.inflated, std::vector<uint8_t>(520, 0));
    EXPECT_EQ(dec.image, im);
}

// A repeated picture is passed as the previous image against itself: the chunk is the same as
// that of an equal copy compared block by block.
TEST(ZmbvFrames, ImageAgainstItselfIsTheEmptyDeltaFrame) {
    rectest::ScratchDir tmp;
    Image a = rectest::scene_image(2), copy = a;
    std::vector<uint8_t> scratch(ZMBV_SCRATCH);
    std::vector<uint8_t> chunks[2];
    for (int same = 0; same < 2; same++) {
        std::string path = tmp.file(same ? "same.avi" : "copy.avi");
        ASSERT_EQ(avi_create(path.c_str()), REC_OK);
        avi_write_headers();
        // The delta frame needs a key frame before it to start the stream. It is the same in both
        // files, so a difference can only come from the second frame.
        zmbv_write_frame(a.data(), a.data(), scratch.data(), 1);
        // The two positions enclose the whole chunk, its 8 bytes of id and size included. That is
        // why the frame's flag byte is looked for at index 8 below.
        uint32_t at = avi_file_pos();
        zmbv_write_frame(a.data(), same ? a.data() : copy.data(), scratch.data(), 0);
        uint32_t end = avi_file_pos();
        avi_finish(2, 0);
        ASSERT_EQ(avi_status(), REC_OK);
        std::vector<uint8_t> bytes = avitest::read_bytes(path);
        chunks[same].assign(bytes.begin() + at, bytes.begin() + end);
    }
    EXPECT_EQ(chunks[1], chunks[0]);
    ASSERT_GE(chunks[1].size(), 9u);
    EXPECT_EQ(std::string(chunks[1].begin(), chunks[1].begin() + 4), "00dc");
    EXPECT_EQ(chunks[1][8], 0x00) << "a delta frame";
}

// The delta frame made from 8-bit frames is the chunk of the 32-bit images, byte for byte, and
// the image it keeps is that of the new frame: through a palette with equal colours under
// different bytes (changed bytes, unchanged pixels), with changes in single pixels, in whole
// blocks, in the last row of 8-pixel blocks and in every block, and at a dark brightness.
TEST(ZmbvFrames, DeltaFromEightBitFramesIsTheDeltaOfTheirImages) {
    std::mt19937 rng(11);
    std::vector<uint8_t> palette(768);
    // Entries 100 apart have the same colour: bytes 7, 107 and 207 all give 7, 14, 21. A changed
    // frame byte thus need not mean a changed pixel.
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) palette[size_t(3 * i + c)] = uint8_t((i % 100) * (c + 1) % 64);
    std::vector<uint8_t> scratch(ZMBV_SCRATCH);
    rectest::ScratchDir tmp;
    for (uint32_t brightness : {256u, 3u}) {
        PixelTable pixels;
        pixel_table_build(&pixels, palette.data(), brightness);
        std::vector<uint8_t> last(64000), frame;
        // About two thirds of the pixels get byte 7, the others a random byte. The fixed seed
        // makes each run use the same sequence.
        for (auto& b : last) b = uint8_t(rng() % 3 ? 7 : rng());
        // The kinds build on one another: last becomes the new frame at the end of each round, so
        // the order of the cases decides what each one starts from.
        for (int kind = 0; kind < 5; kind++) {
            frame = last;
            switch (kind) {
            case 0: frame[rng() % 64000] ^= 0xFF; break; // one pixel
            case 1:                                      // the same colour under another byte
                for (auto& b : frame) b = uint8_t(b < 100 ? b + 100 : b);
                break;
            case 2: // the last row of blocks, a whole block elsewhere
                for (int y = 192; y < 200; y++) frame[size_t(y) * 320 + 319] ^= 1;
                for (int y = 16; y < 32; y++)
                    for (int x = 32; x < 48; x++)
                        frame[size_t(y) * 320 + size_t(x)] = uint8_t(rng());
                break;
            case 3: frame[size_t(rng() % 200) * 320 + rng() % 320] += 100; break; // same colour
            default:
                for (auto& b : frame) b = uint8_t(rng());
                break;
            }
            std::vector<uint8_t> before(ZMBV_IMAGE_BYTES), after(ZMBV_IMAGE_BYTES);
            image_from_table(last.data(), &pixels, before.data());
            image_from_table(frame.data(), &pixels, after.data());
            std::vector<uint8_t> chunks[2];
            // Starts as the image of the last frame and is brought up to the new one in place by
            // the indexed call. The other pass leaves it alone and takes its previous image from
            // before.
            std::vector<uint8_t> kept = before;
            for (int indexed = 0; indexed < 2; indexed++) {
                std::string path = tmp.file(indexed ? "indexed.avi" : "images.avi");
                // Both passes start from a new file and write the delta frame straight after the
                // headers. No key frame is needed, because the chunks are compared as bytes and
                // not decoded.
                ASSERT_EQ(avi_create(path.c_str()), REC_OK);
                avi_write_headers();
                const uint32_t at = avi_file_pos();
                if (indexed)
                    zmbv_write_delta_indexed(frame.data(), last.data(), pixels.pixel, kept.data(),
                                             scratch.data());
                else
                    zmbv_write_frame(after.data(), before.data(), scratch.data(), 0);
                const uint32_t end = avi_file_pos();
                avi_finish(1, 0);
                ASSERT_EQ(avi_status(), REC_OK);
                std::vector<uint8_t> bytes = avitest::read_bytes(path);
                chunks[indexed].assign(bytes.begin() + at, bytes.begin() + end);
            }
            EXPECT_EQ(chunks[1], chunks[0]) << "brightness " << brightness << " kind " << kind;
            EXPECT_EQ(kept, after) << "brightness " << brightness << " kind " << kind;
            last = frame;
        }
    }
}

TEST(ZmbvFrames, FullyChangedDeltaFrameCarriesEveryBlock) {
    rectest::ScratchDir tmp;
    Image a = rectest::noise_image(1), b = rectest::noise_image(2);
    Recorded r = record(tmp.file("all.avi"), {a, b}, 300);
    avitest::ZmbvDecoder dec;
    ASSERT_EQ(avitest::zmbv_decode(&dec, r.video[0]->data.data(), r.video[0]->data.size()), "");
    ASSERT_EQ(avitest::zmbv_decode(&dec, r.video[1]->data.data(), r.video[1]->data.size()), "");
    const std::vector<uint8_t>& x = dec.inflated;
    // The table, then 64 bytes for each line of a block: 240 blocks of 16 lines and 20 of 8. That
    // is 520 + 245760 + 10240 = 256520, the full image size plus the table.
    ASSERT_EQ(x.size(), 520u + 240u * 16 * 64 + 20u * 8 * 64);
    for (int blk = 0; blk < 260; blk++) {
        EXPECT_EQ(x[2 * blk], 1) << blk;
        EXPECT_EQ(x[2 * blk + 1], 0) << blk;
    }
    // The last block of the last row: 8 rows of 64 bytes, the XOR of the two images.
    size_t at = x.size() - 8 * 64;
    for (int k = 0; k < 8; k++)
        for (int i = 0; i < 64; i++) {
            // Block 19 starts at pixel 304, which is byte 19 * 64 = 1216 of its line.
            size_t p = size_t(192 + k) * 1280 + 19 * 64 + size_t(i);
            ASSERT_EQ(x[at + size_t(k) * 64 + size_t(i)], uint8_t(a[p] ^ b[p]));
        }
    EXPECT_EQ(dec.image, b);
}

TEST(ZmbvFrames, OnlyChangedBlocksAreFlagged) {
    rectest::ScratchDir tmp;
    Image a = rectest::scene_image(0), b = a;
    // Each change flips bits in one colour byte, so a single differing byte must be enough to flag
    // its block. Blocks are numbered row * 20 + column: (2, 10) is 50 and (12, 19) is 259.
    b[size_t(5) * 1280 + 3 * 4] ^= 1;            // block (0, 0)
    b[size_t(199) * 1280 + 319 * 4 + 2] ^= 0x80; // block (12, 19), its last pixel
    b[size_t(47) * 1280 + 160 * 4 + 1] ^= 4;     // block (2, 10), its last row
    Recorded r = record(tmp.file("few.avi"), {a, b}, 300);
    avitest::ZmbvDecoder dec;
    for (const Chunk* c : r.video)
        ASSERT_EQ(avitest::zmbv_decode(&dec, c->data.data(), c->data.size()), "");
    // The decoder has taken both frames by now, so the table read here is that of the delta frame.
    std::vector<int> flagged;
    for (int blk = 0; blk < 260; blk++)
        if (dec.inflated[2 * blk]) flagged.push_back(blk);
    EXPECT_EQ(flagged, (std::vector<int>{0, 50, 259}));
    EXPECT_EQ(dec.image, b);
}

TEST(ZmbvFrames, EveryChunkEndsWithASyncFlushAndOnlyKeyFramesStartAStream) {
    rectest::ScratchDir tmp;
    std::vector<Image> images;
    for (int t = 0; t < 9; t++) images.push_back(rectest::scene_image(t));
    Recorded r = record(tmp.file("seq.avi"), images, 4);
    for (size_t i = 0; i < r.video.size(); i++) {
        const std::vector<uint8_t>& d = r.video[i]->data;
        ASSERT_GE(d.size(), 5u);
        // A sync flush ends in an empty stored block, whose last four bytes are 00 00 FF FF. It
        // brings the output to a byte boundary, so each chunk can be decoded without waiting for
        // the next.
        EXPECT_EQ(std::memcmp(d.data() + d.size() - 4, "\x00\x00\xFF\xFF", 4), 0) << i;
        // With an interval of 4, frames 0, 4 and 8 of the nine are key frames.
        bool key = i % 4 == 0;
        EXPECT_EQ(d[0], key ? 1 : 0) << i;
        EXPECT_EQ(d.size() > 9 && d[7] == 0x78 && d[8] == 0x01, key) << i;
        EXPECT_FALSE(!key && d[1] == 0x78 && d[2] == 0x01) << i;
    }
}

TEST(ZmbvFrames, OddChunksArePaddedAndIndexedWithTheirOddSize) {
    rectest::ScratchDir tmp;
    std::vector<Image> images;
    Image im = rectest::scene_image(0);
    std::mt19937 rng(5);
    for (int t = 0; t < 24; t++) {
        // The changes pile up in one image, from 1 write in the first round to 300 in the last, to
        // vary the chunk sizes. The remainder by 3 keeps the unused fourth byte of a pixel at its
        // value.
        for (int k = 0; k < 1 + t * 13; k++) im[(rng() % 64000) * 4 + rng() % 3] = uint8_t(rng());
        images.push_back(im);
    }
    Recorded r = record(tmp.file("odd.avi"), images, 300);
    int odd = 0;
    for (size_t i = 0; i < r.avi.chunks.size(); i++) {
        const Chunk& c = r.avi.chunks[i];
        const avitest::IndexRow& e = r.avi.index[i];
        // Index rows run parallel to the chunks, audio included. The size leaves out the pad byte:
        // a chunk of 101 bytes takes up 102 but is listed as 101. Offsets count from movi_pos.
        EXPECT_EQ(e.size, c.size) << i;
        EXPECT_EQ(e.offset, c.pos - r.avi.movi_pos) << i;
        if (c.size & 1) {
            odd++;
            EXPECT_TRUE(c.padded);
            EXPECT_EQ(c.pad_value, 0);
        }
    }
    // Without an odd chunk the padding checks above would never run and the test would pass for
    // nothing.
    EXPECT_GT(odd, 0) << "no odd chunk came up; change the frames";
    avitest::ZmbvDecoder dec;
    for (size_t i = 0; i < images.size(); i++) {
        ASSERT_EQ(avitest::zmbv_decode(&dec, r.video[i]->data.data(), r.video[i]->data.size()), "");
        ASSERT_EQ(dec.image, images[i]) << "frame " << i;
    }
}

TEST(ZmbvFrames, ZlibAndFfmpegDecodeEveryFramePixelForPixel) {
    rectest::ScratchDir tmp;
    std::vector<Image> images;
    for (int t = 0; t < 7; t++) images.push_back(rectest::scene_image(t));
    images.push_back(images.back());           // unchanged
    images.push_back(rectest::noise_image(9)); // everything changes
    images.push_back(rectest::uniform_image(255, 255, 255));
    for (int t = 7; t < 12; t++) images.push_back(rectest::scene_image(t));
    std::string path = tmp.file("both.avi");
    // Key frames fall on 0, 5 and 10 of the 15 images. The unchanged, noise and white pictures at
    // 7, 8 and 9 are therefore all coded as delta frames.
    Recorded r = record(path, images, 5);

    avitest::ZmbvDecoder dec;
    for (size_t i = 0; i < images.size(); i++) {
        ASSERT_EQ(avitest::zmbv_decode(&dec, r.video[i]->data.data(), r.video[i]->data.size()), "")
            << "frame " << i;
        ASSERT_EQ(dec.image, images[i]) << "frame " << i;
    }

    // The zlib half has already run here, so a machine without ffmpeg still checks every frame
    // once.
    if (!avitest::ffmpeg_available()) GTEST_SKIP() << "ffmpeg not installed";
    std::vector<uint8_t> rgb;
    EXPECT_EQ(avitest::ffmpeg_decode_rgb24(path, &rgb), "");
    // This has to stop the test on a mismatch: the comparison below reads 192000 bytes per frame
    // from rgb and would run past the end of a shorter result.
    ASSERT_EQ(rgb.size(), images.size() * 64000 * 3);
    for (size_t i = 0; i < images.size(); i++) {
        std::vector<uint8_t> expect = avitest::bgr0_to_rgb24(images[i].data(), 64000);
        ASSERT_TRUE(std::equal(expect.begin(), expect.end(), rgb.begin() + long(i * 192000)))
            << "ffmpeg frame " << i;
    }
    EXPECT_EQ(avitest::ffmpeg_warnings(path), "");
}
