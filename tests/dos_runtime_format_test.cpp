// dos_runtime_format_test.cpp -- the DOS runtime's printf formatting against glibc's snprintf.
#include "platform/dos/runtime/rt.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// The lambdas capture nothing, so they convert to plain function pointers and each case carries
// its arguments inside its own two functions.
struct FormatCase {
    const char* text; // the call's arguments, as written
    int (*ours)(char*, size_t);
    int (*glibc)(char*, size_t);
};

// The arguments are expanded three times: once as text for the failure message and once in each
// call, so both formatters are sure to get the same format and values. They must be constants or
// namespace-scope names, since the lambdas cannot capture.
#define CASE(...)                                                                                  \
    FormatCase {                                                                                   \
#__VA_ARGS__, [](char* b, size_t n) { return rt_snprintf(b, n, __VA_ARGS__); },        \
            [](char* b, size_t n) { return std::snprintf(b, n, __VA_ARGS__); }           \
    }

// The volatile pointer has to be read at run time, so the compiler cannot see that %s gets a null
// and warn about the glibc call or rewrite it.
const char* volatile null_text = nullptr;

const FormatCase cases[] = {
    // The program's own formats.
    CASE("Enregistrement %s : %s\n", "DEMO.AVI", "termin\x82"),
    CASE("%lu images, %lu,%02lu s\n", 12345ul, 176ul, 35ul),
    CASE("%lu images, %lu,%02lu s\n", 0ul, 0ul, 0ul),
    CASE("\r%lu images, %lu,%02lu s", 4294967295ul, 61356676ul, 5ul),
    CASE(" (%lu %%)", 100ul),
    CASE("\r%60s\r", ""),
    CASE("%.*smode13.part", 7, "C:\\REC\\DEMO.AVI"),
    CASE("%.*smode13.part", 0, "DEMO.AVI"),
    CASE("%s%d", "DEMO.AVI.part", 12),
    CASE("%s %.40s: expected %s", "/TIME", "1234567890123456789012345678901234567890abc", "t"),
    CASE("mode13 %s (build %s)\n", "1.0.0", "2025-12-15 12:00"),
    CASE("mode13: %s: %s\n", "DEMO.AVI", "No space left on device"),
    // Integers: every length, the extremes, signs.
    CASE("%d %i %d %d", 0, -1, INT_MAX, INT_MIN),
    CASE("%u %u %x %X %o", 0u, UINT_MAX, 0xDEADBEEFu, 0xDEADBEEFu, 0777u),
    CASE("%ld %ld %lu %lx", LONG_MAX, LONG_MIN, ULONG_MAX, 0x12345678ul),
    CASE("%lld %lld %llu %llx %llX", LLONG_MAX, LLONG_MIN, ULLONG_MAX, 0x123456789ABCDEFull,
         0xFEDCBA9876543210ull),
    CASE("%llu %llu %llu", 4294967296ull, 4294967295ull, 10000000000000000000ull),
    CASE("%hd %hu %hhd %hhu %hx", -2, 65535, -3, 255, 0xABCD),
    CASE("%zu %zd %jd %ju %td", size_t(123456), std::ptrdiff_t(-5), intmax_t(-7), uintmax_t(9),
         std::ptrdiff_t(-11)),
    // Width, precision, flags.
    CASE("[%5d][%-5d][%05d][%+d][% d][%+d]", 42, 42, 42, 42, 42, -42),
    CASE("[%05d][%-5d][%5.3d][%.3d][%.0d][%.0d]", -42, -42, 7, -7, 0, 3),
    CASE("[%08x][%#x][%#X][%#o][%#o][%#x][%#.3o]", 0xBEEFu, 0xBEEFu, 0xBEEFu, 8u, 0u, 0u, 8u),
    CASE("[%02lu][%02lu][%02lu][%2lu]", 0ul, 5ul, 123ul, 7ul),
    CASE("[%*d][%-*d][%*d][%.*d]", 6, 1, 6, 2, -6, 3, 4, 5),
    CASE("[%10.4s][%-10s][%.2s][%s][%.0s]", "abcdefgh", "ab", "abc", "", "abc"),
    CASE("[%c][%3c][%-3c][%c]", 'x', 'y', 'z', 0xE9),
    CASE("[%%][%s]", "a"),
    CASE("%s", null_text),
    CASE("%p %p", static_cast<void*>(nullptr), reinterpret_cast<void*>(uintptr_t(0x1234ABCD))),
    CASE("%20p|%-20p|", reinterpret_cast<void*>(uintptr_t(0xBEEF)),
         reinterpret_cast<void*>(uintptr_t(1))),
    CASE("%d%%%d%%%s", 1, 2, "3"),
    CASE("no conversion at all"),
    CASE("%s", ""),
};

