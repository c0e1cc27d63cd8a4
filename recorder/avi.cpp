// avi.cpp -- AVI container of a recording: interleaved 00dc/01wb chunks, idx1, patched header.
#include "recorder/avi.h"

#include "platform/pc.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Header fields filled in at the end, in the order avi_finish patches them.
enum Patch {
    PATCH_MOVI_SIZE,
    PATCH_RIFF_SIZE,
    PATCH_MAX_BYTES,
    PATCH_TOTAL_FRAMES,
    PATCH_BUFFER,
    PATCH_VIDEO_LENGTH,
    PATCH_VIDEO_BUFFER,
    PATCH_AUDIO_LENGTH,
    PATCH_AUDIO_BUFFER,
    PATCH_COUNT
};

FILE* file = nullptr;
char* file_buffer = nullptr;
// Read by the capture while the encoder writes on the worker: atomic. The rest of this state is
// only touched by whoever writes (the worker while jobs are queued, the capture after a drain).
std::atomic<int> status{REC_OK};
std::atomic<uint32_t> file_pos{0};
uint32_t movi_pos = 0;
IndexEntry* entries = nullptr;
uint32_t index_count = 0;
std::atomic<uint32_t> index_capacity{0}; // read by the capture to know when to grow it ahead
uint32_t largest_chunk = 0;
uint32_t largest_video = 0;
uint32_t patch_pos[PATCH_COUNT];
uint32_t index_limit = UINT32_MAX;

// The recording is written under a name of its own beside the file asked for and takes that
// file's name when it ends (a device such as /dev/null is written in place).
constexpr size_t NAME_SIZE = 4400;
constexpr uint32_t CHUNKS_PER_SYNC = 70; // audio chunks (frames) between two header syncs
char final_name[NAME_SIZE];
char temp_name[NAME_SIZE];
bool in_place = false;
char cause[NAME_SIZE + 200]; // why the status is what it is, when the system said
uint32_t video_chunks = 0;
uint32_t audio_chunks = 0;
uint32_t audio_samples = 0;
uint32_t synced_frames = 0; // video chunks the header covered at its last sync
uint32_t kept_frames = 0;   // after avi_finish: the frames of the file left behind
char kept_name[NAME_SIZE];  // ... and its name, "" for none

void note_cause(const char* text) {
    if (!cause[0] && text) std::snprintf(cause, sizeof cause, "%s", text);
}

// Adds a sentence to the cause (after what is there, if anything).
void append_cause(const char* text) {
    const size_t used = std::strlen(cause);
    if (std::snprintf(cause + used, sizeof cause - used, "%s%s", used ? "; " : "", text) < 0)
        cause[used] = 0;
}

void note_errno(int code) {
    if (code) note_cause(std::strerror(code));
}

