// blaster_env.cpp -- the BLASTER variable read into the card's settings.
#include "sound/blaster.h"

#include "platform/pc.h"

#include <cctype>

SbConfig sb_config;

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads up to max_digits digits in base at s; returns how many were taken.
int read_number(const char*& s, int base, int max_digits, int* value) {
    int n = 0, v = 0;
    while (n < max_digits) {
        int d = hex_value(*s);
        if (d < 0 || d >= base) break;
        v = v * base + d;
        s++;
        n++;
    }
    if (n) *value = v;
    return n;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

int blaster_parse() {
    sb_config = SbConfig{};
    const char* s = pc_getenv("BLASTER");
    if (!s || !*s) return 1;
    bool have_a = false, have_i = false, have_d = false;
    while (*s) {
        if (is_blank(*s)) {
            s++;
            continue;
        }
        char c = char(std::toupper(static_cast<unsigned char>(*s)));
        if (c == 'A' || c == 'I' || c == 'D' || c == 'H') {
            s++;
            int value = 0;
            int n = read_number(s, c == 'A' ? 16 : 10, c == 'A' ? 4 : 3, &value);
            // A later item overwrites an earlier one; an item without digits clears it.
            if (c == 'A') {
                have_a = n > 0;
                sb_config.port = n ? value : 0;
            } else if (c == 'I') {
                have_i = n > 0;
                sb_config.irq = n ? value : -1;
            } else if (c == 'D') {
                have_d = n > 0;
                sb_config.dma8 = n ? value : -1;
            } else {
                sb_config.dma16 = n ? value : -1;
            }
        } else {
            while (*s && !is_blank(*s)) s++; // T6, P330, M220 and the like
        }
    }
    if (!have_a || !have_i || !have_d) return 1;
    if (sb_config.irq < 0 || sb_config.irq > 15 || sb_config.dma8 < 0 || sb_config.dma8 > 3)
        return 1;
    if (sb_config.dma16 < 5 || sb_config.dma16 > 7) sb_config.dma16 = -1;
    sb_config.irq_on_slave = sb_config.irq >= 8;
    return 0;
}
