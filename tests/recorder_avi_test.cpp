// recorder_avi_test.cpp -- the AVI container: header layout and patched fields, idx1, the status
// rule (first error wins, writes stop), write errors and a file that cannot be created.
#include "recorder/avi.h"
#include "support/avi_reader.h"
#include "support/recorder_files.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>

using avitest::AviFile;
using avitest::le16;
using avitest::le32;
using rectest::Image;

namespace {

// An empty string from the parser means success. The check is not fatal, so after a bad parse the
// caller still gets whatever was filled in; tests that go on to index into the result need their
// own fatal size checks first.
AviFile parsed(const std::string& path) {
    AviFile f;
    EXPECT_EQ(avitest::parse_avi(avitest::read_bytes(path), &f), "");
    return f;
}

// The length of four is explicit because codes in the file have no terminating zero. There is no
// bounds check: at + 4 must lie inside the file.
std::string four(const AviFile& f, size_t at) {
    return std::string(reinterpret_cast<const char*>(&f.bytes[at]), 4);
}

} // namespace

TEST(AviContainer, HeaderFieldsListSizesAndPatchedValues) {
    rectest::ScratchDir tmp;
    std::vector<Image> images;
    for (int t = 0; t < 5; t++) images.push_back(rectest::scene_image(t));
    std::string path = tmp.file("hdr.avi");
    ASSERT_EQ(rectest::write_recording(path, images, 2), REC_OK);
    AviFile f = parsed(path);
    // 326 is where the fixed header ends: the movi code at 322 plus its four bytes. The fixed
    // offsets below are read unchecked and rely on this.
    ASSERT_GE(f.bytes.size(), 326u);

    // Worked out again from the parsed chunks, so that the writer's own running maxima, which also
    // go into the header, are checked against the file itself.
    uint32_t largest = 0, largest_video = 0;
    for (const auto& c : f.chunks) {
        largest = std::max(largest, c.size);
        if (c.id == "00dc") largest_video = std::max(largest_video, c.size);
    }
    EXPECT_EQ(largest_video, avi_largest_video_chunk());
    EXPECT_EQ(largest, avi_largest_chunk());
    // The list's size counts from the movi code itself, not from the first chunk after it, so the
    // sum lands exactly on the index.
    size_t idx1 = f.movi_pos + f.movi_size;
    const uint32_t n = 5;

    const std::pair<size_t, const char*> codes[] = {
        {0, "RIFF"},   {8, "AVI "},   {12, "LIST"},  {20, "hdrl"},  {24, "avih"},
        {88, "LIST"},  {96, "strl"},  {100, "strh"}, {108, "vids"}, {112, "ZMBV"},
        {164, "strf"}, {188, "ZMBV"}, {212, "LIST"}, {220, "strl"}, {224, "strh"},
        {232, "auds"}, {288, "strf"}, {314, "LIST"}, {322, "movi"}, {idx1, "idx1"},
    };
    for (const auto& [at, code] : codes) EXPECT_EQ(four(f, at), code) << "at " << at;

    // List sizes run from the list's type code to the next list: 314 - 20 = 294, 212 - 96 = 116
    // and 314 - 220 = 94. At 70 frames a second, a frame lasts 1000000 / 70 = 14285 microseconds,
    // cut down, and carries 22050 / 70 = 315 samples, or 630 bytes. Buffer sizes add the 8-byte
    // chunk header, hence 638 for sound. The index takes 16 bytes a chunk and two chunks a frame:
    // 32 * 5 = 160.
    const std::pair<size_t, uint32_t> u32[] = {
        {4, uint32_t(f.bytes.size() - 8)},
        {16, 294},
        {28, 56},
        {32, 14285},
        {36, (largest_video + 630) * 70},
        {40, 0},
        {44, 0x110},
        {48, n},
        {52, 0},
        {56, 2},
        {60, largest + 8},
        {64, 320},
        {68, 200},
        {72, 0},
        {76, 0},
        {80, 0},
        {84, 0},
        {92, 116},
        {104, 56},
        {116, 0},
        {120, 0},
        {124, 0},
        {128, 1},
        {132, 70},
        {136, 0},
        {140, n},
        {144, largest_video + 8},
        {148, 0xFFFFFFFFu},
        {152, 0},
        {168, 40},
        {172, 40},
        {176, 320},
        {180, 200},
        {192, 256000},
        {196, 0},
        {200, 0},
        {204, 0},
        {208, 0},
        {216, 94},
        {228, 56},
        {236, 0},
        {240, 0},
        {244, 0},
        {248, 0},
        {252, 1},
        {256, 22050},
        {260, 0},
        {264, 315 * n},
        {268, 638},
        {272, 0xFFFFFFFFu},
        {276, 2},
        {280, 0},
        {284, 0},
        {292, 18},
        {300, 22050},
        {304, 44100},
        {318, uint32_t(idx1 - 322)},
        {idx1 + 4, 32 * n},
    };
    for (const auto& [at, v] : u32) EXPECT_EQ(le32(&f.bytes[at]), v) << "at " << at;

    // The sound format starts at 296 and is 18 bytes long, so its last field, at 312, ends just
    // where the next list begins at 314.
    const std::pair<size_t, uint16_t> u16[] = {
        {156, 0}, {158, 0}, {160, 320}, {162, 200}, {184, 1}, {186, 32},
        {296, 1}, {298, 1}, {308, 2},   {310, 16},  {312, 0},
    };
    for (const auto& [at, v] : u16) EXPECT_EQ(le16(&f.bytes[at]), v) << "at " << at;
    EXPECT_EQ(idx1 + 8 + 32 * n, f.bytes.size()) << "idx1 ends the file";
}

