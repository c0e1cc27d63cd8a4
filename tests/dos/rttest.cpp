// rttest.cpp -- the DOS runtime's test program, run in DOSBox by scripts/test-dos.sh.
//
//   RTTEST CHECKS  64-bit arithmetic, static constructors, the heap, formatted output: lines the
//                  native build of this file (-DRTTEST_NATIVE) must print the same
//   RTTEST FILES   several MB written and read back through the streams, whole
//   RTTEST IRQ     the timer's IRQ delivered through heavy DOS file I/O, none left stuck
//   RTTEST DIV0    a division by zero: the loader reports it and ends the program (DIV0 HOOKED:
//                  in graphics mode with the timer hooked and fast, which the end must undo)
//   RTTEST SCREEN  the text screen's rows, for what a program wrote on the console
//   RTTEST ROMFONT the BIOS's 8x8 character table (codes 0..127) written to ROMFONT.BIN
//   RTTEST ROUNDTRIP  what a call into real mode and back costs (a measurement, no check)
//   RTTEST KEYS    the keys waiting in the BIOS's keyboard buffer, taken out and listed
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#ifndef RTTEST_NATIVE
#include "platform/dos/dos.h"
#include "platform/pc.h"
#endif

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        printf("FAIL %s\n", what);
        failures++;
    }
}

uint64_t rng_state = 0x9E3779B97F4A7C15ull;
uint64_t next_random() {
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 7;
    rng_state ^= rng_state << 17;
    return rng_state;
}

// Static constructors: both must have run, in this order, before main.
int constructed_order = 0;
struct Constructed {
    int value;
    int order;
    explicit Constructed(int v) : value(v), order(++constructed_order) {}
};
Constructed first_object(41);
Constructed second_object(first_object.value + 1);

int local_static_calls = 0;
int local_static() {
    static int value = ++local_static_calls * 7;
    return value;
}

