// recorder.cpp -- capture control: one video frame and 315 audio frames per tick of the show.
//
// While open, the tick clock is manual: every pass of the main loop is exactly one recorded tick,
// however long encoding takes. The frame presented during the pass is grabbed by the post-present
// hook; recorder_capture_frame takes the sound of the tick, applies the closing fade and hands
// the tick to the encoder, then paces the capture to real time (unless REC_FAST).
//
// The encoder runs on the platform's background worker, one job per tick in order: the job
// converts the frame to the 32-bit image and writes its picture and then its sound through the
// recording's writer (writer.h), while the show draws the next ticks. A job gets a slot of its own
// (frame, palette, brightness, sound); the capture reuses a slot only once its job has finished.
// What the capture decides from the file (the size limit, the index's growth) it decides after
// waiting for the jobs that matter, so the file and the frames recorded are those of a capture that
// encodes in place. An error met by a job is seen by the next capture, which records nothing more
// and ends the recording; as after any error, the writes of the ticks still queued are skipped.
#include "recorder/recorder.h"

#include "platform/pc.h"
#include "platform/worker.h"
#include "recorder/fade.h"
#include "recorder/writer.h"
#include "sound/sound.h"
#include "video/clock.h"
#include "video/keyboard.h"
#include "video/timer.h"
#include "video/video.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr uint32_t KEY_INTERVAL = 300;      // a key frame every 300 frames, the first one too
constexpr uint32_t FRAME_SAMPLES = 315;     // audio frames per tick: 22050 / 70
constexpr uint32_t LIVE_MAX_WAIT = 3;       // ticks
constexpr uint32_t SIZE_LIMIT = 1900000000; // bytes; the file stays well below 2^31
constexpr uint32_t PROGRESS_EVERY = 35;     // frames between two progress lines
constexpr uint32_t SLOTS = 8;               // ticks handed to the encoder and not yet written
constexpr uint32_t WAKE_EVERY = 3;          // REC_FAST: new pictures a sleeping worker waits for

// One tick's slot for the encoder. Filled by the capture (the frame and palette by the grab), read
// by its job; the capture takes it back once the job's ticket has finished.
struct FrameSlot {
    uint8_t frame[SCREEN_BYTES]; // the frame grabbed during the pass
    uint8_t palette[768];        // the palette of the grab, else the carried one
    int16_t audio[FRAME_SAMPLES];
    uint32_t brightness;
    int grabbed; // 0: the picture of the previous tick
    int key;
    WorkerTicket ticket; // of the last job given this slot; 0 = none
};

// Capture side (the main flow).
int rec_open = 0;
unsigned rec_flags = 0;
uint32_t size_limit = SIZE_LIMIT;
uint32_t limit = 0; // frames, 0 = none
uint32_t fade = 0;  // frames
uint32_t frames = 0;
uint32_t start_tick = 0;
int show_progress = 0;
uint8_t carry_palette[768];
int frame_grabbed = 0;
FrameSlot* slots = nullptr;     // SLOTS of them
FrameSlot* current = nullptr;   // the slot of this pass: the grab writes into it
uint32_t planned_entries;       // index entries of the ticks handed over so far
uint32_t handed_since_wake = 0; // new pictures handed over since the worker was last woken

// Encoder side: touched by the jobs, and by the capture only while no job is queued.
uint8_t* last_frame = nullptr; // the frame of image_prev
uint8_t* image_cur = nullptr;
uint8_t* image_prev = nullptr;
PixelTable pixels;    // the pixels of the palette and brightness of image_prev
uint32_t samples = 0; // audio frames written

const RecorderWriter& out = recorder_writer;

void release_buffers() {
    std::free(slots);
    std::free(last_frame);
    std::free(image_cur);
    std::free(image_prev);
    slots = current = nullptr;
    last_frame = image_cur = image_prev = nullptr;
}

void copy_screen(uint8_t* frame, uint8_t* palette) {
    if (back_buffer)
        std::memcpy(frame, back_buffer, SCREEN_BYTES);
    else
        std::memset(frame, 0, SCREEN_BYTES);
    std::memcpy(palette, palette_get_shadow(), sizeof(Palette));
}

void end_recording() {
    recorder_finish();
    quit_requested = 1;
}

