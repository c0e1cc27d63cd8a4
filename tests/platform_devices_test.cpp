// platform_devices_test.cpp -- the modelled PC's devices under the virtual clock: VGA, PIT, PIC,
// keyboard, Sound Blaster 16 and DMA, and how interrupts meet the main flow.
#include "platform/model/devices.h"
#include "platform/model/machine.h"
#include "platform/pc.h"
#include "support/test_machine.h"

#include <atomic>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Ties the machine's lifetime to the test's scope. A failed ASSERT returns from the test early,
// and the destructor still shuts the machine down before the next test boots its own.
struct Booted {
    explicit Booted(const MachineConfig& c) { machine_boot(c); }
    ~Booted() { machine_shutdown(); }
};

// Shared by the tests that install counting_isr, so each of them sets it to zero before the
// handler can run.
std::atomic<int> irq_hits{0};
void counting_isr() {
    irq_hits++;
    pc_outb(0x20, 0x20);
}

// Arms channel 0 for one interrupt after `count` clocks. Control byte 0x30 selects mode 0 with the
// low byte first, so 1193 (0x04A9) goes out as 0xA9, then 0x04.
void pit_arm_mode0(uint16_t count) {
    pc_outb(0x43, 0x30);
    pc_outb(0x40, uint8_t(count));
    pc_outb(0x40, uint8_t(count >> 8));
}

// Reads a running counter without tearing. The channel number in the top two bits with the rest
// zero is the latch command: channel 2 gives 0x80 and is read at port 0x42. The channel must
// already be set for low-then-high access, and both bytes must be read to release the latch.
uint16_t pit_latch(int channel) {
    pc_outb(0x43, uint8_t(channel << 6));
    uint8_t lo = pc_inb(uint16_t(0x40 + channel));
    uint8_t hi = pc_inb(uint16_t(0x40 + channel));
    return uint16_t(lo | hi << 8);
}

} // namespace

TEST(PlatformVga, DacIndexAdvancesAfterEveryThirdByteAndKeepsSixBits) {
    Booted m(test_machine_config());
    pc_outb(0x3C8, 5);
    const uint8_t written[6] = {1, 2, 3, 0x7F, 0xC0, 63};
    for (uint8_t b : written) pc_outb(0x3C9, b);
    pc_outb(0x3C7, 5);
    const uint8_t expect[6] = {1, 2, 3, 63, 0, 63}; // entry 6 keeps the low six bits
    for (uint8_t e : expect) EXPECT_EQ(pc_inb(0x3C9), e);
    pc_outb(0x3C8, 255);
    for (int i = 0; i < 4; i++) pc_outb(0x3C9, 9); // entry 255 then wraps to entry 0's red
    pc_outb(0x3C7, 0);
    EXPECT_EQ(pc_inb(0x3C9), 9);
}

class PlatformRetrace : public ::testing::TestWithParam<double> {};

TEST_P(PlatformRetrace, StatusBitRisesOncePerRefresh) {
    double hz = GetParam();
    Booted m(test_machine_config(hz));
    auto wait_edge = [] {
        while (pc_inb(0x3DA) & 8) {
        }
        while (!(pc_inb(0x3DA) & 8)) {
        }
        return machine_time_ns();
    };
    uint64_t first = wait_edge();
    uint64_t last = first;
    for (int i = 0; i < 20; i++) last = wait_edge();
    double measured = 20e9 / double(last - first);
    EXPECT_NEAR(measured, hz, hz * 0.001);
    // The window is wide enough to be seen by polling: set for at least a millisecond.
    uint64_t start = wait_edge();
    while (pc_inb(0x3DA) & 8) {
    }
    EXPECT_GE(machine_time_ns() - start, 1000000u);
}

INSTANTIATE_TEST_SUITE_P(Rates, PlatformRetrace, ::testing::Values(60.0, 70.086, 100.0));

TEST(PlatformPit, ModeZeroFiresOnceAndCountsOnPastZero) {
    Booted m(test_machine_config());
    irq_hits = 0;
    pc_cli();
    pc_set_vector(8, counting_isr);
    pit_arm_mode0(1193); // about 1 ms
    pc_sti();
    uint16_t early = pit_latch(0);
    EXPECT_LE(early, 1193);
    EXPECT_GT(early, 1000);
    machine_advance_ns(2000000);
    EXPECT_EQ(irq_hits.load(), 1);
    uint16_t past = pit_latch(0);
    // About 1 ms past terminal count: the counter went on from 0xFFFF downwards.
    uint32_t elapsed_past_zero = (65536u - past) & 0xFFFF;
    EXPECT_GT(elapsed_past_zero, 1100u);
    EXPECT_LT(elapsed_past_zero, 1400u);
    machine_advance_ns(20000000);
    EXPECT_EQ(irq_hits.load(), 1) << "mode 0 interrupts once per count written";
}