// Seven frames with a key frame every third give fourteen chunks, video and sound in turn, with
// frames 0, 3 and 6 as key frames.
TEST(AviContainer, IndexListsEveryChunkInFileOrderWithKeyFlags) {
    rectest::ScratchDir tmp;
    std::vector<Image> images;
    for (int t = 0; t < 7; t++) images.push_back(rectest::scene_image(t));
    std::string path = tmp.file("idx.avi");
    ASSERT_EQ(rectest::write_recording(path, images, 3), REC_OK);
    AviFile f = parsed(path);
    ASSERT_TRUE(f.has_index);
    ASSERT_EQ(f.index.size(), 14u);
    ASSERT_EQ(f.chunks.size(), 14u);
    // Index offsets are relative to the movi code, not to the start of the file, so the first
    // chunk is at 4, just past the code.
    EXPECT_EQ(f.index[0].offset, 4u);
    for (size_t i = 0; i < f.index.size(); i++) {
        const auto& e = f.index[i];
        const auto& c = f.chunks[i];
        bool video = i % 2 == 0;
        EXPECT_EQ(e.id, video ? "00dc" : "01wb") << i;
        EXPECT_EQ(c.id, e.id) << i;
        EXPECT_EQ(e.offset, c.pos - f.movi_pos) << i;
        EXPECT_EQ(e.size, c.size) << i;
        // Sound chunks always carry the key flag. For video, i / 2 is the frame: entry 6 is frame
        // 3 and is flagged, entry 2 is frame 1 and is not.
        uint32_t flags = (!video || (i / 2) % 3 == 0) ? 0x10 : 0;
        EXPECT_EQ(e.flags, flags) << i;
        if (!video) {
            std::vector<int16_t> a = rectest::test_audio(uint32_t(i / 2));
            // Fatal, because the comparison below reads 630 bytes whatever the chunk's real size.
            ASSERT_EQ(c.size, 630u);
            EXPECT_EQ(std::memcmp(c.data.data(), a.data(), 630), 0) << i;
        }
    }
}

TEST(AviContainer, IndexGrowsPastItsFirstAllocation) {
    rectest::ScratchDir tmp;
    std::string path = tmp.file("many.avi");
    ASSERT_EQ(avi_create(path.c_str()), REC_OK);
    avi_write_headers();
    // Five entries past two full steps, so the index has to grow more than once and keep the
    // earlier entries each time.
    const uint32_t count = AVI_INDEX_STEP * 2 + 5;
    for (uint32_t i = 0; i < count; i++) {
        // Sizes cycle through 1, 2 and 3, so odd chunks, which need a padding byte, are mixed with
        // even ones. A slip in the padding would shift the offsets of the chunks that follow.
        uint8_t data[3] = {uint8_t(i), uint8_t(i >> 8), 0x5A};
        avi_write_chunk("01wb", data, 1 + i % 3, AVI_KEY_FRAME);
    }
    avi_finish(0, count);
    ASSERT_EQ(avi_status(), REC_OK);
    AviFile f = parsed(path);
    ASSERT_EQ(f.index.size(), count);
    ASSERT_EQ(f.chunks.size(), count);
    for (uint32_t i = 0; i < count; i++) {
        ASSERT_EQ(f.index[i].offset, f.chunks[i].pos - f.movi_pos) << i;
        ASSERT_EQ(f.index[i].size, 1 + i % 3) << i;
        ASSERT_EQ(f.chunks[i].data[0], uint8_t(i)) << i;
    }
}

