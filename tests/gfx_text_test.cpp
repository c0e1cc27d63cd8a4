// Tests of UTF-8 conversion for the fonts: the French letter table in both modes, the
// punctuation sequences, malformed input and the buffer margin.
#include "gfx/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Runs one conversion and returns the text up to its terminator. The size is passed on as the
// buffer size, so it must not exceed the 256 bytes of out, and must be at least 1 for a terminator
// to exist.
std::string convert(const std::string& in, int upper, int size = 256) {
    char out[256];
    text_convert(out, in.c_str(), size, upper);
    return std::string(out);
}

// One accented letter: its second UTF-8 byte, the single byte expected in display mode, and the
// unaccented capital expected in upper mode.
struct LetterCase {
    uint8_t second; // byte after 0xC3
    uint8_t cp850;
    char upper;
};

// The first 15 rows are lower-case letters and the last 10 capitals. For example é, C3 A9, becomes
// 0x82 in display mode and E in upper mode. The next test treats every second byte not listed here
// as unknown.
const LetterCase LETTERS[] = {
    {0xA0, 0x85, 'A'}, {0xA2, 0x83, 'A'}, {0xA4, 0x84, 'A'}, {0xA7, 0x87, 'C'}, {0xA8, 0x8A, 'E'},
    {0xA9, 0x82, 'E'}, {0xAA, 0x88, 'E'}, {0xAB, 0x89, 'E'}, {0xAE, 0x8C, 'I'}, {0xAF, 0x8B, 'I'},
    {0xB4, 0x93, 'O'}, {0xB6, 0x94, 'O'}, {0xB9, 0x97, 'U'}, {0xBB, 0x96, 'U'}, {0xBC, 0x81, 'U'},
    {0x80, 0xB7, 'A'}, {0x82, 0xB6, 'A'}, {0x87, 0x80, 'C'}, {0x88, 0xD4, 'E'}, {0x89, 0x90, 'E'},
    {0x8A, 0xD2, 'E'}, {0x8E, 0xD7, 'I'}, {0x94, 0xE2, 'O'}, {0x99, 0xEB, 'U'}, {0x9B, 0xEA, 'U'},
};

TEST(TextConvert, FrenchLettersInBothModes) {
    for (const LetterCase& c : LETTERS) {
        // The letters on both sides show that the pair gives exactly one character and that
        // conversion resumes at the right byte.
        const std::string in = std::string("x\xC3") + static_cast<char>(c.second) + "y";
        SCOPED_TRACE(testing::Message() << "C3 " << std::hex << int(c.second));
        EXPECT_EQ(convert(in, 0), std::string("x") + static_cast<char>(c.cp850) + "y");
        EXPECT_EQ(convert(in, 1), std::string("X") + c.upper + "Y");
    }
}

TEST(TextConvert, C3SecondBytesOutsideTheTableGiveQuestionMark) {
    int outside = 0;
    for (int second = 0x80; second <= 0xBF; ++second) {
        bool listed = false;
        for (const LetterCase& c : LETTERS) listed |= c.second == second;
        if (listed) continue;
        ++outside;
        const std::string in = std::string("\xC3") + static_cast<char>(second) + "a";
        EXPECT_EQ(convert(in, 0), "?a") << std::hex << second;
        EXPECT_EQ(convert(in, 1), "?A") << std::hex << second;
    }
    // C3 can be followed by 64 continuation bytes, 80 to BF, and 25 of them are in the table.
    // Adding a letter means changing this count too.
    EXPECT_EQ(outside, 64 - 25);
}

TEST(TextConvert, RepondExample) {
    EXPECT_EQ(convert("r\xC3\xA9pond", 0), "r\x82pond");
    EXPECT_EQ(convert("r\xC3\xA9pond", 1), "REPOND");
    EXPECT_EQ(convert("r\xC3\xA9pond", 0), std::string("r\x82pond"));
}

TEST(TextConvert, AsciiPassesAndUpperModeRaisesOnlyLetters) {
    const std::string all = " !\"#$%&'()*+,-./0123456789:;<=>?@ABCXYZ[\\]^_`abcxyz{|}~\x7F";
    EXPECT_EQ(convert(all, 0), all);
    // The characters next to the letter ranges, @ [ ` and {, stay as they are, which pins both
    // ends of the range that is raised.
    EXPECT_EQ(convert(all, 1), " !\"#$%&'()*+,-./0123456789:;<=>?@ABCXYZ[\\]^_`ABCXYZ{|}~\x7F");
}

struct SequenceCase {
    const char* in;
    const char* lower;
    const char* upper;
};

