// sound_blaster_test.cpp -- the SB16 driver against a scripted card: BLASTER, DSP, ring, IRQ, DMA,
// the pump and capture mode.
#include "platform/model/machine.h"
#include "platform/pc.h"
#include "sound/blaster.h"
#include "sound/sfx.h"
#include "sound/sound.h"
#include "sound/voices.h"
#include "support/sound_fake_card.h"
#include "support/test_machine.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Starts the simulated PC with its own sound card absent, so that each fixture can attach a
// scripted FakeCard to the ports instead.
void boot() {
    MachineConfig c = test_machine_config();
    c.card = MachineCard::Absent;
    machine_boot(c);
}

// Expected parse result. The port is 0 and the other numbers are -1 when the item is missing or
// unusable; a result of 1 means the setting is refused.
struct BlasterCase {
    const char* value;
    int result, port, irq, dma8, dma16;
};

// Runs blaster_parse on settings that vary in order, case, spacing and digit counts. H3 still
// gives an accepted setting but leaves dma16 at -1, while I16 or D4 refuses the whole setting even
// though the number read stays in sb_config.
TEST(BlasterParse, ReadsTheItemsWithTheirDigitLimits) {
    const BlasterCase cases[] = {
        {"A220 I5 D1 H5 T6", 0, 0x220, 5, 1, 5},
        {"A220 I5 D1", 0, 0x220, 5, 1, -1},
        {"A220 I5 D1 H3", 0, 0x220, 5, 1, -1},
        {"A220 I5 D1 H", 0, 0x220, 5, 1, -1},
        {"A220 I5 D1 H7", 0, 0x220, 5, 1, 7},
        {"a220 i7 d1 h6", 0, 0x220, 7, 1, 6},
        {"  A240\tI10  D3 H5 P330 M220 T6 ", 0, 0x240, 10, 3, 5},
        {"A22050 I5 D1", 0, 0x2205, 5, 1, -1}, // 4 hex digits, the rest skipped
        {"A220 I5 D1 I7", 0, 0x220, 7, 1, -1}, // a later item overwrites
        {"T6 A220 XYZ I5 D0", 0, 0x220, 5, 0, -1},
        {"A220 D1", 1, 0x220, -1, 1, -1}, // no I
        {"I5 D1", 1, 0, 5, 1, -1},        // no A
        {"A220 I5", 1, 0x220, 5, -1, -1}, // no D
        {"A I5 D1", 1, 0, 5, 1, -1},      // A without digits
        {"A220 I16 D1", 1, 0x220, 16, 1, -1},
        {"A220 I5 D4", 1, 0x220, 5, 4, -1},
        {"A220 I123 D1", 1, 0x220, 123, 1, -1},
        {"A220 I1234 D1", 1, 0x220, 123, 1, -1}, // I123, then "4" is skipped
        {"", 1, 0, -1, -1, -1},
    };
    // The cases share one sb_config, so their order also shows that nothing is left over from the
    // previous parse: "A220 D1" must give irq -1 although the case before it stored 5.
    for (const BlasterCase& c : cases) {
        setenv("BLASTER", c.value, 1);
        EXPECT_EQ(blaster_parse(), c.result) << c.value;
        EXPECT_EQ(sb_config.port, c.port) << c.value;
        EXPECT_EQ(sb_config.irq, c.irq) << c.value;
        EXPECT_EQ(sb_config.dma8, c.dma8) << c.value;
        // The 16-bit channel and the slave flag are compared for accepted settings only. IRQ 8 and
        // above belong to the second interrupt controller, so I10 must set irq_on_slave and I7
        // must not.
        if (c.result == 0) {
            EXPECT_EQ(sb_config.dma16, c.dma16) << c.value;
            EXPECT_EQ(sb_config.irq_on_slave, c.irq >= 8) << c.value;
        }
    }
    // With the variable removed altogether the parse succeeds, unlike with an empty string, which
    // is refused in the table above.
    unsetenv("BLASTER");
    EXPECT_EQ(blaster_parse(), 0); // the platform's default setting
    EXPECT_EQ(sb_config.dma16, 5);
}