TEST(AviContainer, FirstErrorWinsAndStopsEveryWrite) {
    rectest::ScratchDir tmp;
    std::string path = tmp.file("stop.avi");
    ASSERT_EQ(avi_create(path.c_str()), REC_OK);
    avi_write_headers();
    uint8_t data[630] = {};
    avi_write_chunk("01wb", data, 630, AVI_KEY_FRAME);
    // The reference for the refused writes below: the headers and one sound chunk are already in.
    uint32_t pos = avi_file_pos();
    avi_set_status(REC_SIZE_LIMIT);
    avi_set_status(REC_WRITE_ERROR);
    EXPECT_EQ(avi_status(), REC_SIZE_LIMIT);
    // Each way of writing is tried, from plain bytes up to a whole encoded frame. None may move
    // the position or add an index entry.
    avi_put(data, 10);
    avi_put_u32(7);
    avi_write_chunk("01wb", data, 630, AVI_KEY_FRAME);
    Image im = rectest::scene_image(0);
    std::vector<uint8_t> scratch(ZMBV_SCRATCH);
    zmbv_write_frame(im.data(), im.data(), scratch.data(), 1);
    EXPECT_EQ(avi_file_pos(), pos);
    EXPECT_EQ(avi_index_count(), 1u);
    // Finishing after a size limit still writes the index and the header, then keeps the status.
    avi_finish(0, 315);
    EXPECT_EQ(avi_status(), REC_SIZE_LIMIT);
    AviFile f = parsed(path);
    EXPECT_EQ(f.index.size(), 1u);
    // The second argument of avi_finish is the sound length in samples: 630 bytes of 16-bit sound
    // make 315.
    EXPECT_EQ(le32(&f.bytes[264]), 315u);
}

TEST(AviContainer, UnwritablePathFailsWithCreateStatus) {
    rectest::ScratchDir tmp;
    // Two different failures: a parent directory that does not exist, and a path that is itself a
    // directory.
    for (std::string path : {tmp.file("missing/dir/x.avi"), tmp.dir.string()}) {
        EXPECT_EQ(avi_create(path.c_str()), REC_CREATE_FAILED) << path;
        EXPECT_EQ(avi_status(), REC_CREATE_FAILED);
        avi_write_headers(); // nothing to write to, nothing happens
        avi_finish(0, 0);
        EXPECT_EQ(avi_status(), REC_CREATE_FAILED);
    }
    // A failed create must not leave directories behind that it made on the way.
    EXPECT_FALSE(std::filesystem::exists(tmp.file("missing")));
}

TEST(AviContainer, FullDeviceGivesWriteError) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // This device opens normally and fails writes as a full disk does, so the error can only show
    // once data is really written out.
    ASSERT_EQ(avi_create("/dev/full"), REC_OK);
    avi_write_headers();
    Image im = rectest::noise_image(3);
    std::vector<uint8_t> scratch(ZMBV_SCRATCH);
    for (int i = 0; i < 3; i++) zmbv_write_frame(im.data(), im.data(), scratch.data(), 1);
    EXPECT_EQ(avi_status(), REC_WRITE_ERROR);
    uint32_t pos = avi_file_pos();
    // Output is buffered, so the position may run somewhat past the point of failure, but not by
    // all three frames' worth without limit.
    EXPECT_LE(pos, AVI_FILE_BUFFER + 16384u);
    avi_finish(3, 945);
    EXPECT_EQ(avi_status(), REC_WRITE_ERROR);
    // Unlike after a size limit, finishing after a write error adds neither index nor anything
    // else.
    EXPECT_EQ(avi_file_pos(), pos);
}

