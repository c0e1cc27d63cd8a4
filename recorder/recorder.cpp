// recorder.cpp -- capture control: one video frame and 315 audio frames per tick of the show.
//
// While open, the tick clock is manual: every pass of the main loop is exactly one recorded tick,
// however long encoding takes. The frame presented during the pass is grabbed by the post-present
// hook; recorder_capture_frame converts it, encodes it, pulls the sound of the tick, applies the
// closing fade and paces the capture to real time (unless REC_FAST).
#include "recorder/recorder.h"

#include "platform/pc.h"
#include "recorder/avi.h"
#include "recorder/fade.h"
#include "recorder/zmbv.h"
#include "sound/sound.h"
#include "video/timer.h"
#include "video/video.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t KEY_INTERVAL = 300;      // a key frame every 300 frames, the first one too
constexpr uint32_t FRAME_SAMPLES = 315;     // audio frames per tick: 22050 / 70
constexpr uint32_t LIVE_MAX_WAIT = 3;       // ticks
constexpr uint32_t SIZE_LIMIT = 1900000000; // bytes; the file stays well below 2^31
constexpr uint32_t PROGRESS_EVERY = 35;     // frames between two progress lines

int rec_open = 0;
unsigned rec_flags = 0;
uint32_t size_limit = SIZE_LIMIT;
uint32_t limit = 0; // frames, 0 = none
uint32_t fade = 0;  // frames
uint32_t frames = 0;
uint32_t samples = 0;
uint32_t start_tick = 0;
int show_progress = 0;

uint8_t* frame_copy = nullptr;
uint8_t grab_palette[768];
uint8_t carry_palette[768];
int frame_grabbed = 0;
uint8_t* image_cur = nullptr;
uint8_t* image_prev = nullptr;
uint8_t* row_a = nullptr;
uint8_t* row_b = nullptr;
int16_t* audio = nullptr;

void release_buffers() {
    std::free(frame_copy);
    std::free(image_cur);
    std::free(image_prev);
    std::free(row_a);
    std::free(row_b);
    std::free(audio);
    frame_copy = image_cur = image_prev = row_a = row_b = nullptr;
    audio = nullptr;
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
        std::fprintf(stderr, "\r%lu images, %lu,%02lu s", (unsigned long)frames,
                     (unsigned long)(frames / 70), (unsigned long)(frames % 70 * 100 / 70));
        if (limit)
            std::fprintf(stderr, " (%lu %%)", (unsigned long)(uint64_t(frames) * 100 / limit));
    }
    std::fflush(stderr);
}

void put_audio(int16_t* buf) {
    if constexpr (std::endian::native != std::endian::little) {
        for (uint32_t i = 0; i < FRAME_SAMPLES; i++) {
            uint16_t v = uint16_t(buf[i]);
            v = uint16_t((v >> 8) | (v << 8));
            buf[i] = int16_t(v);
        }
    }
    avi_write_chunk("01wb", buf, FRAME_SAMPLES * 2, AVI_KEY_FRAME);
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
    avi_reset_status(REC_OK);
    rec_flags = flags;
    frames = samples = 0;
    frame_grabbed = 0;

    frame_copy = static_cast<uint8_t*>(std::malloc(SCREEN_BYTES));
    image_cur = static_cast<uint8_t*>(std::malloc(ZMBV_IMAGE_BYTES));
    image_prev = static_cast<uint8_t*>(std::malloc(ZMBV_IMAGE_BYTES));
    row_a = static_cast<uint8_t*>(std::malloc(ZMBV_ROW_BUFFER));
    row_b = static_cast<uint8_t*>(std::malloc(ZMBV_ROW_BUFFER));
    audio = static_cast<int16_t*>(std::malloc(FRAME_SAMPLES * sizeof(int16_t)));
    if (!frame_copy || !image_cur || !image_prev || !row_a || !row_b || !audio) {
        release_buffers();
        avi_reset_status(REC_NO_MEMORY);
        return REC_NO_MEMORY;
    }
    // The first delta frame compares against this; it is never read before a key frame.
    std::memset(image_prev, 0, ZMBV_IMAGE_BYTES);

    int status = avi_create(filename);
    if (status != REC_OK) {
        release_buffers();
        return status;
    }
    // A capture before the first present records the current screen.
    copy_screen(frame_copy, carry_palette);

    avi_write_headers();
    if (avi_status() != REC_OK) {
        avi_release();
        release_buffers();
        return avi_status();
    }
    video_set_post_present_hook(recorder_grab_frame);
    clock_set_manual(1);
    start_tick = timer_tick_counter();
    show_progress = pc_is_terminal(stderr);
    rec_open = 1;
    return REC_OK;
}

void recorder_grab_frame() {
    if (!rec_open) return;
    copy_screen(frame_copy, grab_palette);
    frame_grabbed = 1;
}

void recorder_capture_frame() {
    if (!rec_open) return;
    if (avi_file_pos() > size_limit) {
        avi_set_status(REC_SIZE_LIMIT);
        end_recording();
        return;
    }
    uint32_t b = fade_brightness(limit, fade, frames);
    image_from_frame(frame_copy, frame_grabbed ? grab_palette : carry_palette, b, image_cur);
    zmbv_write_frame(image_cur, image_prev, row_a, row_b, frames % KEY_INTERVAL == 0);
    uint8_t* t = image_cur;
    image_cur = image_prev;
    image_prev = t;
    frames++;

    sound_capture_pull(audio, FRAME_SAMPLES);
    fade_audio(audio, FRAME_SAMPLES, limit, fade, samples);
    put_audio(audio);
    // Only audio that reached the file counts towards the stream's length.
    if (avi_status() == REC_OK) samples += FRAME_SAMPLES;

    if (avi_status() != REC_OK || (limit && frames >= limit)) {
        end_recording();
        return;
    }
    pace();
    clock_advance();
    std::memcpy(carry_palette, palette_get_shadow(), sizeof(Palette));
    frame_grabbed = 0;
    if (frames % PROGRESS_EVERY == 0) progress(0);
}

void recorder_finish() {
    if (!rec_open) return;
    rec_open = 0;
    video_set_post_present_hook(nullptr);
    clock_set_manual(0);
    progress(1);
    avi_finish(frames, samples);
    release_buffers();
}

int recorder_status() {
    return avi_status();
}

const char* recorder_failure_cause() {
    return avi_failure_cause();
}

uint32_t recorder_frame_count() {
    return frames;
}