// Gives each test a freshly booted machine, a FakeCard on its ports and a 16-bit default setting.
// Tests that need another width, port or IRQ set BLASTER again before they call sound_start.
class BlasterTest : public ::testing::Test {
protected:
    FakeCard card;
    void SetUp() override {
        boot();
        fake_card_attach(&card);
        setenv("BLASTER", "A220 I5 D1 H5 T6", 1);
    }
    void TearDown() override {
        // The driver is stopped while the card is still attached, because stopping writes to the
        // card's ports; the card is detached and the machine shut down only afterwards.
        sound_stop();
        fake_card_attach(nullptr);
        unsetenv("BLASTER");
        machine_shutdown();
    }
    // Frames of the ring, as the card would play them (16-bit signed, or 8-bit unsigned bytes).
    std::vector<int> ring_frames() {
        // Reads the ring back from the machine's memory rather than from driver state. 16-bit
        // frames are stored low byte first and sign-extended, so the bytes FB FF give -5; 8-bit
        // frames stay unsigned, so silence reads as 0x80.
        const OutputRing& r = output_ring;
        std::vector<uint8_t> bytes(r.ring_bytes);
        pc_mem_read(r.ring, bytes.data(), bytes.size());
        std::vector<int> out(RING_FRAMES);
        for (uint32_t i = 0; i < RING_FRAMES; i++)
            out[i] = r.bits == 16 ? int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)) : bytes[i];
        return out;
    }
    // Plays a looped sample of one value on a voice.
    void play_constant(int16_t value) {
        // All 64 samples are equal, so neither the loop point nor the phase of the voice shows in
        // the output. At volume 256 the value reaches the ring unchanged, which lets the tests
        // compare frames with the exact number they passed in.
        auto* data = static_cast<int16_t*>(std::malloc(64 * sizeof(int16_t)));
        for (int i = 0; i < 64; i++) data[i] = value;
        int slot = sample_free_slot();
        sample_store(slot, data, 64, SOUND_RATE, 16);
        ASSERT_EQ(voice_play(slot, VOICE_LOOP, 256), 0);
    }
    // Moves the fake card's play position by way of the DMA channel in use. It assumes H5 for
    // 16-bit output and D1 for 8-bit, and must come after sound_start, which settles
    // output_ring.bits.
    void set_play(uint32_t frame) { card.set_play_frame(output_ring.bits == 16 ? 5 : 1, frame); }
};

// Checks how early each failed start gives up: an old DSP is reset and asked for its version
// (0xE1) but its mixer is left alone, and an incomplete setting is refused before the first port
// write.
TEST_F(BlasterTest, DspVersionBelowFourIsRefused) {
    card.dsp_major = 3;
    EXPECT_EQ(sound_start(), 5);
    EXPECT_FALSE(sound_running);
    EXPECT_EQ(dsp_major, 3);
    EXPECT_EQ(card.writes_to(0x226), (std::vector<uint8_t>{1, 0})); // reset, nothing more
    EXPECT_EQ(card.writes_to(0x224), std::vector<uint8_t>{});
    EXPECT_EQ(card.dsp_bytes, std::vector<uint8_t>{0xE1});

    card.present = false;
    EXPECT_EQ(sound_start(), 1); // no 0xAA after reset
    setenv("BLASTER", "A220 I5", 1);
    card.writes.clear();
    EXPECT_EQ(sound_start(), 1);
    EXPECT_TRUE(card.writes.empty()); // a bad setting touches nothing
}

// Starts and stops the driver once per DMA wiring and compares every programmed port with the log.
// A usable H item selects 16-bit output; without one, or with H3, the D channel carries 8-bit
// output.
TEST_F(BlasterTest, StartProgramsMixerRateAndBothWidths) {
    struct WidthCase {
        // The port numbers belong to the chosen DMA channel. The field ch is its number within its
        // own controller, so channels 5 and 7 appear as 1 and 3.
        const char* blaster;
        uint32_t bits;
        uint16_t mask, clear, mode, address, page, count;
        uint8_t ch, command, mode_byte;
    };
    const WidthCase cases[] = {
        {"A220 I5 D1 H5", 16, 0xD4, 0xD8, 0xD6, 0xC4, 0x8B, 0xC6, 1, 0xB6, 0x10},
        {"A220 I5 D1", 8, 0x0A, 0x0C, 0x0B, 0x02, 0x83, 0x03, 1, 0xC6, 0x00},
        {"A220 I5 D3 H7", 16, 0xD4, 0xD8, 0xD6, 0xCC, 0x8A, 0xCE, 3, 0xB6, 0x10},
        {"A220 I5 D0 H3", 8, 0x0A, 0x0C, 0x0B, 0x00, 0x87, 0x01, 0, 0xC6, 0x00},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.blaster);
        setenv("BLASTER", c.blaster, 1);
        // Assigning a new FakeCard empties the logs but keeps the object at the same address, so
        // the pointer given to fake_card_attach stays valid.
        card = FakeCard{};
        ASSERT_EQ(sound_start(), 0);
        const OutputRing& r = output_ring;
        EXPECT_EQ(r.bits, c.bits);
        EXPECT_EQ(r.ring_bytes, RING_FRAMES * c.bits / 8);
        EXPECT_EQ(r.silence, c.bits == 16 ? 0 : 0x80);
        // The first and last byte must share a 64 KB page, since the page register is written once
        // and the DMA address counter does not carry into it.
        EXPECT_EQ(r.ring / 65536, (r.ring + r.ring_bytes - 1) / 65536);
        EXPECT_EQ(ring_frames(), std::vector<int>(RING_FRAMES, r.silence));

        EXPECT_EQ(card.writes_to(0x224), (std::vector<uint8_t>{0x22, 0x04}));
        EXPECT_EQ(card.writes_to(0x225), (std::vector<uint8_t>{0xFF, 0xFF}));
        // The 16-bit DMA controller counts in words, so its address registers take half the byte
        // address. The page register still takes bits 16 and up of the byte address.
        uint32_t address = c.bits == 16 ? r.ring / 2 : r.ring;
        // The channel is masked (bit 2 set) before it is programmed and unmasked afterwards. Mode
        // 0x58 plus the channel is single transfer, auto-initialise, memory to device, so the ring
        // repeats without being programmed again.
        EXPECT_EQ(card.writes_to(c.mask), (std::vector<uint8_t>{uint8_t(c.ch | 4), c.ch}));
        EXPECT_EQ(card.writes_to(c.mode), std::vector<uint8_t>{uint8_t(c.ch | 0x58)});
        EXPECT_EQ(card.writes_to(c.address),
                  (std::vector<uint8_t>{uint8_t(address), uint8_t(address >> 8)}));
        EXPECT_EQ(card.writes_to(c.page), std::vector<uint8_t>{uint8_t(r.ring >> 16)});
        // The count is the number of transfers less one, low byte first. It is the same for both
        // widths, because the ring is 8192 words in 16-bit mode and 8192 bytes in 8-bit mode.
        EXPECT_EQ(card.writes_to(c.count), (std::vector<uint8_t>{0xFF, 0x1F})); // 8191
        // Version, rate 22050, output command and mode, block of 2048 frames less one.
        EXPECT_EQ(card.dsp_bytes, (std::vector<uint8_t>{0xE1, 0x41, 0x56, 0x22, c.command,
                                                        c.mode_byte, 0xFF, 0x07}));
        // Stopping pauses the output with the command for its width, 0xD5 for 16-bit and 0xD0 for
        // 8-bit. The pause is the byte before last in the log, as the reset that follows sends one
        // more.
        sound_stop();
        EXPECT_EQ(card.dsp_bytes.back(), 0xE1); // the reset reads the version again
        EXPECT_EQ(card.dsp_bytes[card.dsp_bytes.size() - 2], c.bits == 16 ? 0xD5 : 0xD0);
        EXPECT_EQ(card.writes_to(c.mask).back(), uint8_t(c.ch | 4));
        EXPECT_FALSE(sound_running);
        EXPECT_EQ(output_ring.dma_length.load(), 0u);
    }
}