// Nanoseconds to PIT clocks (rounded down) and back (rounded up), as exact arithmetic gives them,
// on both sides of the largest time whose product still fits in 64 bits, and far beyond it.
TEST(PlatformPit, TimeConversionsAreExactAtEveryMagnitude) {
    const uint64_t fits_ns = UINT64_MAX / PIT_HZ, fits_clk = UINT64_MAX / NS_PER_S;
    const uint64_t values[] = {0,
                               1,
                               837,
                               838,
                               NS_PER_S,
                               PIT_HZ,
                               fits_ns - 1,
                               fits_ns,
                               fits_ns + 1,
                               fits_clk - 1,
                               fits_clk,
                               fits_clk + 1,
                               UINT64_MAX / 2,
                               UINT64_MAX - 1,
                               UINT64_MAX};
    for (uint64_t v : values) {
        EXPECT_EQ(pit_clocks(v), uint64_t((unsigned __int128)v * PIT_HZ / NS_PER_S)) << v;
        // Adding PIT_HZ - 1 before the division rounds up. The 128-bit product cannot overflow,
        // but the result can exceed 64 bits because a clock lasts hundreds of nanoseconds; such
        // values are not compared.
        const unsigned __int128 up = ((unsigned __int128)v * NS_PER_S + PIT_HZ - 1) / PIT_HZ;
        if (up <= UINT64_MAX) {
            EXPECT_EQ(pit_clocks_to_ns(v), uint64_t(up)) << v;
        }
    }
    // Round trips: a count's time holds at least the count, one nanosecond less does not.
    for (uint64_t clk : {uint64_t(1), uint64_t(17045), uint64_t(1) << 40, fits_clk + 5}) {
        // Rounding up gives the first nanosecond by which `clk` clocks have elapsed, which is why
        // one nanosecond less must convert to one clock fewer.
        const uint64_t ns = pit_clocks_to_ns(clk);
        EXPECT_EQ(pit_clocks(ns), clk) << clk;
        EXPECT_EQ(pit_clocks(ns - 1), clk - 1) << clk;
    }
}

TEST(PlatformPit, LatchHoldsTheValueUntilBothBytesAreRead) {
    Booted m(test_machine_config());
    pc_outb(0x43, 0x30);
    pc_outb(0x40, 0xFF);
    pc_outb(0x40, 0xFF);
    pc_outb(0x43, 0x00); // latch
    machine_advance_ns(5000000);
    uint8_t lo = pc_inb(0x40);
    machine_advance_ns(5000000);
    uint8_t hi = pc_inb(0x40);
    uint16_t latched = uint16_t(lo | hi << 8);
    EXPECT_GT(latched, 0xFF00); // taken right after the count was written
    uint16_t now = pit_latch(0);
    EXPECT_LT(now, latched - 10000); // ~10 ms later without the latch
}

TEST(PlatformPit, ChannelTwoRunsFreeWhileItsGateIsOn) {
    Booted m(test_machine_config());
    pc_outb(0x61, uint8_t((pc_inb(0x61) & 0xFC) | 1));
    pc_outb(0x43, 0xB4);
    pc_outb(0x42, 0);
    pc_outb(0x42, 0);
    uint16_t a = pit_latch(2);
    machine_advance_ns(10000000); // 11932 clocks
    uint16_t b = pit_latch(2);
    EXPECT_NEAR(double(uint16_t(a - b)), 11932.0, 30.0);
    machine_advance_ns(60000000); // past a full 65536 cycle: it wraps and keeps going
    uint16_t c = pit_latch(2);
    EXPECT_NEAR(double(uint16_t(b - c)), double(71591 % 65536), 40.0);
    pc_outb(0x61, uint8_t(pc_inb(0x61) & 0xFC)); // gate off: the count stops
    uint16_t d = pit_latch(2);
    machine_advance_ns(1000000);
    EXPECT_EQ(pit_latch(2), d);
}