void checks() {
    // 64-bit division and remainder, signed and unsigned, over operands of every size.
    uint64_t sum = 0;
    for (int i = 0; i < 20000; i++) {
        const uint64_t a = next_random() >> (next_random() & 63);
        uint64_t b = next_random() >> (next_random() & 63);
        if (!b) b = 3;
        const uint64_t q = a / b, r = a % b;
        if (q * b + r != a || r >= b) {
            check(false, "unsigned 64-bit division");
            break;
        }
        const int64_t sa = int64_t(a) * ((i & 1) ? -1 : 1);
        const int64_t sb = int64_t(b >> 1 | 1) * ((i & 2) ? -1 : 1);
        const int64_t sq = sa / sb, sr = sa % sb;
        if (sq * sb + sr != sa || (sr != 0 && (sr < 0) != (sa < 0))) {
            check(false, "signed 64-bit division");
            break;
        }
        sum += q ^ r ^ uint64_t(sq) ^ uint64_t(sr);
    }
    printf("division sum %llu\n", (unsigned long long)sum);
    printf("division cases %llu %llu %lld %lld\n", 0xFFFFFFFFFFFFFFFFull / 10ull,
           0xFFFFFFFFFFFFFFFFull % 1000000007ull, (long long)(INT64_MIN / 3),
           (long long)(-1234567890123ll % 1000));
    printf("shifts %llx %llx %lld\n", 0x123456789ull << 27, 0xFEDCBA9876543210ull >> 35,
           (long long)(-0x123456789ll >> 9));

    // Static constructors.
    check(first_object.value == 41 && second_object.value == 42, "static constructors");
    check(first_object.order == 1 && second_object.order == 2, "constructor order");
    check(local_static() == 7 && local_static() == 7 && local_static_calls == 1,
          "function-local static");
    printf("constructors %d %d\n", first_object.value, second_object.value);

    // The heap: blocks of many sizes filled, some freed, others grown, all checked.
    constexpr int BLOCKS = 400;
    unsigned char* blocks[BLOCKS] = {};
    size_t sizes[BLOCKS] = {};
    bool heap_ok = true;
    for (int round = 0; round < 6 && heap_ok; round++) {
        for (int i = 0; i < BLOCKS; i++) {
            if (blocks[i] && (next_random() & 1)) {
                for (size_t k = 0; k < sizes[i]; k++)
                    if (blocks[i][k] != uint8_t(i + k)) heap_ok = false;
                if (next_random() & 1) {
                    free(blocks[i]);
                    blocks[i] = nullptr;
                } else {
                    const size_t grown = sizes[i] * 2 + 1;
                    unsigned char* p = static_cast<unsigned char*>(realloc(blocks[i], grown));
                    if (!p) {
                        heap_ok = false;
                        break;
                    }
                    for (size_t k = 0; k < sizes[i]; k++)
                        if (p[k] != uint8_t(i + k)) heap_ok = false;
                    for (size_t k = sizes[i]; k < grown; k++) p[k] = uint8_t(i + k);
                    blocks[i] = p;
                    sizes[i] = grown;
                }
            } else if (!blocks[i]) {
                sizes[i] = 1 + size_t(next_random() % 5000);
                blocks[i] = static_cast<unsigned char*>(malloc(sizes[i]));
                if (!blocks[i] || (uintptr_t(blocks[i]) & 15)) {
                    heap_ok = false;
                    break;
                }
                for (size_t k = 0; k < sizes[i]; k++) blocks[i][k] = uint8_t(i + k);
            }
        }
    }
    for (int i = 0; i < BLOCKS; i++) free(blocks[i]);
    check(heap_ok, "heap blocks keep their contents");
    // A large block (the recorder's buffers are megabytes), zeroed by calloc.
    unsigned char* big = static_cast<unsigned char*>(calloc(16, 1 << 20));
    bool zero = big != nullptr;
    for (size_t k = 0; zero && k < (16u << 20); k += 4093) zero = big[k] == 0;
    check(zero, "16 MB from calloc, zeroed");
    free(big);
    int* array = new int[1000];
    for (int i = 0; i < 1000; i++) array[i] = i * i;
    long long squares = 0;
    for (int i = 0; i < 1000; i++) squares += array[i];
    delete[] array;
    printf("heap %s, squares %lld\n", heap_ok ? "whole" : "broken", squares);

    // Formatted output as the program uses it, and case-insensitive comparison.
    char text[96];
    snprintf(text, sizeof text, "[%5d|%-4s|%08x|%lu,%02lu|%c|%%]", -42, "ab", 0xBEEFu, 1000ul / 70,
             (1000ul % 70) * 100 / 70, 'z');
    printf("format %s\n", text);
    check(strcasecmp("/Rec", "/REC") == 0 && strcasecmp("/TIME", "/TIM") > 0, "strcasecmp");
    // The harness sets RTTEST=Value 42 (DOS keeps the name in upper case, the value as given).
    const char* value = getenv("RTTEST");
    printf("environment %s\n", value ? value : "(none)");
}

// Several MB in pieces of changing sizes, read back in other pieces, with seeks.
void files() {
    const char* name = "RTFILE.BIN";
    constexpr size_t TOTAL = 6u << 20;
    FILE* f = fopen(name, "wb");
    check(f != nullptr, "create a file");
    if (!f) return;
    static unsigned char piece[200000];
    size_t written = 0;
    uint32_t seed = 1;
    while (written < TOTAL) {
        size_t n = 1 + (seed = seed * 1103515245u + 12345u) % sizeof piece;
        if (n > TOTAL - written) n = TOTAL - written;
        for (size_t k = 0; k < n; k++)
            piece[k] = uint8_t((written + k) * 7 + ((written + k) >> 11));
        if (fwrite(piece, 1, n, f) != n) {
            check(false, "write");
            break;
        }
        written += n;
    }
    check(ftell(f) == long(TOTAL), "position after writing");
    check(fclose(f) == 0, "close after writing");
    f = fopen(name, "rb");
    check(f != nullptr, "open for reading");
    if (!f) return;
    size_t read = 0;
    bool same = true;
    while (same) {
        const size_t want = 1 + (seed = seed * 1103515245u + 12345u) % sizeof piece;
        const size_t n = fread(piece, 1, want, f);
        for (size_t k = 0; k < n; k++)
            if (piece[k] != uint8_t((read + k) * 7 + ((read + k) >> 11))) same = false;
        read += n;
        if (n < want) break;
    }
    check(same && read == TOTAL, "the file reads back whole");
    check(fseek(f, 3000001, SEEK_SET) == 0 && fgetc(f) == uint8_t(3000001u * 7 + (3000001u >> 11)),
          "seek and read one byte");
    check(fseek(f, 0, SEEK_END) == 0 && ftell(f) == long(TOTAL), "seek to the end");
    fclose(f);
    check(remove(name) == 0, "remove");
    check(fopen(name, "rb") == nullptr, "removed file is gone");
    printf("files %u bytes %s\n", unsigned(read), same ? "whole" : "damaged");
}

