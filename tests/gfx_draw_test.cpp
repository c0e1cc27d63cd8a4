// gfx_draw_test.cpp -- clipped drawing primitives on back_buffer.
#include "gfx/draw.h"
#include "video/video.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <utility>
#include <vector>

namespace {

using Pixel = std::pair<int, int>; // x, y

// Colour 0 is the background throughout: drawn() and runs() count a pixel as set when it is not 0,
// so the shapes they examine are drawn in other colours. Tests that draw more than once clear the
// buffer in between.
class DrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(video_alloc_back_buffer(), 1);
        std::memset(back_buffer, 0, SCREEN_BYTES);
    }
    void TearDown() override { video_free_back_buffer(); }

    static uint8_t at(int x, int y) { return back_buffer[y * SCREEN_W + x]; }

    // Every pixel that is not 0.
    static std::set<Pixel> drawn() {
        std::set<Pixel> s;
        for (int y = 0; y < SCREEN_H; y++)
            for (int x = 0; x < SCREEN_W; x++)
                if (at(x, y)) s.insert({x, y});
        return s;
    }

    // The filled runs of one row, as [start, end] pairs.
    static std::vector<Pixel> runs(int y) {
        std::vector<Pixel> r;
        for (int x = 0; x < SCREEN_W; x++) {
            if (!at(x, y)) continue;
            // The inner loop moves x to the last set pixel of the run, so the outer loop resumes
            // behind it. It tests the column before reading, because column 320 would be the first
            // pixel of the next row. Both ends of a pair are inclusive.
            int start = x;
            while (x + 1 < SCREEN_W && at(x + 1, y)) x++;
            r.push_back({start, x});
        }
        return r;
    }
};

// The row comes first, then the columns, both ends included.
std::set<Pixel> row_span(int y, int x0, int x1) {
    std::set<Pixel> s;
    for (int x = x0; x <= x1; x++) s.insert({x, y});
    return s;
}

TEST_F(DrawTest, ClearFillsEveryByte) {
    gfx_clear(0x5A);
    for (int i = 0; i < SCREEN_BYTES; i++) ASSERT_EQ(back_buffer[i], 0x5A) << i;
}

TEST_F(DrawTest, PixelsOutsideTheScreenAreIgnoredAndReadAsZero) {
    gfx_clear(9);
    for (Pixel p : {Pixel{-1, 0}, Pixel{320, 0}, Pixel{0, -1}, Pixel{0, 200}, Pixel{INT_MIN, 5},
                    Pixel{5, INT_MAX}}) {
        // Unchecked, (320, 0) would land on (0, 1) and (0, 200) one byte past the buffer. The
        // screen holds 9, so a read that returns 0 cannot have come from a wrapped position.
        gfx_put_pixel(p.first, p.second, 3);
        EXPECT_EQ(gfx_get_pixel(p.first, p.second), 0) << p.first << "," << p.second;
    }
    for (int i = 0; i < SCREEN_BYTES; i++) ASSERT_EQ(back_buffer[i], 9) << i;
    gfx_put_pixel(0, 0, 1);
    gfx_put_pixel(319, 199, 2);
    EXPECT_EQ(at(0, 0), 1);
    EXPECT_EQ(at(319, 199), 2);
    EXPECT_EQ(gfx_get_pixel(319, 199), 2);
}

TEST_F(DrawTest, OutcodeBits) {
    // The bits are 1 for left, 2 for right, 4 for below and 8 for above. A corner region sets two
    // of them: (-5, -5) gives 1 + 8 = 9 and (400, 300) gives 2 + 4 = 6.
    EXPECT_EQ(gfx_outcode(0, 0), 0);
    EXPECT_EQ(gfx_outcode(319, 199), 0);
    EXPECT_EQ(gfx_outcode(-1, 100), 1);
    EXPECT_EQ(gfx_outcode(320, 100), 2);
    EXPECT_EQ(gfx_outcode(100, 200), 4);
    EXPECT_EQ(gfx_outcode(100, -1), 8);
    EXPECT_EQ(gfx_outcode(-5, -5), 9);
    EXPECT_EQ(gfx_outcode(400, 300), 6);
}

struct LineCase {
    const char* name;
    int x0, y0, x1, y1;
    std::set<Pixel> expected;
};