// Places the allocated block at chosen offsets from a 64 KB boundary and checks which half
// low_buffer_alloc hands out. The block has room for two rings, so when the first half crosses a
// boundary the second half is used.
TEST(LowBuffer, RingNeverCrossesA64KbPage) {
    boot();
    uint16_t probe_seg, probe_sel;
    // Allocating and freeing one paragraph reveals where the next DOS allocation will start, which
    // the filler sizes below are computed from.
    ASSERT_TRUE(pc_dpmi_alloc_dos(1, &probe_seg, &probe_sel));
    ASSERT_TRUE(pc_dpmi_free_dos(probe_sel));
    struct PlaceCase {
        uint32_t bytes, block_offset; // the block's start relative to a 64 KB page
        bool second_half;
    };
    // For 16384 bytes at 0xC000 the first half ends at 0xFFFF and fits. At 0xC010 it would end at
    // 0x1000F, in the next page, so the ring starts one ring size later, at 0x10010.
    const PlaceCase cases[] = {
        {16384, 0x0000, false}, {16384, 0xC000, false}, {16384, 0xC010, true},
        {16384, 0xF000, true},  {8192, 0xE000, false},  {8192, 0xE800, true},
        {32768, 0x8000, false}, {32768, 0x9000, true},
    };
    // Rounds the probe's address up to the next 64 KB boundary: segment 0x1234 is address 0x12340,
    // which gives 0x20000.
    const uint32_t page = (uint32_t(probe_seg) * 16 + 0xFFFF) & ~0xFFFFu;
    for (const PlaceCase& c : cases) {
        // The filler, counted in 16-byte paragraphs, takes up the memory between the probe's
        // address and the wanted start, so that the ring's block lands right behind it. It can be
        // 0 when the probe is already at the wanted place.
        uint32_t filler = (page + c.block_offset - uint32_t(probe_seg) * 16) / 16;
        uint16_t seg = 0, sel = 0;
        if (filler) {
            ASSERT_TRUE(pc_dpmi_alloc_dos(uint16_t(filler), &seg, &sel));
        }
        uint32_t ring = 0, block = 0;
        uint32_t result = low_buffer_alloc(c.bytes, &ring, &block);
        EXPECT_EQ(result, ring);
        EXPECT_EQ(block, page + c.block_offset) << c.bytes << " at " << c.block_offset;
        EXPECT_EQ(ring, block + (c.second_half ? c.bytes : 0))
            << c.bytes << " at " << c.block_offset;
        EXPECT_EQ(ring / 65536, (ring + c.bytes - 1) / 65536);
        low_buffer_free();
        // Both blocks are given back before the next case, which relies on free memory starting at
        // the probe's address again.
        if (filler) {
            ASSERT_TRUE(pc_dpmi_free_dos(sel));
        }
    }
    // Sizes of 0 and above 32768 are refused with a return value of 0, and no block stays
    // recorded. The block argument may be null.
    uint32_t ring = 1;
    EXPECT_EQ(low_buffer_alloc(0, &ring, nullptr), 0u);
    EXPECT_EQ(low_buffer_alloc(32769, &ring, nullptr), 0u);
    EXPECT_EQ(output_ring.low_block, 0);
    machine_shutdown();
}

// Serves only as an address to recognise: the tests check that this vector is left alone or put
// back.
void previous_handler() {}

