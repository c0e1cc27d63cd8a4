// rt_string.cpp -- memory, strings, character classes, numbers from text, errno and its texts.
#include "platform/dos/runtime/rt.h"
#include "platform/dos/runtime/rt_sys.h"

#include <errno.h>
#include <limits.h>

// These are the functions a loop of copies would otherwise be turned into a call of.
#pragma GCC optimize("no-tree-loop-distribute-patterns")

typedef uint32_t __attribute__((may_alias, aligned(1))) RtWord;

// One value for the whole program; the functions here set it on failure and don't reset it on
// success.
static int rt_errno_value;

int* rt_errno_location(void) {
    return &rt_errno_value;
}

void rt_set_errno(int value) {
    rt_errno_value = value;
}

// Copies single bytes until the destination is aligned to 4, then blocks of 16, words, and the
// rest. RtWord has an alignment of 1, so the source may lie anywhere. For 24 bytes to an address
// ending in 1: 3 bytes, one block of 16, one word, 1 byte. rt_memmove relies on the copy running
// upwards, so that order must stay.
void* rt_memcpy(void* dest, const void* src, size_t n) {
    unsigned char* d = static_cast<unsigned char*>(dest);
    const unsigned char* s = static_cast<const unsigned char*>(src);
    while (n && (reinterpret_cast<uintptr_t>(d) & 3)) {
        *d++ = *s++;
        --n;
    }
    for (; n >= 16; n -= 16, d += 16, s += 16) {
        RtWord* dw = reinterpret_cast<RtWord*>(d);
        const RtWord* sw = reinterpret_cast<const RtWord*>(s);
        const uint32_t a = sw[0], b = sw[1], c = sw[2], e = sw[3];
        dw[0] = a;
        dw[1] = b;
        dw[2] = c;
        dw[3] = e;
    }
    for (; n >= 4; n -= 4, d += 4, s += 4)
        *reinterpret_cast<RtWord*>(d) = *reinterpret_cast<const RtWord*>(s);
    while (n--) *d++ = *s++;
    return dest;
}

void* rt_memmove(void* dest, const void* src, size_t n) {
    unsigned char* d = static_cast<unsigned char*>(dest);
    const unsigned char* s = static_cast<const unsigned char*>(src);
    if (d == s || n == 0) return dest;
    // Forward is safe unless the destination starts inside the source.
    if (reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s) >= n)
        return rt_memcpy(dest, src, n);
    // Both pointers now stand one past the last byte, which is why the steps below move down
    // before they copy. Going from the end, a source byte is read before the destination grows
    // over it.
    d += n;
    s += n;
    // Here it is the end of the destination that gets aligned, since the words are stored
    // downwards from it.
    while (n && (reinterpret_cast<uintptr_t>(d) & 3)) {
        *--d = *--s;
        --n;
    }
    for (; n >= 4; n -= 4) {
        d -= 4;
        s -= 4;
        *reinterpret_cast<RtWord*>(d) = *reinterpret_cast<const RtWord*>(s);
    }
    while (n--) *--d = *--s;
    return dest;
}

void* rt_memset(void* dest, int c, size_t n) {
    unsigned char* d = static_cast<unsigned char*>(dest);
    const unsigned char byte = static_cast<unsigned char>(c);
    while (n && (reinterpret_cast<uintptr_t>(d) & 3)) {
        *d++ = byte;
        --n;
    }
    // The multiplication repeats the byte in all four places: 0x41 becomes 0x41414141. Only the
    // low byte of c counts, so 0x1FF fills with 0xFF.
    const uint32_t word = byte * 0x01010101u;
    for (; n >= 16; n -= 16, d += 16) {
        RtWord* dw = reinterpret_cast<RtWord*>(d);
        dw[0] = word;
        dw[1] = word;
        dw[2] = word;
        dw[3] = word;
    }
    for (; n >= 4; n -= 4, d += 4) *reinterpret_cast<RtWord*>(d) = word;
    while (n--) *d++ = byte;
    return dest;
}

// Compares as unsigned bytes, so 0x80 ranks above 0x7F. The sign of the result is what counts, not
// its size.
int rt_memcmp(const void* a, const void* b, size_t n) {
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    for (; n; --n, ++x, ++y)
        if (*x != *y) return *x - *y;
    return 0;
}

// Reads no further than n bytes and doesn't stop at a zero, so it also serves data that isn't a
// string; put_bytes finds its line ends with it.
void* rt_memchr(const void* s, int c, size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(s);
    const unsigned char byte = static_cast<unsigned char>(c);
    for (; n; --n, ++p)
        if (*p == byte) return const_cast<unsigned char*>(p);
    return nullptr;
}