// Waits for real time to catch up, or for the sound card to drain; Esc ends any wait at once.
void pace() {
    if (rec_flags & REC_FAST) return;
    if (sound_capture_live()) {
        uint32_t t = timer_tick_counter();
        while (!quit_requested && sound_queued_frames() > TARGET_LEAD &&
               timer_tick_counter() - t < LIVE_MAX_WAIT)
            pc_pause();
    } else {
        while (!quit_requested && timer_tick_counter() - start_tick < frames) pc_pause();
    }
}

// One line on standard error, rewritten in place, when it is a terminal.
void progress(int final) {
    if (!show_progress) return;
    if (final) {
        std::fprintf(stderr, "\r%60s\r", "");
    } else {
        char text[64];
        recorder_frames_text(text, sizeof text, frames);
        std::fprintf(stderr, "\r%s", text);
        if (limit)
            std::fprintf(stderr, " (%lu %%)", (unsigned long)(uint64_t(frames) * 100 / limit));
    }
    std::fflush(stderr);
}

// Encodes the picture of a tick: the frame grabbed during it, else the previous one, through its
// palette at its brightness. The same frame through the same palette at the same brightness is
// the previous image again, written without converting or comparing.
void encode_frame(const FrameSlot* t) {
    const int same_pixels = pixel_table_matches(&pixels, t->palette, t->brightness);
    int repeated =
        same_pixels && (!t->grabbed || std::memcmp(t->frame, last_frame, SCREEN_BYTES) == 0);
    if (repeated) {
        out.video(image_prev, image_prev, t->key);
        return;
    }
    // A new frame through the same pixels: a delta frame from the 8-bit frames, the blocks that
    // changed made 32-bit in image_prev itself.
    if (same_pixels && !t->key) {
        out.video_indexed(t->frame, last_frame, pixels.pixel, image_prev);
        std::memcpy(last_frame, t->frame, SCREEN_BYTES);
        return;
    }
    if (t->grabbed) std::memcpy(last_frame, t->frame, SCREEN_BYTES);
    if (!pixel_table_matches(&pixels, t->palette, t->brightness))
        pixel_table_build(&pixels, t->palette, t->brightness);
    image_from_table(last_frame, &pixels, image_cur);
    out.video(image_cur, image_prev, t->key);
    std::swap(image_cur, image_prev);
}

// The encoder's job for one tick: its video chunk, then its audio chunk. After an error every
// write is skipped, as the writing primitives do.
void encode_tick(void* arg) {
    FrameSlot* t = static_cast<FrameSlot*>(arg);
    if (out.status() != REC_OK) return;
    encode_frame(t);
    // Only audio that reached the file counts towards the stream's length (an index that cannot
    // grow for the next tick ends the recording after it).
    if (out.audio(t->audio, FRAME_SAMPLES)) samples += FRAME_SAMPLES;
}

// The slot of the next pass, once the job that had it last has finished.
void take_slot() {
    current = &slots[frames % SLOTS];
    worker_wait(current->ticket);
}

// Room in the index for the two entries of the next tick, made with no job queued. 0 when the
// index cannot grow (the status is then REC_NO_MEMORY).
int index_room_for_tick() {
    if (planned_entries + 2 <= out.capacity()) return 1;
    worker_drain();
    return out.reserve(2);
}

} // namespace

void recorder_set_limits(uint32_t limit_ticks, uint32_t fade_ticks) {
    limit = limit_ticks;
    fade = (limit_ticks && limit_ticks < fade_ticks) ? limit_ticks : fade_ticks;
}

void recorder_set_size_limit(uint32_t bytes) {
    size_limit = bytes;
}

