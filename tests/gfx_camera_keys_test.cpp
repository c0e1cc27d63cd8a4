// gfx_camera_keys_test.cpp -- keyframe easing, geometric zoom, splines, and target following.
#include "gfx/camera.h"
#include "gfx/camera_keys.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

namespace {

// Checks the camera's keyframe animation and target following by driving a Camera through its
// calls and comparing the resulting fields with hand-worked numbers or separate double arithmetic.
// Centres are 16.16 fixed point while keys and targets are whole pixels, zoom 256 shows the
// picture at its own size, an angle of 1024 is a full turn, and eased fractions run from 0 to
// 4096. The easing tests call camera_ease alone; the others share a fixture that initialises its
// camera before every test, so state carries over only between calls inside one test. Following
// depends on that, since a camera_follow call works from the centre and time left by the one
// before.
class CameraKeysTest : public ::testing::Test {
protected:
    Camera cam{};
    void SetUp() override { camera_init(&cam); }
    // The factor 65536 turns whole pixels into 16.16, so key coordinates must lie within -32768 to
    // 32767 or the expected value itself overflows an int.
    void expect_key(const CameraKey& k, const char* what) {
        EXPECT_EQ(cam.center_x, k.x * 65536) << what;
        EXPECT_EQ(cam.center_y, k.y * 65536) << what;
        EXPECT_EQ(cam.zoom, k.zoom) << what;
        EXPECT_EQ(cam.angle, k.angle) << what;
    }
};

// ---- Easing ------------------------------------------------------------------------------------

TEST(CameraEase, ValuesHalfwayAndAtTheEnds) {
    // The columns pin the rounding as well as the shape. EASE_IN at 1024 is 1024 * 1024 / 4096 =
    // 256, and EASE_OUT is its mirror, 4096 - 3072 * 3072 / 4096 = 1792. At 4095 EASE_OUT already
    // reaches 4096, because 1 * 1 / 4096 truncates to 0. The value 99 names no easing and has to
    // act as linear.
    struct Case {
        Easing easing;
        int32_t at_0, at_1024, at_2048, at_4095;
    } cases[] = {
        {EASE_LINEAR, 0, 1024, 2048, 4095},
        {EASE_IN, 0, 256, 1024, 4094},
        {EASE_OUT, 0, 1792, 3072, 4096},
        {EASE_SMOOTH, 0, 640, 2048, 4095},
        {EASE_HOLD, 0, 0, 0, 0},
        {static_cast<Easing>(99), 0, 1024, 2048, 4095},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(camera_ease(0, c.easing), c.at_0) << c.easing;
        EXPECT_EQ(camera_ease(1024, c.easing), c.at_1024) << c.easing;
        EXPECT_EQ(camera_ease(2048, c.easing), c.at_2048) << c.easing;
        EXPECT_EQ(camera_ease(4095, c.easing), c.at_4095) << c.easing;
    }
}

TEST(CameraEase, CurvesStayWithinTheSegment) {
    for (Easing e : {EASE_LINEAR, EASE_IN, EASE_OUT, EASE_SMOOTH}) {
        for (int32_t f = 0; f < 4096; f++) {
            const int32_t v = camera_ease(f, e);
            ASSERT_GE(v, 0) << "easing " << e << " f " << f;
            ASSERT_LE(v, 4096) << "easing " << e << " f " << f;
            // In and out are mirror images; smooth is symmetric up to truncation.
            if (e == EASE_IN) {
                // At f = 0 this asks for camera_ease(4096, EASE_OUT), so the closed upper end is
                // covered although the loop stops at 4095.
                ASSERT_EQ(camera_ease(4096 - f, EASE_OUT), 4096 - v) << f;
            }
            if (e == EASE_SMOOTH) {
                ASSERT_NEAR(camera_ease(4096 - f, EASE_SMOOTH), 4096 - v, 8) << f;
            }
        }
    }
    // Out of range fractions are held to the segment.
    EXPECT_EQ(camera_ease(-5, EASE_IN), 0);
    EXPECT_EQ(camera_ease(100000, EASE_OUT), 4096);
}

// ---- Keyframes ---------------------------------------------------------------------------------

const CameraKey linear_keys[] = {
    {100, 10, 20, 256, 0, EASE_LINEAR},
    {200, 110, -20, 1024, 1536, EASE_LINEAR},
    {300, -40, 60, 300, -100, EASE_LINEAR},
};

// A key's pose must come back without rounding at its own time, and the end keys hold outside the
// table's range.
TEST_F(CameraKeysTest, KeysBeforeAtAndAfterGiveTheKeyExactly) {
    camera_animate(&cam, linear_keys, 3, 0);
    expect_key(linear_keys[0], "before the first key");
    camera_animate(&cam, linear_keys, 3, 100);
    expect_key(linear_keys[0], "at the first key");
    camera_animate(&cam, linear_keys, 3, 200);
    expect_key(linear_keys[1], "at the second key");
    camera_animate(&cam, linear_keys, 3, 300);
    expect_key(linear_keys[2], "at the last key");
    // The largest unsigned time must count as late; compared as a signed number it would be -1 and
    // fall before the first key.
    camera_animate(&cam, linear_keys, 3, 0xFFFFFFFFu);
    expect_key(linear_keys[2], "long after the last key");
    EXPECT_EQ(cam.time, 0xFFFFFFFFu);
    // With a count of 1 only the first entry may be used, so its pose holds at 250 although the
    // array has a key at 200.
    camera_animate(&cam, linear_keys, 1, 250);
    expect_key(linear_keys[0], "a single key");
}

// Time 150 is f = 50 * 4096 / 100 = 2048. Position and angle take the arithmetic middle, but zoom
// takes the geometric one: sqrt(256 * 1024) = 512, where a linear blend would give 640.
TEST_F(CameraKeysTest, LinearHalfwayIsGeometricInZoom) {
    camera_animate(&cam, linear_keys, 3, 150);
    EXPECT_EQ(cam.center_x, 60 * 65536);
    EXPECT_EQ(cam.center_y, 0);
    EXPECT_EQ(cam.zoom, 512);
    EXPECT_EQ(cam.angle, 768);
    EXPECT_EQ(cam.time, 150u);
    // A quarter of the way: e = 1024.
    camera_animate(&cam, linear_keys, 3, 125);
    // A pixel difference times a 12-bit fraction needs another factor of 16 to reach 16.16, as
    // 65536 / 4096 = 16. Here 100 * 1024 * 16 is 25 pixels, so the centre is at 35.
    EXPECT_EQ(cam.center_x, 10 * 65536 + 100 * 1024 * 16);
    EXPECT_EQ(cam.zoom, 362); // 256 * 4^(1/4) = 362.04
    EXPECT_EQ(cam.angle, 384);
    // Downward and negative: 1536 to -100 at f = 2048 gives 1536 + (-1636 * 2048 >> 12) = 718.
    camera_animate(&cam, linear_keys, 3, 250);
    EXPECT_EQ(cam.center_x, 110 * 65536 + (-150 * 2048) * 16);
    EXPECT_EQ(cam.angle, 718);
    // Zooming out follows the same rule: sqrt(1024 * 300) = 554.26 rounds to 554.
    EXPECT_EQ(cam.zoom, static_cast<int32_t>(std::floor(1024 * std::sqrt(300.0 / 1024) + 0.5)));
}

// The key that starts a segment supplies its easing; the EASE_LINEAR on the second key has no
// effect here. Time 100 of 400 gives f = 1024, and EASE_IN turns that into 256, or 25 of the 400
// pixels. Equal zooms at both ends must stay at 256 whatever the fraction.
TEST_F(CameraKeysTest, EasingShapesTheSegment) {
    struct Case {
        Easing easing;
        int32_t e; // eased fraction at a quarter of the segment (f = 1024)
    } cases[] = {
        {EASE_IN, 256}, {EASE_OUT, 1792}, {EASE_SMOOTH, 640}, {static_cast<Easing>(7), 1024}};
    for (const auto& c : cases) {
        const CameraKey keys[] = {{0, 0, 0, 256, 0, c.easing},
                                  {400, 400, -400, 256, 1024, EASE_LINEAR}};
        camera_animate(&cam, keys, 2, 100);
        EXPECT_EQ(cam.center_x, 400 * c.e * 16) << c.easing;
        EXPECT_EQ(cam.center_y, -400 * c.e * 16) << c.easing;
        EXPECT_EQ(cam.angle, (1024 * c.e) >> 12) << c.easing;
        EXPECT_EQ(cam.zoom, 256) << c.easing;
    }
}

TEST_F(CameraKeysTest, HoldKeepsItsKeyUntilTheNext) {
    const CameraKey keys[] = {{10, 5, 6, 400, 7, EASE_HOLD}, {50, 500, 600, 800, 70, EASE_LINEAR}};
    // 49 is the last tick before the next key, so any creep towards that key would show up here.
    for (uint32_t t : {10u, 11u, 30u, 49u}) {
        camera_animate(&cam, keys, 2, t);
        expect_key(keys[0], "holding");
    }
    camera_animate(&cam, keys, 2, 50);
    expect_key(keys[1], "at the next key");
}

// A ratio of zooms has no meaning when either end is zero or negative, so the segment keeps its
// starting zoom: 0 at time 50 and 512 at time 150, where a linear blend would give 256 and 254.
TEST_F(CameraKeysTest, NonPositiveZoomDisablesGeometricInterpolation) {
    const CameraKey keys[] = {{0, 0, 0, 0, 0, EASE_LINEAR},
                              {100, 0, 0, 512, 0, EASE_LINEAR},
                              {200, 0, 0, -4, 0, EASE_LINEAR}};
    camera_animate(&cam, keys, 3, 50);
    EXPECT_EQ(cam.zoom, 0);
    camera_animate(&cam, keys, 3, 150);
    EXPECT_EQ(cam.zoom, 512);
}

// The pose set beforehand shows that nothing but the time changes. The null table with a negative
// count also requires the count to be checked before any key is read.
TEST_F(CameraKeysTest, EmptyTableOnlySetsTheTime) {
    camera_set_pose(&cam, 1, 2, 300, 4);
    camera_animate(&cam, linear_keys, 0, 77);
    EXPECT_EQ(cam.time, 77u);
    EXPECT_EQ(cam.center_x, 1 * 65536);
    EXPECT_EQ(cam.zoom, 300);
    camera_animate(&cam, nullptr, -3, 78);
    EXPECT_EQ(cam.time, 78u);
    EXPECT_EQ(cam.angle, 4);
}

TEST_F(CameraKeysTest, KeysOutOfOrderStopAtTheFirstLaterKey) {
    const CameraKey keys[] = {{100, 0, 0, 256, 0, EASE_LINEAR},
                              {50, 100, 0, 256, 0, EASE_LINEAR},
                              {300, 200, 0, 256, 0, EASE_LINEAR}};
    camera_animate(&cam, keys, 3, 40); // before keys 0 and 1: the first key
    EXPECT_EQ(cam.center_x, 0);
    // From 50 on the search passes key 0 (whose later time is never compared again) and
    // interpolates from key 1 to key 2.
    camera_animate(&cam, keys, 3, 80);
    // Key 1 is at 50 and key 2 at 300, so f = 30 * 4096 / 250 = 491 after truncation, and the
    // centre is just under 112 pixels.
    EXPECT_EQ(cam.center_x, 100 * 65536 + static_cast<int32_t>(100 * ((30u * 4096u) / 250u) * 16));
    camera_animate(&cam, keys, 3, 175);
    EXPECT_EQ(cam.center_x, 100 * 65536 + 100 * 2048 * 16);
}

// ---- Splines
// -------------------------------------------------------------------------------------

double hermite(double p0, double m0, double p1, double m1, double h, double d) {
    // Cubic Hermite curve with h running from 0 at p0 to 1 at p1. The slopes m0 and m1 are per
    // tick, so they are scaled by the segment length d; that lets segments of different lengths
    // meet at a key with the same speed.
    const double h2 = h * h, h3 = h2 * h;
    return (2 * h3 - 3 * h2 + 1) * p0 + (h3 - 2 * h2 + h) * d * m0 + (-2 * h3 + 3 * h2) * p1 +
           (h3 - h2) * d * m1;
}

// Only key 1 is a spline key, so its segment has no spline neighbour to share a slope with. Time
// 150 gives h = 0.5 and s = 0.5: centre (500, 0), zoom 512, angle 256.
TEST_F(CameraKeysTest, LoneSplineSegmentStartsAndEndsFlat) {
    const CameraKey keys[] = {{0, 0, 0, 256, 0, EASE_LINEAR},
                              {100, 0, 50, 256, 0, EASE_SPLINE},
                              {200, 1000, -50, 1024, 512, EASE_LINEAR},
                              {300, 0, 0, 256, 0, EASE_LINEAR}};
    for (uint32_t t : {100u, 101u, 110u, 150u, 190u, 199u}) {
        camera_animate(&cam, keys, 4, t);
        const double h = (t - 100) / 100.0;
        const double s = 3 * h * h - 2 * h * h * h; // zero slopes at both ends
        EXPECT_EQ(cam.center_x, static_cast<int32_t>(std::floor(1000 * s * 65536 + 0.5))) << t;
        EXPECT_EQ(cam.center_y, static_cast<int32_t>(std::floor((50 - 100 * s) * 65536 + 0.5)))
            << t;
        // Zoom is splined in its logarithm: going from 256 to 1024 is a factor of 4, so the curve
        // is 256 * 4^s.
        EXPECT_EQ(cam.zoom, static_cast<int32_t>(std::floor(256 * std::pow(4.0, s) + 0.5))) << t;
        EXPECT_EQ(cam.angle, static_cast<int32_t>(std::floor(512 * s + 0.5))) << t;
    }
    // Flat ends: one tick in, the centre has moved by 0.3 of a pixel instead of 10 (linear).
    camera_animate(&cam, keys, 4, 101);
    EXPECT_LT(cam.center_x, 65536);
    camera_animate(&cam, keys, 4, 150);
    EXPECT_EQ(cam.center_x, 500 * 65536);
    EXPECT_EQ(cam.zoom, 512);
}

TEST_F(CameraKeysTest, ChainedSplineSegmentsShareTheirSlopes) {
    const CameraKey keys[] = {{0, 0, 0, 100, 0, EASE_SPLINE},
                              {100, 300, 10, 400, 100, EASE_SPLINE},
                              {300, 400, 0, 1600, 0, EASE_SPLINE},
                              {400, 0, 0, 100, 0, EASE_LINEAR}};
    // Zoom slopes and end points are taken in natural logarithms, and the result goes back through
    // exp before rounding.
    const double lz[] = {std::log(100.0), std::log(400.0), std::log(1600.0), std::log(100.0)};
    // Slopes: key 0 and key 3 are ends (0); keys 1 and 2 take their neighbours' difference.
    const double mx1 = (400 - 0) / 300.0, mx2 = (0 - 300) / 300.0;
    // Each inner slope spans both neighbouring segments, 300 ticks in all, even though the
    // segments are 100 and 200 ticks long.
    const double mz1 = (lz[2] - lz[0]) / 300.0, mz2 = (lz[3] - lz[1]) / 300.0;
    const double ma1 = (0 - 0) / 300.0, ma2 = (0 - 100) / 300.0;
    // The first segment leaves key 0 flat and arrives at key 1 with slope mx1 = 4/3. At time 30, h
    // = 0.3 and the centre is 0.216 * 300 - 0.063 * 100 * 4/3 = 56.4 pixels.
    for (uint32_t t : {30u, 70u}) {
        camera_animate(&cam, keys, 4, t);
        const double h = t / 100.0;
        EXPECT_EQ(cam.center_x,
                  static_cast<int32_t>(std::floor(hermite(0, 0, 300, mx1, h, 100) * 65536 + 0.5)));
        EXPECT_EQ(cam.zoom, static_cast<int32_t>(
                                std::floor(std::exp(hermite(lz[0], 0, lz[1], mz1, h, 100)) + 0.5)));
        EXPECT_EQ(cam.angle,
                  static_cast<int32_t>(std::floor(hermite(0, 0, 100, ma1, h, 100) + 0.5)));
    }
    // The middle segment starts with the very slopes the first one ended with, which keeps the
    // motion smooth through key 1. Its length is 200, so h and d both change.
    for (uint32_t t : {150u, 250u}) {
        camera_animate(&cam, keys, 4, t);
        const double h = (t - 100) / 200.0;
        EXPECT_EQ(cam.center_x, static_cast<int32_t>(
                                    std::floor(hermite(300, mx1, 400, mx2, h, 200) * 65536 + 0.5)));
        EXPECT_EQ(cam.zoom, static_cast<int32_t>(std::floor(
                                std::exp(hermite(lz[1], mz1, lz[2], mz2, h, 200)) + 0.5)));
        EXPECT_EQ(cam.angle,
                  static_cast<int32_t>(std::floor(hermite(100, ma1, 0, ma2, h, 200) + 0.5)));
    }
    // The last spline segment ends flat at the last key.
    for (uint32_t t : {310u, 390u}) {
        // The segment leaves key 2 at mx2 = -1 pixel per tick. At time 310, h = 0.1 and the centre
        // is 0.972 * 400 - 0.081 * 100 = 380.7 pixels.
        camera_animate(&cam, keys, 4, t);
        const double h = (t - 300) / 100.0;
        EXPECT_EQ(cam.center_x,
                  static_cast<int32_t>(std::floor(hermite(400, mx2, 0, 0, h, 100) * 65536 + 0.5)));
    }
}

// Spline segments treat bad zooms differently from eased ones: instead of keeping the starting
// zoom they substitute 1 and then hold the result to 16..16384. In the second table the curve
// climbs towards 100000 and is cut off at 16384.
TEST_F(CameraKeysTest, SplineZoomIsClampedAndNonPositiveCountsAsOne) {
    const CameraKey keys[] = {{0, 0, 0, 0, 0, EASE_SPLINE}, {100, 0, 0, -5, 0, EASE_LINEAR}};
    camera_animate(&cam, keys, 2, 50);
    EXPECT_EQ(cam.zoom, 16); // ln 1 = 0, held to ln 16
    const CameraKey big[] = {{0, 0, 0, 16384, 0, EASE_SPLINE},
                             {100, 0, 0, 16384, 0, EASE_SPLINE},
                             {200, 0, 0, 100000, 0, EASE_LINEAR}};
    camera_animate(&cam, big, 3, 150);
    EXPECT_EQ(cam.zoom, 16384);
}

// Key tables far outside what the scenes use wrap or saturate instead of overflowing; spline zooms
// stay within the mapping range.
TEST_F(CameraKeysTest, ExtremeKeysAreHandled) {
    // For most combinations the check is simply that the call completes and stores the time. The
    // key gaps reach 0x7FFFFFFF ticks, so a gap multiplied by 4096 no longer fits in 32 bits.
    for (Easing e : {EASE_LINEAR, EASE_IN, EASE_OUT, EASE_SMOOTH, EASE_HOLD, EASE_SPLINE}) {
        const CameraKey keys[] = {{0, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, e},
                                  {1, INT32_MAX, INT32_MIN, 1, INT32_MAX, e},
                                  {0x7FFFFFFFu, INT32_MIN, 0, INT32_MAX, 0, e},
                                  {0xFFFFFFFEu, 0, INT32_MAX, 16, -1, EASE_LINEAR}};
        for (uint32_t t : {0u, 1u, 2u, 0x40000000u, 0x7FFFFFFFu, 0xC0000000u, 0xFFFFFFFFu}) {
            camera_animate(&cam, keys, 4, t);
            EXPECT_EQ(cam.time, t);
            // Time 0 is left out because key 0's own zoom is INT32_MAX, outside the range. Times 1
            // and 0x7FFFFFFF fall exactly on keys with zooms 1 and INT32_MAX, so the limits must
            // apply at the start of a spline segment too.
            if (e == EASE_SPLINE && t > 0 && t < 0xFFFFFFFEu) {
                EXPECT_GE(cam.zoom, 16) << t;
                EXPECT_LE(cam.zoom, 16384) << t;
            }
        }
    }
    camera_set_follow(&cam, INT32_MAX, INT32_MAX, 1);
    camera_follow(&cam, INT32_MIN, INT32_MAX, 0);
    camera_follow(&cam, INT32_MAX, INT32_MIN, 0xFFFFFFFFu);
    EXPECT_EQ(cam.follow_time, 0xFFFFFFFFu);
    camera_set_follow(&cam, 0, 0, 0);
    cam.zoom = INT32_MIN;
    camera_follow(&cam, INT32_MIN, INT32_MIN, 0xFFFFFFFFu);
    // The target times 65536 does not fit in 32 bits, so the centre is compared with the stored
    // follow point rather than a literal.
    EXPECT_EQ(cam.center_x, cam.follow_x);
}

// ---- Following
// -----------------------------------------------------------------------------------

TEST_F(CameraKeysTest, FirstFollowSnapsToTheTarget) {
    // Both a dead zone and a half-life are set to show that the first call ignores them; otherwise
    // the centre would stop short of the target.
    camera_set_follow(&cam, 90, 50, 6);
    camera_follow(&cam, 300, -40, 1000);
    EXPECT_EQ(cam.follow_active, 1);
    EXPECT_EQ(cam.center_x, 300 * 65536);
    EXPECT_EQ(cam.center_y, -40 * 65536);
    EXPECT_EQ(cam.follow_x, 300 * 65536);
    EXPECT_EQ(cam.follow_time, 1000u);
    EXPECT_EQ(cam.time, 1000u);
}

TEST_F(CameraKeysTest, SetFollowStoresNonNegativeValues) {
    camera_set_follow(&cam, -1, 0, -6);
    EXPECT_EQ(cam.dead_w, 0);
    EXPECT_EQ(cam.dead_h, 0);
    EXPECT_EQ(cam.half_life, 0);
    camera_set_follow(&cam, 90, 50, 6);
    EXPECT_EQ(cam.dead_w, 90);
    EXPECT_EQ(cam.dead_h, 50);
    EXPECT_EQ(cam.half_life, 6);
}

// A call moves the centre according to the time since the last one. Equal times give no step,
// while a clock that runs backwards restarts the follow at the target.
TEST_F(CameraKeysTest, SameTimeDoesNotMoveAndEarlierTimeSnaps) {
    camera_set_follow(&cam, 0, 0, 6);
    camera_follow(&cam, 0, 0, 100);
    camera_follow(&cam, 200, 100, 100); // no time has passed: no smoothing step
    EXPECT_EQ(cam.center_x, 0);
    EXPECT_EQ(cam.center_y, 0);
    EXPECT_EQ(cam.follow_time, 100u);
    camera_follow(&cam, 200, 100, 99); // earlier than the previous call: snap
    EXPECT_EQ(cam.center_x, 200 * 65536);
    EXPECT_EQ(cam.center_y, 100 * 65536);
    EXPECT_EQ(cam.follow_time, 99u);
    camera_reset_follow(&cam);
    EXPECT_EQ(cam.follow_active, 0);
    camera_follow(&cam, -7, 8, 500); // after a reset: snap
    EXPECT_EQ(cam.center_x, -7 * 65536);
    EXPECT_EQ(cam.center_y, 8 * 65536);
}

// A half-life of 0 removes the smoothing, leaving the dead zone alone: the centre moves just far
// enough to bring the target back to the box edge, here 100 - 45 = 55.
TEST_F(CameraKeysTest, NoHalfLifeJumpsToTheDeadZoneEdge) {
    camera_set_follow(&cam, 90, 50, 0);
    camera_follow(&cam, 0, 0, 1);
    camera_follow(&cam, 100, 10, 2); // 100 right: beyond the 45-pixel half width; 10 down: inside
    EXPECT_EQ(cam.center_x, 55 * 65536);
    EXPECT_EQ(cam.center_y, 0);
    int32_t sx, sy;
    // Projecting the target confirms the result on screen: it sits 45 pixels right of the middle
    // (160, 100), exactly on the edge of the box.
    EXPECT_EQ(camera_project(&cam, 256, 100, 10, &sx, &sy), 1);
    EXPECT_EQ(sx, 160 + 45);
    EXPECT_EQ(sy, 100 + 10);
    // Horizontally the target is 100 - 55 = 45 pixels away, so a target exactly on the edge must
    // not move the centre.
    camera_follow(&cam, 100, -40, 3); // inside horizontally now, 40 up is 15 beyond 25
    EXPECT_EQ(cam.center_x, 55 * 65536);
    EXPECT_EQ(cam.center_y, -15 * 65536);
    camera_follow(&cam, 60, -20, 4); // within the box: still
    EXPECT_EQ(cam.center_x, 55 * 65536);
    EXPECT_EQ(cam.center_y, -15 * 65536);
}

// Smoothing works on the distance still left, so two steps of 6 ticks cover 50 and then 25 of the
// 100 pixels. The dead zone is zero, so the whole distance counts.
TEST_F(CameraKeysTest, HalfLifeClosesHalfTheDistancePerHalfLife) {
    camera_set_follow(&cam, 0, 0, 6);
    camera_follow(&cam, 0, 0, 10);
    camera_follow(&cam, 100, -64, 16);
    EXPECT_EQ(cam.center_x, 50 * 65536);
    EXPECT_EQ(cam.center_y, -32 * 65536);
    camera_follow(&cam, 100, -64, 22);
    EXPECT_EQ(cam.center_x, 75 * 65536);
    EXPECT_EQ(cam.center_y, -48 * 65536);
    camera_follow(&cam, 100, -64, 25); // half a half-life: 1 - 0.5^0.5 of the remaining 25
    EXPECT_EQ(cam.center_x, 75 * 65536 + static_cast<int32_t>(
                                             std::floor(25 * (1 - std::sqrt(0.5)) * 65536 + 0.5)));
}

TEST_F(CameraKeysTest, DeadZoneIsMeasuredOnTheRotatedZoomedScreen) {
    // Quarter turn at zoom 512: a picture offset of (0, 40) is 80 pixels to the left on screen.
    camera_set_pose(&cam, 0, 0, 512, 256);
    // The turn swaps the axes, which tells the two box sizes apart: the vertical picture offset
    // must be tested against the half width of 45. Using the half height of 25 would move the
    // centre by 27.5 pixels instead of 17.5.
    camera_set_follow(&cam, 90, 50, 0);
    camera_follow(&cam, 0, 0, 1);
    camera_follow(&cam, 0, 40, 2);
    // 80 - 45 = 35 screen pixels beyond the box, 17.5 picture pixels.
    EXPECT_EQ(cam.center_x, 0);
    // 17 * 65536 + 32768 is 17.5 in 16.16.
    EXPECT_EQ(cam.center_y, 17 * 65536 + 32768);
    int32_t sx, sy;
    camera_project(&cam, 256, 0, 40, &sx, &sy);
    EXPECT_EQ(sx, 160 - 45);
    EXPECT_EQ(sy, 100);
}

} // namespace