size_t rt_strlen(const char* s) {
    const char* p = s;
    while (*p) ++p;
    return size_t(p - s);
}

// The count is tested before the byte is read, so s[max] is not touched and the text needs no
// terminator within max bytes.
size_t rt_strnlen(const char* s, size_t max) {
    size_t n = 0;
    while (n < max && s[n]) ++n;
    return n;
}

// A string that ends first ranks lower, since its terminator is compared with a character: "ab"
// against "abc" gives 0 - 99. Stopping on *x is enough, because equal bytes end together.
int rt_strcmp(const char* a, const char* b) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    while (*x && *x == *y) ++x, ++y;
    return *x - *y;
}

// Stops at n, at a difference, or at the end of both strings, where the difference is 0. Bytes
// behind a terminator are not looked at.
int rt_strncmp(const char* a, const char* b, size_t n) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (; n; --n, ++x, ++y)
        if (*x != *y || !*x) return *x - *y;
    return 0;
}

char* rt_strcpy(char* dest, const char* src) {
    char* d = dest;
    while ((*d++ = *src++)) {
    }
    return dest;
}

// Fills up with zeros to exactly n bytes: "abc" with n = 5 gets two of them. With n = 3 there is
// no room for one, and the result has no terminator.
char* rt_strncpy(char* dest, const char* src, size_t n) {
    size_t i = 0;
    for (; i < n && src[i]; ++i) dest[i] = src[i];
    for (; i < n; ++i) dest[i] = 0;
    return dest;
}

char* rt_strcat(char* dest, const char* src) {
    rt_strcpy(dest + rt_strlen(dest), src);
    return dest;
}

// n limits the characters taken from src, not the size of dest. The terminator is added on top, so
// dest needs room for its own length plus n + 1.
char* rt_strncat(char* dest, const char* src, size_t n) {
    char* d = dest + rt_strlen(dest);
    while (n-- && *src) *d++ = *src++;
    *d = 0;
    return dest;
}

char* rt_strchr(const char* s, int c) {
    const char ch = static_cast<char>(c);
    for (;; ++s) {
        // The match is tested before the end, so looking for 0 finds the terminator.
        if (*s == ch) return const_cast<char*>(s);
        if (!*s) return nullptr;
    }
}

char* rt_strrchr(const char* s, int c) {
    const char ch = static_cast<char>(c);
    const char* last = nullptr;
    for (;; ++s) {
        // As in rt_strchr, the match comes before the end test, so 0 finds the terminator here
        // too.
        if (*s == ch) last = s;
        if (!*s) return const_cast<char*>(last);
    }
}

// Jumps from one occurrence of the needle's first character to the next and compares the rest
// there. rt_strncmp stops at the end of the haystack, so a needle longer than what is left is not
// read past it. An empty needle matches at the start.
char* rt_strstr(const char* haystack, const char* needle) {
    const size_t n = rt_strlen(needle);
    if (!n) return const_cast<char*>(haystack);
    for (; (haystack = rt_strchr(haystack, *needle)); ++haystack)
        if (!rt_strncmp(haystack, needle, n)) return const_cast<char*>(haystack);
    return nullptr;
}

// The copy belongs to the caller, who frees it with rt_free. Null when there is no memory.
char* rt_strdup(const char* s) {
    const size_t n = rt_strlen(s) + 1;
    char* p = static_cast<char*>(rt_malloc(n));
    if (p) rt_memcpy(p, s, n);
    return p;
}

// Folds to lower case, and only the letters A to Z. That decides the order against the characters
// between the cases: "_" (95) ranks below "A", which counts as 97. Once d is 0, a zero in *x means
// both strings have ended.
int rt_strcasecmp(const char* a, const char* b) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y) {
        const int d = rt_tolower(*x) - rt_tolower(*y);
        if (d || !*x) return d;
    }
}

// Equality covers the first n characters only. rt_getenv relies on that and checks for the "="
// behind them itself.
int rt_strncasecmp(const char* a, const char* b, size_t n) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (; n; --n, ++x, ++y) {
        const int d = rt_tolower(*x) - rt_tolower(*y);
        if (d || !*x) return d;
    }
    return 0;
}

