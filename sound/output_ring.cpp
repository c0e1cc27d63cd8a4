// output_ring.cpp -- the DMA ring the card plays: what has been played becomes silence, the mix
// is written ahead of the play position, and the card's interrupt counts finished blocks.
#include "sound/blaster.h"

#include "platform/pc.h"
#include "sound/module.h"
#include "sound/voices.h"

OutputRing output_ring;

namespace {

int16_t scratch[MIX_PIECE];

// Stores count mixed frames at ring frame first (no wrap), converted to the ring's width.
void ring_store(uint32_t first, const int16_t* samples, uint32_t count) {
    uint8_t bytes[MIX_PIECE * 2];
    OutputRing& r = output_ring;
    for (uint32_t done = 0; done < count;) {
        uint32_t k = count - done < MIX_PIECE ? count - done : MIX_PIECE;
        for (uint32_t i = 0; i < k; i++) {
            int32_t s = samples[done + i];
            if (r.bits == 16) {
                bytes[2 * i] = uint8_t(s & 0xFF);
                bytes[2 * i + 1] = uint8_t((s >> 8) & 0xFF);
            } else {
                bytes[i] = uint8_t((s + 32768) >> 8);
            }
        }
        pc_mem_write(r.ring + (first + done) * r.frame_bytes, bytes, k * r.frame_bytes);
        done += k;
    }
}

} // namespace

void mix_frames(int16_t* out, uint32_t count) {
    for (uint32_t done = 0; done < count;) {
        uint32_t k = count - done < MIX_PIECE ? count - done : MIX_PIECE;
        mix_music(out + done, k);  // overwrites
        mix_voices(out + done, k); // adds
        done += k;
    }
}

void ring_silence(uint32_t first, uint32_t count) {
    OutputRing& r = output_ring;
    first &= RING_MASK;
    while (count > 0) {
        uint32_t k = RING_FRAMES - first < count ? RING_FRAMES - first : count;
        pc_mem_fill(r.ring + first * r.frame_bytes, r.silence, k * r.frame_bytes);
        count -= k;
        first = (first + k) & RING_MASK;
    }
}

void ring_render(uint32_t first, uint32_t count) {
    first &= RING_MASK;
    while (count > 0) {
        uint32_t k = count;
        if (k > RING_FRAMES - first) k = RING_FRAMES - first;
        if (k > MIX_PIECE) k = MIX_PIECE;
        mix_frames(scratch, k);
        ring_store(first, scratch, k);
        count -= k;
        first = (first + k) & RING_MASK;
    }
}

int ring_sync() {
    OutputRing& r = output_ring;
    uint32_t pos = sb_dma_position();
    if (pos >= r.ring_bytes) return 0;
    uint32_t play = (pos / r.frame_bytes) & RING_MASK;
    uint32_t played = r.blocks_played.load(std::memory_order_acquire);
    uint32_t n = played - r.blocks_seen;
    r.blocks_seen = played;
    if (!r.synced) {
        r.synced = true;
        r.write_cursor = play;
    } else {
        uint32_t advanced = (play - r.read_cursor) & RING_MASK;
        uint32_t ahead = (r.write_cursor - r.read_cursor) & RING_MASK;
        if (n >= 4 || advanced > ahead) {
            // Underrun: the position may have wrapped unseen, or overtook the writing.
            ring_silence(0, RING_FRAMES);
            r.write_cursor = play;
            r.underruns++;
        } else {
            ring_silence(r.read_cursor, advanced); // played frames become silence
        }
    }
    r.read_cursor = play;
    return 1;
}

void ring_push(const int16_t* samples, uint32_t count) {
    OutputRing& r = output_ring;
    if (!ring_sync()) return;
    if (((r.write_cursor - r.read_cursor) & RING_MASK) + count >= RING_FRAMES / 2) return;
    for (uint32_t done = 0; done < count;) {
        uint32_t k = count - done;
        if (k > RING_FRAMES - r.write_cursor) k = RING_FRAMES - r.write_cursor;
        ring_store(r.write_cursor, samples + done, k);
        done += k;
        r.write_cursor = (r.write_cursor + k) & RING_MASK;
    }
}

// The block the card has just finished holds nothing but played frames: it becomes silence here,
// so that a main flow stalled for any length of time never hears the last frames it mixed come
// round again (it only silences what it sees played when it reads the position). The writing is
// at most half the ring ahead of the play position, so it never reaches back into that block.
static void ring_silence_finished_block() {
    const OutputRing& r = output_ring;
    const uint32_t pos = sb_dma_position();
    if (r.dma_length.load() == 0 || r.frame_bytes == 0 || pos >= r.ring_bytes) return;
    const uint32_t play = (pos / r.frame_bytes) & RING_MASK;
    const uint32_t playing_block = play / BLOCK_FRAMES * BLOCK_FRAMES;
    ring_silence((playing_block - BLOCK_FRAMES) & RING_MASK, BLOCK_FRAMES);
}

void sb_irq_handler() {
    if (sb_irq_spurious()) return; // nothing finished: no acknowledge, no end of interrupt
    ring_silence_finished_block();
    sb_irq_ack();
    output_ring.blocks_played.fetch_add(1, std::memory_order_release);
}
