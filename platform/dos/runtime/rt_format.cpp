// rt_format.cpp -- printf's formatting: the conversions the program uses, into a buffer or a sink.
#include "platform/dos/runtime/rt.h"

#include <errno.h>
#include <limits.h>

namespace {

// Bits of one int, so flags combine freely. F_UPPER has no flag character: the X conversion sets
// it.
enum {
    F_LEFT = 1,   // '-'
    F_ZERO = 2,   // '0'
    F_PLUS = 4,   // '+'
    F_SPACE = 8,  // ' '
    F_ALT = 16,   // '#'
    F_UPPER = 32, // X
};

// The state of one rt_vformat call. Once `failed` is set, the output helpers do nothing more, so
// the conversions can emit piece after piece without testing each one. `total` counts the bytes
// put has accepted and stays within INT_MAX, since it becomes an int result.
struct Out {
    RtPut put;
    void* context;
    size_t total;
    int failed; // the negative result of put, or -1 for an overflow
};

void out_text(Out* o, const char* text, size_t length) {
    if (o->failed || !length) return;
    // Written as a subtraction so that it cannot wrap: with total at INT_MAX - 3, a length of 3
    // passes and 4 fails.
    if (length > size_t(INT_MAX) - o->total) {
        o->failed = -1;
        return;
    }
    const int r = o->put(o->context, text, length);
    if (r < 0) {
        o->failed = r;
        return;
    }
    o->total += length;
}

void out_repeat(Out* o, char c, size_t count) {
    if (o->failed || !count) return;
    // Tested for the whole run first, so a padding that is too long fails before any part of it
    // reaches the sink.
    if (count > size_t(INT_MAX) - o->total) {
        o->failed = -1;
        return;
    }
    char block[16];
    for (size_t i = 0; i < sizeof block; ++i) block[i] = c;
    // Sends blocks of up to 16 bytes: a count of 40 goes out as 16, 16 and 8.
    while (count) {
        const size_t n = count < sizeof block ? count : sizeof block;
        out_text(o, block, n);
        count -= n;
    }
}

// Digits of `v` in `base` at the end of `buffer` (24 bytes hold an octal 64-bit value); returns
// where they start. Values that fit 32 bits are converted with 32-bit arithmetic.
char* to_digits(unsigned long long v, unsigned base, bool upper, char* end) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char* p = end;
    // Neither loop below runs for 0, so its one digit is written here.
    if (!v) *--p = '0';
    // Only the upper part needs the costly 64-bit divide: 4294967296 in base 10 gives its last
    // digit 6 here, and the remaining 429496729 fits the 32-bit loop.
    while (v > 0xFFFFFFFFull) {
        *--p = digits[v % base];
        v /= base;
    }
    for (uint32_t w = uint32_t(v); w; w /= base) *--p = digits[w % base];
    return p;
}

// One integer conversion: the sign or prefix, zeros up to the precision or the zero-padded
// width, the digits, spaces on the side the flags say.
void out_integer(Out* o, unsigned long long magnitude, bool negative, unsigned base, int flags,
                 int width, int precision) {
    char buffer[24];
    char* end = buffer + sizeof buffer;
    char* digits = to_digits(magnitude, base, flags & F_UPPER, end);
    size_t n = size_t(end - digits);
    if (precision == 0 && magnitude == 0) n = 0; // "%.0d" of 0 prints nothing
    // Two places are enough: a sign and 0x never meet, because the callers with base 16 pass
    // neither a negative value nor the plus and space flags.
    char prefix[2];
    size_t prefix_length = 0;
    if (negative)
        prefix[prefix_length++] = '-';
    else if (flags & F_PLUS)
        prefix[prefix_length++] = '+';
    else if (flags & F_SPACE)
        prefix[prefix_length++] = ' ';
    if ((flags & F_ALT) && base == 16 && magnitude) {
        prefix[0] = '0';
        prefix[1] = (flags & F_UPPER) ? 'X' : 'x';
        prefix_length = 2;
    }
    // The precision is a minimum count of digits: "%.5d" of 42 needs 3 zeros and prints 00042.
    size_t zeros = precision > 0 && size_t(precision) > n ? size_t(precision) - n : 0;
    // '#' in octal asks for a leading 0, added only if the precision has not already supplied one.
    // "%#.0o" of 0 has no digits left, so this zero is all it prints.
    if ((flags & F_ALT) && base == 8 && zeros == 0 && (n == 0 || digits[0] != '0')) zeros = 1;
    size_t length = prefix_length + zeros + n;
    // Zero padding gives way to a precision or to '-'. The fill counts as zeros, not as pad, so it
    // lands after the sign: "%06d" of -42 has length 3, gains 3 zeros and prints -00042.
    if (precision < 0 && (flags & F_ZERO) && !(flags & F_LEFT) && size_t(width) > length) {
        zeros += size_t(width) - length;
        length = size_t(width);
    }
    const size_t pad = size_t(width) > length ? size_t(width) - length : 0;
    if (!(flags & F_LEFT)) out_repeat(o, ' ', pad);
    out_text(o, prefix, prefix_length);
    out_repeat(o, '0', zeros);
    out_text(o, digits, n);
    if (flags & F_LEFT) out_repeat(o, ' ', pad);
}