int recorder_open(const char* filename, unsigned flags) {
    if (rec_open) return REC_OK;
    out.reset_status(REC_OK);
    rec_flags = flags;
    frames = samples = 0;
    frame_grabbed = 0;
    handed_since_wake = 0;
    planned_entries = 0;
    pixels.brightness = UINT32_MAX; // built at the first frame

    slots = static_cast<FrameSlot*>(std::calloc(SLOTS, sizeof(FrameSlot)));
    last_frame = static_cast<uint8_t*>(std::malloc(SCREEN_BYTES));
    image_cur = static_cast<uint8_t*>(std::malloc(REC_IMAGE_BYTES));
    image_prev = static_cast<uint8_t*>(std::malloc(REC_IMAGE_BYTES));
    if (!slots || !last_frame || !image_cur || !image_prev) {
        release_buffers();
        out.reset_status(REC_NO_MEMORY);
        out.note_cause("out of memory for the recorder's buffers");
        return REC_NO_MEMORY;
    }
    // The first delta frame compares against this; it is never read before a key frame.
    std::memset(image_prev, 0, REC_IMAGE_BYTES);

    const int status = out.begin(filename);
    if (status != REC_OK) {
        release_buffers();
        return status;
    }
    // A capture before the first present records the current screen.
    copy_screen(last_frame, carry_palette);
    take_slot();
    video_set_post_present_hook(recorder_grab_frame);
    clock_set_manual(1);
    start_tick = timer_tick_counter();
    show_progress = pc_is_terminal(stderr);
    rec_open = 1;
    return REC_OK;
}

void recorder_grab_frame() {
    if (!rec_open) return;
    copy_screen(current->frame, current->palette);
    frame_grabbed = 1;
}

void recorder_capture_frame() {
    if (!rec_open) return;
    // The size after the previous tick: known without waiting while the jobs still queued
    // cannot take the file past the limit.
    if (uint64_t(out.size()) + uint64_t(SLOTS) * out.tick_bytes_bound > size_limit) worker_drain();
    if (out.status() == REC_OK && out.size() > size_limit) {
        out.set_status(REC_SIZE_LIMIT);
        char why[160];
        std::snprintf(why, sizeof why,
                      "the file passed %lu bytes, the most a recording is let grow to: it ends "
                      "there, finished",
                      (unsigned long)size_limit);
        out.note_cause(why);
        end_recording();
        return;
    }
    // No room in the index for this tick's two entries (memory ran out): the recording ends
    // before the tick, so that every chunk in the file has its entry.
    if (!index_room_for_tick()) {
        end_recording();
        return;
    }
    FrameSlot* t = current;
    t->brightness = fade_brightness(limit, fade, frames);
    t->key = frames % KEY_INTERVAL == 0;
    t->grabbed = frame_grabbed;
    if (!frame_grabbed) std::memcpy(t->palette, carry_palette, sizeof t->palette);
    sound_capture_pull(t->audio, FRAME_SAMPLES);
    // Audio frames so far: those of the earlier ticks, all written unless an error ended it.
    fade_audio(t->audio, FRAME_SAMPLES, limit, fade, frames * FRAME_SAMPLES);
    // A tick without a new picture is little work: it waits for the next one to wake the worker.
    // Unpaced, a sleeping worker is woken at every third new picture only, and then finds several
    // ticks to encode: a third of the hand-offs. The capture waits for a slot's job before it
    // reuses the slot, which wakes the worker if need be.
    const bool wake =
        frame_grabbed && (!(rec_flags & REC_FAST) || ++handed_since_wake >= WAKE_EVERY);
    if (wake) handed_since_wake = 0;
    t->ticket = wake ? worker_post(encode_tick, t) : worker_queue(encode_tick, t);
    planned_entries += 2;
    frames++;

    if (out.status() != REC_OK || (limit && frames >= limit)) {
        end_recording();
        return;
    }
    pace();
    clock_advance();
    std::memcpy(carry_palette, palette_get_shadow(), sizeof(Palette));
    frame_grabbed = 0;
    take_slot();
    if (frames % PROGRESS_EVERY == 0) progress(0);
}

void recorder_finish() {
    if (!rec_open) return;
    rec_open = 0;
    video_set_post_present_hook(nullptr);
    clock_set_manual(0);
    progress(1);
    worker_drain();
    // A show that lost parts on the way (said when they were lost) makes no recording that may
    // replace an earlier one.
    out.finish(frames, samples, pc_failures() == 0);
    frames = out.kept_frames(); // from now on, what the file holds
    release_buffers();
}

int recorder_status() {
    return out.status();
}

const char* recorder_failure_cause() {
    return out.failure_cause();
}

const char* recorder_kept_name() {
    return out.kept_name();
}

uint32_t recorder_frame_count() {
    return frames;
}

void recorder_frames_text(char* buf, unsigned long size, uint32_t frames) {
    const unsigned long n = frames;
    std::snprintf(buf, size, "%lu images, %lu,%02lu s", n, n / 70, (n % 70) * 100 / 70);
}