#ifndef RTTEST_NATIVE
volatile uint32_t timer_ticks = 0;
PcIsr bios_timer = nullptr;
uint32_t chain_count = 0;

// Counts, and passes every eighth tick on to DOS so that its clock goes on.
void timer_handler() {
    timer_ticks = timer_ticks + 1;
    if (++chain_count == 8) {
        chain_count = 0;
        bios_timer();
    } else {
        pc_outb(0x20, 0x20);
    }
}

void set_timer_count(uint16_t count) {
    pc_outb(0x43, 0x36);
    pc_outb(0x40, uint8_t(count));
    pc_outb(0x40, uint8_t(count >> 8));
}

void irq() {
    pc_cli();
    bios_timer = pc_get_vector(8);
    pc_set_vector(8, timer_handler);
    set_timer_count(8192); // eight times the BIOS rate
    pc_sti();
    // Heavy DOS file I/O: most of the time is spent in real mode.
    FILE* f = fopen("RTIRQ.BIN", "wb");
    static unsigned char block[32768];
    const uint32_t before = timer_ticks;
    const uint32_t deferred_before = dos_deferred_irqs();
    for (int i = 0; f && i < 400; i++) fwrite(block, 1, sizeof block, f);
    if (f) fclose(f);
    remove("RTIRQ.BIN");
    const uint32_t during = timer_ticks - before;
    // A real-mode loop with interrupts enabled (sti; dec ecx; jnz; iret, put in the transfer
    // buffer) keeps the processor in real mode for tens of millions of instructions: ticks
    // arrive there whatever the emulator's timing of file I/O.
    static const uint8_t spin[] = {0xFB, 0x66, 0x49, 0x75, 0xFC, 0xCF};
    memcpy(dos_transfer(), spin, sizeof spin);
    for (int i = 0; i < 4; i++) {
        DosRealRegs regs = {};
        regs.ecx = 20000000;
        dos_real_call(uint32_t(dos_boot.transfer_seg) << 16, &regs);
    }
    const uint32_t deferred = dos_deferred_irqs() - deferred_before;
    // The BIOS's wait (int 0x15 AH=0x86) counts the clock's IRQ 8 through the cascade in real
    // mode, passed on to DOS's handler there, while the timer's ticks keep being held for their
    // handler: it returns only if neither blocks the other.
    DosRealRegs wait = {};
    wait.eax = 0x8600;
    wait.edx = 100000; // microseconds
    dos_real_int(0x15, &wait);
    check(!(wait.flags & DOS_FLAG_CARRY), "the BIOS's wait");
    // The tick goes on afterwards: a tick stuck in real mode would stop it, and this loop would
    // never end (the harness's time limit ends the run instead).
    const uint32_t after = timer_ticks;
    while (timer_ticks - after < 20) pc_sti_hlt();
    pc_cli();
    set_timer_count(0);
    pc_set_vector(8, bios_timer);
    pc_sti();
    check(during > 0, "ticks counted during the file I/O");
    // Ticks that came in while the processor was in real mode reached the handler all the same.
    check(deferred > 0, "ticks that arrived in real mode delivered");
    printf("irq: %lu ticks during the I/O, %lu from real mode in all; ticking after\n",
           (unsigned long)during, (unsigned long)deferred);
}