std::set<Pixel> diagonal(int from, int to) {
    std::set<Pixel> s;
    for (int i = from; i <= to; i++) s.insert({i, i});
    return s;
}

TEST_F(DrawTest, LinesClipToTheScreen) {
    // The line passing the corner has end codes 1 and 8, which share no bit, so it is only
    // rejected once a crossing has been computed: at x = 0 it is already at y = -50. The extreme
    // cases span 2^32 - 1 columns, more than a 32-bit difference can hold. The diagonals stop at
    // 199 because the bottom edge comes before the right one.
    const LineCase cases[] = {
        {"both ends left", -10, 5, -1, 150, {}},
        {"both ends below", 10, 200, 300, 250, {}},
        {"ends on two outer sides, passing by the corner", -100, 50, 50, -100, {}},
        {"across the screen", -10, 100, 330, 100, row_span(100, 0, 319)},
        {"across, drawn backwards", 330, 100, -10, 100, row_span(100, 0, 319)},
        {"one point", 17, 23, 17, 23, {{17, 23}}},
        {"diagonal through two corners", -50, -50, 400, 400, diagonal(0, 199)},
        {"32-bit extremes", INT_MIN, 100, INT_MAX, 100, row_span(100, 0, 319)},
        {"32-bit extreme diagonal", INT_MIN, INT_MIN, INT_MAX, INT_MAX, diagonal(0, 199)},
        {"vertical, clipped at both ends", 5, -1000, 5, 1000,
         [] {
             std::set<Pixel> s;
             for (int y = 0; y < 200; y++) s.insert({5, y});
             return s;
         }()},
    };
    for (const LineCase& c : cases) {
        std::memset(back_buffer, 0, SCREEN_BYTES);
        gfx_line(c.x0, c.y0, c.x1, c.y1, 7);
        EXPECT_EQ(drawn(), c.expected) << c.name;
    }
}

TEST_F(DrawTest, LineClippingTruncatesTheCrossing) {
    // From (-10, 0) to (10, 3): the crossing with x = 0 is at y = 0 + 10 * 3 / 20 = 1 (1.5
    // truncated), so the clipped line starts at (0, 1) and (0, 0) stays empty.
    gfx_line(-10, 0, 10, 3, 4);
    EXPECT_EQ(at(0, 1), 4);
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(10, 3), 4);
}

TEST_F(DrawTest, LinesIncludeBothEndsAndStepOncePerMajorPixel) {
    gfx_line(10, 10, 12, 20, 1); // steep
    EXPECT_EQ(at(10, 10), 1);
    EXPECT_EQ(at(12, 20), 1);
    // The longer axis covers 10 rows, and with both ends that makes 11 pixels; the shallow line
    // below covers 100 columns and so has 101.
    EXPECT_EQ(drawn().size(), 11u);
    std::memset(back_buffer, 0, SCREEN_BYTES);
    gfx_line(300, 150, 200, 140, 1); // shallow, right to left
    EXPECT_EQ(at(300, 150), 1);
    EXPECT_EQ(at(200, 140), 1);
    EXPECT_EQ(drawn().size(), 101u);
}

TEST_F(DrawTest, RectOutlineInAnyCornerOrder) {
    std::set<Pixel> expected;
    // The corners are inserted by both loops, and the set keeps each of them once.
    for (int x = 10; x <= 20; x++) expected.insert({x, 10}), expected.insert({x, 15});
    for (int y = 10; y <= 15; y++) expected.insert({10, y}), expected.insert({20, y});
    gfx_rect(10, 10, 20, 15, 1);
    EXPECT_EQ(drawn(), expected);
    std::memset(back_buffer, 0, SCREEN_BYTES);
    gfx_rect(20, 15, 10, 10, 1);
    EXPECT_EQ(drawn(), expected);
    // Partly off the screen: only the two visible sides remain.
    std::memset(back_buffer, 0, SCREEN_BYTES);
    // The top side at row -5 and the left side at column -5 are off the screen. They must vanish
    // rather than be pulled to the border, as clamping the corners would do.
    gfx_rect(-5, -5, 5, 5, 1);
    std::set<Pixel> corner = row_span(5, 0, 5);
    for (int y = 0; y <= 5; y++) corner.insert({5, y});
    EXPECT_EQ(drawn(), corner);
}