TEST(TextConvert, PunctuationAndOtherSequences) {
    // Literals are split where a hex digit follows an escape, as "\xC3" "a" would otherwise be
    // read as one longer escape. Several inputs change length: œ gives two characters and … three,
    // while two stray continuation bytes give a single question mark. The truncated inputs check
    // that the terminator is not skipped as part of a sequence.
    const SequenceCase cases[] = {
        {"\xC2\xAB"
         "a"
         "\xC2\xBB",
         "\xAE"
         "a"
         "\xAF",
         "\"A\""}, // « a »
        {"a\xC2\xA0"
         "b",
         "a b", "A B"},                    // no-break space
        {"\xC2\xB0", " ", " "},            // other Latin-1 sign
        {"c\xC5\x93ur", "coeur", "COEUR"}, // œ
        {"\xC5\x92", "?", "?"},            // Œ is not converted
        {"l\xE2\x80\x99"
         "a",
         "l'a", "L'A"},                       // ’
        {"\xE2\x80\x98", "'", "'"},           // ‘
        {"et\xE2\x80\xA6", "et...", "ET..."}, // …
        {"\xE2\x80\x94", "-", "-"},           // em dash
        {"\xE2\x80\x93", "-", "-"},           // en dash
        {"\xE2\x82\xAC"
         "5",
         "?5", "?5"},                      // € is another sequence
        {"\xF0\x9F\x98\x80!", "?!", "?!"}, // four-byte emoji
        {"\x80\x80x", "?x", "?X"},         // stray continuation bytes
        {"\xC3", "?", "?"},                // truncated at the end
        {"\xC2", "?", "?"},
        {"\xE2\x80", "?", "?"},
        {"\xE2", "?", "?"},
        {"\xC3"
         "a",
         "?", "?"},               // a non-continuation byte is still consumed
        {"\xFF\xFE", "??", "??"}, // bytes that never start a sequence
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(convert(c.in, 0), c.lower);
        EXPECT_EQ(convert(c.in, 1), c.upper);
    }
}

TEST(TextConvert, StopsAtTheMarginAndKeepsTheTerminatorInside) {
    // A new character is taken only while fewer than size - 3 bytes are written. With size 8 that
    // limit is 5, hence "abcde", although two more letters would fit.
    EXPECT_EQ(convert("abcdefghij", 0, 8), "abcde");
    // The last character taken may expand to three bytes and still fit: 4 + 3 + terminator.
    EXPECT_EQ(convert("abcd\xE2\x80\xA6xyz", 0, 8), "abcd...");
    // The limit is 2: after "c" one byte is written, so œ is still taken and gives "coe". The next
    // letter is not.
    EXPECT_EQ(convert("c\xC5\x93urs", 0, 5), "coe");
    EXPECT_EQ(convert("abc", 0, 4), "a");
    // With size 3 or less the limit is zero or below, so no character is taken and only the
    // terminator is written.
    EXPECT_EQ(convert("abc", 0, 3), "");
    EXPECT_EQ(convert("abc", 0, 1), "");
}

TEST(TextConvert, NeverWritesPastTheBuffer) {
    // The inputs expand differently: three bytes to three characters, two to two, one to one and
    // two to one. Each is longer than the largest size tried.
    const char* inputs[] = {"\xE2\x80\xA6\xE2\x80\xA6\xE2\x80\xA6\xE2\x80\xA6",
                            "\xC5\x93\xC5\x93\xC5\x93\xC5\x93\xC5\x93", "abcdefghijklmnop",
                            "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"};
    for (const char* in : inputs) {
        for (int size = 0; size <= 12; ++size) {
            char buf[32];
            std::memset(buf, 0x55, sizeof buf);
            text_convert(buf, in, size, 0);
            // For size 0 this covers the whole buffer: not even a terminator may be written.
            for (int i = size; i < 32; ++i) {
                ASSERT_EQ(buf[i], 0x55) << "size " << size << " wrote byte " << i;
            }
            // A terminator is required only when there is room for one, which starts at size 1.
            if (size > 0) {
                EXPECT_NE(std::memchr(buf, 0, size), nullptr) << "size " << size;
                EXPECT_LE(std::strlen(buf), static_cast<size_t>(size - 1));
            }
        }
    }
}

TEST(TextConvert, WrappersPickTheMode) {
    char out[16];
    // É and é have different display bytes, 0x90 and 0x82, so case is kept here, while the upper
    // wrapper below turns both into E.
    text_to_display(out, "\xC3\x89t\xC3\xA9", sizeof out);
    EXPECT_STREQ(out, "\x90t\x82");
    text_to_upper_ascii(out, "\xC3\x89t\xC3\xA9", sizeof out);
    EXPECT_STREQ(out, "ETE");
}

} // namespace