// Creates the file to write under a partial name beside the resolved name `final`, the first
// one free of the platform's names for it.
FILE* create_temp(const char* final) {
    for (int n = 1; n <= 100; n++) {
        if (!pc_partial_name(final, n, temp_name, sizeof temp_name)) {
            errno = ENAMETOOLONG;
            return nullptr;
        }
        errno = 0;
        if (FILE* f = pc_fopen(temp_name, "wbx")) return f;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

// Writes the header fields that hold sizes and counts for the file as it ends at `end`, the
// movi list closing there: a file cut off after this (a killed run) is read up to here.
void patch_sizes(uint32_t end, uint32_t frames, uint32_t samples) {
    avi_patch_u32(patch_pos[PATCH_MOVI_SIZE], end - (patch_pos[PATCH_MOVI_SIZE] + 4));
    avi_patch_u32(patch_pos[PATCH_RIFF_SIZE], file_pos - 8);
    avi_patch_u32(patch_pos[PATCH_MAX_BYTES], (largest_video + AVI_AUDIO_CHUNK) * 70);
    avi_patch_u32(patch_pos[PATCH_TOTAL_FRAMES], frames);
    avi_patch_u32(patch_pos[PATCH_BUFFER], largest_chunk + 8);
    avi_patch_u32(patch_pos[PATCH_VIDEO_LENGTH], frames);
    avi_patch_u32(patch_pos[PATCH_VIDEO_BUFFER], largest_video + 8);
    avi_patch_u32(patch_pos[PATCH_AUDIO_LENGTH], samples);
    avi_patch_u32(patch_pos[PATCH_AUDIO_BUFFER], AVI_AUDIO_CHUNK + 8);
}

// About once a second of video: the sizes and counts so far, flushed to the file. The final
// patches overwrite every one of these fields, so the finished file does not depend on them.
void sync_headers() {
    if (status != REC_OK || !file) return;
    patch_sizes(file_pos, video_chunks, audio_samples);
    if (status == REC_OK && std::fflush(file) != 0) {
        note_errno(errno);
        avi_set_status(REC_WRITE_ERROR);
    }
    if (status == REC_OK) synced_frames = video_chunks;
}

void free_buffers() {
    std::free(file_buffer);
    file_buffer = nullptr;
    std::free(entries);
    entries = nullptr;
    index_count = 0;
    index_capacity = 0;
}

// Starts a list: its code, a zero size and its type; returns the size field's position.
uint32_t begin_list(const char* list, const char* type) {
    avi_put_fourcc(list);
    uint32_t at = file_pos;
    avi_put_u32(0);
    avi_put_fourcc(type);
    return at;
}

// Patches the size of the list whose size field is at `at`: from after the field to here.
void end_list(uint32_t at) {
    avi_patch_u32(at, file_pos - at - 4);
}

void put_rect(uint16_t l, uint16_t t, uint16_t r, uint16_t b) {
    avi_put_u16(l);
    avi_put_u16(t);
    avi_put_u16(r);
    avi_put_u16(b);
}

} // namespace

int avi_create(const char* name) {
    avi_release(); // a file left open by an unfinished recording is closed and dropped
    status = REC_OK;
    file_pos = 0;
    movi_pos = 0;
    largest_chunk = 0;
    largest_video = 0;
    video_chunks = audio_chunks = audio_samples = synced_frames = kept_frames = 0;
    kept_name[0] = 0;
    cause[0] = 0;
    temp_name[0] = 0;
    in_place = false;
    std::memset(patch_pos, 0, sizeof patch_pos);
    free_buffers();
    file_buffer = static_cast<char*>(std::malloc(AVI_FILE_BUFFER));
    if (!file_buffer) {
        note_cause("out of memory for the file's buffer");
        status = REC_NO_MEMORY;
        return status;
    }
    // The name is resolved once: a link leads to what it names, which is what gets written and
    // renamed onto from here on, whatever the link says later.
    PcFileKind kind = PC_FILE_NONE;
    const int resolved =
        name && *name ? pc_resolve_output(name, final_name, sizeof final_name, &kind) : ENOENT;
    if (resolved == EPERM) {
        note_cause("a link the recording does not follow: it leads through a system folder to "
                   "something that is no device, or another user owns it in a folder others may "
                   "write to (name the file itself)");
    } else if (resolved != 0) {
        note_errno(resolved);
    } else if (kind == PC_FILE_PROTECTED) {
        note_errno(EACCES); // the rename would replace a file that may not be written
    } else if (kind == PC_FILE_FOLDER) {
        note_errno(EISDIR);
    } else if (kind == PC_FILE_OTHER) {
        note_cause("not a regular file (a recording is written to a file it can seek in)");
    } else if (kind == PC_FILE_DEVICE) {
        in_place = true;
        errno = 0;
        file = pc_fopen(final_name, "wbd"); // still the device it was: nothing is truncated
        if (!file) note_errno(errno);
    } else {
        file = create_temp(final_name);
        if (!file) note_errno(errno);
    }
    if (!file) {
        free_buffers();
        temp_name[0] = 0;
        status = REC_CREATE_FAILED;
        return status;
    }
    std::setvbuf(file, file_buffer, _IOFBF, AVI_FILE_BUFFER);
    return REC_OK;
}

void avi_release() {
    if (file) std::fclose(file);
    file = nullptr;
    if (temp_name[0]) pc_remove(temp_name); // nothing worth a file was written
    temp_name[0] = 0;
    free_buffers();
}

const char* avi_failure_cause() {
    return cause;
}

int avi_status() {
    return status;
}

void avi_set_status(int code) {
    int ok = REC_OK;
    status.compare_exchange_strong(ok, code);
}

void avi_reset_status(int code) {
    status = code;
    if (code == REC_OK) cause[0] = 0;
}

void avi_note_cause(const char* text) {
    note_cause(text);
}

uint32_t avi_kept_frames() {
    return kept_frames;
}

const char* avi_kept_name() {
    return kept_name;
}

uint32_t avi_file_pos() {
    return file_pos;
}
uint32_t avi_movi_pos() {
    return movi_pos;
}

void avi_put(const void* data, uint32_t count) {
    if (status != REC_OK || !file) return;
    errno = 0;
    if (std::fwrite(data, 1, count, file) != count) {
        note_errno(errno);
        avi_set_status(REC_WRITE_ERROR);
        return;
    }
    file_pos.store(file_pos.load(std::memory_order_relaxed) + count, std::memory_order_relaxed);
}

void avi_put_u16(uint16_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    avi_put(b, 2);
}

void avi_put_u32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    avi_put(b, 4);
}