struct RectCase {
    const char* name;
    int x0, y0, x1, y1;
    // Both corners belong to the box. The cases that draw nothing use 1, 0, 0, 0, which makes the
    // loop over rows stop at once and leaves the expected set empty.
    int left, top, right, bottom; // expected filled box, or left > right for nothing
};

TEST_F(DrawTest, FillRectTakesCornersInAnyOrderAndClips) {
    const RectCase cases[] = {
        {"top-left first", 10, 20, 30, 40, 10, 20, 30, 40},
        {"bottom-right first", 30, 40, 10, 20, 10, 20, 30, 40},
        {"top-right first", 30, 20, 10, 40, 10, 20, 30, 40},
        {"bottom-left first", 10, 40, 30, 20, 10, 20, 30, 40},
        {"one column", 50, 10, 50, 30, 50, 10, 50, 30},
        {"one column, rows reversed", 50, 30, 50, 10, 50, 10, 50, 30},
        {"one pixel", 7, 7, 7, 7, 7, 7, 7, 7},
        {"left of the screen", -20, 10, -1, 30, 1, 0, 0, 0},
        {"right of the screen", 320, 10, 400, 30, 1, 0, 0, 0},
        {"below the screen", 0, 200, 319, 250, 1, 0, 0, 0},
        {"over the bottom-right corner", 300, 190, 400, 300, 300, 190, 319, 199},
        {"whole screen and more", INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 319, 199},
        {"one column on the left edge", -5, 0, 0, 199, 0, 0, 0, 199},
    };
    for (const RectCase& c : cases) {
        std::memset(back_buffer, 0, SCREEN_BYTES);
        gfx_fill_rect(c.x0, c.y0, c.x1, c.y1, 3);
        std::set<Pixel> expected;
        for (int y = c.top; y <= c.bottom && c.left <= c.right; y++)
            for (int x = c.left; x <= c.right; x++) expected.insert({x, y});
        EXPECT_EQ(drawn(), expected) << c.name;
    }
}

TEST_F(DrawTest, PolygonOutlineClosesTheShape) {
    const Point tri[] = {{10, 10}, {20, 10}, {20, 20}};
    gfx_polygon(tri, 3, 2);
    EXPECT_EQ(at(15, 10), 2); // first edge
    EXPECT_EQ(at(20, 15), 2); // second edge
    // (15, 15) lies on the line from (20, 20) back to (10, 10), which is not in the point list as
    // an edge of its own; the function has to add it.
    EXPECT_EQ(at(15, 15), 2); // closing edge back to the first point
    std::memset(back_buffer, 0, SCREEN_BYTES);
    // A single point and a null list must both leave the screen empty.
    gfx_polygon(tri, 1, 2);
    gfx_polygon(nullptr, 3, 2);
    EXPECT_TRUE(drawn().empty());
}

TEST_F(DrawTest, FillPolygonRowsAreHalfOpen) {
    const Point tri[] = {{0, 0}, {10, 0}, {0, 10}};
    gfx_fill_polygon(tri, 3, 5);
    // Row y runs from the left edge up to, not including, the hypotenuse at x = 10 - y; the bottom
    // vertex row y = 10 is not filled.
    for (int y = 0; y < 10; y++)
        EXPECT_EQ(runs(y), (std::vector<Pixel>{{0, 9 - y}})) << "row " << y;
    EXPECT_TRUE(runs(10).empty());
    // The rows hold 10, 9, and so on down to 1 pixels, 55 in total.
    EXPECT_EQ(drawn().size(), 55u);
}

TEST_F(DrawTest, FillPolygonPairsCrossingsOfAConcaveShape) {
    // A U: full rows 0..4, two legs on rows 5..9.
    const Point u[] = {{0, 0}, {30, 0}, {30, 10}, {20, 10}, {20, 5}, {10, 5}, {10, 10}, {0, 10}};
    // Crossings are sorted along the row and taken in pairs. Row 5 crosses at 0, 10, 20 and 30,
    // which gives [0, 10) and [20, 30); rows 0 to 4 cross only at 0 and 30. The horizontal edge on
    // row 5 adds no crossing, or the pairs would slip.
    gfx_fill_polygon(u, 8, 1);
    for (int y = 0; y < 5; y++) EXPECT_EQ(runs(y), (std::vector<Pixel>{{0, 29}})) << y;
    for (int y = 5; y < 10; y++) EXPECT_EQ(runs(y), (std::vector<Pixel>{{0, 9}, {20, 29}})) << y;
    EXPECT_TRUE(runs(10).empty());
}

