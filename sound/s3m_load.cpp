// s3m_load.cpp -- reads a Scream Tracker 3 module into the player's records, and frees it.
#include "platform/pc.h"
#include "sound/s3m_player.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Loads a module in one pass over a single open file. module_load checks the mark, reads the
// header and tables, then calls load_instrument and load_pattern slot by slot, and these attach
// malloc'd data to the shared records. The variables here are the state of that pass. The read
// helpers set read_error instead of returning a status, so a caller can read a run of fields and
// test it once. module_unload frees the data; it runs before a load and after a late failure.
FILE* load_file = nullptr;
const char* load_path = ""; // the module being loaded, for a failure to name
bool read_error = false;    // sticky: a read came short since the load began
uint64_t sample_memory = 0; // bytes of sample data held by the module being loaded

// Callers may ignore the result, because a failure also sets read_error, which stays set for the
// rest of the load.
bool seek_to(uint64_t offset) {
    if (offset > 0x7FFFFFFFFFFFull || std::fseek(load_file, long(offset), SEEK_SET) != 0) {
        read_error = true;
        return false;
    }
    return true;
}

uint8_t read_u8() {
    int c = std::fgetc(load_file);
    if (c == EOF) {
        read_error = true;
        return 0;
    }
    return uint8_t(c);
}

// Low byte first. Once read_error is set the result is 0, even if these two bytes arrived.
uint16_t read_u16() {
    uint16_t lo = read_u8();
    uint16_t hi = read_u8();
    if (read_error) return 0;
    return uint16_t(lo | (hi << 8));
}

uint32_t read_u32() {
    uint32_t lo = read_u16();
    uint32_t hi = read_u16();
    if (read_error) return 0;
    return lo | (hi << 16);
}

// Runs after each block of sample or pattern data, so the host gets control during a long load.
void call_hook() {
    if (s3m_song.load_hook) s3m_song.load_hook();
}

// Reads one instrument's sample data, converted to 8-bit unsigned mono.
int load_sample_data(S3mInstrument& ins, uint64_t offset, int bytes_per_sample, int channels) {
    // Length counts frames, and a frame takes one byte once converted, so 16-bit or stereo data
    // costs no more here than 8-bit mono.
    if (sample_memory + ins.length > S3M_SAMPLE_MEMORY_LIMIT) return 4;
    uint8_t* data = static_cast<uint8_t*>(std::malloc(ins.length));
    if (!data) {
        pc_note_media_failure(load_path, ENOMEM);
        return 4;
    }
    sample_memory += ins.length;
    uint8_t block[128 * 2];
    uint32_t reached0 = 0;
    for (int ch = 0; ch < channels; ch++) {
        // The channels are stored one after the other, not interleaved: with 1000 frames of 16-bit
        // data the second one starts 2000 bytes after the first.
        uint64_t start = offset + uint64_t(ch) * ins.length * uint32_t(bytes_per_sample);
        // This bypasses seek_to so that missing sample data does not set read_error; a truncated
        // module still loads, with silence in the gap.
        if (start > 0x7FFFFFFFFFFFull || std::fseek(load_file, long(start), SEEK_SET) != 0) break;
        uint32_t done = 0;
        while (done < ins.length) {
            uint32_t n = ins.length - done;
            if (n > 128) n = 128;
            size_t want = size_t(n) * size_t(bytes_per_sample);
            if (std::fread(block, 1, want, load_file) != want) break;
            for (uint32_t i = 0; i < n; i++) {
                // Takes the last byte of the sample, which for 16-bit data is the high byte: frame
                // 3 uses block[7].
                uint8_t b = block[i * uint32_t(bytes_per_sample) + uint32_t(bytes_per_sample) - 1];
                // Signed data is shifted so that silence lands on 128: -128 becomes 0 and 127
                // becomes 255.
                int v = s3m_song.signed_samples ? int(int8_t(b)) + 128 : int(b);
                if (ch == 0)
                    data[done + i] = uint8_t(v);
                else
                    data[done + i] = uint8_t((v + data[done + i]) / 2);
            }
            done += n;
            call_hook();
        }
        if (ch == 0) reached0 = done;
    }
    // Filling after both channels also overwrites whatever the second one averaged into frames the
    // first never reached.
    if (reached0 < ins.length) std::memset(data + reached0, 128, ins.length - reached0);
    // The record owns the buffer from here on. The failure returns above come before this, so
    // load_instrument can reset the record without leaking.
    ins.data = data;
    return 0;
}