// IRQ 8 to 15 use vectors from 0x70, so IRQ 10 is 0x72. A slave line also needs bit 2 of the
// master mask clear, because the second controller reports through it.
TEST_F(BlasterTest, SlaveIrqHooksItsVectorAndBothPicMasks) {
    setenv("BLASTER", "A220 I10 D1 H5", 1);
    pc_set_vector(0x72, previous_handler);
    card.pic_mask[0] = 0xB8; // timer, keyboard and a few others already open
    ASSERT_EQ(sound_start(), 0);
    EXPECT_EQ(pc_get_vector(0x72), sb_irq_handler);
    EXPECT_EQ(card.pic_mask[1], 0xFB); // bit 2 of 0xA1: IRQ 10
    EXPECT_EQ(card.pic_mask[0], 0xB8); // cascade bit 2 was already clear

    card.writes.clear();
    card.reads.clear();
    uint32_t before = output_ring.blocks_played.load();
    // The handler is called directly, as the interrupt would call it. Each reading of the DMA
    // count resets the flip-flop with a write to 0xD8 and then takes two bytes from 0xC6. The end
    // of interrupt goes to the slave first, then to the master.
    sb_irq_handler();
    EXPECT_EQ(output_ring.blocks_played.load(), before + 1);
    // The DMA position (two agreeing readings of channel 5's count), then the 16-bit acknowledge.
    EXPECT_EQ(card.reads, (std::vector<uint16_t>{0xC6, 0xC6, 0xC6, 0xC6, 0x22F}));
    EXPECT_EQ(card.writes, (std::vector<std::pair<uint16_t, uint8_t>>{
                               {0xD8, 0}, {0xD8, 0}, {0xA0, 0x20}, {0x20, 0x20}}));

    sound_stop();
    EXPECT_EQ(pc_get_vector(0x72), previous_handler);
    EXPECT_EQ(card.pic_mask[1], 0xFF);
    EXPECT_EQ(card.pic_mask[0], 0xB8); // the cascade stays open
}

// Covers master and slave lines from fully masked controllers. IRQ 5 clears just bit 5 of the
// master mask (0xDF), whereas IRQ 8 and 11 clear their own slave bit and also the cascade bit
// (0xFB).
TEST_F(BlasterTest, MasterIrqOpensOnlyItsBit) {
    struct IrqCase {
        const char* blaster;
        int vector;
        uint8_t mask0, mask1;
        // The 8-bit interrupt is acknowledged by reading base + 0xE and the 16-bit one by reading
        // base + 0xF, so the expected port depends on both the A item and the output width.
        uint16_t ack;
        uint16_t count_port, flip_flop; // of the DMA channel whose position the handler reads
    };
    for (IrqCase c : {IrqCase{"A220 I5 D1 H5", 0x0D, 0xDF, 0xFF, 0x22F, 0xC6, 0xD8},
                      IrqCase{"A240 I3 D1", 0x0B, 0xF7, 0xFF, 0x24E, 0x03, 0x0C},
                      IrqCase{"A220 I8 D1", 0x70, 0xFB, 0xFE, 0x22E, 0x03, 0x0C},
                      IrqCase{"A220 I11 D1 H6", 0x73, 0xFB, 0xF7, 0x22F, 0xCA, 0xD8}}) {
        SCOPED_TRACE(c.blaster);
        setenv("BLASTER", c.blaster, 1);
        card = FakeCard{};
        // The fake card must answer at the address named in the setting, or the reset would find
        // no card.
        card.port = std::string(c.blaster).find("A240") == 0 ? 0x240 : 0x220;
        ASSERT_EQ(sound_start(), 0);
        EXPECT_EQ(pc_get_vector(c.vector), sb_irq_handler);
        EXPECT_EQ(card.pic_mask[0], c.mask0);
        EXPECT_EQ(card.pic_mask[1], c.mask1);
        card.reads.clear();
        card.writes.clear();
        sb_irq_handler();
        const uint16_t p = c.count_port;
        EXPECT_EQ(card.reads, (std::vector<uint16_t>{p, p, p, p, c.ack}));
        EXPECT_EQ(card.writes.front(), (std::pair<uint16_t, uint8_t>{c.flip_flop, 0}));
        EXPECT_EQ(card.writes.back(), (std::pair<uint16_t, uint8_t>{0x20, 0x20}));
        // Two flip-flop resets and one end of interrupt make three writes; a slave line adds a
        // second end of interrupt.
        EXPECT_EQ(card.writes.size(), c.vector >= 0x70 ? 4u : 3u);
        sound_stop();
        EXPECT_NE(pc_get_vector(c.vector), sb_irq_handler);
    }
}