// DOS calls that do nothing (get the version), timed by the BIOS's tick count (18.2 Hz).
void roundtrip() {
    const volatile uint32_t* bios_ticks =
        reinterpret_cast<const volatile uint32_t*>(pc_phys(PC_BIOS_TICKS, 4));
    const uint32_t start = *bios_ticks;
    while (*bios_ticks == start) {
    }
    const uint32_t first = *bios_ticks;
    uint32_t calls = 0;
    while (*bios_ticks - first < 37) { // about two seconds
        for (int i = 0; i < 100; i++) {
            DosRealRegs regs = {};
            regs.eax = 0x3000;
            dos_real_int(0x21, &regs);
        }
        calls += 100;
    }
    const double seconds = 37 * 65536.0 / 1193182.0;
    printf("roundtrip: %lu calls in %d ms, %lu ns each\n", (unsigned long)calls,
           int(seconds * 1000), (unsigned long)(seconds * 1e9 / calls));
}

// Each key as its scan code and character (int 0x16 AH=0x01 tells one is there, AH=0x00 takes it).
void keys() {
    int n = 0;
    for (;;) {
        DosRealRegs regs = {};
        regs.eax = 0x0100;
        regs.flags = 0x0202;
        dos_real_int(0x16, &regs);
        if (regs.flags & 0x0040) break; // ZF: the buffer is empty
        regs = {};
        regs.flags = 0x0202;
        dos_real_int(0x16, &regs);
        printf("key %02X:%02X\n", unsigned(regs.eax >> 8 & 0xFF), unsigned(regs.eax & 0xFF));
        if (++n == 64) break;
    }
    printf("keys: %d\n", n);
}

void screen() {
    const uint8_t* text = pc_phys(0xB8000, 80 * 25 * 2);
    for (int row = 0; row < 25; row++) {
        char line[81];
        for (int col = 0; col < 80; col++) line[col] = char(text[(row * 80 + col) * 2]);
        int end = 80;
        while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == 0)) end--;
        line[end] = 0;
        printf("%s\n", line);
    }
}
#endif

} // namespace

int main(int argc, char** argv) {
    const char* what = argc > 1 ? argv[1] : "";
    if (!strcasecmp(what, "CHECKS")) {
        checks();
    } else if (!strcasecmp(what, "FILES")) {
        files();
#ifndef RTTEST_NATIVE
    } else if (!strcasecmp(what, "IRQ")) {
        irq();
    } else if (!strcasecmp(what, "SCREEN")) {
        screen();
        return 0;
    } else if (!strcasecmp(what, "KEYS")) {
        keys();
    } else if (!strcasecmp(what, "ROUNDTRIP")) {
        roundtrip();
        return 0;
    } else if (!strcasecmp(what, "ROMFONT")) {
        FILE* f = fopen("ROMFONT.BIN", "wb");
        const bool ok = f && fwrite(pc_phys(PC_ROM_FONT_8X8, 1024), 1, 1024, f) == 1024;
        if (f) fclose(f);
        return ok ? 0 : 1;
    } else if (!strcasecmp(what, "DIV0")) {
        volatile int zero = 0, dividend = 100;
        printf("dividing by zero\n");
        fflush(stdout);
        if (argc > 2 && !strcasecmp(argv[2], "HOOKED")) {
            pc_bios_set_mode(0x13);
            pc_cli();
            bios_timer = pc_get_vector(8);
            pc_set_vector(8, timer_handler);
            set_timer_count(4096);
            pc_sti();
        }
        volatile int result = dividend / zero;
        printf("still running: %d\n", result);
        return 0;
#endif
    } else {
        printf("usage: RTTEST CHECKS|FILES|IRQ|DIV0|SCREEN|ROMFONT|ROUNDTRIP|KEYS\n");
        return 2;
    }
    printf("%s: %s\n", what, failures ? "FAILED" : "passed");
    return failures ? 1 : 0;
}