TEST(PlatformPic, MaskedLinesWaitAndEndOfInterruptReopensTheLine) {
    Booted m(test_machine_config());
    static std::atomic<int> hits{0};
    static std::atomic<bool> send_eoi{false};
    hits = 0;
    pc_cli();
    pc_set_vector(8, [] {
        hits++;
        if (send_eoi) pc_outb(0x20, 0x20);
    });
    pc_outb(0x21, uint8_t(pc_inb(0x21) | 1)); // mask IRQ 0
    pc_outb(0x43, 0x36);                      // mode 3, 1 kHz
    pc_outb(0x40, 0xA9);
    pc_outb(0x40, 0x04);
    pc_sti();
    machine_advance_ns(5000000);
    EXPECT_EQ(hits.load(), 0);
    pc_outb(0x21, uint8_t(pc_inb(0x21) & ~1)); // unmask: the latched request arrives
    EXPECT_EQ(hits.load(), 1);
    machine_advance_ns(5000000);
    EXPECT_EQ(hits.load(), 1) << "no end of interrupt: IRQ 0 stays in service";
    send_eoi = true;
    pc_outb(0x20, 0x20);
    machine_advance_ns(5000000);
    EXPECT_GE(hits.load(), 5);
    EXPECT_LE(hits.load(), 7);
    EXPECT_EQ(machine_irq_count(0), uint64_t(hits.load()));
}

// OCW3 chooses what the command port reads: the request register (as after initialisation) or
// the in-service register, which is how a handler tells its own IRQ 7 from a spurious one.
TEST(PlatformPic, CommandPortReadsTheRegisterOcw3Chose) {
    Booted m(test_machine_config());
    static std::atomic<int> in_service{-1};
    in_service = -1;
    pc_cli();
    pc_set_vector(8, [] {
        pc_outb(0x20, 0x0B);
        in_service = pc_inb(0x20);
        pc_outb(0x20, 0x0A);
        pc_outb(0x20, 0x20);
    });
    pc_outb(0x21, uint8_t(pc_inb(0x21) | 1)); // IRQ 0 masked: its request waits in the IRR
    pc_outb(0x43, 0x36);                      // mode 3, 1 kHz
    pc_outb(0x40, 0xA9);
    pc_outb(0x40, 0x04);
    pc_sti();
    machine_advance_ns(3000000);
    EXPECT_EQ(pc_inb(0x20) & 1, 1) << "the request register by default";
    pc_outb(0x20, 0x0B);
    EXPECT_EQ(pc_inb(0x20), 0) << "nothing in service outside a handler";
    EXPECT_EQ(pc_inb(0x20), 0) << "the choice holds until the next OCW3";
    pc_outb(0x20, 0x08); // OCW3 without RR: the choice stays
    EXPECT_EQ(pc_inb(0x20), 0);
    pc_outb(0x20, 0x0A);
    EXPECT_EQ(pc_inb(0x20) & 1, 1);
    pc_outb(0x20, 0x0B);
    pc_outb(0x20, 0x11); // ICW1 (the rest of the initialisation is not needed here)
    EXPECT_EQ(pc_inb(0x20) & 1, 1) << "initialisation goes back to the request register";
    pc_outb(0x21, uint8_t(pc_inb(0x21) & ~1)); // unmask: the handler runs with IRQ 0 in service
    EXPECT_EQ(in_service.load(), 1);
    EXPECT_EQ(pc_inb(0xA1), 0xFF) << "the slave's mask is its own";
}

TEST(PlatformCpu, HaltWakesOnTheNextInterruptAndCliDefersIt) {
    Booted m(test_machine_config());
    irq_hits = 0;
    pc_cli();
    pc_set_vector(8, counting_isr);
    pit_arm_mode0(11932); // 10 ms
    uint64_t t0 = machine_time_ns();
    machine_advance_ns(20000000); // interrupts disabled: the request waits
    EXPECT_EQ(irq_hits.load(), 0);
    pc_sti_hlt(); // pending: taken at once
    EXPECT_EQ(irq_hits.load(), 1);
    EXPECT_LT(machine_time_ns() - t0, 21000000u);
    pc_cli();
    pit_arm_mode0(11932);
    t0 = machine_time_ns();
    pc_sti_hlt(); // sleeps until the count runs out
    EXPECT_EQ(irq_hits.load(), 2);
    EXPECT_NEAR(double(machine_time_ns() - t0), 10e6, 0.1e6);
}

TEST(PlatformBios, DefaultTimerHandlerKeepsTheTimeOfDay) {
    Booted m(test_machine_config());
    uint32_t before = 0, after = 0;
    pc_mem_read(PC_BIOS_TICKS, &before, 4);
    machine_advance_ns(1000000000); // power-on rate: 18.2 Hz
    pc_mem_read(PC_BIOS_TICKS, &after, 4);
    EXPECT_NEAR(double(after - before), 18.2, 1.0);
}