// IRQ 7 and 15 are also the controllers' spurious lines: the handler asks the controller whether
// its line is in service before it touches the card or counts a block.
TEST_F(BlasterTest, SpuriousIrqOnSevenOrFifteenIsToldByTheInServiceRegister) {
    using Writes = std::vector<std::pair<uint16_t, uint8_t>>;
    struct SpuriousCase {
        const char* blaster;
        int vector;
        uint16_t cmd; // the command port of the line's controller
        // Index into pic_in_service: 0 for the master controller, 1 for the slave. The line tested
        // is bit 7 of that controller in both cases.
        int bit;
        uint16_t count_port, flip_flop, ack;
    };
    for (SpuriousCase c : {SpuriousCase{"A220 I7 D1 H5", 0x0F, 0x20, 0, 0xC6, 0xD8, 0x22F},
                           SpuriousCase{"A220 I15 D1", 0x77, 0xA0, 1, 0x03, 0x0C, 0x22E}}) {
        SCOPED_TRACE(c.blaster);
        setenv("BLASTER", c.blaster, 1);
        card = FakeCard{};
        ASSERT_EQ(sound_start(), 0);
        ASSERT_EQ(pc_get_vector(c.vector), sb_irq_handler);
        const uint32_t blocks = output_ring.blocks_played.load();

        // Every bit except 7 is set, so a handler that looked at any other line would take this
        // for a real interrupt.
        card.pic_in_service[c.bit] = 0x7F; // the line's bit clear: nobody raised it
        card.reads.clear();
        card.writes.clear();
        sb_irq_handler();
        EXPECT_EQ(output_ring.blocks_played.load(), blocks);
        // The count is 1 in both passes of the loop, which shows that sound_start sets it back to
        // 0.
        EXPECT_EQ(output_ring.spurious_irqs.load(), 1u);
        EXPECT_EQ(card.reads, std::vector<uint16_t>{c.cmd}); // no DMA position, no acknowledge
        // 0x0B selects the in-service register for the next read and 0x0A switches back to the
        // request register. A spurious IRQ 7 gets no end of interrupt at all; a spurious IRQ 15
        // gets one for the master only.
        Writes spurious = {{c.cmd, 0x0B}, {c.cmd, 0x0A}};
        if (c.cmd == 0xA0) spurious.push_back({0x20, 0x20}); // the cascade was in service
        EXPECT_EQ(card.writes, spurious);

        card.pic_in_service[c.bit] = 0x80; // the card's interrupt
        card.reads.clear();
        card.writes.clear();
        sb_irq_handler();
        EXPECT_EQ(output_ring.blocks_played.load(), blocks + 1);
        EXPECT_EQ(output_ring.spurious_irqs.load(), 1u);
        const uint16_t p = c.count_port;
        EXPECT_EQ(card.reads, (std::vector<uint16_t>{c.cmd, p, p, p, p, c.ack}));
        Writes real = {{c.cmd, 0x0B}, {c.cmd, 0x0A}, {c.flip_flop, 0}, {c.flip_flop, 0}};
        if (c.cmd == 0xA0) real.push_back({0xA0, 0x20});
        real.push_back({0x20, 0x20});
        EXPECT_EQ(card.writes, real);
        sound_stop();
    }
}

// Scripts the values of the DMA count, which runs down from 8191, so the byte position is (8191 -
// count) * 2. A count of 90 gives 16202.
TEST_F(BlasterTest, PositionIsReReadUntilTwoReadingsAgree) {
    ASSERT_EQ(sound_start(), 0);
    struct ReadCase {
        std::vector<uint16_t> script;
        uint32_t position; // bytes
        size_t readings;
    };
    // Readings 100 and 90 are close enough to agree, 100 and 50 are not. With no agreement the
    // fifth reading is used, so the sixth scripted value, 0, must not show in the result. A
    // position equal to the ring size, 16384, marks an invalid one.
    const std::vector<ReadCase> cases = {
        {{8191, 8191}, 0, 2},
        {{100, 90}, (8191 - 90) * 2, 2},
        {{100, 50, 49}, (8191 - 49) * 2, 3},
        {{5000, 4000, 3000, 2000, 1000, 0}, (8191 - 1000) * 2, 5},
        {{0, 0}, 8191 * 2, 2},
        {{8192, 8192}, 16384, 2}, // outside the ring: no valid position
        {{0xFFFF, 0xFFFF}, 16384, 2},
    };
    for (const ReadCase& c : cases) {
        card.count_script.assign(c.script.begin(), c.script.end());
        card.reads.clear();
        EXPECT_EQ(sb_dma_position(), c.position) << c.script.front();
        // Each reading costs two port reads, the low and the high byte of the count.
        EXPECT_EQ(card.reads.size(), 2 * c.readings) << c.script.front();
        EXPECT_EQ(card.writes.back(), (std::pair<uint16_t, uint8_t>{0xD8, 0})); // flip-flop
    }
    card.dma_count[5] = 0xFFFF;
    // With an unusable position ring_sync returns 0, which its callers must take as no position to
    // work from.
    EXPECT_EQ(ring_sync(), 0);
}

