// wav.cpp -- RIFF/WAVE reader: walks the chunks, converts PCM to 16-bit mono in blocks.
#include "sound/wav.h"

#include "platform/pc.h"
#include "sound/voices.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Sets both the read size and how often the load hook runs. At most 4 bytes per frame (16-bit
// stereo), a block fills the 512-byte raw buffer in wav_load exactly.
constexpr uint32_t BLOCK_FRAMES = 128;

// Little-endian fields read byte by byte; a field that cannot be read whole reads as 0.
uint32_t read_le(FILE* f, int bytes) {
    // The buffer limits bytes to 4.
    uint8_t b[4];
    if (std::fread(b, 1, size_t(bytes), f) != size_t(bytes)) return 0;
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; i--) v = (v << 8) | b[i];
    return v;
}

bool read_id(FILE* f, char id[4]) {
    return std::fread(id, 1, 4, f) == 4;
}

// For exits before the sample buffer exists: it closes the file but frees no memory.
int fail(FILE* f, int code) {
    std::fclose(f);
    return code;
}

} // namespace

// The slot is only picked here and stays free until sample_store fills it at the end, so a failed
// load leaves the slot table unchanged.
int wav_load(const char* path) {
    int slot = sample_free_slot();
    if (slot < 0) return WAV_NO_SLOT;
    FILE* f = pc_fopen(path, "rb");
    if (!f) return WAV_CANNOT_OPEN;

    char id[4];
    if (!read_id(f, id) || std::memcmp(id, "RIFF", 4) != 0) return fail(f, WAV_UNSUPPORTED);
    read_le(f, 4); // RIFF size, not trusted
    if (!read_id(f, id) || std::memcmp(id, "WAVE", 4) != 0) return fail(f, WAV_UNSUPPORTED);

    uint32_t channels = 1, bits = 8, rate = samples_mix_rate(), tag = 0;
    uint32_t data_length = 0;
    long data_start = 0;
    bool have_fmt = false, have_data = false;
    while (read_id(f, id)) {
        uint32_t size = read_le(f, 4);
        if (std::memcmp(id, "fmt ", 4) == 0) {
            long p = std::ftell(f);
            tag = read_le(f, 2);
            channels = read_le(f, 2);
            rate = read_le(f, 4);
            read_le(f, 4); // byte rate
            read_le(f, 2); // block align
            bits = read_le(f, 2);
            // Seeking from the chunk's start skips any extra format fields and the pad byte after
            // an odd size: 17 moves on by 18.
            if (p < 0 || std::fseek(f, p + long(size) + long(size & 1), SEEK_SET) != 0) break;
            have_fmt = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            data_length = size;
            data_start = std::ftell(f);
            have_data = data_start >= 0;
            break; // chunks after the data are not read
        } else if (std::fseek(f, long(size) + long(size & 1), SEEK_CUR) != 0) {
            break;
        }
    }
    // The walk stops at the data chunk, so a file whose fmt chunk comes later is also refused
    // here.
    if (!have_fmt || !have_data || tag != 1 || (bits != 8 && bits != 16) ||
        (channels != 1 && channels != 2))
        return fail(f, WAV_UNSUPPORTED);
    if (rate == 0) rate = samples_mix_rate();

    const uint32_t sample_bytes = bits / 8;
    const uint32_t frame_bytes = channels * sample_bytes;
    // An incomplete last frame is dropped: 1001 bytes of 16-bit stereo give 250 frames.
    const uint32_t frames = data_length / frame_bytes;
    if (frames == 0) return fail(f, WAV_UNSUPPORTED);
    if (frames > WAV_MAX_FRAMES) return fail(f, WAV_NO_MEMORY);
    auto* data = static_cast<int16_t*>(std::malloc(size_t(frames) * sizeof(int16_t)));
    if (!data) {
        pc_note_media_failure(path, ENOMEM);
        return fail(f, WAV_NO_MEMORY);
    }

    // From here on a failed seek or read no longer fails the load; the missing part becomes
    // silence.
    bool short_read = std::fseek(f, data_start, SEEK_SET) != 0;
    uint8_t raw[BLOCK_FRAMES * 4];
    uint32_t done = 0;
    while (done < frames && !short_read) {
        uint32_t n = frames - done < BLOCK_FRAMES ? frames - done : BLOCK_FRAMES;
        // A partly read block is dropped whole: if 300 frames are declared but 200 present, 128
        // are kept and 172 are silent.
        if (std::fread(raw, 1, n * frame_bytes, f) != n * frame_bytes) {
            short_read = true; // the rest of the sample stays silent
            break;
        }
        for (uint32_t i = 0; i < n; i++) {
            const uint8_t* p = raw + i * frame_bytes;
            int32_t s[2];
            // 8-bit samples are unsigned around 128, so 0 becomes -32768 and 255 becomes 32512.
            // Stereo is averaged in 32 bits, where the sum cannot overflow.
            for (uint32_t c = 0; c < channels; c++, p += sample_bytes)
                s[c] = bits == 16 ? int16_t(uint16_t(p[0] | (p[1] << 8)))
                                  : (int32_t(p[0]) - 128) * 256;
            data[done + i] = int16_t(channels == 2 ? (s[0] + s[1]) / 2 : s[0]);
        }
        done += n;
        if (SampleLoadHook hook = samples_load_hook()) hook();
    }
    if (std::ferror(f)) pc_note_media_failure(path, EIO);
    // malloc leaves the memory uninitialised, so the unread tail must be cleared.
    if (done < frames) std::memset(data + done, 0, size_t(frames - done) * sizeof(int16_t));
    std::fclose(f);
    // The slot owns data from here. bits stays the source width, even though the stored samples
    // are 16-bit.
    sample_store(slot, data, frames, rate, bits);
    return slot;
}