TEST(PlatformKeyboard, KeysArriveOnIrqOneAtPortSixty) {
    Booted m(test_machine_config());
    static std::vector<uint8_t> codes;
    codes.clear();
    pc_cli();
    pc_set_vector(9, [] {
        codes.push_back(pc_inb(0x60));
        pc_outb(0x20, 0x20);
    });
    pc_sti();
    machine_key_at(machine_time_ns() + 5000000, 0x01);
    machine_key_at(machine_time_ns() + 6000000, 0x81);
    machine_advance_ns(10000000);
    EXPECT_EQ(codes, (std::vector<uint8_t>{0x01, 0x81}));
    machine_request_quit(); // the window's close button: Esc press and release
    machine_advance_ns(1000);
    EXPECT_EQ(codes, (std::vector<uint8_t>{0x01, 0x81, 0x01, 0x81}));
}

// ---- Sound Blaster 16 and DMA ------------------------------------------------------------------

namespace {

// Pulses the reset port, using reads as the delay, then polls for data and expects 0xAA. With no
// card the status reads 0xFF, so bit 7 looks ready on the first poll, but the data byte is also
// 0xFF and the result is false.
bool dsp_reset(uint16_t base) {
    pc_outb(uint16_t(base + 6), 1);
    for (int i = 0; i < 32; i++) pc_inb(uint16_t(base + 6));
    pc_outb(uint16_t(base + 6), 0);
    for (int i = 0; i < 1000; i++)
        if (pc_inb(uint16_t(base + 0xE)) & 0x80) return pc_inb(uint16_t(base + 0xA)) == 0xAA;
    return false;
}

// Waits without a limit, so call it only after a command that produces an answer.
uint8_t dsp_read() {
    while (!(pc_inb(0x22E) & 0x80)) {
    }
    return pc_inb(0x22A);
}

std::atomic<int> sb_irqs{0};
std::atomic<bool> sb_16bit{true};
// The 16-bit and 8-bit interrupts are acknowledged by reading different ports, so sb_16bit must
// match the transfer before it starts.
void sb_isr() {
    pc_inb(sb_16bit ? 0x22F : 0x22E);
    sb_irqs++;
    pc_outb(0x20, 0x20);
}

// Starts auto-initialised output of a ring of `frames` frames at phys, block of `block` frames.
void start_output(bool is16, uint32_t phys, uint16_t frames, uint16_t block) {
    int ch = is16 ? 1 : 1; // DMA 5 is the second channel of the 16-bit controller; DMA 1 likewise
    uint16_t mask = is16 ? 0xD4 : 0x0A, mode = is16 ? 0xD6 : 0x0B, ff = is16 ? 0xD8 : 0x0C;
    uint16_t addr = is16 ? 0xC4 : 0x02, count = is16 ? 0xC6 : 0x03, page = is16 ? 0x8B : 0x83;
    // The 16-bit controller counts in words, while the page register still takes the byte
    // address's high bits. For 0x30000 the word address is 0x18000: 0x8000 goes to the address
    // port and 3 to the page.
    uint32_t a = is16 ? phys / 2 : phys;
    // The channel stays masked while it is programmed. Clearing the flip-flop next makes the
    // following byte count as a low byte.
    pc_outb(mask, uint8_t(ch | 4));
    pc_outb(ff, 0);
    pc_outb(mode, uint8_t(ch | 0x58));
    pc_outb(addr, uint8_t(a));
    pc_outb(addr, uint8_t(a >> 8));
    pc_outb(page, uint8_t(phys >> 16));
    // The controller takes the count less one: 8192 frames are written as 8191. A mono frame is
    // one transfer at either width.
    pc_outb(count, uint8_t(frames - 1));
    pc_outb(count, uint8_t((frames - 1) >> 8));
    pc_outb(mask, uint8_t(ch));
    // The rate goes high byte first, unlike the block length below: 22050 is 0x5622, sent as 0x56,
    // then 0x22.
    pc_outb(0x22C, 0x41);
    pc_outb(0x22C, 22050 >> 8);
    pc_outb(0x22C, 22050 & 0xFF);
    pc_outb(0x22C, is16 ? 0xB6 : 0xC6);
    pc_outb(0x22C, is16 ? 0x10 : 0x00);
    pc_outb(0x22C, uint8_t(block - 1));
    pc_outb(0x22C, uint8_t((block - 1) >> 8));
}

// Interrupts are off so that no handler can come between the flip-flop reset and the two reads.
// They are on again on return, whatever the state before.
uint16_t dma_count(bool is16) {
    pc_cli();
    pc_outb(is16 ? 0xD8 : 0x0C, 0);
    uint8_t lo = pc_inb(is16 ? 0xC6 : 0x03);
    uint8_t hi = pc_inb(is16 ? 0xC6 : 0x03);
    pc_sti();
    return uint16_t(lo | hi << 8);
}

} // namespace

