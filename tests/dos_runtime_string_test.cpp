// dos_runtime_string_test.cpp -- the DOS runtime's memory, string, character and number
// functions against glibc's.
#include "platform/dos/runtime/rt.h"
#include "platform/dos/runtime/rt_sys.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Runs the runtime's functions and the host C library's on the same input and requires equal
// results. Comparison functions promise only a sign, so their results are first reduced to -1, 0
// or 1 here. Copies and fills are checked against a model buffer instead, compared whole so that
// stray writes show. Number parsing also compares where reading stopped and, for the long
// conversions, the error number, which must be cleared on both sides before each call.
int sign(int v) {
    return (v > 0) - (v < 0);
}

// Copies and moves at every alignment and length up to 70 bytes, overlapping both ways, against
// a byte-by-byte model; the bytes around the destination stay.
TEST(DosRuntimeString, CopyMoveAndFillAtEveryAlignmentAndLength) {
    std::mt19937 rng(5);
    // The three operations stay inside 256 bytes at their largest: the move ends by 64+23+70 =
    // 157, the copy's target by 23+50 = 73 and its source by 203+50 = 253, and the fill by
    // 100+23+70 = 193.
    unsigned char buf[256], model[256];
    for (size_t length = 0; length <= 70; ++length) {
        for (size_t from = 0; from < 8; ++from) {
            for (size_t to = 0; to < 24; ++to) {
                // Fresh random bytes each round, so a byte left uncopied is unlikely to match the
                // model by chance.
                for (unsigned char& c : buf) c = static_cast<unsigned char>(rng());
                std::memcpy(model, buf, sizeof buf);
                // memmove over an overlapping span (from and to both inside 64..)
                std::vector<unsigned char> span(model + 64 + from, model + 64 + from + length);
                // The source was copied aside first, so the model is right even where the spans
                // overlap.
                std::copy(span.begin(), span.end(), model + 64 + to);
                // With from 0, to 3 and length 10, bytes 64 to 73 go to 67 to 76: a plain forward
                // copy would overwrite source bytes before reading them. With from 7 and to 0 the
                // overlap runs the other way, and a backward copy would do the damage.
                ASSERT_EQ(rt_memmove(buf + 64 + to, buf + 64 + from, length), buf + 64 + to);
                ASSERT_EQ(0, std::memcmp(buf, model, sizeof buf))
                    << length << " " << from << " " << to;
                // memcpy between separate spans
                std::copy(model + 200 + from % 4,
                          model + 200 + from % 4 + std::min<size_t>(length, 50), model + to);
                // The cap of 50 keeps the source inside the buffer and the spans apart, as memcpy
                // requires.
                rt_memcpy(buf + to, buf + 200 + from % 4, std::min<size_t>(length, 50));
                ASSERT_EQ(0, std::memcmp(buf, model, sizeof buf))
                    << length << " " << from << " " << to;
                // memset
                std::fill(model + 100 + to, model + 100 + to + length,
                          static_cast<unsigned char>(from * 37));
                // For from 2 the value is 74 with bit 8 added, 330, and the bytes must still
                // become 74.
                rt_memset(buf + 100 + to, int(from * 37) | 0x100,
                          length); // only the low byte counts
                ASSERT_EQ(0, std::memcmp(buf, model, sizeof buf))
                    << length << " " << from << " " << to;
            }
        }
    }
}

TEST(DosRuntimeString, ComparisonsGiveGlibcsSigns) {
    // The bytes 0x80 and 0xFF test that characters compare as unsigned: "abc\x80" must sort after
    // "abc", while a signed comparison would see -128 against the final zero and give the opposite
    // sign.
    const char* texts[] = {"",        "a",   "A",   "abc",  "abd", "ab",
                           "abc\x80", "ABC", "aBc", "\xff", "z",   "Z_"};
    for (const char* a : texts) {
        for (const char* b : texts) {
            EXPECT_EQ(sign(rt_strcmp(a, b)), sign(std::strcmp(a, b))) << a << "|" << b;
            EXPECT_EQ(sign(rt_strcasecmp(a, b)), sign(strcasecmp(a, b))) << a << "|" << b;
            // Starts at 0, where nothing is compared and any two strings are equal.
            for (size_t n = 0; n < 5; ++n) {
                EXPECT_EQ(sign(rt_strncmp(a, b, n)), sign(std::strncmp(a, b, n)))
                    << a << "|" << b << n;
                EXPECT_EQ(sign(rt_strncasecmp(a, b, n)), sign(strncasecmp(a, b, n)))
                    << a << "|" << b << n;
                // memcmp does not stop at a zero byte, so the length is held to the shorter string
                // with its terminator. For "" and "abc" with n 4, m is 1.
                const size_t m = std::min({n, std::strlen(a) + 1, std::strlen(b) + 1});
                EXPECT_EQ(sign(rt_memcmp(a, b, m)), sign(std::memcmp(a, b, m)))
                    << a << "|" << b << m;
            }
        }
    }
}

