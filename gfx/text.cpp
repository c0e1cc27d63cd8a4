// text.cpp -- UTF-8 to code page 850 / upper-case ASCII conversion for the fonts.
#include "gfx/text.h"

#include <cstdint>

namespace {

// Second bytes of the two-byte sequences C3 xx (U+00C0..U+00FF) that the show's French texts
// use: code page 850 code, and the bare capital for the upper-case sheet fonts.
struct LatinEntry {
    uint8_t utf8_second;
    uint8_t cp850;
    char upper;
};

constexpr LatinEntry LATIN_TABLE[] = {
    {0xA0, 0x85, 'A'}, // à
    {0xA2, 0x83, 'A'}, // â
    {0xA4, 0x84, 'A'}, // ä
    {0xA7, 0x87, 'C'}, // ç
    {0xA8, 0x8A, 'E'}, // è
    {0xA9, 0x82, 'E'}, // é
    {0xAA, 0x88, 'E'}, // ê
    {0xAB, 0x89, 'E'}, // ë
    {0xAE, 0x8C, 'I'}, // î
    {0xAF, 0x8B, 'I'}, // ï
    {0xB4, 0x93, 'O'}, // ô
    {0xB6, 0x94, 'O'}, // ö
    {0xB9, 0x97, 'U'}, // ù
    {0xBB, 0x96, 'U'}, // û
    {0xBC, 0x81, 'U'}, // ü
    {0x80, 0xB7, 'A'}, // À
    {0x82, 0xB6, 'A'}, // Â
    {0x87, 0x80, 'C'}, // Ç
    {0x88, 0xD4, 'E'}, // È
    {0x89, 0x90, 'E'}, // É
    {0x8A, 0xD2, 'E'}, // Ê
    {0x8E, 0xD7, 'I'}, // Î
    {0x94, 0xE2, 'O'}, // Ô
    {0x99, 0xEB, 'U'}, // Ù
    {0x9B, 0xEA, 'U'}, // Û
};

char latin_letter(uint8_t second, int upper) {
    for (const LatinEntry& e : LATIN_TABLE) {
        if (e.utf8_second == second) return upper ? e.upper : static_cast<char>(e.cp850);
    }
    return '?';
}

} // namespace

void text_convert(char* out, const char* in, int size, int upper) {
    if (!out || size <= 0) return;
    int k = 0;
    if (in) {
        const auto* p = reinterpret_cast<const uint8_t*>(in);
        // The margin of 3 keeps the longest expansion ("...") and the terminator in the buffer.
        while (*p != 0 && k < size - 3) {
            const uint8_t b = *p++;
            if (b < 0x80) {
                out[k++] = static_cast<char>(upper && b >= 'a' && b <= 'z' ? b - 32 : b);
            } else if (b == 0xC3 && p[0] != 0) {
                out[k++] = latin_letter(*p++, upper);
            } else if (b == 0xC5 && p[0] == 0x93) { // œ
                ++p;
                out[k++] = upper ? 'O' : 'o';
                out[k++] = upper ? 'E' : 'e';
            } else if (b == 0xC2 && p[0] != 0) {
                const uint8_t n = *p++;
                if (n == 0xAB) { // «
                    out[k++] = static_cast<char>(upper ? '"' : 0xAE);
                } else if (n == 0xBB) { // »
                    out[k++] = static_cast<char>(upper ? '"' : 0xAF);
                } else {
                    out[k++] = ' '; // no-break space and the other Latin-1 signs
                }
            } else if (b == 0xE2 && p[0] == 0x80 && p[1] != 0) {
                const uint8_t m = p[1];
                p += 2;
                if (m == 0x98 || m == 0x99) { // ‘ ’
                    out[k++] = '\'';
                } else if (m == 0xA6) { // …
                    out[k++] = '.';
                    out[k++] = '.';
                    out[k++] = '.';
                } else { // dashes and the rest of the punctuation block
                    out[k++] = '-';
                }
            } else {
                while ((*p & 0xC0) == 0x80) ++p;
                out[k++] = '?';
            }
        }
    }
    out[k] = 0;
}

void text_to_display(char* out, const char* in, int size) {
    text_convert(out, in, size, 0);
}

void text_to_upper_ascii(char* out, const char* in, int size) {
    text_convert(out, in, size, 1);
}