void avi_put_fourcc(const char* code) {
    avi_put(code, 4);
}

void avi_patch_u32(uint32_t position, uint32_t v) {
    if (status == REC_WRITE_ERROR || !file) return;
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    errno = 0;
    if (std::fseek(file, long(position), SEEK_SET) != 0 || std::fwrite(b, 1, 4, file) != 4) {
        note_errno(errno);
        avi_set_status(REC_WRITE_ERROR);
    }
    if (std::fseek(file, long(file_pos), SEEK_SET) != 0) {
        note_errno(errno);
        avi_set_status(REC_WRITE_ERROR);
    }
}

// Room in the index for `needed` entries, growing it by 4096 at a time; false (with
// REC_NO_MEMORY) when it cannot grow.
static bool index_reserve(uint64_t needed) {
    while (index_capacity < needed) {
        size_t bytes = (size_t(index_capacity) + AVI_INDEX_STEP) * sizeof(IndexEntry);
        auto* grown = uint64_t(index_capacity) + AVI_INDEX_STEP > index_limit
                          ? nullptr
                          : static_cast<IndexEntry*>(std::realloc(entries, bytes));
        if (!grown) {
            note_cause("out of memory for the recording's index");
            avi_set_status(REC_NO_MEMORY);
            return false;
        }
        entries = grown;
        index_capacity += AVI_INDEX_STEP;
    }
    return true;
}

int avi_index_reserve(uint32_t n) {
    return index_reserve(uint64_t(index_count) + n) ? 1 : 0;
}

uint32_t avi_index_capacity() {
    return index_capacity;
}

int avi_index_add(const char* id, uint32_t flags, uint32_t offset, uint32_t size) {
    if (!index_reserve(uint64_t(index_count) + 1)) return 0;
    IndexEntry& e = entries[index_count++];
    std::memcpy(e.id, id, 4);
    e.flags = flags;
    e.offset = offset;
    e.size = size;
    return 1;
}

void avi_note_chunk(uint32_t size, int video) {
    if (size > largest_chunk) largest_chunk = size;
    if (video && size > largest_video) largest_video = size;
    if (video) video_chunks++;
}

void avi_write_chunk(const char* id, const void* data, uint32_t size, uint32_t flags) {
    if (status != REC_OK) return;
    if (!avi_index_add(id, flags, file_pos - movi_pos, size)) return;
    avi_put_fourcc(id);
    avi_put_u32(size);
    avi_put(data, size);
    if (size & 1) {
        uint8_t pad = 0;
        avi_put(&pad, 1);
    }
    avi_note_chunk(size, 0);
    if (status != REC_OK || std::memcmp(id, "01wb", 4) != 0) return;
    audio_samples += size / 2;
    // The index grows at the end of a frame, for the next frame's two chunks: when it cannot,
    // the recording ends here and every chunk in the file has its entry.
    if (!index_reserve(uint64_t(index_count) + 2)) return;
    // A frame ends with its sound: the first one, then one a second.
    if (++audio_chunks % CHUNKS_PER_SYNC == 1) sync_headers();
}