TEST(DosRuntimeString, SearchesFindWhatGlibcFinds) {
    const char* hay = "audios\\musique.s3m.part";
    // The 0 searches for the terminator, which strchr and strrchr count as part of the string, so
    // they return a pointer to its end and not null.
    for (int c : {int('\\'), int('.'), int('a'), int('m'), int('t'), int('q'), 0}) {
        EXPECT_EQ(rt_strchr(hay, c), std::strchr(hay, c)) << char(c);
        EXPECT_EQ(rt_strrchr(hay, c), std::strrchr(hay, c)) << char(c);
        // Ten bytes cover only "audios\mus", so '.', 'q', 't' and the terminator must not be found
        // although the string holds them further on.
        EXPECT_EQ(rt_memchr(hay, c, 10), std::memchr(hay, c, 10)) << char(c);
    }
    // The empty needle matches at the very start, and "partx" matches up to the end of the text
    // and must then fail. Pointers are compared, so the place found has to agree, not just the
    // success.
    for (const char* needle :
         {"", "a", "s3m", ".part", "partx", "audios\\musique.s3m.part", "ique.s"})
        EXPECT_EQ(rt_strstr(hay, needle), std::strstr(hay, needle)) << needle;
    EXPECT_EQ(rt_strlen(hay), std::strlen(hay));
    EXPECT_EQ(rt_strnlen(hay, 5), 5u);
    char a[32] = "ab", b[32];
    EXPECT_EQ(rt_strcat(a, "cd"), a);
    EXPECT_STREQ(a, "abcd");
    // Takes two of the four letters and still ends the result with a zero.
    EXPECT_STREQ(rt_strncat(a, "efgh", 2), "abcdef");
    EXPECT_STREQ(rt_strcpy(b, a), "abcdef");
    // Filled with 'x' so that bytes rt_strncpy writes can be told from those it leaves.
    std::memset(b, 'x', sizeof b);
    rt_strncpy(b, "abc", 6);
    EXPECT_EQ(0, std::memcmp(b, "abc\0\0\0x", 7)); // zeros up to n, nothing past it
    rt_strncpy(b, "abcdefgh", 3);
    EXPECT_EQ(0, std::memcmp(b, "abc\0\0\0x", 7)); // no zero when the source is longer
}

TEST(DosRuntimeString, CharacterClassesAreTheCLocalesForEveryByte) {
    // Covers EOF, which is -1 here, and each byte value: the arguments the standard functions
    // accept.
    for (int c = -1; c < 256; ++c) {
        // The standard promises only nonzero for true, so !! turns both results into plain
        // booleans before they are compared.
        EXPECT_EQ(!!rt_isalpha(c), !!std::isalpha(c)) << c;
        EXPECT_EQ(!!rt_isdigit(c), !!std::isdigit(c)) << c;
        EXPECT_EQ(!!rt_isxdigit(c), !!std::isxdigit(c)) << c;
        EXPECT_EQ(!!rt_isalnum(c), !!std::isalnum(c)) << c;
        EXPECT_EQ(!!rt_isspace(c), !!std::isspace(c)) << c;
        EXPECT_EQ(!!rt_isupper(c), !!std::isupper(c)) << c;
        EXPECT_EQ(!!rt_islower(c), !!std::islower(c)) << c;
        EXPECT_EQ(!!rt_isprint(c), !!std::isprint(c)) << c;
        EXPECT_EQ(!!rt_ispunct(c), !!std::ispunct(c)) << c;
        EXPECT_EQ(!!rt_iscntrl(c), !!std::iscntrl(c)) << c;
        EXPECT_EQ(!!rt_isgraph(c), !!std::isgraph(c)) << c;
        EXPECT_EQ(rt_tolower(c), std::tolower(c)) << c;
        EXPECT_EQ(rt_toupper(c), std::toupper(c)) << c;
    }
}