// Character classes: bit masks over the 128 ASCII codes.
enum {
    // Separate bits, because a code can be in two classes: "A" is upper case and a hex digit, a
    // tab is space and control.
    C_UPPER = 1,
    C_LOWER = 2,
    C_DIGIT = 4,
    C_SPACE = 8,
    C_PUNCT = 16,
    C_CNTRL = 32,
    C_XDIGIT = 64
};

// Values outside 0 to 127 belong to no class, which covers EOF as well as bytes above ASCII. The
// order of the tests matters: tab to carriage return must come before the general control test, or
// they would lose C_SPACE. What passes all the tests is punctuation.
static int rt_class(int c) {
    if (c < 0 || c > 127) return 0;
    if (c >= 'A' && c <= 'Z') return C_UPPER | (c <= 'F' ? C_XDIGIT : 0);
    if (c >= 'a' && c <= 'z') return C_LOWER | (c <= 'f' ? C_XDIGIT : 0);
    if (c >= '0' && c <= '9') return C_DIGIT | C_XDIGIT;
    if (c == ' ') return C_SPACE;
    if (c >= '\t' && c <= '\r') return C_SPACE | C_CNTRL;
    if (c < 32 || c == 127) return C_CNTRL;
    return C_PUNCT;
}

// The class functions reduce the masked bits to 0 or 1.
int rt_isalpha(int c) {
    return (rt_class(c) & (C_UPPER | C_LOWER)) != 0;
}
int rt_isdigit(int c) {
    return (rt_class(c) & C_DIGIT) != 0;
}
int rt_isxdigit(int c) {
    return (rt_class(c) & C_XDIGIT) != 0;
}
int rt_isalnum(int c) {
    return (rt_class(c) & (C_UPPER | C_LOWER | C_DIGIT)) != 0;
}
int rt_isspace(int c) {
    return (rt_class(c) & C_SPACE) != 0;
}
int rt_isupper(int c) {
    return (rt_class(c) & C_UPPER) != 0;
}
int rt_islower(int c) {
    return (rt_class(c) & C_LOWER) != 0;
}
int rt_ispunct(int c) {
    return (rt_class(c) & C_PUNCT) != 0;
}
int rt_iscntrl(int c) {
    return (rt_class(c) & C_CNTRL) != 0;
}
int rt_isgraph(int c) {
    return (rt_class(c) & (C_UPPER | C_LOWER | C_DIGIT | C_PUNCT)) != 0;
}
// The space is added by hand, since it has no graphic class. A tab is space and control, and so
// not printable.
int rt_isprint(int c) {
    return c == ' ' || rt_isgraph(c);
}
// Changes A to Z alone and returns other values as they are, EOF included.
int rt_tolower(int c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}
int rt_toupper(int c) {
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

// The digits of `s` in `base` with the sign and prefixes of strtoul; `limit` is the largest
// magnitude allowed (for the sign given: a negative result may reach limit + 1 in signed use).
// Sets *overflow when the digits pass it.
static unsigned long long rt_parse(const char* s, char** end, int base, unsigned long long limit,
                                   bool* negative, bool* overflow) {
    const char* p = s;
    *negative = false;
    *overflow = false;
    // Checked before the text is looked at. On a bad base *end is set to the start, so the caller
    // sees that nothing was read.
    if (base < 0 || base == 1 || base > 36) {
        rt_set_errno(EINVAL);
        if (end) *end = const_cast<char*>(s);
        return 0;
    }
    while (rt_isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '+' || *p == '-') *negative = *p++ == '-';
    // "0x" counts as a prefix only with a hex digit behind it. In "0xg" the "0" is the number, and
    // *end points at the "x".
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        rt_isxdigit(static_cast<unsigned char>(p[2]))) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        // The leading "0" is not skipped, so a plain "0" still has a digit.
        base = *p == '0' ? 8 : 10;
    }
    unsigned long long value = 0;
    // The largest value that can take one more digit, and the largest digit it can then take. For
    // a limit of 4294967295 in base 10 these are 429496729 and 5, so a further 6 overflows.
    // Testing this way needs no larger type.
    const unsigned long long before_last = limit / unsigned(base);
    const unsigned last_digit = unsigned(limit % unsigned(base));
    const char* digits = p;
    for (;; ++p) {
        const int c = static_cast<unsigned char>(*p);
        unsigned d;
        if (rt_isdigit(c))
            d = unsigned(c - '0');
        else if (rt_isalpha(c))
            d = unsigned(rt_tolower(c) - 'a' + 10);
        else
            break;
        // Ends the number at a digit the base doesn't have: "129" in base 8 reads as 12 octal,
        // with *end at the "9".
        if (d >= unsigned(base)) break;
        // The loop goes on after an overflow, so that *end comes to lie behind the whole number.
        // The value no longer means anything then, and the callers go by the overflow flag.
        if (value > before_last || (value == before_last && d > last_digit))
            *overflow = true;
        else
            value = value * unsigned(base) + d;
    }
    // Without digits *end goes back to the very start, before the spaces and the sign.
    if (end) *end = const_cast<char*>(p == digits ? s : p);
    if (*overflow) rt_set_errno(ERANGE);
    return value;
}