TEST_F(DrawTest, FillPolygonReachesColumn319OnlyWhenItsEdgeLiesBeyond) {
    const Point beyond[] = {{300, 10}, {400, 10}, {400, 20}, {300, 20}};
    // The right edge at 400 is cut to the screen, so the run includes column 319. With the edge
    // exactly at 319, as in the second shape, the half-open rule leaves that column out and the
    // run ends at 318.
    gfx_fill_polygon(beyond, 4, 1);
    for (int y = 10; y < 20; y++) EXPECT_EQ(runs(y), (std::vector<Pixel>{{300, 319}})) << y;
    EXPECT_TRUE(runs(20).empty());

    std::memset(back_buffer, 0, SCREEN_BYTES);
    const Point on_edge[] = {{300, 10}, {319, 10}, {319, 20}, {300, 20}};
    gfx_fill_polygon(on_edge, 4, 1);
    for (int y = 10; y < 20; y++) EXPECT_EQ(runs(y), (std::vector<Pixel>{{300, 318}})) << y;
}

TEST_F(DrawTest, FillPolygonCoversTheScreenFromFarOutside) {
    // On the visible rows the sides lie about 2^30 columns to the left and right, so every row is
    // full. Finding these crossings multiplies differences of about 2^31, which needs 64-bit
    // arithmetic.
    const Point huge[] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {0, INT_MAX}};
    gfx_fill_polygon(huge, 3, 6);
    for (int i = 0; i < SCREEN_BYTES; i++) ASSERT_EQ(back_buffer[i], 6) << i;
}

TEST_F(DrawTest, FillPolygonNeedsThreePoints) {
    const Point two[] = {{0, 0}, {100, 100}};
    gfx_fill_polygon(two, 2, 1);
    gfx_fill_polygon(nullptr, 5, 1);
    EXPECT_TRUE(drawn().empty());
}

TEST_F(DrawTest, FillPolygonWithMoreCrossingsThanTheListHoldsStaysInBounds) {
    // A comb of 500 teeth between rows 0 and 10, closed along row 50: rows 0..9 cross about a
    // thousand edges (the list keeps 320 of them), rows 10..49 only the two sides.
    std::vector<Point> comb;
    // Each tooth goes down to row 10 and back up, which makes 999 slanted edges; with the left
    // side that is 1000 crossings on each of rows 0 to 9. No picture is expected for those rows.
    // Rows 10 to 49 cross only x = 0 and x = 999, so they must be full.
    for (int i = 0; i < 500; i++) {
        comb.push_back({2 * i, 0});
        comb.push_back({2 * i + 1, 10});
    }
    comb.push_back({999, 50});
    comb.push_back({0, 50});
    gfx_fill_polygon(comb.data(), int(comb.size()), 1);
    for (int y = 10; y < 50; y++) EXPECT_EQ(runs(y), (std::vector<Pixel>{{0, 319}})) << y;
    for (int y = 50; y < SCREEN_H; y++) EXPECT_TRUE(runs(y).empty()) << y;
}

TEST_F(DrawTest, CircleAndDiscOfRadiusZeroAreTheCentre) {
    gfx_circle(100, 50, 0, 1);
    EXPECT_EQ(drawn(), (std::set<Pixel>{{100, 50}}));
    std::memset(back_buffer, 0, SCREEN_BYTES);
    gfx_fill_circle(100, 50, 0, 1);
    EXPECT_EQ(drawn(), (std::set<Pixel>{{100, 50}}));
    std::memset(back_buffer, 0, SCREEN_BYTES);
    // A negative radius draws nothing, unlike radius 0.
    gfx_circle(100, 50, -3, 1);
    gfx_fill_circle(100, 50, -3, 1);
    EXPECT_TRUE(drawn().empty());
}

