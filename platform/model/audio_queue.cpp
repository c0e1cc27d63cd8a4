// audio_queue.cpp -- the queue between the machine-time card and the host's audio device.
#include "platform/model/audio_queue.h"

#include <algorithm>

namespace {

// Keeps the newest `keep` frames. Lock held.
void keep_newest(AudioQueue* q, uint64_t keep) {
    if (q->head - q->tail > keep) {
        q->tail = q->head - keep;
        q->pos = 0;
    }
}

// The device found the queue empty: a larger target from now on. Lock held.
void grow_target(AudioQueue* q) {
    q->target = std::min(AudioQueue::TARGET_MAX, q->target + q->target / 2);
    q->calm = 0;
}

// `n` frames played without running dry: after long enough, a smaller target. Lock held.
void note_calm(AudioQueue* q, int n) {
    q->calm += uint64_t(n);
    if (q->calm < AudioQueue::CALM_FRAMES) return;
    q->calm = 0;
    q->target = std::max(AudioQueue::TARGET_MIN, q->target - q->target / 16);
}

} // namespace

void audio_queue_push(AudioQueue* q, const int16_t* frames, uint32_t n, uint64_t end_ns,
                      unsigned rate) {
    std::lock_guard<std::mutex> g(q->m);
    for (uint32_t i = 0; i < n; i++) q->frames[q->head++ & (AudioQueue::SIZE - 1)] = frames[i];
    if (rate) {
        q->head_ns = end_ns;
        q->frame_ns = 1e9 / rate;
    }
    // Overfull (the device stopped taking, or the clocks parted): the oldest frames go.
    const uint64_t limit = q->playing ? 3ull * q->target : q->target;
    if (q->head - q->tail > limit) keep_newest(q, q->target);
}

void audio_queue_clear(AudioQueue* q) {
    std::lock_guard<std::mutex> g(q->m);
    q->tail = q->head;
    q->pos = 0;
    q->playing = false; // it starts again once the target is queued
    q->level = 0;
}

void audio_queue_trim(AudioQueue* q) {
    std::lock_guard<std::mutex> g(q->m);
    keep_newest(q, q->target);
}

bool audio_queue_pull(AudioQueue* q, int16_t* out, int n, double ratio, uint64_t* machine_ns,
                      uint64_t* span_ns) {
    std::lock_guard<std::mutex> g(q->m);
    if (span_ns) *span_ns = 0;
    const double queued = double(q->head - q->tail) - q->pos;
    if (!q->playing && queued >= q->target) {
        q->playing = true;
        q->level = queued;
    }
    if (!q->playing) {
        std::fill(out, out + n, int16_t(0));
        return false;
    }
    const double first_ns = double(q->head_ns) - queued * q->frame_ns;
    // The level is smoothed over several calls: the card pushes once per device event (a tick),
    // the device pulls in pieces of its own size, and neither should move the ratio by itself.
    q->level += (queued - q->level) * 0.05;
    const double error = std::clamp((q->level - q->target) / q->target, -1.0, 1.0);
    // Proportional to how far the queue is from its target, plus a slowly learnt trim for the
    // steady difference between the two clocks, which the proportional part alone would meet
    // only with the queue away from its target.
    q->trim = std::clamp(q->trim + error * 3e-5, -0.01, 0.01);
    const double step = ratio * (1.0 + 0.02 * error + q->trim);
    for (int i = 0; i < n; i++) {
        if (q->head - q->tail < 2) { // ran dry: silence until the target is queued again
            q->playing = false;
            q->dry++;
            grow_target(q);
            std::fill(out + i, out + n, int16_t(0));
            return true;
        }
        const int a = q->frames[q->tail & (AudioQueue::SIZE - 1)];
        const int b = q->frames[(q->tail + 1) & (AudioQueue::SIZE - 1)];
        out[i] = int16_t(a + int((b - a) * q->pos));
        q->pos += step;
        while (q->pos >= 1.0 && q->head - q->tail > 1) {
            q->pos -= 1.0;
            q->tail++;
        }
    }
    note_calm(q, n);
    if (machine_ns && span_ns && q->frame_ns > 0 && first_ns > 0) {
        *machine_ns = uint64_t(first_ns);
        *span_ns = uint64_t(double(n) * step * q->frame_ns);
    }
    return false;
}

uint64_t audio_queue_size(AudioQueue* q) {
    std::lock_guard<std::mutex> g(q->m);
    return q->head - q->tail;
}

uint32_t audio_queue_target(AudioQueue* q) {
    std::lock_guard<std::mutex> g(q->m);
    return q->target;
}