long long rt_strtoll(const char* s, char** end, int base) {
    bool negative, overflow;
    // A negative value may reach one past LLONG_MAX in magnitude: parse with that limit and
    // check the positive side afterwards.
    const unsigned long long v = rt_parse(
        s, end, base, static_cast<unsigned long long>(LLONG_MAX) + 1, &negative, &overflow);
    if (overflow) return negative ? LLONG_MIN : LLONG_MAX;
    // The magnitude of LLONG_MIN doesn't fit in a long long, so it can't be cast and negated; it
    // gets its own case.
    if (negative)
        return v == static_cast<unsigned long long>(LLONG_MAX) + 1 ? LLONG_MIN
                                                                   : -static_cast<long long>(v);
    // Just one value gets here, 9223372036854775808 without a minus sign. rt_parse let it pass, so
    // errno is set here.
    if (v > static_cast<unsigned long long>(LLONG_MAX)) {
        rt_set_errno(ERANGE);
        return LLONG_MAX;
    }
    return static_cast<long long>(v);
}

unsigned long long rt_strtoull(const char* s, char** end, int base) {
    bool negative, overflow;
    const unsigned long long v = rt_parse(s, end, base, ULLONG_MAX, &negative, &overflow);
    if (overflow) return ULLONG_MAX;
    // A minus sign negates modulo 2^64 and is no error: "-1" gives ULLONG_MAX.
    return negative ? 0 - v : v;
}

// The same steps as rt_strtoll with the limits of long. The digits are gathered in the wider
// unsigned type, where LONG_MAX + 1 fits.
long rt_strtol(const char* s, char** end, int base) {
    bool negative, overflow;
    const unsigned long long v =
        rt_parse(s, end, base, static_cast<unsigned long long>(LONG_MAX) + 1, &negative, &overflow);
    if (overflow) return negative ? LONG_MIN : LONG_MAX;
    if (negative)
        return v == static_cast<unsigned long long>(LONG_MAX) + 1 ? LONG_MIN
                                                                  : -static_cast<long>(v);
    if (v > static_cast<unsigned long long>(LONG_MAX)) {
        rt_set_errno(ERANGE);
        return LONG_MAX;
    }
    return static_cast<long>(v);
}

unsigned long rt_strtoul(const char* s, char** end, int base) {
    bool negative, overflow;
    const unsigned long long v = rt_parse(s, end, base, ULONG_MAX, &negative, &overflow);
    if (overflow) return ULONG_MAX;
    // Nothing is lost in the cast, since rt_parse kept the value within ULONG_MAX. "-1" gives
    // ULONG_MAX, as in rt_strtoull.
    const unsigned long u = static_cast<unsigned long>(v);
    return negative ? 0 - u : u;
}

// Stops at the first character that isn't a digit, so "12ab" gives 12, and text without a number
// gives 0. The caller can't tell that from a real "0".
int rt_atoi(const char* s) {
    return static_cast<int>(rt_strtol(s, nullptr, 10));
}

long rt_atol(const char* s) {
    return rt_strtol(s, nullptr, 10);
}

// The most negative value has no positive counterpart in its type, so it must not be passed to
// these three.
int rt_abs(int v) {
    return v < 0 ? -v : v;
}
long rt_labs(long v) {
    return v < 0 ? -v : v;
}
long long rt_llabs(long long v) {
    return v < 0 ? -v : v;
}

// The errno values the program can meet, with glibc's texts.
static const struct {
    int code;
    const char* text;
} rt_error_texts[] = {
    {0, "Success"},
    {EPERM, "Operation not permitted"},
    {ENOENT, "No such file or directory"},
    {EIO, "Input/output error"},
    {EBADF, "Bad file descriptor"},
    {ENOMEM, "Cannot allocate memory"},
    {EACCES, "Permission denied"},
    {EEXIST, "File exists"},
    {EXDEV, "Invalid cross-device link"},
    {ENODEV, "No such device"},
    {ENOTDIR, "Not a directory"},
    {EISDIR, "Is a directory"},
    {EINVAL, "Invalid argument"},
    {EMFILE, "Too many open files"},
    {EFBIG, "File too large"},
    {ENOSPC, "No space left on device"},
    {ESPIPE, "Illegal seek"},
    {ENOTTY, "Inappropriate ioctl for device"},
    {EROFS, "Read-only file system"},
    {ERANGE, "Numerical result out of range"},
    {ENAMETOOLONG, "File name too long"},
    {EOVERFLOW, "Value too large for defined data type"},
};