// Follows the two cursors through three passes. TARGET_LEAD is 1102 frames, and a pass mixes only
// what is missing from that lead, provided it is at least 64 frames.
TEST_F(BlasterTest, UpdateKeepsTheLeadAndMixesNothingUnder64Missing) {
    ASSERT_EQ(sound_start(), 0);
    play_constant(1000);
    set_play(0);
    sound_update();
    EXPECT_EQ(output_ring.write_cursor, TARGET_LEAD);
    set_play(64); // 1038 ahead: 64 frames missing
    sound_update();
    EXPECT_EQ(output_ring.read_cursor, 64u);
    EXPECT_EQ(output_ring.write_cursor, TARGET_LEAD + 64);
    set_play(127); // 1039 ahead: 63 missing, not worth a pass
    sound_update();
    // The read cursor moves even when nothing is mixed: the frames played since the last pass are
    // silenced all the same.
    EXPECT_EQ(output_ring.read_cursor, 127u);
    EXPECT_EQ(output_ring.write_cursor, TARGET_LEAD + 64);

    std::vector<int> f = ring_frames();
    for (uint32_t i = 0; i < RING_FRAMES; i++) {
        int expect = i >= 127 && i < TARGET_LEAD + 64 ? 1000 : 0; // played frames are silenced
        ASSERT_EQ(f[i], expect) << i;
    }
    uint32_t frames = 0;
    EXPECT_EQ(sample_info(0, nullptr, nullptr, &frames), 0);

    // A nested call (the load hook during a load inside the pump) does nothing.
    output_ring.busy = true;
    // The play position moves on, but with busy set the pass returns without touching either
    // cursor, so 127 stays.
    set_play(500);
    sound_update();
    EXPECT_EQ(output_ring.read_cursor, 127u);
    output_ring.busy = false;
}

// Starts the mix near the ring's end: 8000 + 1102 = 9102, which wraps to 910, so frames 8000 to
// 8191 and 0 to 909 hold the sample and the rest stays silent.
TEST_F(BlasterTest, UpdateWrapsAroundTheRingEnd) {
    ASSERT_EQ(sound_start(), 0);
    play_constant(-5);
    set_play(8000);
    sound_update();
    EXPECT_EQ(output_ring.write_cursor, (8000 + TARGET_LEAD) & RING_MASK);
    std::vector<int> f = ring_frames();
    for (uint32_t i = 0; i < RING_FRAMES; i++) {
        bool mixed = i >= 8000 || i < ((8000 + TARGET_LEAD) & RING_MASK);
        ASSERT_EQ(f[i], mixed ? -5 : 0) << i;
    }
}

// Four blocks of 2048 frames are the whole ring of 8192, after which the position alone cannot
// tell whether the card has lapped the write cursor. Three blocks cannot amount to a full turn.
TEST_F(BlasterTest, FourFinishedBlocksMeanUnderrun) {
    ASSERT_EQ(sound_start(), 0);
    play_constant(1000);
    set_play(0);
    sound_update(); // writes 0..1101
    for (int i = 0; i < 3; i++) sb_irq_handler();
    set_play(100);
    ASSERT_EQ(ring_sync(), 1); // three blocks: the position is trusted
    EXPECT_EQ(output_ring.write_cursor, TARGET_LEAD);
    EXPECT_EQ(output_ring.underruns, 0u);
    std::vector<int> f = ring_frames();
    EXPECT_EQ(f[99], 0);
    EXPECT_EQ(f[100], 1000);

    // The blocks are counted from the last successful sync, so these four alone cause the
    // underrun.
    for (int i = 0; i < 4; i++) sb_irq_handler();
    set_play(200);
    ASSERT_EQ(ring_sync(), 1);
    EXPECT_EQ(output_ring.write_cursor, 200u); // restarted at the play position
    EXPECT_EQ(output_ring.underruns, 1u);
    EXPECT_EQ(output_ring.read_cursor, 200u);
    // An underrun also wipes the ring, so that stale frames are not heard before the next pass
    // mixes new ones.
    EXPECT_EQ(ring_frames(), std::vector<int>(RING_FRAMES, 0));

    sound_update();
    EXPECT_EQ(output_ring.write_cursor, 200 + TARGET_LEAD);
    // The play position passing the write cursor is an underrun too.
    set_play(200 + TARGET_LEAD + 10);
    // The write cursor stood at 1302 and the card is at 1312, so it has played past the queued
    // sound; the ring restarts at 1312.
    ASSERT_EQ(ring_sync(), 1);
    EXPECT_EQ(output_ring.write_cursor, 200 + TARGET_LEAD + 10);
    EXPECT_EQ(output_ring.underruns, 2u);
    EXPECT_EQ(ring_frames(), std::vector<int>(RING_FRAMES, 0));
}

// At each block's end the handler silences the block just finished, and only that one: the main
// flow may be stalled and unable to silence what was played.
TEST_F(BlasterTest, HandlerSilencesTheBlockJustFinished) {
    struct Case {
        const char* blaster;
        uint32_t play;       // play position when the interrupt is taken
        int64_t first_quiet; // the silenced block, or -1 when the position is unreadable
    };
    // The finished block is the one before the block being played: 2048 and 2100 are both in the
    // second block, so frames from 0 go quiet. Position 5 is in the first block, so the last one,
    // from 6144, is silenced.
    for (Case c : {Case{"A220 I5 D1 H5", 2048, 0}, Case{"A220 I5 D1 H5", 2100, 0},
                   Case{"A220 I5 D1 H5", 5, 6144}, Case{"A220 I5 D1", 6150, 4096},
                   Case{"A220 I5 D1 H5", 9000, -1}}) {
        SCOPED_TRACE(std::string(c.blaster) + " at " + std::to_string(c.play));
        setenv("BLASTER", c.blaster, 1);
        card = FakeCard{};
        ASSERT_EQ(sound_start(), 0);
        // The whole ring is filled with a value that differs from silence in either width, so any
        // frame silenced by mistake shows up.
        const int loud = output_ring.bits == 16 ? 1234 : 0x9A;
        std::vector<uint8_t> fill(output_ring.ring_bytes);
        for (uint32_t i = 0; i < RING_FRAMES; i++) {
            if (output_ring.bits == 16) {
                fill[2 * i] = uint8_t(loud & 0xFF);
                fill[2 * i + 1] = uint8_t(loud >> 8);
            } else {
                fill[i] = uint8_t(loud);
            }
        }
        pc_mem_write(output_ring.ring, fill.data(), fill.size());
        // 9000 lies outside the 8192 frames and stands for an unreadable position; the handler
        // must then leave the whole ring as it is.
        if (c.play < RING_FRAMES)
            set_play(c.play);
        else
            card.dma_count[output_ring.bits == 16 ? 5 : 1] = 0xFFFF; // no valid position
        sb_irq_handler();
        const int quiet = output_ring.bits == 16 ? 0 : 0x80;
        std::vector<int> f = ring_frames();
        for (uint32_t i = 0; i < RING_FRAMES; i++) {
            // The check against 0 is needed: without it a first_quiet of -1 would expect frames 0
            // to 2046 to be silent.
            const bool silenced =
                c.first_quiet >= 0 && i >= c.first_quiet && i < c.first_quiet + BLOCK_FRAMES;
            ASSERT_EQ(f[i], silenced ? quiet : loud) << i;
        }
        sound_stop();
    }
}

