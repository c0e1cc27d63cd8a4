// blaster.cpp -- the sound output as the show starts, pumps and stops it: live on a Sound Blaster
// 16, or pulled by the recorder (heard through the card when there is one).
//
// The card plays an auto-initialised DMA ring of 8192 frames (output_ring.cpp); its interrupt
// counts finished blocks and silences the block just finished. sound_update, called from the main
// flow, reads the DMA position, silences what has been played and mixes enough frames to stay
// TARGET_LEAD ahead of the play position.
#include "sound/blaster.h"

#include "platform/pc.h"
#include "sound/module.h"
#include "sound/sound.h"
#include "sound/voices.h"

bool sound_running = false;
bool capture_mode = false;
bool virtual_device = false;

static bool unheard = false; // sound_set_unheard

int sound_start() {
    OutputRing& r = output_ring;
    sound_running = false;
    r.synced = false;
    if (blaster_parse() != 0) return 1;
    if (dsp_reset() != 0) return 1;
    if (dsp_major < 4) return 5; // only Sound Blaster 16 class DSPs are driven
    sb_mixer_full_volume();
    r.bits = sb_config.dma16 >= 5 && sb_config.dma16 <= 7 ? 16 : 8;
    r.frame_bytes = r.bits / 8;
    r.ring_bytes = r.frame_bytes * RING_FRAMES;
    r.silence = r.bits == 16 ? 0 : 0x80;
    if (!low_buffer_alloc(r.ring_bytes, &r.ring, nullptr)) {
        r.low_block = 0;
        r.ring = 0;
        return 2;
    }
    pc_mem_fill(r.ring, r.silence, r.ring_bytes);
    dsp_set_rate(SOUND_RATE);
    module_set_rate(SOUND_RATE);
    samples_set_rate(SOUND_RATE);
    module_set_load_hook(sound_update);
    samples_set_load_hook(sound_update);
    r.blocks_played.store(0);
    r.spurious_irqs.store(0);
    r.blocks_seen = 0;
    r.underruns = 0;
    sb_irq_install(sb_irq_handler);
    r.read_cursor = r.write_cursor = 0;
    sb_dma_start(r.ring, r.ring_bytes, r.ring_bytes / 4, r.bits == 16);
    sound_running = true;
    return 0;
}

int sound_start_capture() {
    int result = sound_start();
    if (result != 0) {
        // No card: the mixer still runs for the recorder, nothing goes to hardware.
        module_set_rate(SOUND_RATE);
        samples_set_rate(SOUND_RATE);
        module_set_load_hook(nullptr);
        samples_set_load_hook(nullptr);
        output_ring.bits = 16;
        virtual_device = true;
        sound_running = true;
    }
    capture_mode = true;
    return result;
}

void sound_stop() {
    if (!sound_running) return;
    if (virtual_device) {
        module_unload();
        samples_free_all();
        virtual_device = false;
        capture_mode = false;
    } else {
        capture_mode = false;
        sb_dma_stop();
        sb_irq_remove();
        module_set_load_hook(nullptr);
        samples_set_load_hook(nullptr);
        module_unload();
        samples_free_all();
        low_buffer_free();
        output_ring.ring = 0;
        output_ring.low_block = 0;
    }
    sound_running = false;
}

void sound_update() {
    OutputRing& r = output_ring;
    if (!sound_running || r.busy || capture_mode || unheard) return;
    r.busy = true;
    if (ring_sync()) {
        uint32_t ahead = (r.write_cursor - r.read_cursor) & RING_MASK;
        if (ahead + 64 <= TARGET_LEAD) {
            uint32_t n = TARGET_LEAD - ahead;
            ring_render(r.write_cursor, n);
            r.write_cursor = (r.write_cursor + n) & RING_MASK;
        }
    }
    r.busy = false;
}

int sound_capture_live() {
    return sound_running && capture_mode && !virtual_device ? 1 : 0;
}

uint32_t sound_queued_frames() {
    if (!sound_capture_live()) return 0;
    if (!ring_sync()) return 0;
    return (output_ring.write_cursor - output_ring.read_cursor) & RING_MASK;
}

// The recorder's pull: the same mix as ring_render, handed to the recorder, and heard through the
// card when one plays.
void sound_capture_pull(int16_t* buffer, uint32_t count) {
    if (!sound_running || !capture_mode) {
        for (uint32_t i = 0; i < count; i++) buffer[i] = 0;
        return;
    }
    mix_frames(buffer, count);
    if (!virtual_device) ring_push(buffer, count);
}

void sound_set_unheard(int on) {
    // Heard again: the mixing starts afresh at the card's play position (what the card played
    // meanwhile was the ring's silence, not an underrun).
    if (unheard && !on) output_ring.synced = false;
    unheard = on != 0;
}

void sound_drop(uint32_t count) {
    if (!sound_running) return;
    int16_t piece[MIX_PIECE];
    for (uint32_t done = 0; done < count;) {
        uint32_t k = count - done < MIX_PIECE ? count - done : MIX_PIECE;
        mix_music(piece, k);
        mix_voices(piece, k);
        done += k;
    }
}
