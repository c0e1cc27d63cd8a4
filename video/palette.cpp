// palette.cpp -- the DAC and its shadow copy: only the changed span is written, from the retrace
// interrupt when the tick is locked, so that colour changes never tear. Also .pal files.
#include "platform/pc.h"
#include "video/timer.h"
#include "video/video.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

Palette palette_shadow;
Palette loaded_palette;

constexpr uint16_t DAC_READ_INDEX = 0x3C7, DAC_WRITE_INDEX = 0x3C8, DAC_DATA = 0x3C9;

// The upload waiting for the next retrace: changed by the main flow with interrupts disabled,
// written out by the timer interrupt.
static Palette pending;
static std::atomic<int> pending_flag{0};
static std::atomic<int> pending_lo{0}, pending_hi{0};

// lo and hi are byte offsets, and lo must be a multiple of 3: the DAC takes red, green and blue in
// turn and steps to the next colour itself.
static void dac_write(int lo, int hi, const uint8_t* bytes) {
    pc_outb(DAC_WRITE_INDEX, uint8_t(lo / 3));
    for (int i = lo; i < hi; i++) pc_outb(DAC_DATA, bytes[i]);
}

// Widens the changed bytes to whole colours, hi exclusive. Changes in bytes 4 to 7 give lo 3 and
// hi 9, colours 1 and 2. Equal palettes return 0 and leave lo and hi unset.
int palette_span(const Palette from, const Palette to, int* lo, int* hi) {
    int first = 0;
    while (first < 768 && from[first] == to[first]) first++;
    if (first == 768) return 0;
    int last = 767;
    while (from[last] == to[last]) last--;
    *lo = first - first % 3;
    *hi = last + 1 + (3 - (last + 1) % 3) % 3;
    return 1;
}

int palette_pending(int* lo, int* hi) {
    // Keeps the timer interrupt from clearing the flag between these reads.
    pc_cli();
    const int flag = pending_flag.load();
    *lo = pending_lo.load();
    *hi = pending_hi.load();
    pc_sti();
    return flag;
}

void palette_apply(const Palette pal) {
    int lo, hi;
    if (!palette_span(palette_shadow, pal, &lo, &hi)) return;
    std::memmove(palette_shadow, pal, sizeof(Palette));
    // Deferring works only while the hook is the upload itself; with another hook nothing at the
    // retrace would write the span out.
    if (timer_is_locked() && timer_get_retrace_hook() == palette_upload_pending) {
        pc_cli();
        if (pending_flag.load()) {
            // The DAC still lacks the waiting span, so the two are joined: 0 to 30 and 60 to 90
            // become 0 to 90, all copied from the newest palette.
            if (pending_lo.load() < lo) lo = pending_lo.load();
            if (pending_hi.load() > hi) hi = pending_hi.load();
        }
        std::memcpy(pending + lo, pal + lo, size_t(hi - lo));
        pending_lo.store(lo);
        pending_hi.store(hi);
        pending_flag.store(1);
        pc_sti();
        return;
    }
    video_wait_retrace();
    dac_write(lo, hi, pal);
}

void palette_set(const Palette pal) {
    Palette copy;
    std::memcpy(copy, pal, sizeof(Palette));
    palette_apply(copy);
}

// Runs with interrupts off, from the timer interrupt or video_set_unseen, so palette_apply cannot
// be halfway through a change.
void palette_upload_pending() {
    if (!pending_flag.load()) return;
    dac_write(pending_lo.load(), pending_hi.load(), pending);
    pending_flag.store(0);
}

void palette_read_hw(Palette out) {
    for (int i = 0; i < 256; i++) {
        pc_outb(DAC_READ_INDEX, uint8_t(i));
        for (int c = 0; c < 3; c++) {
            const uint8_t v = pc_inb(DAC_DATA);
            out[3 * i + c] = v;
            // The shadow must match the hardware, or palette_apply would compare against the wrong
            // colours and skip needed writes.
            palette_shadow[3 * i + c] = v;
        }
    }
}

const uint8_t* palette_get_shadow() {
    return palette_shadow;
}

int palette_load_file(const char* name) {
    FILE* f = name ? pc_fopen(name, "rb") : nullptr;
    if (!f) return 1;
    Palette buf;
    const size_t got = std::fread(buf, 1, sizeof buf, f);
    // A file that is merely too short also returns 2, but is not noted as a media failure.
    if (got < sizeof buf && std::ferror(f)) pc_note_media_failure(name, EIO);
    std::fclose(f);
    if (got < sizeof buf) return 2;
    // Reached only with all 768 bytes read, so a failed load leaves the previous palette alone.
    std::memcpy(loaded_palette, buf, sizeof buf);
    palette_set(loaded_palette);
    return 0;
}

int palette_save_file(const char* name, const Palette pal) {
    FILE* f = name ? pc_fopen(name, "wb") : nullptr;
    if (!f) return 0;
    const size_t put = std::fwrite(pal, 1, sizeof(Palette), f);
    // Closing flushes buffered bytes, so a full disk may show only here. Unlike loading, 1 means
    // success.
    const int closed = std::fclose(f) == 0;
    return put == sizeof(Palette) && closed ? 1 : 0;
}

void palette_set_entry(int i, uint8_t r, uint8_t g, uint8_t b) {
    if (i < 0 || i > 255) return;
    palette_shadow[3 * i] = r;
    palette_shadow[3 * i + 1] = g;
    palette_shadow[3 * i + 2] = b;
    pc_outb(DAC_WRITE_INDEX, uint8_t(i));
    pc_outb(DAC_DATA, r);
    pc_outb(DAC_DATA, g);
    pc_outb(DAC_DATA, b);
}