TEST(PlatformSb16, ResetAnswersAaAndTheConfiguredVersion) {
    struct Case {
        uint8_t major, minor;
    };
    for (Case c : {Case{4, 5}, Case{3, 2}}) {
        MachineConfig cfg = test_machine_config(70.086, MachineCard::Present);
        cfg.dsp_major = c.major;
        cfg.dsp_minor = c.minor;
        Booted m(cfg);
        ASSERT_TRUE(dsp_reset(0x220));
        pc_outb(0x22C, 0xE1);
        EXPECT_EQ(dsp_read(), c.major);
        EXPECT_EQ(dsp_read(), c.minor);
    }
}

TEST(PlatformSb16, AbsentCardReadsLikeAnEmptyBus) {
    Booted m(test_machine_config(70.086, MachineCard::Absent));
    EXPECT_EQ(pc_inb(0x22E), 0xFF);
    EXPECT_EQ(pc_inb(0x22A), 0xFF);
    EXPECT_FALSE(dsp_reset(0x220));
}

class PlatformSbDma : public ::testing::TestWithParam<bool> {};

TEST_P(PlatformSbDma, CountFallsAndWrapsWhileBlocksRaiseInterrupts) {
    bool is16 = GetParam();
    MachineConfig cfg = test_machine_config(70.086, MachineCard::Present);
    cfg.keep_audio = true;
    Booted m(cfg);
    ASSERT_TRUE(dsp_reset(0x220));
    const uint16_t frames = 8192, block = 2048;
    const uint32_t phys = 0x20000; // 64 KB aligned, below 1 MB
    std::vector<uint8_t> ring(frames * (is16 ? 2 : 1));
    for (size_t i = 0; i < frames; i++) {
        if (is16) {
            int16_t s = int16_t(i * 7);
            ring[2 * i] = uint8_t(s);
            ring[2 * i + 1] = uint8_t(uint16_t(s) >> 8);
        } else {
            ring[i] = uint8_t(i * 3);
        }
    }
    pc_mem_write(phys, ring.data(), ring.size());
    sb_irqs = 0;
    sb_16bit = is16;
    pc_cli();
    pc_set_vector(8 + 5, sb_isr);
    pc_outb(0x21, uint8_t(pc_inb(0x21) & ~0x20));
    pc_sti();
    start_output(is16, phys, frames, block);
    uint16_t c0 = dma_count(is16);
    machine_advance_ns(50000000); // 1102.5 frames
    uint16_t c1 = dma_count(is16);
    EXPECT_NEAR(double(c0 - c1), 1102.0, 3.0);
    EXPECT_EQ(sb_irqs.load(), 0);
    machine_advance_ns(400000000); // 9922 frames in all: past the ring's end
    uint16_t c2 = dma_count(is16);
    uint32_t played = uint32_t(machine_audio_frames());
    EXPECT_NEAR(double(played), 9922.0, 3.0);
    EXPECT_EQ(c2, uint16_t(frames - 1 - (played % frames))) << "auto-init reloads the count";
    EXPECT_EQ(sb_irqs.load(), int(played / block));
    std::vector<int16_t> out = machine_take_audio();
    ASSERT_EQ(out.size(), played);
    for (size_t i = 0; i < out.size(); i += 997) {
        size_t f = i % frames;
        int16_t expect = is16 ? int16_t(f * 7) : int16_t((int(uint8_t(f * 3)) - 128) * 256);
        ASSERT_EQ(out[i], expect) << "frame " << i;
    }
    EXPECT_EQ(machine_dsp_rate(), 22050u);
}

INSTANTIATE_TEST_SUITE_P(Widths, PlatformSbDma, ::testing::Values(true, false));

TEST(PlatformSb16, PauseStopsTheTransfer) {
    Booted m(test_machine_config(70.086, MachineCard::Present));
    ASSERT_TRUE(dsp_reset(0x220));
    start_output(true, 0x30000, 8192, 2048);
    machine_advance_ns(10000000);
    pc_outb(0x22C, 0xD5);
    uint16_t c = dma_count(true);
    machine_advance_ns(100000000);
    EXPECT_EQ(dma_count(true), c);
}
