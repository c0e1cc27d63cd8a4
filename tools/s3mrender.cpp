// s3mrender.cpp -- renders an S3M module through the show's player into a WAV file.
//
// Usage: s3mrender IN.s3m OUT.wav [seconds]
// 22050 Hz mono 16-bit, rendered by mix_music in pieces of 256 frames as the driver asks for them.
// Without a length the song plays once: until it wraps to its first order, or until a jump or a
// break leads back to a row it has already played.
#include "sound/module.h"
#include "sound/s3m_player.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr uint32_t RATE = 22050;
constexpr uint32_t PIECE = 256;
constexpr uint32_t MAX_ONE_PASS_SECONDS = 30 * 60;

void put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

bool write_wav(const char* path, const std::vector<int16_t>& frames) {
    std::vector<uint8_t> h;
    uint32_t bytes = uint32_t(frames.size() * 2);
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    put32(h, 36 + bytes);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(h, 16);
    put16(h, 1); // PCM
    put16(h, 1); // mono
    put32(h, RATE);
    put32(h, RATE * 2);
    put16(h, 2);
    put16(h, 16);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    put32(h, bytes);
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(h.data(), 1, h.size(), f) == h.size();
    for (int16_t s : frames) {
        uint8_t b[2] = {uint8_t(uint16_t(s)), uint8_t(uint16_t(s) >> 8)};
        ok = ok && std::fwrite(b, 1, 2, f) == 2;
    }
    return std::fclose(f) == 0 && ok;
}

// Renders the song once. Stops at the start of the row that follows a wrap, or of a row that a
// jump or break leads back to.
void render_once(std::vector<int16_t>& out) {
    std::vector<uint8_t> visited(S3M_MAX_ORDERS * S3M_ROWS, 0);
    bool wrapped = false;
    int16_t piece[PIECE];
    const uint64_t cap = uint64_t(MAX_ONE_PASS_SECONDS) * RATE;
    while (s3m_song.playing && out.size() < cap) {
        uint32_t n = PIECE;
        if (s3m_song.frames_left == 0 && s3m_song.ticks_left == 0) {
            // The next frame starts a row.
            if (wrapped) break;
            int key = s3m_song.order_pos * S3M_ROWS + s3m_song.row;
            bool jumped = s3m_song.jump_flag || s3m_song.break_flag;
            if (visited[key] && jumped) break;
            visited[key] = 1;
        }
        if (s3m_song.frames_left > 0 && s3m_song.frames_left < n) n = s3m_song.frames_left;
        mix_music(piece, n);
        out.insert(out.end(), piece, piece + n);
        if (module_take_wrapped()) wrapped = true;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: s3mrender IN.s3m OUT.wav [seconds]\n");
        return 2;
    }
    double seconds = argc == 4 ? std::atof(argv[3]) : 0.0;
    if (argc == 4 && !(seconds > 0)) {
        std::fprintf(stderr, "s3mrender: bad length %s\n", argv[3]);
        return 2;
    }
    module_set_rate(RATE);
    std::string in = std::filesystem::absolute(argv[1]).string();
    int r = module_load(in.c_str());
    if (r != 0) {
        std::fprintf(stderr, "s3mrender: cannot load %s (result %d)\n", argv[1], r);
        return 1;
    }
    std::vector<int16_t> out;
    if (argc == 4) {
        out.resize(size_t(seconds * RATE));
        for (size_t i = 0; i < out.size(); i += PIECE) {
            size_t n = out.size() - i < PIECE ? out.size() - i : PIECE;
            mix_music(out.data() + i, uint32_t(n));
        }
    } else {
        render_once(out);
    }
    module_unload();
    if (!write_wav(argv[2], out)) {
        std::fprintf(stderr, "s3mrender: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