// The known texts are constants. For other codes the text is made in one static buffer, which the
// next unknown code overwrites. The longest, with -2147483648, takes 26 of its 32 bytes.
const char* rt_strerror(int error) {
    for (const auto& e : rt_error_texts)
        if (e.code == error) return e.text;
    static char unknown[32];
    rt_snprintf(unknown, sizeof unknown, "Unknown error %d", error);
    return unknown;
}

// Returns positive errno values. Several DOS codes share one result, so the original can't be
// recovered from it, and a code not listed becomes EIO.
int rt_errno_from_dos(unsigned dos_error) {
    switch (dos_error) {
    case 0x01: return EINVAL; // invalid function
    case 0x02: return ENOENT; // file not found
    case 0x03: return ENOENT; // path not found
    case 0x04: return EMFILE; // too many open files
    case 0x05: return EACCES; // access denied
    case 0x06: return EBADF;  // invalid handle
    case 0x08: return ENOMEM; // insufficient memory
    case 0x0C: return EINVAL; // invalid access code
    case 0x0F: return ENODEV; // invalid drive
    case 0x10: return EACCES; // the current directory cannot be removed
    case 0x11: return EXDEV;  // not the same device
    case 0x12: return ENOENT; // no more files
    case 0x13: return EROFS;  // write-protected disk
    case 0x20: return EACCES; // sharing violation
    case 0x21: return EACCES; // lock violation
    case 0x27: return ENOSPC; // disk full
    case 0x50: return EEXIST; // file exists
    case 0x52: return EACCES; // cannot make the directory entry
    default: return EIO;
    }
}

// bcmp is paired with rt_memcmp, as its callers need only zero or not zero.
RT_LIBC(__errno_location, rt_errno_location)
RT_LIBC(memcpy, rt_memcpy)
RT_LIBC(memmove, rt_memmove)
RT_LIBC(memset, rt_memset)
RT_LIBC(memcmp, rt_memcmp)
RT_LIBC(bcmp, rt_memcmp)
RT_LIBC(memchr, rt_memchr)
RT_LIBC(strlen, rt_strlen)
RT_LIBC(strnlen, rt_strnlen)
RT_LIBC(strcmp, rt_strcmp)
RT_LIBC(strncmp, rt_strncmp)
RT_LIBC(strcpy, rt_strcpy)
RT_LIBC(strncpy, rt_strncpy)
RT_LIBC(strcat, rt_strcat)
RT_LIBC(strncat, rt_strncat)
RT_LIBC(strchr, rt_strchr)
RT_LIBC(strrchr, rt_strrchr)
RT_LIBC(strstr, rt_strstr)
RT_LIBC(strdup, rt_strdup)
RT_LIBC(strcasecmp, rt_strcasecmp)
RT_LIBC(strncasecmp, rt_strncasecmp)
RT_LIBC(strerror, rt_strerror)
RT_LIBC(isalpha, rt_isalpha)
RT_LIBC(isdigit, rt_isdigit)
RT_LIBC(isxdigit, rt_isxdigit)
RT_LIBC(isalnum, rt_isalnum)
RT_LIBC(isspace, rt_isspace)
RT_LIBC(isupper, rt_isupper)
RT_LIBC(islower, rt_islower)
RT_LIBC(isprint, rt_isprint)
RT_LIBC(ispunct, rt_ispunct)
RT_LIBC(iscntrl, rt_iscntrl)
RT_LIBC(isgraph, rt_isgraph)
RT_LIBC(tolower, rt_tolower)
RT_LIBC(toupper, rt_toupper)
RT_LIBC(strtol, rt_strtol)
RT_LIBC(strtoul, rt_strtoul)
RT_LIBC(strtoll, rt_strtoll)
RT_LIBC(strtoull, rt_strtoull)
RT_LIBC(atoi, rt_atoi)
RT_LIBC(atol, rt_atol)
RT_LIBC(abs, rt_abs)
RT_LIBC(labs, rt_labs)
RT_LIBC(llabs, rt_llabs)
