// timer.cpp -- the tick: PIT channel 0 armed to fire just before each vertical retrace, the
// interrupt waiting for the retrace itself; a fixed 70 Hz rate when the retrace cannot be measured.
#include "video/timer.h"

#include "platform/pc.h"

#include <atomic>

// PIT counts (1193182 per second, about 0.838 us each).
constexpr uint32_t TIMER_ARM_LEAD = 512;      // arm this much before the expected retrace
constexpr uint32_t TIMER_LATE = 672;          // a handler starting later does not wait
constexpr uint32_t TIMER_WAIT_LIMIT = 1536;   // give up polling for the retrace after this
constexpr int32_t TIMER_MIN_REARM = 1024;     // shorter re-arms go one period further
constexpr uint32_t TIMER_CAL_TIMEOUT = 40000; // a retrace edge must come within this
constexpr uint32_t TIMER_PERIOD_MIN = 12969;  // 92.0 Hz
constexpr uint32_t TIMER_PERIOD_MAX = 19886;  // 60.0 Hz
// A retrace edge is seen up to one poll late (four port accesses, about 5 counts), so a display
// running at exactly 60.0 or 92.0 Hz measures a median a few counts outside the bounds above; it
// is accepted within this allowance.
constexpr uint32_t TIMER_PERIOD_SLACK = 8;
constexpr uint32_t TIMER_SPREAD = 32;
constexpr uint32_t TIMER_FALLBACK = 17045; // 70.002 Hz
constexpr uint32_t TIMER_BIOS = 65536;     // 18.2 Hz, and the chaining quantum
// A PIT that does not count would make the edge wait spin for ever; no real retrace needs this
// many polls (each is four port accesses, several microseconds).
constexpr uint32_t TIMER_CAL_MAX_POLLS = 200000;

constexpr uint16_t PIT_CH0 = 0x40, PIT_CH2 = 0x42, PIT_CMD = 0x43, PORT_GATE = 0x61;
constexpr uint16_t VGA_STATUS = 0x3DA;
constexpr uint8_t VGA_RETRACE = 0x08;
constexpr uint16_t PIC1_CMD = 0x20;
constexpr uint8_t PIC_EOI = 0x20;

// Shared with the interrupt handlers: each written by one side only, or with interrupts off.
static std::atomic<uint32_t> tick_counter{0};
static std::atomic<int> locked{0};
static std::atomic<uint32_t> retrace_period{0};
static std::atomic<uint32_t> late_count{0};
static std::atomic<uint32_t> chain_accumulator{0};
static std::atomic<TimerHook> retrace_hook{nullptr};
static std::atomic<PcIsr> saved_timer_vector{nullptr};
static std::atomic<int> idle_flag{1};
static int idle_method = -1; // -1 not chosen, 1 HLT, 2 release the time slice
static uint8_t saved_gate = 0;

static uint16_t pit_read(uint8_t latch, uint16_t port) {
    pc_outb(PIT_CMD, latch);
    const uint8_t lo = pc_inb(port);
    const uint8_t hi = pc_inb(port);
    return uint16_t(lo | (hi << 8));
}

static uint16_t pit_ch2() {
    return pit_read(0x80, PIT_CH2);
}

// Counts since channel 0 reached zero: in mode 0 it goes on counting down past zero.
static uint32_t pit_elapsed() {
    return (65536u - pit_read(0x00, PIT_CH0)) & 0xFFFFu;
}

// Channel 0, mode 0 (interrupt on terminal count), count k.
static void pit_arm(uint32_t k) {
    pc_outb(PIT_CMD, 0x30);
    pc_outb(PIT_CH0, uint8_t(k & 0xFF));
    pc_outb(PIT_CH0, uint8_t((k >> 8) & 0xFF));
}

// Channel 0, mode 3 (square wave), count k (0 = 65536).
static void pit_rate(uint32_t k) {
    pc_outb(PIT_CMD, 0x36);
    pc_outb(PIT_CH0, uint8_t(k & 0xFF));
    pc_outb(PIT_CH0, uint8_t((k >> 8) & 0xFF));
}

