// avi_reader.cpp -- test-side AVI/ZMBV reader; independent of the recorder's own code.
#include "support/avi_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace avitest {

uint16_t le16(const uint8_t* p) {
    // Both bytes are promoted to int before the shift, so nothing is lost: 0x34 0x12 gives 0x1234.
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t* p) {
    // The top byte is widened to uint32_t before its shift; as a plain int, a value of 0x80 or
    // more moved up by 24 would reach the sign bit.
    return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24;
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    // A stream that did not open yields no bytes, so an unreadable file looks like an empty one
    // and parse_avi then reports "not RIFF AVI".
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

static std::string fourcc(const uint8_t* p) {
    return std::string(reinterpret_cast<const char*>(p), 4);
}

// `at` is the first chunk after the "movi" code and `end` is one past the list; parse_avi has
// already checked that `end` lies inside the file. Chunks read before a fault stay in `out`.
static std::string parse_movi(const std::vector<uint8_t>& b, size_t at, size_t end, AviFile* out) {
    while (at < end) {
        if (end - at < 8) return "truncated chunk header in movi at " + std::to_string(at);
        Chunk c;
        c.id = fourcc(&b[at]);
        c.pos = at;
        c.size = le32(&b[at + 4]);
        // Widened before the pad is added, so a size field of 0xFFFFFFFF cannot wrap to 0 and pass
        // the bound below.
        size_t padded = size_t(c.size) + (c.size & 1);
        if (padded > end - at - 8)
            return "chunk " + c.id + " runs past movi at " + std::to_string(at);
        c.data.assign(b.begin() + long(at + 8), b.begin() + long(at + 8 + c.size));
        if (c.size & 1) {
            c.padded = true;
            c.pad_value = b[at + 8 + c.size];
        }
        out->chunks.push_back(std::move(c));
        at += 8 + padded;
    }
    return "";
}

std::string parse_avi(const std::vector<uint8_t>& b, AviFile* out) {
    *out = AviFile();
    out->bytes = b;
    if (b.size() < 12 || fourcc(&b[0]) != "RIFF" || fourcc(&b[8]) != "AVI ") return "not RIFF AVI";
    // The RIFF size leaves out its own 8-byte header: a file of 1000 bytes must say 992.
    if (le32(&b[4]) != b.size() - 8)
        return "RIFF size " + std::to_string(le32(&b[4])) + " vs file " + std::to_string(b.size());
    size_t at = 12;
    bool movi = false;
    while (at < b.size()) {
        if (b.size() - at < 8) return "truncated top-level chunk at " + std::to_string(at);
        std::string id = fourcc(&b[at]);
        uint32_t size = le32(&b[at + 4]);
        if (size_t(size) + (size & 1) > b.size() - at - 8)
            return id + " runs past the file at " + std::to_string(at);
        if (id == "LIST") {
            // A list's type code is the first 4 bytes of its body, so a smaller list has none to
            // read.
            if (size < 4) return "LIST too small";
            std::string type = fourcc(&b[at + 8]);
            if (type == "hdrl") out->hdrl_pos = at;
            if (type == "movi") {
                movi = true;
                out->movi_pos = at + 8;
                out->movi_size = size;
                // Chunks start after the 8-byte header and the 4-byte type, while the list's size
                // counts the type; hence 12 for the start but 8 for the end.
                std::string e = parse_movi(b, at + 12, at + 8 + size, out);
                if (!e.empty()) return e;
            }
        } else if (id == "idx1") {
            // Each index row is 16 bytes: id, flags, offset and size. The rows are stored as found
            // and not compared with the chunks.
            if (size % 16) return "idx1 size not a multiple of 16";
            out->has_index = true;
            out->index_size = size;
            for (size_t i = 0; i < size / 16; i++) {
                const uint8_t* e = &b[at + 8 + 16 * i];
                out->index.push_back({fourcc(e), le32(e + 4), le32(e + 8), le32(e + 12)});
            }
        }
        at += 8 + size + (size & 1);
    }
    return movi ? "" : "no movi list";
}

ZmbvDecoder::~ZmbvDecoder() {
    // `started` is set only once inflateInit has succeeded, so a decoder that never met a key
    // frame has nothing to free.
    if (started) inflateEnd(&z);
}

// Inflates one chunk, then either replaces the picture (key frame) or XORs the flagged blocks into
// it (delta). The zlib stream lives in `d` across calls, because a delta continues the stream its
// key frame began; chunks must therefore be given in recording order.
std::string zmbv_decode(ZmbvDecoder* d, const uint8_t* data, size_t size) {
    if (size < 1) return "empty chunk";
    size_t skip = 1;
    bool key = data[0] & 1;
    if (key) {
        static const uint8_t head[7] = {0x01, 0, 1, 1, 8, 16, 16};
        // All seven bytes must match, so a key frame with different parameters is refused rather
        // than misread.
        if (size < 7 || std::memcmp(data, head, 7) != 0) return "bad key frame header";
        skip = 7;
        // A key frame starts a new zlib stream, so the old one is released before z is cleared;
        // clearing first would lose its memory.
        if (d->started) inflateEnd(&d->z);
        d->z = z_stream{};
        if (inflateInit(&d->z) != Z_OK) return "inflateInit failed";
        d->started = true;
    } else if (!d->started) {
        return "delta frame before any key frame";
    }
    // The encoder's sync flush leaves this marker at the end of the chunk. The size test also
    // keeps the marker from overlapping the header.
    if (size < skip + 4 || std::memcmp(data + size - 4, "\x00\x00\xFF\xFF", 4) != 0)
        return "chunk does not end with 00 00 FF FF";
    // The largest valid frame is a delta with every block flagged: 520 + 256000 = 256520 bytes.
    // The extra room lets a somewhat oversized frame inflate and be reported by its length.
    std::vector<uint8_t> out(256000 + 4096);
    d->z.next_in = const_cast<Bytef*>(data + skip);
    d->z.avail_in = uInt(size - skip);
    d->z.next_out = out.data();
    d->z.avail_out = uInt(out.size());
    int r = inflate(&d->z, Z_SYNC_FLUSH);
    // Z_STREAM_END is refused as well, since the stream has to stay open for the next delta.
    if (r != Z_OK) return "inflate returned " + std::to_string(r);
    if (d->z.avail_in != 0) return "input left over: " + std::to_string(d->z.avail_in);
    out.resize(out.size() - d->z.avail_out);
    // Kept before the length checks, so the data can still be examined when one of them fails.
    d->inflated = out;
    if (key) {
        if (out.size() != 256000) return "key frame inflates to " + std::to_string(out.size());
        d->image = out;
        return "";
    }
    // The table has 2 bytes for each of 260 blocks, 20 across and 13 down.
    size_t need = 520;
    if (out.size() < need) return "delta frame shorter than its block table";
    for (int blk = 0; blk < 260; blk++) {
        // Bit 0 of the first byte says that XOR data follows. The other bits and the second byte
        // must be zero, so a block with a motion vector is refused.
        if (out[2 * blk] & ~1u || out[2 * blk + 1])
            return "motion vector in block " + std::to_string(blk);
        // The bottom row has 8 lines, as 200 = 12 * 16 + 8. A flagged block there takes 512 bytes,
        // elsewhere 1024: with blocks 5 and 245 flagged, need is 520 + 1024 + 512 = 2056.
        if (out[2 * blk] & 1) need += 16 * (blk / 20 == 12 ? 8 : 16) * 4;
    }
    if (out.size() != need)
        return "delta frame inflates to " + std::to_string(out.size()) + ", needs " +
               std::to_string(need);
    // The exact length is known by now, so src cannot pass the end, and a rejected delta has left
    // the picture untouched. Block 25, for example, is row 1, column 5, and starts at byte 16 *
    // 1280 + 5 * 64 = 20800.
    size_t src = 520;
    for (int blk = 0; blk < 260; blk++) {
        if (!(out[2 * blk] & 1)) continue;
        int bi = blk / 20, bj = blk % 20, rows = bi == 12 ? 8 : 16;
        for (int k = 0; k < rows; k++)
            for (int x = 0; x < 64; x++)
                d->image[size_t(bi * 16 + k) * 1280 + size_t(bj) * 64 + size_t(x)] ^= out[src++];
    }
    return "";
}

std::string read_recording(const AviFile& avi,
                           const std::function<void(const std::vector<uint8_t>& image)>& frame,
                           const std::function<void(const std::vector<uint8_t>& pcm)>& sound) {
    // One decoder serves the whole recording, since each delta builds on the picture before it.
    ZmbvDecoder dec;
    for (const Chunk& c : avi.chunks) {
        if (c.id == "01wb") sound(c.data);
        if (c.id != "00dc") continue;
        const std::string fault = zmbv_decode(&dec, c.data.data(), c.data.size());
        if (!fault.empty()) return fault;
        // The callback gets a reference to the decoder's own image, which the next video chunk
        // changes; a caller that keeps pictures must copy them.
        frame(dec.image);
    }
    return "";
}

Token lit(uint32_t v) {
    // Distance is 0 for every literal, so == compares literals by value alone.
    return {false, v, 0};
}
Token match(uint32_t length, uint32_t distance) {
    return {true, length, distance};
}

namespace {

struct BitReader {
    const uint8_t* p;
    size_t size;
    size_t bit = 0;
    // Stays set once data has run out. Reads then return 0 instead of failing, so callers must
    // test it before they believe a value.
    bool overrun = false;
    uint32_t get(int n) { // least significant bit first
        uint32_t v = 0;
        for (int i = 0; i < n; i++, bit++) {
            if (bit / 8 >= size) {
                overrun = true;
                return 0;
            }
            v |= uint32_t((p[bit / 8] >> (bit % 8)) & 1) << i;
        }
        return v;
    }
    // Deflate packs Huffman codes from their top bit but other fields from their lowest. Bits
    // arriving as 1, 1, 0 are 6 here and 3 from get(3).
    uint32_t huff(int n, uint32_t code) { // n more code bits, most significant first
        for (int i = 0; i < n; i++) code = (code << 1) | get(1);
        return code;
    }
};

// Base and extra bit count for length symbols 257 to 285. Symbol 266 is entry 9: base 13 plus one
// extra bit, so length 13 or 14.
const uint16_t LBASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t LEXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                            2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t DBASE[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                            33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                            1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t DEXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

} // namespace

std::string parse_fixed_block(const uint8_t* data, size_t size, std::vector<Token>* out) {
    BitReader br{data, size};
    if (br.get(1) != 0) return "final block";
    if (br.get(2) != 1) return "not a fixed Huffman block";
    for (;;) {
        // Codes are 7, 8 or 9 bits long, so the shortest is tried first and bits are added until a
        // range fits. Seven-bit codes 0 to 23 are symbols 256 to 279.
        uint32_t code = br.huff(7, 0), sym;
        if (code <= 23)
            sym = 256 + code;
        else {
            // Eight bits cover literals 0 to 143 and symbols 280 to 287; anything higher needs a
            // ninth bit. The bits 110010001 read as 0xC8, then 0x191, which gives 144 + 1 = 145.
            code = br.huff(1, code);
            if (code >= 0x30 && code <= 0xBF)
                sym = code - 0x30;
            else if (code >= 0xC0 && code <= 0xC7)
                sym = 280 + code - 0xC0;
            else
                sym = 144 + br.huff(1, code) - 0x190;
        }
        // Must come before the test for 256: missing bits read as 0, and seven zeros are the
        // end-of-block code.
        if (br.overrun) return "ran out of data inside the block";
        if (sym < 256) {
            out->push_back(lit(sym));
            continue;
        }
        if (sym == 256) break;
        // Symbols 286 and 287 can be coded but have no entry in the length tables.
        if (sym > 285) return "bad length symbol " + std::to_string(sym);
        uint32_t li = sym - 257;
        uint32_t length = LBASE[li] + br.get(LEXTRA[li]);
        // Distance codes are five plain bits, top bit first; 30 and 31 have no table entry.
        uint32_t dc = br.huff(5, 0);
        if (dc > 29) return "bad distance code";
        uint32_t distance = DBASE[dc] + br.get(DEXTRA[dc]);
        if (br.overrun) return "ran out of data inside a match";
        out->push_back(match(length, distance));
    }
    if (br.get(1) != 0 || br.get(2) != 0) return "no stored block after the end of block";
    // A stored block's length fields start on a byte boundary: after 13 bits, that is byte 2.
    size_t byte = (br.bit + 7) / 8;
    if (br.overrun || size - byte != 4 || std::memcmp(data + byte, "\x00\x00\xFF\xFF", 4) != 0)
        return "sync flush is not the last 4 bytes";
    return "";
}

// Collects what the command prints and sets *status to its wait status, or -1 when it could not be
// started. The pipe is read to its end before pclose, so a talkative child does not stall on a
// full pipe.
static std::string run(const std::string& cmd, int* status) {
    std::string text;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        *status = -1;
        return text;
    }
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    *status = pclose(p);
    return text;
}

bool ffmpeg_available() {
    int st = 0;
    run("ffmpeg -version >/dev/null 2>&1 && ffprobe -version >/dev/null 2>&1", &st);
    return st == 0;
}

std::string ffmpeg_decode_rgb24(const std::string& avi, std::vector<uint8_t>* rgb) {
    std::string raw = avi + ".rgb";
    int st = 0;
    // Passthrough writes each frame once as stored, where a constant rate could repeat or drop
    // some.
    std::string msg =
        run("ffmpeg -nostdin -v error -y -i '" + avi +
                "' -map 0:v -fps_mode passthrough -f rawvideo -pix_fmt rgb24 '" + raw + "' 2>&1",
            &st);
    if (st != 0) return "ffmpeg failed: " + msg;
    *rgb = read_bytes(raw);
    std::remove(raw.c_str());
    // Error messages count as a fault even when ffmpeg exits with 0; "" means it was silent.
    return msg;
}

std::string ffmpeg_warnings(const std::string& avi) {
    int st = 0;
    // The order of the redirections matters: stderr goes to the pipe first, then stdout alone is
    // discarded.
    std::string msg =
        run("ffprobe -v warning -show_streams -count_frames '" + avi + "' 2>&1 >/dev/null", &st);
    msg += run("ffmpeg -nostdin -v warning -i '" + avi + "' -f null - 2>&1", &st);
    // The ffmpeg program says this of every mono PCM stream without a channel mask (a plain mono
    // .wav file too): it is about its own defaults, not about the file.
    std::string kept, line;
    for (size_t at = 0; at < msg.size();) {
        size_t end = msg.find('\n', at);
        if (end == std::string::npos) end = msg.size();
        line = msg.substr(at, end - at);
        if (line.rfind("Guessed Channel Layout for Input Stream", 0) != 0 && !line.empty())
            kept += line + "\n";
        at = end + 1;
    }
    return kept;
}

// Reads 4 bytes per pixel and drops the fourth: 10, 20, 30, 0 becomes 30, 20, 10.
std::vector<uint8_t> bgr0_to_rgb24(const uint8_t* image, size_t pixels) {
    std::vector<uint8_t> rgb(pixels * 3);
    for (size_t i = 0; i < pixels; i++) {
        rgb[3 * i] = image[4 * i + 2];
        rgb[3 * i + 1] = image[4 * i + 1];
        rgb[3 * i + 2] = image[4 * i];
    }
    return rgb;
}

} // namespace avitest