void avi_write_headers() {
    patch_pos[PATCH_RIFF_SIZE] = begin_list("RIFF", "AVI ");
    uint32_t hdrl = begin_list("LIST", "hdrl");

    avi_put_fourcc("avih");
    avi_put_u32(56);
    avi_put_u32(14285); // microseconds per frame
    patch_pos[PATCH_MAX_BYTES] = file_pos;
    avi_put_u32(0);
    avi_put_u32(0);     // padding granularity
    avi_put_u32(0x110); // has index, interleaved
    patch_pos[PATCH_TOTAL_FRAMES] = file_pos;
    avi_put_u32(0);
    avi_put_u32(0); // initial frames
    avi_put_u32(2); // streams
    patch_pos[PATCH_BUFFER] = file_pos;
    avi_put_u32(0);
    avi_put_u32(320);
    avi_put_u32(200);
    for (int i = 0; i < 4; i++) avi_put_u32(0);

    uint32_t vstrl = begin_list("LIST", "strl");
    avi_put_fourcc("strh");
    avi_put_u32(56);
    avi_put_fourcc("vids");
    avi_put_fourcc("ZMBV");
    avi_put_u32(0);  // flags
    avi_put_u16(0);  // priority
    avi_put_u16(0);  // language
    avi_put_u32(0);  // initial frames
    avi_put_u32(1);  // scale
    avi_put_u32(70); // rate
    avi_put_u32(0);  // start
    patch_pos[PATCH_VIDEO_LENGTH] = file_pos;
    avi_put_u32(0);
    patch_pos[PATCH_VIDEO_BUFFER] = file_pos;
    avi_put_u32(0);
    avi_put_u32(0xFFFFFFFFu); // quality
    avi_put_u32(0);           // sample size
    put_rect(0, 0, 320, 200);
    avi_put_fourcc("strf");
    avi_put_u32(40);
    avi_put_u32(40); // header size
    avi_put_u32(320);
    avi_put_u32(200);
    avi_put_u16(1);  // planes
    avi_put_u16(32); // bits per pixel
    avi_put_fourcc("ZMBV");
    avi_put_u32(256000);
    for (int i = 0; i < 4; i++) avi_put_u32(0);
    end_list(vstrl);

    uint32_t astrl = begin_list("LIST", "strl");
    avi_put_fourcc("strh");
    avi_put_u32(56);
    avi_put_fourcc("auds");
    avi_put_u32(0); // handler
    avi_put_u32(0); // flags
    avi_put_u16(0);
    avi_put_u16(0);
    avi_put_u32(0);     // initial frames
    avi_put_u32(1);     // scale
    avi_put_u32(22050); // rate
    avi_put_u32(0);     // start
    patch_pos[PATCH_AUDIO_LENGTH] = file_pos;
    avi_put_u32(0);
    patch_pos[PATCH_AUDIO_BUFFER] = file_pos;
    avi_put_u32(0);
    avi_put_u32(0xFFFFFFFFu); // quality
    avi_put_u32(2);           // sample size
    put_rect(0, 0, 0, 0);
    avi_put_fourcc("strf");
    avi_put_u32(18);
    avi_put_u16(1); // PCM
    avi_put_u16(1); // mono
    avi_put_u32(22050);
    avi_put_u32(44100);
    avi_put_u16(2);  // block align
    avi_put_u16(16); // bits per sample
    avi_put_u16(0);  // extra size
    end_list(astrl);
    end_list(hdrl);

    avi_put_fourcc("LIST");
    patch_pos[PATCH_MOVI_SIZE] = file_pos;
    avi_put_u32(0);
    movi_pos = file_pos;
    avi_put_fourcc("movi");
    if (status == REC_OK) index_reserve(2); // the first frame's entries
}