// The stored byte is (value + 32768) >> 8. For -1 that is 32767 >> 8 = 0x7F, 0 and 255 both give
// 0x80, and 256 is the first value to give 0x81.
TEST_F(BlasterTest, EightBitOutputStoresTheHighByteOfTheExcessValue) {
    setenv("BLASTER", "A220 I5 D1", 1);
    ASSERT_EQ(sound_start(), 0);
    ASSERT_EQ(output_ring.bits, 8u);
    const int16_t values[] = {-32768, -1, 0, 255, 256, 32767};
    const int bytes[] = {0x00, 0x7F, 0x80, 0x80, 0x81, 0xFF};
    for (int k = 0; k < 6; k++) {
        SCOPED_TRACE(values[k]);
        samples_free_all();
        play_constant(values[k]);
        set_play(uint32_t(k) * 1300);
        sound_update();
        std::vector<int> f = ring_frames();
        EXPECT_EQ(f[k * 1300], bytes[k]);
        EXPECT_EQ(f[(k * 1300 + TARGET_LEAD - 1) & RING_MASK], bytes[k]);
        EXPECT_EQ(f[(k * 1300 + TARGET_LEAD) & RING_MASK], 0x80);
        // Four finished blocks make the next pass an underrun, which clears the ring and starts
        // writing at the new play position.
        for (int i = 0; i < 4; i++) sb_irq_handler(); // next pass starts afresh
    }
}

// In capture mode ring_push feeds the ring, and the frames queued must stay below half of it,
// 4096. A push that would reach the limit is dropped whole, so the write cursor does not move.
TEST_F(BlasterTest, CapturePushDropsWhenHalfTheRingIsQueued) {
    ASSERT_EQ(sound_start_capture(), 0);
    EXPECT_EQ(sound_capture_live(), 1);
    set_play(0);
    sound_update(); // the recorder pulls: the pump stays off
    EXPECT_FALSE(output_ring.synced);

    std::vector<int16_t> block(3781, 300);
    ring_push(block.data(), 3781);
    EXPECT_EQ(sound_queued_frames(), 3781u);
    std::vector<int16_t> more(315, -300);
    ring_push(more.data(), 315); // 3781 + 315 reaches half the ring
    EXPECT_EQ(output_ring.write_cursor, 3781u);
    // One frame played leaves 3780 queued, and 3780 + 315 = 4095 is just under the limit, so the
    // same push now goes in.
    set_play(1); // now 3780 queued
    ring_push(more.data(), 315);
    EXPECT_EQ(sound_queued_frames(), 3780u + 315u);
    std::vector<int> f = ring_frames();
    EXPECT_EQ(f[0], 0); // played
    EXPECT_EQ(f[3780], 300);
    EXPECT_EQ(f[3781], -300);
    EXPECT_EQ(f[4095], -300);
    EXPECT_EQ(f[4096], 0);

    card.dma_count[5] = 0xFFFF; // no valid position: frames dropped, nothing queued
    ring_push(more.data(), 315);
    EXPECT_EQ(sound_queued_frames(), 0u);
    EXPECT_EQ(output_ring.write_cursor, 4096u);
}

// One pull hands the mixed frames to the caller and queues the same frames for the card. From 8100
// the write cursor reaches 8415, which wraps to 223, so frame 222 is the last one with sound.
TEST_F(BlasterTest, CapturePullMixesAndMonitorsThroughTheRing) {
    ASSERT_EQ(sound_start_capture(), 0);
    play_constant(1234);
    set_play(8100);
    std::vector<int16_t> pulled(315, 0);
    sound_capture_pull(pulled.data(), 315);
    EXPECT_EQ(pulled, std::vector<int16_t>(315, 1234));
    EXPECT_EQ(output_ring.write_cursor, (8100 + 315) & RING_MASK);
    std::vector<int> f = ring_frames();
    EXPECT_EQ(f[8099], 0);
    EXPECT_EQ(f[8100], 1234);
    EXPECT_EQ(f[8191], 1234);
    EXPECT_EQ(f[(8100 + 314) & RING_MASK], 1234);
    EXPECT_EQ(f[(8100 + 315) & RING_MASK], 0);
    sound_stop();
    EXPECT_EQ(sound_capture_live(), 0);
    EXPECT_FALSE(capture_mode);
}