// A file that stops growing part way (a full disk): the capture stops, the file is closed with
// no index and the header of its last sync (after the first frame), and what that header covers
// stays readable.
TEST(AviContainer, WriteErrorPartWayLeavesTheLastSyncAndNoIndex) {
    rectest::ScratchDir tmp;
    std::string path = tmp.file("short.avi");
    // The cap has to leave room for the whole first frame with its sound and yet cut into the
    // second; the checks on synced_end below depend on that.
    const rlim_t cap = 400000;
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    if (old.rlim_cur != RLIM_INFINITY && old.rlim_cur < cap) GTEST_SKIP() << "file size limit";
    // By default this signal ends the process when a file passes its limit. Ignored, it lets the
    // write fail with an error that the recorder can report.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old;
    // Only the soft limit is lowered; with the hard limit left alone, the old value can be set
    // again without special rights.
    lim.rlim_cur = cap;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);

    std::vector<Image> images;
    for (int i = 0; i < 4; i++) images.push_back(rectest::noise_image(uint32_t(i)));
    int status = rectest::write_recording(path, images, 1);

    // Put back before the outcome is checked, since a fatal check would leave the test early and
    // later tests in the process would inherit the cap.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(status, REC_WRITE_ERROR);
    std::vector<uint8_t> bytes = avitest::read_bytes(path);
    ASSERT_GE(bytes.size(), 326u);
    EXPECT_LE(bytes.size(), cap);
    // The sync after the first frame: its video and audio chunks, no more.
    ASSERT_EQ(std::string(reinterpret_cast<char*>(&bytes[326]), 4), "00dc");
    const uint32_t video = le32(&bytes[330]);
    // The first chunk's data starts at 334 and is padded to an even length; then come the sound's
    // 8-byte header and 630 bytes. A video chunk of 1001 bytes would give 334 + 1001 + 1 + 638 =
    // 1974, so a RIFF size of 1966 and a movi size of 1652.
    const uint32_t synced_end = 334 + video + (video & 1) + 8 + 630;
    EXPECT_LT(synced_end, bytes.size()) << "the second frame was written in part";
    EXPECT_EQ(le32(&bytes[4]), synced_end - 8) << "RIFF size of the last sync";
    EXPECT_EQ(le32(&bytes[48]), 1u) << "frame count of the last sync";
    EXPECT_EQ(le32(&bytes[318]), synced_end - 322) << "movi size of the last sync";
    EXPECT_EQ(le32(&bytes[264]), 315u) << "audio length of the last sync";
    // The first frame is whole: its size was patched and it decodes.
    ASSERT_EQ(std::string(reinterpret_cast<char*>(&bytes[326]), 4), "00dc");
    uint32_t size = le32(&bytes[330]);
    ASSERT_GT(size, 0u);
    ASSERT_LE(334 + size, bytes.size());
    // A new decoder has no earlier picture to build on, so this also shows that the first frame
    // stands by itself.
    avitest::ZmbvDecoder dec;
    ASSERT_EQ(avitest::zmbv_decode(&dec, &bytes[334], size), "");
    EXPECT_EQ(dec.image, images[0]);
}

// The index cannot grow: it grows at the end of a frame for the next frame's two chunks, so the
// failure ends the recording there, before a chunk without its entry is written; the file is
// finished with an entry for every chunk in it.
TEST(AviContainer, IndexGrowthFailureStopsWithNoMemory) {
    rectest::ScratchDir tmp;
    std::string path = tmp.file("nomem.avi");
    // The limit outlives this recording, so it is lifted again after avi_finish; otherwise later
    // tests could not grow their index.
    avi_set_index_limit(AVI_INDEX_STEP);
    ASSERT_EQ(avi_create(path.c_str()), REC_OK);
    avi_write_headers();
    uint8_t audio[630] = {};
    uint8_t video[10] = {};
    const uint32_t frames = AVI_INDEX_STEP / 2;
    // Stops one frame short, leaving two free entries. If the step were 8, frames would be 4, and
    // the loop would write 3 frames and 6 entries.
    for (uint32_t i = 0; i + 1 < frames; i++) {
        avi_write_chunk("00dc", video, sizeof video, 0x10);
        avi_write_chunk("01wb", audio, 630, 0x10);
    }
    EXPECT_EQ(avi_status(), REC_OK) << "room for the last frame that fits";
    Image a = rectest::scene_image(0), b = rectest::scene_image(1);
    std::vector<uint8_t> scratch(ZMBV_SCRATCH);
    zmbv_write_frame(a.data(), a.data(), scratch.data(), 1);
    // This sound chunk takes the last entry. It is still written whole; the failure comes from
    // making room afterwards.
    avi_write_chunk("01wb", audio, 630, 0x10);
    EXPECT_EQ(avi_status(), REC_NO_MEMORY) << "no room for the next frame";
    const uint32_t largest_video = avi_largest_video_chunk();
    const uint32_t pos = avi_file_pos();
    zmbv_write_frame(b.data(), a.data(), scratch.data(), 0);
    avi_write_chunk("01wb", audio, 630, 0x10);
    EXPECT_EQ(avi_file_pos(), pos) << "nothing written after the failure";
    // The refused frame must not count towards the maximum either, as that figure goes into the
    // header.
    EXPECT_EQ(avi_largest_video_chunk(), largest_video);
    avi_finish(frames, frames * 315);
    avi_set_index_limit(UINT32_MAX);
    EXPECT_EQ(avi_status(), REC_NO_MEMORY);

    AviFile f = parsed(path);
    ASSERT_EQ(f.index.size(), AVI_INDEX_STEP);
    ASSERT_EQ(f.chunks.size(), AVI_INDEX_STEP);
    for (size_t i = 0; i < f.chunks.size(); i++) {
        EXPECT_EQ(f.index[i].id, f.chunks[i].id) << i;
        EXPECT_EQ(f.index[i].offset, f.chunks[i].pos - f.movi_pos) << i;
    }
    // The file ends on a complete frame, picture and sound, not on a picture whose sound was
    // refused.
    EXPECT_EQ(f.chunks[AVI_INDEX_STEP - 2].id, "00dc");
    EXPECT_EQ(f.chunks.back().id, "01wb");
}