// Pads with spaces only; F_ZERO has no effect on text. `width` must not be negative, since the
// cast to size_t would make it huge; rt_vformat sees to that. `text` needs no final zero.
void out_padded(Out* o, const char* text, size_t n, int flags, int width) {
    const size_t pad = size_t(width) > n ? size_t(width) - n : 0;
    if (!(flags & F_LEFT)) out_repeat(o, ' ', pad);
    out_text(o, text, n);
    if (flags & F_LEFT) out_repeat(o, ' ', pad);
}

} // namespace

int rt_vformat(RtPut put, void* context, const char* format, va_list args) {
    Out o{put, context, 0, 0};
    va_list ap;
    // Works on a copy, so the caller's own list stays where it was.
    va_copy(ap, args);
    const char* p = format;
    while (*p && !o.failed) {
        const char* text = p;
        while (*p && *p != '%') ++p;
        out_text(&o, text, size_t(p - text));
        if (!*p) break;
        // Kept so that an unknown directive can be sent out whole, from its '%' on.
        const char* directive = p++;
        int flags = 0;
        // Flags may come in any order and repeat. A leading 0 is taken here, so "%08d" gives
        // F_ZERO and a width of 8.
        for (;; ++p) {
            if (*p == '-')
                flags |= F_LEFT;
            else if (*p == '0')
                flags |= F_ZERO;
            else if (*p == '+')
                flags |= F_PLUS;
            else if (*p == ' ')
                flags |= F_SPACE;
            else if (*p == '#')
                flags |= F_ALT;
            else
                break;
        }
        int width = 0;
        if (*p == '*') {
            width = va_arg(ap, int);
            // A negative width from '*' means left-aligned: -8 acts as "%-8". INT_MIN has no
            // positive counterpart in an int, hence INT_MAX.
            if (width < 0) {
                flags |= F_LEFT;
                width = width == INT_MIN ? INT_MAX : -width;
            }
            ++p;
        } else {
            // Stops at INT_MAX before the multiplication could overflow; the precision below does
            // the same.
            for (; *p >= '0' && *p <= '9'; ++p)
                width = width > (INT_MAX - 9) / 10 ? INT_MAX : width * 10 + (*p - '0');
        }
        // -1 stands for no precision given, which differs from 0: a lone '.' means 0.
        int precision = -1;
        if (*p == '.') {
            ++p;
            precision = 0;
            if (*p == '*') {
                precision = va_arg(ap, int);
                if (precision < 0) precision = -1; // a negative precision is taken as none
                ++p;
            } else {
                for (; *p >= '0' && *p <= '9'; ++p)
                    precision =
                        precision > (INT_MAX - 9) / 10 ? INT_MAX : precision * 10 + (*p - '0');
            }
        }
        // Length: 0 int, 1 long, 2 long long, -1 short, -2 char, 3 intmax, 4 size_t, 5 ptrdiff.
        int length = 0;
        if (*p == 'h') {
            length = -1;
            if (*++p == 'h') length = -2, ++p;
        } else if (*p == 'l') {
            length = 1;
            if (*++p == 'l') length = 2, ++p;
        } else if (*p == 'j') {
            length = 3, ++p;
        } else if (*p == 'z') {
            length = 4, ++p;
        } else if (*p == 't') {
            length = 5, ++p;
        }
        // If the format ends inside a directive this is the final zero, and p stays on it so the
        // outer loop stops. The default case then prints the piece: "100%" comes out unchanged.
        const char conversion = *p;
        if (conversion) ++p;
        switch (conversion) {
        case 'd':
        case 'i': {
            long long v;
            switch (length) {
            case 1: v = va_arg(ap, long); break;
            case 2: v = va_arg(ap, long long); break;
            case 3: v = va_arg(ap, intmax_t); break;
            case 4: v = va_arg(ap, ptrdiff_t); break; // the signed type of size_t's size
            case 5: v = va_arg(ap, ptrdiff_t); break;
            // Short and char arguments arrive widened to int, so they are cut back to their own
            // type first: "%hhd" of 300 prints 44.
            case -1: v = static_cast<short>(va_arg(ap, int)); break;
            case -2: v = static_cast<signed char>(va_arg(ap, int)); break;
            default: v = va_arg(ap, int); break;
            }
            // Negated as unsigned, because the lowest long long has no positive counterpart in its
            // own type.
            const unsigned long long magnitude = v < 0 ? 0ull - static_cast<unsigned long long>(v)
                                                       : static_cast<unsigned long long>(v);
            out_integer(&o, magnitude, v < 0, 10, flags, width, precision);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            unsigned long long v;
            switch (length) {
            case 1: v = va_arg(ap, unsigned long); break;
            case 2: v = va_arg(ap, unsigned long long); break;
            case 3: v = va_arg(ap, uintmax_t); break;
            case 4: v = va_arg(ap, size_t); break;
            // Goes through size_t so that, where ptrdiff_t has 32 bits, -1 gives ffffffff and not
            // sixteen f digits.
            case 5: v = static_cast<size_t>(va_arg(ap, ptrdiff_t)); break;
            case -1: v = static_cast<unsigned short>(va_arg(ap, unsigned)); break;
            case -2: v = static_cast<unsigned char>(va_arg(ap, unsigned)); break;
            default: v = va_arg(ap, unsigned); break;
            }
            const unsigned base = conversion == 'u' ? 10 : conversion == 'o' ? 8 : 16;
            // Signs apply only to signed conversions, so '+' and ' ' are dropped.
            out_integer(&o, v, false, base,
                        (flags & ~(F_PLUS | F_SPACE)) | (conversion == 'X' ? F_UPPER : 0), width,
                        precision);
            break;
        }
        case 'p': {
            const uintptr_t v = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
            if (!v)
                out_padded(&o, "(nil)", 5, flags, width);
            else
                out_integer(&o, v, false, 16, (flags & F_LEFT) | F_ALT, width, precision);
            break;
        }
        case 'c': {
            const char c = static_cast<char>(va_arg(ap, int));
            out_padded(&o, &c, 1, flags, width);
            break;
        }
        case 's': {
            const char* s = va_arg(ap, const char*);
            // A null string prints "(null)" whole or not at all: "%.3s" gives nothing, not a cut
            // "(nu".
            if (!s) s = precision < 0 || precision >= 6 ? "(null)" : "";
            // With a precision the length is found by rt_strnlen, so the string may lack a final
            // zero if it has at least that many bytes.
            const size_t n = precision < 0 ? rt_strlen(s) : rt_strnlen(s, size_t(precision));
            out_padded(&o, s, n, flags, width);
            break;
        }
        case '%': out_text(&o, "%", 1); break;
        default: // not a conversion this runtime knows: the directive goes out as it stands
            out_text(&o, directive, size_t(p - directive));
            break;
        }
    }
    va_end(ap);
    if (o.failed) {
        // A put that itself returns -1 also lands here, so a sink with an error of its own to
        // report needs another negative value.
        if (o.failed == -1) rt_set_errno(EOVERFLOW);
        return o.failed;
    }
    return static_cast<int>(o.total);
}

