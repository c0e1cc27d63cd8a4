// blaster.h -- Sound Blaster 16 driver internals: BLASTER settings (blaster_env.cpp), the card
// (sb_card.cpp), the DMA ring (output_ring.cpp) and the output's state (blaster.cpp).
//
// sound.h is what the show calls; this header is for the driver's own files, the rest of the
// sound subsystem (facade, voices) and the driver's tests.
#pragma once

#include "sound/sound.h"

#include <atomic>
#include <cstdint>

constexpr uint32_t RING_FRAMES = 8192;
constexpr uint32_t RING_MASK = RING_FRAMES - 1;
constexpr uint32_t BLOCK_FRAMES = 2048;
constexpr uint32_t MIX_PIECE = 256; // frames mixed per call of mix_music / mix_voices

struct SbConfig {
    int port = 0;
    int irq = -1;
    int dma8 = -1;
    int dma16 = -1;
    bool irq_on_slave = false;
};

struct OutputRing {
    uint32_t bits = 0; // 16 or 8
    uint32_t frame_bytes = 0;
    uint32_t ring_bytes = 0;
    uint8_t silence = 0;                 // 0x80 for 8-bit, 0 for 16-bit
    uint32_t ring = 0;                   // linear (= physical) address in conventional memory
    uint16_t low_block = 0;              // DPMI selector of the block holding it, 0 = none
    std::atomic<uint32_t> dma_length{0}; // bytes programmed into the DMA controller, 0 = stopped
    std::atomic<bool> dma_16bit{false};
    uint32_t read_cursor = 0;
    uint32_t write_cursor = 0;
    bool synced = false;
    std::atomic<uint32_t> blocks_played{0}; // written only by the interrupt handler
    uint32_t blocks_seen = 0;
    bool busy = false;
    uint32_t underruns = 0; // times ring_sync found the play position past the writing
    std::atomic<uint32_t> spurious_irqs{0}; // IRQ 7 or 15 the controller had not put in service
};

extern SbConfig sb_config;
extern uint8_t dsp_major, dsp_minor;
extern OutputRing output_ring;

// Global state of the sound subsystem, main flow only.
extern bool sound_running;  // output started, real or virtual
extern bool capture_mode;   // the recorder pulls the audio
extern bool virtual_device; // capture mode without a card

// The driver reaches the card, DMA and interrupt controllers through these two calls, which are
// pc_inb / pc_outb. Tests put a scripted card behind them; null functions restore the ports.
struct SbPortIo {
    uint8_t (*in)(uint16_t port);
    void (*out)(uint16_t port, uint8_t value);
};
void sb_set_port_io(SbPortIo io);

// ---- blaster_env.cpp ---------------------------------------------------------------------------
int blaster_parse(); // 0, or 1 when BLASTER is absent or lacks a valid A, I or D

// ---- sb_card.cpp -------------------------------------------------------------------------------
int dsp_reset(); // 0, or 2 when the DSP does not answer 0xAA
void dsp_set_rate(uint32_t rate);
void sb_mixer_full_volume();
// Conventional memory for a DMA buffer of bytes inside one 64 KB page: returns its address (0 on
// failure) and writes it and the base of the block holding it.
uint32_t low_buffer_alloc(uint32_t bytes, uint32_t* ring, uint32_t* block);
void low_buffer_free();
void sb_irq_install(void (*handler)());
void sb_irq_remove();
void sb_irq_ack();      // acknowledges the card's interrupt and ends it at the controllers
bool sb_irq_spurious(); // IRQ 7 or 15 not in service at its controller: counted, ended as it needs
void sb_dma_start(uint32_t phys, uint32_t ring_bytes, uint32_t block_bytes, bool is16);
uint32_t sb_dma_position(); // byte offset in the ring, or dma_length when unreadable
void sb_dma_stop();

// ---- output_ring.cpp ---------------------------------------------------------------------------
// The show's mix, count frames in pieces of MIX_PIECE: the music, then the voices over it.
void mix_frames(int16_t* out, uint32_t count);
int ring_sync(); // 1 position taken, 0 no valid reading
void ring_silence(uint32_t first, uint32_t count);
void ring_render(uint32_t first, uint32_t count);
// Capture mode with a card: copies count frames into the ring to be heard, or drops them.
void ring_push(const int16_t* samples, uint32_t count);
// The card's interrupt handler: silences the block just played and counts it.
void sb_irq_handler();