// Returns 0 for an unused slot, leaving a default record without data; 2 means a short read and 4
// a memory failure.
int load_instrument(S3mInstrument& ins, uint32_t parapointer) {
    ins = S3mInstrument{};
    if (parapointer == 0) return 0;
    uint64_t base = uint64_t(parapointer) * 16;
    seek_to(base);
    uint8_t type = read_u8();
    seek_to(base + 0x0D);
    // The sample's position is split, high byte first: 0x01 and then 0x2345 make 0x12345, in units
    // of 16 bytes.
    uint32_t seg_high = read_u8();
    uint32_t seg_low = read_u16();
    uint32_t length = read_u32();
    uint32_t loop_begin = read_u32();
    uint32_t loop_end = read_u32();
    uint8_t volume = read_u8();
    read_u8(); // reserved
    uint8_t packing = read_u8();
    uint8_t flags = read_u8();
    uint32_t c4speed = read_u32();
    if (read_error) return 2;
    // Other types, packed data and empty samples are not errors; the slot just stays silent. The
    // mixer can therefore rely on a length of at least 1 wherever data is set.
    if (type != 1 || packing != 0 || length == 0) return 0;
    ins.loop = (flags & 1) != 0;
    ins.loop_start = loop_begin;
    ins.loop_end = loop_end;
    ins.volume = volume > 64 ? 64 : volume;
    // A speed of 0 would make note_to_period return 0 for each note.
    ins.c4speed = c4speed ? c4speed : 8363;
    ins.length = length;
    uint64_t offset = uint64_t((seg_high << 16) | seg_low) * 16;
    int r = load_sample_data(ins, offset, (flags & 4) ? 2 : 1, (flags & 2) ? 2 : 1);
    if (r != 0) ins = S3mInstrument{};
    return r;
}

int load_pattern(S3mPattern& pat, uint32_t parapointer) {
    pat = S3mPattern{};
    if (parapointer == 0) return 0;
    seek_to(uint64_t(parapointer) * 16);
    uint32_t length = read_u16();
    if (read_error) return 2;
    if (length == 0) return 0;
    // An event takes at most 6 bytes, so one that starts on the last data byte reads 5 bytes past
    // it, within the 8 spare ones.
    uint8_t* data = static_cast<uint8_t*>(std::malloc(length + 8));
    if (!data) {
        pc_note_media_failure(load_path, ENOMEM);
        return 4;
    }
    std::memset(data + length, 0, 8);
    uint32_t done = 0;
    while (done < length) {
        uint32_t n = length - done;
        if (n > 256) n = 256;
        if (std::fread(data + done, 1, n, load_file) != n) {
            // The lost part reads as empty rows, so a truncated pattern is kept rather than
            // refused.
            std::memset(data + done, 0, length - done);
            break;
        }
        done += n;
        call_hook();
    }
    pat.data = data;
    pat.length = length;
    // Row index: each row ends with a 0 byte.
    int row = 0;
    pat.row_offset[0] = 0;
    // Steps over events by the same flag bits that row_decode reads, so the two must agree. The
    // bytes 00 21 3C 01 00 put row 1 at offset 1 and row 2 at offset 5.
    uint32_t pos = 0;
    while (pos < length && row < S3M_ROWS - 1) {
        uint8_t b = data[pos++];
        if (b == 0) {
            pat.row_offset[++row] = pos;
            continue;
        }
        if (b & 0x20) pos += 2;
        if (b & 0x40) pos += 1;
        if (b & 0x80) pos += 2;
    }
    // Rows the data never reaches start at its end, where row_decode finds nothing.
    for (int r = row + 1; r < S3M_ROWS; r++) pat.row_offset[r] = length;
    return 0;
}

int fail(int result, bool unload) {
    // The stream's error flag has to be read before fclose. It tells a device error from a file
    // that is merely short.
    if (std::ferror(load_file)) pc_note_media_failure(load_path, EIO);
    std::fclose(load_file);
    load_file = nullptr;
    if (unload) module_unload();
    return result;
}

} // namespace

void module_set_load_hook(ModuleHook hook) {
    s3m_song.load_hook = hook;
}