// Without a card the capture start returns 1 but is still running: frames can be pulled, while
// sound_capture_live and the queue stay at 0. Callers must not read the 1 as a failed start.
TEST_F(BlasterTest, CaptureWithoutACardRunsTheVirtualDevice) {
    card.present = false;
    EXPECT_EQ(sound_start_capture(), 1);
    EXPECT_TRUE(sound_running);
    EXPECT_TRUE(capture_mode);
    EXPECT_TRUE(virtual_device);
    EXPECT_EQ(output_ring.bits, 16u);
    EXPECT_EQ(sound_capture_live(), 0);
    EXPECT_EQ(sound_queued_frames(), 0u);
    EXPECT_EQ(samples_mix_rate(), SOUND_RATE);
    EXPECT_EQ(samples_load_hook(), nullptr);
    play_constant(-77);
    card.writes.clear();
    // The buffer starts at 5, not 0, so a frame the pull failed to write would be noticed.
    std::vector<int16_t> pulled(600, 5);
    sound_capture_pull(pulled.data(), 600);
    EXPECT_EQ(pulled, std::vector<int16_t>(600, -77));
    sound_update();
    EXPECT_TRUE(card.writes.empty()); // nothing goes to hardware
    sound_stop();
    EXPECT_FALSE(sound_running);
    EXPECT_FALSE(virtual_device);
    EXPECT_EQ(voices_active_count(), 0);
    EXPECT_EQ(sample_free_slot(), 0);
}

// Compares the complete port log of a stop, so both the set of writes and their order are fixed by
// this test.
TEST_F(BlasterTest, StopUndoesTheStartInOrderAndFreesTheRing) {
    ASSERT_EQ(sound_start(), 0);
    EXPECT_EQ(samples_load_hook(), sound_update);
    uint32_t ring = output_ring.ring;
    play_constant(1);
    card.writes.clear();
    sound_stop();
    // Pause, DSP reset, channel masked, then the IRQ masked again.
    std::vector<std::pair<uint16_t, uint8_t>> expect = {{0x22C, 0xD5}, {0x226, 1}, {0x226, 0},
                                                        {0x22C, 0xE1}, {0xD4, 5},  {0x21, 0xFF}};
    EXPECT_EQ(card.writes, expect);
    EXPECT_EQ(samples_load_hook(), nullptr);
    EXPECT_EQ(voices_active_count(), 0);
    EXPECT_EQ(sample_free_slot(), 0);
    EXPECT_EQ(output_ring.low_block, 0);
    card = FakeCard{};
    ASSERT_EQ(sound_start(), 0);
    // The second start gets the same address, which it could not if the first block were still
    // allocated.
    EXPECT_EQ(output_ring.ring, ring); // the block was given back
    sound_stop();
    card.writes.clear();
    sound_stop(); // twice: nothing
    EXPECT_TRUE(card.writes.empty());
}

// Uses up DOS memory so that the ring cannot be allocated. sound_start must then return 2 with the
// vector, the interrupt mask and the DMA controller untouched.
TEST_F(BlasterTest, NoConventionalMemoryLeavesIrqAndDmaAlone) {
    uint16_t seg = 0, sel = 0;
    PcRegs r;
    // Function 0x100 asks for BX paragraphs of DOS memory. 0xFFFF is more than there is, so the
    // call fails and leaves the largest available size in BX, which the next call takes exactly.
    r.eax = 0x100;
    r.ebx = 0xFFFF;
    pc_int386(0x31, &r); // fails, reporting the largest free block
    ASSERT_TRUE(r.carry);
    ASSERT_TRUE(pc_dpmi_alloc_dos(uint16_t(r.ebx), &seg, &sel)); // take it all
    pc_set_vector(0x0D, previous_handler);
    EXPECT_EQ(sound_start(), 2);
    EXPECT_FALSE(sound_running);
    EXPECT_EQ(output_ring.low_block, 0);
    EXPECT_EQ(pc_get_vector(0x0D), previous_handler);
    EXPECT_EQ(card.pic_mask[0], 0xFF);
    EXPECT_TRUE(card.writes_to(0xD4).empty()); // no DMA programmed
    EXPECT_EQ(output_ring.dma_length.load(), 0u);
    ASSERT_TRUE(pc_dpmi_free_dos(sel));
    // With the memory free again the start succeeds, so the failed attempt left nothing behind
    // that blocks a later one.
    EXPECT_EQ(sound_start(), 0);
}

// With the card running, playing a slot in which this test stored nothing returns 7 and loading
// the module returns 3, leaving no music playing.
TEST_F(BlasterTest, FacadeWorksOnARunningCard) {
    ASSERT_EQ(sound_start(), 0);
    EXPECT_EQ(sfx_play(0), 7);
    EXPECT_EQ(music_load("audios\\absent.s3m"), 3);
    EXPECT_EQ(music_is_playing(), 0);
}

} // namespace