static int retrace_bit() {
    return (pc_inb(VGA_STATUS) & VGA_RETRACE) != 0;
}

// Waits while the retrace bit equals `level`, timing out on channel 2. 1 ok, 0 timed out.
static int wait_while_retrace(int level) {
    const uint16_t start = pit_ch2();
    for (uint32_t polls = 0; retrace_bit() == level; polls++)
        if (((start - pit_ch2()) & 0xFFFFu) > TIMER_CAL_TIMEOUT || polls > TIMER_CAL_MAX_POLLS)
            return 0;
    return 1;
}

// Waits for the start of a retrace; 1 and channel 2's count at that moment, or 0 on timeout.
static int wait_retrace_start(uint16_t* count) {
    if (!wait_while_retrace(1) || !wait_while_retrace(0)) return 0;
    *count = pit_ch2();
    return 1;
}

uint32_t timer_pick_period(uint32_t periods[9]) {
    for (int i = 1; i < 9; i++) {
        const uint32_t v = periods[i];
        int j = i - 1;
        for (; j >= 0 && periods[j] > v; j--) periods[j + 1] = periods[j];
        periods[j + 1] = v;
    }
    const uint32_t median = periods[4];
    if (median < TIMER_PERIOD_MIN - TIMER_PERIOD_SLACK ||
        median > TIMER_PERIOD_MAX + TIMER_PERIOD_SLACK)
        return 0;
    uint32_t agree = 0;
    for (int i = 0; i < 9; i++) {
        const uint32_t d = periods[i] > median ? periods[i] - median : median - periods[i];
        if (d <= TIMER_SPREAD) agree++;
    }
    return 3 * agree >= 18 ? median : 0;
}

// Measures the retrace period with channel 2 running free; 0 when it cannot be trusted.
static uint32_t calibrate() {
    saved_gate = pc_inb(PORT_GATE);
    pc_outb(PORT_GATE, uint8_t((saved_gate & 0xFC) | 1)); // gate on, speaker off
    pc_outb(PIT_CMD, 0xB4);                               // channel 2, mode 2
    pc_outb(PIT_CH2, 0);
    pc_outb(PIT_CH2, 0);
    uint16_t prev, next;
    if (!wait_retrace_start(&prev)) return 0;
    uint32_t periods[9];
    for (int i = 0; i < 9; i++) {
        if (!wait_retrace_start(&next)) return 0;
        periods[i] = uint32_t(prev - next) & 0xFFFFu;
        prev = next;
    }
    return timer_pick_period(periods);
}

void timer_late_rearm(uint32_t a, uint32_t period, uint32_t* ticks, uint32_t* next) {
    const uint32_t x = a > TIMER_ARM_LEAD ? a - TIMER_ARM_LEAD : 0;
    uint32_t n = x / period + 1;
    int32_t k = int32_t(period) - int32_t(TIMER_ARM_LEAD) - int32_t(x % period);
    if (k < TIMER_MIN_REARM) {
        k += int32_t(period);
        n++;
    }
    *ticks = n;
    *next = uint32_t(k);
}