// Returns 0 on success, 1 if the file cannot be opened, 2 if it is short, 3 if the mark is wrong
// and 4 for lack of memory. The previous module is gone even when the load fails.
int module_load(const char* path) {
    module_unload();
    load_file = pc_fopen(path, "rb");
    if (!load_file) return 1;
    // Only the pointer is kept, so the caller's string must last for the whole load.
    load_path = path;
    read_error = false;
    sample_memory = 0;
    S3mSong& s = s3m_song;

    seek_to(0x2C);
    char mark[4];
    for (char& m : mark) m = char(read_u8());
    if (read_error) return fail(2, false);
    if (std::memcmp(mark, "SCRM", 4) != 0) return fail(3, false);

    seek_to(0x20);
    uint32_t file_orders = read_u16();
    uint32_t file_instruments = read_u16();
    uint32_t file_patterns = read_u16();
    uint16_t flags = read_u16();
    uint16_t version = read_u16();
    uint16_t format = read_u16();

    s.extended_mode = (version & 0xF000) == 0x4000 && version != 0x4100;
    s.fast_volume_slides = !s.extended_mode && ((flags & 0x40) || version == 0x1300);
    s.period_shift = s.extended_mode ? 8 : 0;
    // Must be set before the instruments load, because load_sample_data converts by it.
    s.signed_samples = format == 1;

    seek_to(0x30);
    uint8_t g = read_u8();
    uint8_t speed = read_u8();
    uint8_t tempo = read_u8();
    uint8_t master = read_u8();
    s.speed = (speed == 0 || (speed == 255 && !s.extended_mode)) ? 6 : speed;
    s.tempo = tempo >= 33 ? tempo : 125;
    s.master_volume = master & 0x7F;

    seek_to(0x40);
    uint8_t settings[S3M_FILE_CHANNELS];
    for (uint8_t& b : settings) b = read_u8();
    if (read_error) return fail(2, false);
    int taken = 0;
    for (int ch = 0; ch < S3M_FILE_CHANNELS; ch++) {
        // Mixer channels are handed out in file order: settings 0, 255, 8 map to 0, none, 1. A
        // file channel without one can still carry song-wide commands.
        if (settings[ch] < 16 && taken < S3M_MAX_CHANNELS)
            s.channel_map[ch] = uint8_t(taken++);
        else
            s.channel_map[ch] = S3M_NO_CHANNEL;
    }
    s.channel_count = taken;

    seek_to(0x60);
    for (uint32_t i = 0; i < file_orders; i++) {
        uint8_t o = read_u8();
        // Entries beyond the array are still read, because the pointer tables follow directly
        // after them.
        if (i < S3M_MAX_ORDERS) s.orders[i] = o;
    }
    uint32_t ins_pointers[S3M_MAX_INSTRUMENTS] = {};
    uint32_t pat_pointers[S3M_MAX_PATTERNS] = {};
    for (uint32_t i = 0; i < file_instruments; i++) {
        uint16_t p = read_u16();
        if (i < S3M_MAX_INSTRUMENTS) ins_pointers[i] = p;
    }
    for (uint32_t i = 0; i < file_patterns; i++) {
        uint16_t p = read_u16();
        if (i < S3M_MAX_PATTERNS) pat_pointers[i] = p;
    }
    std::memcpy(s.channel_settings, settings, sizeof settings);
    s.order_count = int(file_orders < S3M_MAX_ORDERS ? file_orders : S3M_MAX_ORDERS);
    s.instrument_count =
        int(file_instruments < S3M_MAX_INSTRUMENTS ? file_instruments : S3M_MAX_INSTRUMENTS);
    s.pattern_count = int(file_patterns < S3M_MAX_PATTERNS ? file_patterns : S3M_MAX_PATTERNS);
    if (read_error) return fail(2, true);

    int result = 0;
    for (int i = 0; i < s.instrument_count && result == 0; i++)
        result = load_instrument(s3m_instruments[i], ins_pointers[i]);
    for (int i = 0; i < s.pattern_count && result == 0; i++)
        result = load_pattern(s3m_patterns[i], pat_pointers[i]);
    std::fclose(load_file);
    load_file = nullptr;
    if (result != 0) {
        module_unload();
        return result;
    }

    int pos = 0;
    while (pos < s.order_count && s.orders[pos] == 254) pos++;
    // A module with nothing to play counts as loaded but never starts.
    if (pos >= s.order_count || s.orders[pos] == 255) {
        s.loaded = true;
        s.playing = false;
        return 0;
    }
    s.order_pos = pos;
    s.row = 0;
    s.pattern = s.orders[pos] < s.pattern_count ? s.orders[pos] : 0;
    // With both ticks_left and frames_left at 0, the first mix_music call runs a tick at once, and
    // that tick decodes the starting row.
    s.ticks_left = 0;
    s.tick_index = 0;
    s.frames_left = 0;
    s.frames_per_tick = 1;
    s.global_volume = g <= 64 ? g * 2 : 128;
    s.jump_flag = false;
    s.jump_order = 0;
    s.break_flag = false;
    s.break_row = 0;
    s.loop_jump = false;
    s.loop_start_row = 0;
    s.loop_count = 0;
    s.pattern_delay = 0;
    s.extra_ticks = 0;
    for (int ch = 0; ch < S3M_MAX_CHANNELS; ch++) channel_reset(ch);
    pattern_channels_reset();
    s.loaded = true;
    s.playing = true;
    return 0;
}

// Can be called with nothing loaded, since free accepts null and the records are reset after it,
// which also prevents a second free.
void module_unload() {
    S3mSong& s = s3m_song;
    s.playing = false;
    s.loaded = false;
    s.paused = false;
    s.wrapped = false;
    s.music_fade = MusicFade{};
    for (S3mInstrument& ins : s3m_instruments) {
        std::free(ins.data);
        ins = S3mInstrument{};
    }
    for (S3mPattern& pat : s3m_patterns) {
        std::free(pat.data);
        pat = S3mPattern{};
    }
    for (int ch = 0; ch < S3M_MAX_CHANNELS; ch++) channel_reset(ch);
    s.order_count = 0;
    s.instrument_count = 0;
    s.pattern_count = 0;
    s.channel_count = 0;
}