namespace {

struct BufferSink {
    char* at;
    size_t room; // bytes that may still be stored, the final zero's place not counted
};

// Stores what fits and drops the rest, but still reports success, so rt_vformat goes on counting
// and returns the full length.
int buffer_put(void* context, const char* text, size_t length) {
    BufferSink* b = static_cast<BufferSink*>(context);
    const size_t n = length < b->room ? length : b->room;
    rt_memcpy(b->at, text, n);
    b->at += n;
    b->room -= n;
    return 0;
}

} // namespace

// Returns the length the whole text would have, not what was stored: "hello" with size 4 leaves
// "hel" and a final zero and returns 5. With size 0 nothing is stored and the call only measures.
int rt_vsnprintf(char* buffer, size_t size, const char* format, va_list args) {
    BufferSink sink{buffer, size ? size - 1 : 0};
    const int n = rt_vformat(buffer_put, &sink, format, args);
    // `at` is just past the last stored byte, and the place held back from `room` guarantees space
    // for this zero, also after a failure.
    if (size) *sink.at = 0;
    return n;
}

int rt_snprintf(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = rt_vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

// The size passed on is only a very large number, not the buffer's own, so the caller must provide
// room for the whole text and its final zero.
int rt_vsprintf(char* buffer, const char* format, va_list args) {
    return rt_vsnprintf(buffer, ~size_t(0) >> 1, format, args);
}

int rt_sprintf(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = rt_vsprintf(buffer, format, args);
    va_end(args);
    return n;
}

RT_LIBC(vsnprintf, rt_vsnprintf)
RT_LIBC(snprintf, rt_snprintf)
RT_LIBC(vsprintf, rt_vsprintf)
RT_LIBC(sprintf, rt_sprintf)