TEST(DosRuntimeString, NumbersFromTextMatchGlibcEndsAndErrors) {
    // Holds values on both sides of the signed and unsigned limits for 32 and 64 bits, so overflow
    // is met whichever width long has on the host. Others have a sign or prefix without digits,
    // where the end pointer must show how much was taken.
    const char* inputs[] = {"0",
                            "42",
                            "  -17xyz",
                            "+8",
                            "0x1F",
                            "0X1f",
                            "017",
                            "08",
                            "0x",
                            "0xg",
                            "-",
                            "+",
                            "",
                            "  ",
                            "2147483647",
                            "2147483648",
                            "-2147483648",
                            "-2147483649",
                            "4294967295",
                            "4294967296",
                            "-1",
                            "9223372036854775807",
                            "9223372036854775808",
                            "-9223372036854775808",
                            "18446744073709551615",
                            "18446744073709551616",
                            "99999999999999999999999",
                            "zz",
                            "1:30",
                            "\t\n 5"};
    for (const char* s : inputs) {
        // Base 0 reads the prefix: "0x1F" is 31, "017" is 15, and "08" gives 0 and stops at the 8.
        // Base 10 stops "0x1F" at the x, and base 36 reads "zz" as 35*36+35 = 1295.
        for (int base : {0, 10, 16, 8, 2, 36}) {
            char *ours_end, *their_end;
            // A successful conversion leaves the error number as it was, so an old ERANGE would
            // otherwise pass for a new one.
            rt_set_errno(0);
            errno = 0;
            EXPECT_EQ(rt_strtol(s, &ours_end, base), std::strtol(s, &their_end, base))
                << s << " " << base;
            EXPECT_EQ(ours_end, their_end) << s << " " << base;
            EXPECT_EQ(*rt_errno_location(), errno) << s << " " << base;
            rt_set_errno(0);
            errno = 0;
            // A minus sign is accepted here too: "-1" wraps round to the largest unsigned long and
            // is no error.
            EXPECT_EQ(rt_strtoul(s, &ours_end, base), std::strtoul(s, &their_end, base))
                << s << " " << base;
            EXPECT_EQ(ours_end, their_end) << s << " " << base;
            EXPECT_EQ(*rt_errno_location(), errno) << s << " " << base;
            rt_set_errno(0);
            errno = 0;
            EXPECT_EQ(rt_strtoll(s, &ours_end, base), std::strtoll(s, &their_end, base))
                << s << " " << base;
            EXPECT_EQ(ours_end, their_end) << s << " " << base;
            EXPECT_EQ(rt_strtoull(s, &ours_end, base), std::strtoull(s, &their_end, base))
                << s << " " << base;
            EXPECT_EQ(ours_end, their_end) << s << " " << base;
        }
        // The expected value is the long result cut to int, so with a 64-bit long "2147483648"
        // becomes -2147483648.
        EXPECT_EQ(rt_atoi(s), int(std::strtol(s, nullptr, 10))) << s;
    }
    char* end;
    rt_set_errno(0);
    // Valid bases are 0 and 2 to 36.
    EXPECT_EQ(rt_strtol("12", &end, 1), 0); // no such base
    EXPECT_EQ(*rt_errno_location(), EINVAL);
    EXPECT_EQ(rt_abs(-5), 5);
    // Uses -LONG_MAX because the most negative long has no positive counterpart.
    EXPECT_EQ(rt_labs(-LONG_MAX), LONG_MAX);
}

TEST(DosRuntimeString, ErrorTextsAreGlibcsAndDosCodesMapToThem) {
    for (int e : {0, ENOENT, EACCES, EBADF, EMFILE, ENOMEM, ENOSPC, EEXIST, EINVAL, EIO, EXDEV,
                  EROFS, ERANGE, EOVERFLOW, ENODEV, ESPIPE, EFBIG, ENOTTY, ENAMETOOLONG})
        EXPECT_STREQ(rt_strerror(e), std::strerror(e)) << e;
    // A number without a text of its own is written into the message.
    EXPECT_STREQ(rt_strerror(4242), "Unknown error 4242");
    // Several DOS codes may share one error: 2 and 3 both give ENOENT, 0x1F and 0xFFFF both give
    // EIO. The original code therefore cannot be recovered from the error number.
    const struct {
        unsigned dos;
        int error;
    } codes[] = {{2, ENOENT},    {3, ENOENT},    {4, EMFILE},   {5, EACCES},   {6, EBADF},
                 {8, ENOMEM},    {0x0F, ENODEV}, {0x11, EXDEV}, {0x13, EROFS}, {0x27, ENOSPC},
                 {0x50, EEXIST}, {0x1F, EIO},    {0xFFFF, EIO}};
    for (const auto& c : codes) EXPECT_EQ(rt_errno_from_dos(c.dos), c.error) << c.dos;
}

} // namespace