TEST_F(DrawTest, CircleOfRadiusFiveFollowsTheMidpointSteps) {
    // Steps (x, y): (0, 5), (1, 5), (2, 5), (3, 4), each mirrored into the eight octants.
    std::set<Pixel> expected;
    const Pixel steps[] = {{0, 5}, {1, 5}, {2, 5}, {3, 4}};
    for (Pixel s : steps)
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) {
                expected.insert({100 + sx * s.first, 100 + sy * s.second});
                expected.insert({100 + sx * s.second, 100 + sy * s.first});
            }
    gfx_circle(100, 100, 5, 1);
    EXPECT_EQ(drawn(), expected);
    // (0, 5) mirrors onto only 4 distinct pixels because one coordinate is 0; the other three
    // steps give 8 each, so 4 + 24 = 28.
    EXPECT_EQ(expected.size(), 28u);
}

TEST_F(DrawTest, DiscHoldsItsOutlineInOneRunPerRow) {
    for (int r : {1, 2, 7, 30}) {
        std::memset(back_buffer, 0, SCREEN_BYTES);
        gfx_circle(160, 100, r, 1);
        std::set<Pixel> outline = drawn();
        std::memset(back_buffer, 0, SCREEN_BYTES);
        gfx_fill_circle(160, 100, r, 1);
        std::set<Pixel> disc = drawn();
        for (Pixel p : outline)
            EXPECT_TRUE(disc.count(p)) << r << ": " << p.first << "," << p.second;
        for (int y = 0; y < SCREEN_H; y++) {
            std::vector<Pixel> row = runs(y);
            if (y < 100 - r || y > 100 + r) {
                EXPECT_TRUE(row.empty()) << r << " row " << y;
            } else {
                ASSERT_EQ(row.size(), 1u) << r << " row " << y;
                // A run centred on column 160 has ends that add up to 2 * 160: at radius 2 the
                // middle row is 158 to 162.
                EXPECT_EQ(row[0].first + row[0].second, 320) << r << " row " << y; // centred
            }
        }
    }
}

TEST_F(DrawTest, CirclesClipPointByPointAndSpanBySpan) {
    gfx_circle(0, 0, 10, 1);
    std::set<Pixel> d = drawn();
    EXPECT_TRUE(d.count({10, 0}));
    EXPECT_TRUE(d.count({0, 10}));
    // Three quarters of the circle are off the screen. A point at x = -1 written without a check
    // would appear in column 319 of the row above.
    for (Pixel p : d) EXPECT_TRUE(p.first <= 10 && p.second <= 10) << p.first << "," << p.second;

    std::memset(back_buffer, 0, SCREEN_BYTES);
    gfx_fill_circle(319, 199, 3, 1);
    // The half widths at radius 3 are 3 on the centre row, 2 two rows away and 1 three rows away,
    // each cut at column 319.
    EXPECT_EQ(runs(199), (std::vector<Pixel>{{316, 319}}));
    EXPECT_EQ(runs(197), (std::vector<Pixel>{{317, 319}}));
    EXPECT_EQ(runs(196), (std::vector<Pixel>{{318, 319}}));
    EXPECT_TRUE(runs(195).empty());
    for (int y = 0; y < SCREEN_H; y++) EXPECT_EQ(at(0, y), 0) << y; // nothing wraps round

    std::memset(back_buffer, 0, SCREEN_BYTES);
    gfx_fill_circle(-10, 100, 12, 1);
    // The right end of the disc is -10 + 12 = 2, so only three columns are visible on the centre
    // row.
    EXPECT_EQ(runs(100), (std::vector<Pixel>{{0, 2}}));
    std::set<Pixel> before = drawn();
    // This disc reaches at most INT_MIN + INT_MAX = -1, just short of the screen. In the next call
    // INT_MAX + 5 does not fit 32 bits. The buffer is not cleared here, so the picture must stay
    // equal to the one saved before.
    gfx_fill_circle(INT_MIN, INT_MIN, INT_MAX, 1); // far away: nothing, and no overflow
    gfx_circle(INT_MAX, 0, 5, 1);
    gfx_circle(100, INT_MIN, 1000, 1);
    EXPECT_EQ(drawn(), before);
}

} // namespace