// Ends the file: the index, then the nine patched fields, then flush and close. The writes are
// done even after a size limit or an index growth failure (that status comes back afterwards);
// after a write error the file only gets closed, keeping the sizes of its last header sync and no
// index. Then the file takes its name. A finished recording (status 0, `may_replace`) replaces
// the file of that name. A recording that fails destroys none: whole (ended early by the size
// limit or memory, or not allowed to replace) it takes the name only when no file has it, else
// it stays under its partial name, said in the cause; cut short by a write error it takes the
// name only when players read a frame of it (a header sync went through) and the name is free,
// and is removed otherwise, as is a recording without a single chunk. A rename that fails leaves
// the file under its partial name, said in the cause, with the status REC_CREATE_FAILED unless
// an earlier one stands.
void avi_finish(uint32_t frames, uint32_t samples, bool may_replace) {
    if (!file) return;
    // Only frames that reached the file count: a job that failed left the later ones out.
    if (frames > video_chunks) frames = video_chunks;
    int kept = status;
    if (kept != REC_WRITE_ERROR) {
        status = REC_OK;
        uint32_t index_start = file_pos;
        avi_put_fourcc("idx1");
        avi_put_u32(16 * index_count);
        for (uint32_t i = 0; i < index_count; i++) {
            avi_put_fourcc(entries[i].id);
            avi_put_u32(entries[i].flags);
            avi_put_u32(entries[i].offset);
            avi_put_u32(entries[i].size);
        }
        patch_sizes(index_start, frames, samples);
        errno = 0;
        if (std::fflush(file) != 0) {
            note_errno(errno);
            avi_set_status(REC_WRITE_ERROR);
        }
        if (status == REC_OK) status = kept;
    }
    // A close that fails may have lost buffered bytes: not a success.
    errno = 0;
    if (std::fclose(file) != 0) {
        note_errno(errno);
        avi_set_status(REC_WRITE_ERROR);
    }
    file = nullptr;
    const bool whole = status != REC_WRITE_ERROR;
    const bool empty = whole ? index_count == 0 : synced_frames == 0;
    kept_frames = empty ? 0 : whole ? frames : synced_frames;
    free_buffers();
    if (in_place || !temp_name[0]) return;
    std::snprintf(kept_name, sizeof kept_name, "%s", empty ? "" : final_name);
    const bool replace = whole && may_replace && status == REC_OK;
    if (empty) {
        pc_remove(temp_name);
    } else if (pc_rename(temp_name, final_name, replace) != 0) {
        const int why = errno;
        if (whole && why == EEXIST) {
            char text[NAME_SIZE * 2 + 100];
            std::snprintf(text, sizeof text, "%s is left as it was; the recording is kept as %s",
                          final_name, temp_name);
            append_cause(text);
            std::snprintf(kept_name, sizeof kept_name, "%s", temp_name);
        } else if (whole) {
            char text[NAME_SIZE * 2 + 200];
            const bool there = pc_file_kind(temp_name) != PC_FILE_NONE;
            std::snprintf(text, sizeof text, "cannot take the name %s: %s; %s%s", final_name,
                          std::strerror(why),
                          there ? "the recording is kept as " : "the recording is lost",
                          there ? temp_name : " (its file is gone)");
            append_cause(text);
            if (!there) kept_frames = 0;
            std::snprintf(kept_name, sizeof kept_name, "%s", there ? temp_name : "");
            avi_set_status(REC_CREATE_FAILED);
        } else {
            pc_remove(temp_name);
            kept_frames = 0;
            kept_name[0] = 0;
        }
    }
    temp_name[0] = 0;
}

void avi_set_index_limit(uint32_t n) {
    index_limit = n;
}

uint32_t avi_index_count() {
    return index_count;
}
uint32_t avi_largest_chunk() {
    return largest_chunk;
}
uint32_t avi_largest_video_chunk() {
    return largest_video;
}
