// video_palette_span_test.cpp -- the span of a palette change, widened to whole entries.
#include "video/video.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(PaletteSpan, WidenedToWholeEntries) {
    const struct {
        const char* what;
        int first, last; // byte indexes changed (inclusive)
        // Expected range with hi exclusive, unlike last. Bytes 29 and 30 lie in entries 9 and 10,
        // so the range is 27..33.
        int lo, hi;
    } cases[] = {
        {"green of entry 5", 16, 16, 15, 18},
        {"red of entry 0", 0, 0, 0, 3},
        {"blue of entry 255", 767, 767, 765, 768},
        {"blue of 9 to red of 10", 29, 30, 27, 33},
        {"entries 0..9", 0, 29, 0, 30},
        {"whole palette", 0, 767, 0, 768},
    };
    for (const auto& c : cases) {
        Palette a, b;
        std::memset(a, 7, sizeof a);
        std::memcpy(b, a, sizeof b);
        // Only the two end bytes differ, so the whole-palette case also shows that equal bytes
        // between them stay inside the span.
        b[c.first] = 9;
        b[c.last] = 9;
        int lo = -1, hi = -1;
        ASSERT_EQ(palette_span(a, b, &lo, &hi), 1) << c.what;
        EXPECT_EQ(lo, c.lo) << c.what;
        EXPECT_EQ(hi, c.hi) << c.what;
    }
}

TEST(PaletteSpan, EqualPalettesHaveNoSpan) {
    Palette a, b;
    for (int i = 0; i < 768; i++) a[i] = b[i] = uint8_t(i & 63);
    // Values no span can have, to show that the outputs are left alone when the result is 0.
    int lo = -1, hi = -1;
    EXPECT_EQ(palette_span(a, b, &lo, &hi), 0);
    EXPECT_EQ(lo, -1);
    EXPECT_EQ(hi, -1);
}

} // namespace
