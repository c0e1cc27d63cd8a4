// audio_queue.cpp -- the queue between the machine-time card and the host's audio device.
#include "platform/audio_queue.h"

#include <algorithm>

void audio_queue_push(AudioQueue* q, const int16_t* frames, uint32_t n) {
    std::lock_guard<std::mutex> g(q->m);
    for (uint32_t i = 0; i < n; i++) q->frames[q->head++ & (AudioQueue::SIZE - 1)] = frames[i];
    if (q->head - q->tail > (q->playing ? AudioQueue::OVERFULL : AudioQueue::TARGET)) {
        q->tail = q->head - AudioQueue::TARGET;
        q->pos = 0;
    }
}

void audio_queue_trim(AudioQueue* q) {
    std::lock_guard<std::mutex> g(q->m);
    if (q->head - q->tail > AudioQueue::TARGET) {
        q->tail = q->head - AudioQueue::TARGET;
        q->pos = 0;
    }
}

bool audio_queue_pull(AudioQueue* q, int16_t* out, int n, double ratio) {
    std::lock_guard<std::mutex> g(q->m);
    const double queued = double(q->head - q->tail) - q->pos;
    if (!q->playing && queued >= AudioQueue::TARGET) {
        q->playing = true;
        q->level = queued;
    }
    if (!q->playing) {
        std::fill(out, out + n, int16_t(0));
        return false;
    }
    // The level is smoothed over several calls: the card pushes once per device event (a tick),
    // the device pulls in pieces of its own size, and neither should move the ratio by itself.
    q->level += (queued - q->level) * 0.05;
    const double error =
        std::clamp((q->level - AudioQueue::TARGET) / AudioQueue::TARGET, -1.0, 1.0);
    // Proportional to how far the queue is from its target, plus a slowly learnt trim for the
    // steady difference between the two clocks, which the proportional part alone would meet
    // only with the queue away from its target.
    q->trim = std::clamp(q->trim + error * 3e-5, -0.01, 0.01);
    const double step = ratio * (1.0 + 0.01 * error + q->trim);
    for (int i = 0; i < n; i++) {
        if (q->head - q->tail < 2) { // ran dry: silence until the target is queued again
            q->playing = false;
            q->dry++;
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
    return false;
}

uint64_t audio_queue_size(AudioQueue* q) {
    std::lock_guard<std::mutex> g(q->m);
    return q->head - q->tail;
}