static void timer_isr() {
    if (locked.load(std::memory_order_relaxed)) {
        const uint32_t period = retrace_period.load(std::memory_order_relaxed);
        uint32_t a = pit_elapsed();
        uint32_t ticks = 0;
        if (a <= TIMER_LATE) {
            while (!retrace_bit()) {
                a = pit_elapsed();
                if (a > TIMER_WAIT_LIMIT) break;
            }
            if (retrace_bit()) {
                pit_arm(period - TIMER_ARM_LEAD);
                ticks = 1;
            }
        }
        if (!ticks) { // late: count the retraces missed and aim at the next one
            late_count.fetch_add(1, std::memory_order_relaxed);
            uint32_t next;
            timer_late_rearm(a, period, &ticks, &next);
            pit_arm(next);
        }
        tick_counter.fetch_add(ticks, std::memory_order_release);
        if (const TimerHook hook = retrace_hook.load(std::memory_order_acquire)) hook();
        chain_accumulator.fetch_add(period * ticks, std::memory_order_relaxed);
    } else {
        tick_counter.fetch_add(1, std::memory_order_release);
        chain_accumulator.fetch_add(TIMER_FALLBACK, std::memory_order_relaxed);
    }
    // Keep the BIOS clock at 18.2 Hz on average: every 65536 counts, the old handler runs and
    // ends the interrupt itself.
    if (chain_accumulator.load(std::memory_order_relaxed) >= TIMER_BIOS) {
        chain_accumulator.fetch_sub(TIMER_BIOS, std::memory_order_relaxed);
        if (const PcIsr previous = saved_timer_vector.load(std::memory_order_relaxed)) {
            previous();
            return;
        }
    }
    pc_outb(PIC1_CMD, PIC_EOI);
}

void timer_install() {
    idle_method = -1; // chosen again by the next wait, on whatever host this install runs
    const uint32_t period = calibrate();
    pc_cli();
    saved_timer_vector.store(pc_get_vector(8));
    pc_set_vector(8, timer_isr);
    locked.store(0);
    chain_accumulator.store(0);
    uint16_t edge;
    if (period && wait_retrace_start(&edge)) {
        retrace_period.store(period);
        pit_arm(period - TIMER_ARM_LEAD);
        locked.store(1);
    } else {
        pit_rate(TIMER_FALLBACK);
    }
    pc_outb(PORT_GATE, saved_gate);
    pc_sti();
}

void timer_uninstall() {
    pc_cli();
    locked.store(0);
    pc_set_vector(8, saved_timer_vector.load());
    pit_rate(0); // 65536: 18.2 Hz
    pc_sti();
}

int timer_is_locked() {
    return locked.load(std::memory_order_acquire);
}

void timer_set_retrace_hook(TimerHook hook) {
    pc_cli();
    retrace_hook.store(hook, std::memory_order_release);
    pc_sti();
}

TimerHook timer_get_retrace_hook() {
    return retrace_hook.load(std::memory_order_acquire);
}

uint32_t timer_tick_counter() {
    return tick_counter.load(std::memory_order_acquire);
}

void wait_next_tick(uint32_t t) {
    if (!idle_flag.load(std::memory_order_relaxed)) {
        while (timer_tick_counter() == t) pc_pause();
        return;
    }
    if (idle_method < 0) idle_method = pc_cpl() == 0 ? 1 : 2;
    if (idle_method == 1) {
        for (;;) {
            pc_cli();
            if (timer_tick_counter() != t) {
                pc_sti();
                return;
            }
            pc_sti_hlt(); // no interrupt can slip in between the test and the halt
        }
    }
    while (timer_tick_counter() == t) {
        PcRegs regs;
        regs.eax = 0x1680;
        pc_int386(0x2F, &regs);
    }
}

void timer_set_idle(int idle) {
    idle_flag.store(idle);
}

int timer_idle_method() {
    return idle_method;
}

uint32_t timer_rate_mhz_for(uint32_t period) {
    return period ? 1193180000u / period : 70001u;
}

uint32_t timer_rate_mhz() {
    return timer_is_locked() ? timer_rate_mhz_for(retrace_period.load()) : 70001u;
}

uint32_t timer_late_count() {
    return late_count.load();
}

uint32_t timer_retrace_period() {
    return retrace_period.load();
}

void timer_recalibrate() {
    timer_uninstall();
    timer_install();
}

void delay_ms(uint32_t ms) {
    const uint32_t n = ms * 70u / 1000u;
    const uint32_t start = timer_tick_counter();
    while (timer_tick_counter() - start < n) wait_next_tick(timer_tick_counter());
}