TEST(DosRuntimeFormat, GivesWhatGlibcGivesForEveryCase) {
    for (const FormatCase& c : cases) {
        char ours[512], theirs[512];
        // Nonzero filler keeps a forgotten terminator from being hidden by a zero that happened to
        // be in the buffer.
        std::memset(ours, 0x55, sizeof ours);
        const int n = c.ours(ours, sizeof ours);
        const int m = c.glibc(theirs, sizeof theirs);
        EXPECT_EQ(n, m) << c.text;
        EXPECT_EQ(std::string(ours), std::string(theirs)) << c.text;
    }
}

// A short buffer holds what fits and its zero; the result is the whole length; size 0 writes
// nothing at all.
TEST(DosRuntimeFormat, TruncatesLikeGlibcAtEverySize) {
    for (const FormatCase& c : cases) {
        char full[512];
        const int whole = c.glibc(full, sizeof full);
        // The last size, whole + 1, is the first that holds the text and its terminator. For the
        // 20 characters of "no conversion at all" the sizes run from 0 to 21, so every cut is
        // tried, including those inside a padded field or a number.
        for (size_t size = 0; size <= size_t(whole) + 1; ++size) {
            char ours[512], theirs[512];
            std::memset(ours, '#', sizeof ours);
            std::memset(theirs, '#', sizeof theirs);
            EXPECT_EQ(c.ours(ours, size), c.glibc(theirs, size)) << c.text << " size " << size;
            // One byte past the given size is compared too. Both buffers start as '#', so a write
            // beyond the limit shows up there, and at size 0 that single byte proves that nothing
            // was written.
            EXPECT_EQ(0, std::memcmp(ours, theirs, size + 1)) << c.text << " size " << size;
        }
    }
}

// Formats chosen at run time, out of the compiler's sight.
int unchecked(char* b, size_t n, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int r = rt_vsnprintf(b, n, format, args);
    va_end(args);
    return r;
}

TEST(DosRuntimeFormat, ALengthPastIntMaxFailsWithEoverflow) {
    char b[8];
    // Cleared first, so that the EOVERFLOW found below can only come from this call. The two
    // letters plus a field of INT_MAX characters make 2147483649, which an int result cannot hold.
    rt_set_errno(0);
    EXPECT_EQ(unchecked(b, sizeof b, "xy%*d", INT_MAX, 1), -1);
    EXPECT_EQ(*rt_errno_location(), EOVERFLOW);
    EXPECT_EQ(std::string(b), "xy"); // what came before the overflow stays
}

TEST(DosRuntimeFormat, ADirectiveItDoesNotKnowGoesOutAsItStands) {
    char b[64];
    // No argument is taken for it: the ones after it stay in step.
    EXPECT_EQ(unchecked(b, sizeof b, "a%qb%dc", 5), 6);
    EXPECT_EQ(std::string(b), "a%qb5c");
    // Width and precision are echoed along with the unknown letter, and 9 still goes to the %d:
    // five characters, the bar and the digit make 7.
    EXPECT_EQ(unchecked(b, sizeof b, "%5.2y|%d", 9), 7);
    EXPECT_EQ(std::string(b), "%5.2y|9");
    EXPECT_EQ(unchecked(b, sizeof b, "end%"), 4); // a lone % at the end
    EXPECT_EQ(std::string(b), "end%");
}

// A sink that gathers the text and can refuse one call. fail_at counts calls from 0, so its
// default of -1 never matches and everything is accepted.
struct Collect {
    std::string text;
    int calls = 0;
    int fail_at = -1;
};

int collect(void* context, const char* text, size_t length) {
    Collect* c = static_cast<Collect*>(context);
    // The count goes up even for the refused call, but its text is not appended. Any nonzero value
    // would do as the refusal; -5 is distinct enough to be recognised when the formatter hands it
    // back.
    if (c->calls++ == c->fail_at) return -5;
    c->text.append(text, length);
    return 0;
}

int format_to(Collect* c, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = rt_vformat(collect, c, format, args);
    va_end(args);
    return n;
}

TEST(DosRuntimeFormat, TheSinkGetsTheTextAndCanStopIt) {
    Collect all;
    EXPECT_EQ(format_to(&all, "%s=%05d;%-3s|", "key", -12, "v"), 14);
    EXPECT_EQ(all.text, "key=-0012;v  |");
    Collect stopped;
    // Call 0 delivers "key" and call 1, the text after it, is refused. The sink's own -5 must come
    // back in place of a length, with only the first piece kept.
    stopped.fail_at = 1;
    EXPECT_EQ(format_to(&stopped, "%s=%05d;%-3s|", "key", -12, "v"), -5);
    EXPECT_EQ(stopped.text, "key");
    EXPECT_EQ(stopped.calls, 2); // nothing more is sent once it said stop
}

} // namespace
