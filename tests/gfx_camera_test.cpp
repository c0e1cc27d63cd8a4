// gfx_camera_test.cpp -- camera state, viewport, span clipping, shake and parallax, the renderer's
// defining cases and the projection.
#include "gfx/camera.h"
#include "video/video.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Deterministic texel pattern: every texel differs from its neighbours often enough that a
// mapping off by one texel shows.
uint8_t pattern(int32_t x, int32_t y) {
    // The casts to unsigned make the multiplications wrap instead of overflowing. Only the low
    // byte is returned, so the two shift-and-xor steps fold the higher bits down into it.
    uint32_t h = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<uint8_t>(h);
}

void fill_pattern(Texture* tex) {
    for (int32_t y = 0; y < tex->height; y++)
        for (int32_t x = 0; x < tex->width; x++) tex->pixels[y * tex->width + x] = pattern(x, y);
}

// Each test gets a fresh back buffer, a camera in its default pose and an empty texture.
// back_buffer is global, so the tests draw into one shared block and read it back through at() and
// screen().
class CameraTest : public ::testing::Test {
protected:
    Camera cam{};
    Texture tex{};
    void SetUp() override {
        // A failed ASSERT here skips the test body, but TearDown still runs. Success is 1 for this
        // call, whereas texture_create reports success with 0.
        ASSERT_EQ(video_alloc_back_buffer(), 1);
        camera_init(&cam);
    }
    void TearDown() override {
        texture_free(&tex);
        video_free_back_buffer();
    }
    // The ASSERT leaves only this helper, so the calling test carries on after a failure. A test
    // that needs a second texture frees the first one before calling again, as
    // ExtremeInputsStayInsideTheBuffers does.
    void make_texture(int32_t w, int32_t h) {
        ASSERT_EQ(texture_create(&tex, w, h), 0);
        fill_pattern(&tex);
    }
    // Returns a copy, so one picture can be kept and compared after the buffer has been drawn
    // over.
    std::vector<uint8_t> screen() const {
        return std::vector<uint8_t>(back_buffer, back_buffer + SCREEN_BYTES);
    }
    void fill_screen(uint8_t c) { std::memset(back_buffer, c, SCREEN_BYTES); }
    // Neither this nor texel() checks its range; callers keep x and y inside the screen or the
    // texture.
    uint8_t at(int32_t x, int32_t y) const { return back_buffer[y * SCREEN_W + x]; }
    uint8_t texel(int32_t x, int32_t y) const { return tex.pixels[y * tex.width + x]; }
};

// ---- Sine table, textures, camera state -------------------------------------------------------

TEST_F(CameraTest, SineTableIsRoundedSineOfAmplitude1024) {
    for (int i = 0; i < 1024; i++) {
        // A full turn is 1024 entries. floor(exact + 0.5) rounds to nearest for negative values
        // too: entry 1 is 6.28 and becomes 6, entry 1023 is -6.28, and floor(-5.78) gives -6.
        const double exact = 1024.0 * std::sin(2.0 * M_PI * i / 1024.0);
        ASSERT_EQ(camera_sine[i], static_cast<int32_t>(std::floor(exact + 0.5))) << "entry " << i;
    }
    EXPECT_EQ(camera_sine[0], 0);
    EXPECT_EQ(camera_sine[1], 6);
    EXPECT_EQ(camera_sine[128], 724);
    EXPECT_EQ(camera_sine[256], 1024);
    EXPECT_EQ(camera_sine[512], 0);
    EXPECT_EQ(camera_sine[768], -1024);
}

TEST_F(CameraTest, TextureCreateZeroesAndOwns) {
    ASSERT_EQ(texture_create(&tex, 100, 50), 0);
    ASSERT_NE(tex.pixels, nullptr);
    EXPECT_EQ(tex.width, 100);
    EXPECT_EQ(tex.height, 50);
    EXPECT_EQ(tex.wrap, WRAP_NONE);
    EXPECT_EQ(tex.fill, 0);
    EXPECT_EQ(tex.owned, 1);
    for (int i = 0; i < 100 * 50; i++) ASSERT_EQ(tex.pixels[i], 0) << i;
    texture_set_wrap(&tex, WRAP_REPEAT_Y, 13);
    EXPECT_EQ(tex.wrap, WRAP_REPEAT_Y);
    EXPECT_EQ(tex.fill, 13);
    texture_free(&tex);
    EXPECT_EQ(tex.pixels, nullptr);
    EXPECT_EQ(tex.owned, 0);
    texture_free(&tex); // a second free is harmless
    EXPECT_EQ(tex.pixels, nullptr);
}

TEST_F(CameraTest, TextureCreateRefusesSizesOutsideTheCoordinateRange) {
    // The longest side accepted is 32767, as the last check of this test shows. In 16.16 fixed
    // point 32767 << 16 still fits a signed 32-bit value, while 32768 << 16 would be 2^31 and does
    // not.
    const int32_t sizes[][2] = {{0, 10}, {10, 0}, {-1, 10}, {10, -5}, {32768, 1}, {1, 40000}};
    for (const auto& s : sizes) {
        Texture t{};
        // The pointer is deliberately non-null but points at the record itself, so a refusal that
        // left it in place would show up in the null check and would give camera_render something
        // to read.
        t.pixels = reinterpret_cast<uint8_t*>(&t); // stale value must not survive
        EXPECT_EQ(texture_create(&t, s[0], s[1]), 1) << s[0] << "x" << s[1];
        EXPECT_EQ(t.pixels, nullptr);
        EXPECT_EQ(t.owned, 0);
        camera_render(&cam, &t, 256, -1); // draws nothing, reads nothing
    }
    Texture t{};
    // This texture is a local, so it has to be freed here; TearDown only knows about tex.
    EXPECT_EQ(texture_create(&t, 32767, 1), 0);
    texture_free(&t);
}

TEST_F(CameraTest, TextureFreeLeavesBorrowedPixelsAlone) {
    uint8_t borrowed[16] = {7};
    // With owned at 0, texture_free may only drop the pointer. The pixels are a stack array, and
    // releasing them would corrupt the heap.
    Texture t{borrowed, 4, 4, WRAP_NONE, 0, 0};
    texture_free(&t);
    EXPECT_EQ(t.pixels, nullptr);
    EXPECT_EQ(t.owned, 0);
    EXPECT_EQ(borrowed[0], 7);
}

TEST_F(CameraTest, InitGivesFullScreenDefaultPose) {
    Camera c;
    // Filling the record with 0x5A first means that a field camera_init forgot to set would keep a
    // non-zero value and fail its check below.
    std::memset(&c, 0x5A, sizeof c);
    camera_init(&c);
    EXPECT_EQ(c.center_x, 160 << 16);
    EXPECT_EQ(c.center_y, 100 << 16);
    EXPECT_EQ(c.zoom, 256);
    EXPECT_EQ(c.angle, 0);
    EXPECT_EQ(c.view_x, 0);
    EXPECT_EQ(c.view_y, 0);
    EXPECT_EQ(c.view_w, 320);
    EXPECT_EQ(c.view_h, 200);
    EXPECT_EQ(c.pivot_x, 160 << 16);
    EXPECT_EQ(c.pivot_y, 100 << 16);
    EXPECT_EQ(c.shake, 0);
    EXPECT_EQ(c.angle_shake, 0);
    EXPECT_EQ(c.time, 0u);
    EXPECT_EQ(c.dead_w, 0);
    EXPECT_EQ(c.dead_h, 0);
    EXPECT_EQ(c.half_life, 0);
    EXPECT_EQ(c.follow_active, 0);
}

TEST_F(CameraTest, SettersStoreAndClampAsDocumented) {
    // The setter takes whole pixels and stores 16.16 fixed point, so -7 becomes -7 * 65536 =
    // -458752. Zoom and angle are stored just as given, with no clamp and no reduction to one
    // turn.
    camera_set_pose(&cam, -7, 300, 20000, -1536);
    EXPECT_EQ(cam.center_x, -7 * 65536);
    EXPECT_EQ(cam.center_y, 300 * 65536);
    EXPECT_EQ(cam.zoom, 20000); // clamped only where it is used
    EXPECT_EQ(cam.angle, -1536);
    camera_set_pivot(&cam, 480, -2);
    EXPECT_EQ(cam.pivot_x, 480 * 65536);
    EXPECT_EQ(cam.pivot_y, -2 * 65536);
    // Pairs of requested and stored amplitude: the shake is held to 0..32. The angle shake passes
    // through untouched, even when negative.
    const int32_t shakes[][2] = {{-5, 0}, {0, 0}, {17, 17}, {32, 32}, {33, 32}, {1000, 32}};
    for (const auto& s : shakes) {
        camera_set_shake(&cam, s[0], -77);
        EXPECT_EQ(cam.shake, s[1]) << s[0];
        EXPECT_EQ(cam.angle_shake, -77);
    }
}

TEST_F(CameraTest, ViewportIsClippedToTheScreen) {
    // Both arrays hold x, y, width, height. In the first case the right edge is -10 + 100 = 90 and
    // the bottom edge 190 + 50 = 240 is cut to 200, which leaves {0, 190, 90, 10}. An origin past
    // the right edge stays where it is and only the width drops to 0. INT32_MIN + INT32_MAX is -1,
    // so that box ends before the screen begins.
    struct Case {
        int32_t in[4];
        int32_t out[4];
    } cases[] = {
        {{-10, 190, 100, 50}, {0, 190, 90, 10}},
        {{0, 0, 320, 200}, {0, 0, 320, 200}},
        {{300, -5, 50, 10}, {300, 0, 20, 5}},
        {{115, 0, 90, 178}, {115, 0, 90, 178}},
        {{400, 10, 10, 10}, {400, 10, 0, 10}},
        {{-500, 0, 100, 10}, {0, 0, 0, 10}},
        {{10, 10, -5, -5}, {10, 10, 0, 0}},
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 0, 0}},
        {{-20, 0, INT32_MAX, 200}, {0, 0, 320, 200}},
    };
    for (const auto& c : cases) {
        camera_set_viewport(&cam, c.in[0], c.in[1], c.in[2], c.in[3]);
        EXPECT_EQ(cam.view_x, c.out[0]) << c.in[0] << "," << c.in[1];
        EXPECT_EQ(cam.view_y, c.out[1]) << c.in[0] << "," << c.in[1];
        EXPECT_EQ(cam.view_w, c.out[2]) << c.in[0] << "," << c.in[1];
        EXPECT_EQ(cam.view_h, c.out[3]) << c.in[0] << "," << c.in[1];
    }
}

// ---- Span clipping ----------------------------------------------------------------------------

TEST(SpanClip, MatchesTheStepsThatFallInside) {
    // The starts sit on, just below and just above 0 and both limits: 3276799 is the last position
    // inside 50 * 65536 and 3276800 the first one outside. Step 0 leaves the whole span either
    // inside or outside.
    const int32_t starts[] = {-3000000, -65537, -65536,  -1,      0,       1,
                              65535,    65536,  1000000, 3276799, 3276800, 5000000};
    const int32_t steps[] = {-1048576, -200000, -65536, -1000, -1, 0, 1, 1000, 65536, 1048576};
    const int32_t limits[] = {65536, 50 * 65536};
    const int32_t counts[] = {0, 1, 7, 320};
    for (int32_t a : starts)
        for (int32_t s : steps)
            for (int32_t limit : limits)
                for (int32_t n : counts) {
                    // The outputs start at -99, so a call that leaves first unset fails the range
                    // check even when n is 0 and the loop over i does not run.
                    int32_t first = -99, end = -99;
                    span_clip(a, s, limit, n, &first, &end);
                    ASSERT_GE(first, 0);
                    ASSERT_LE(end, n);
                    for (int32_t i = 0; i < n; i++) {
                        // Brute force decides each step, and the half-open range [first, end) must
                        // agree exactly. With a = -65537, s = 1000 and limit 65536, step 66 is the
                        // first inside (463) and step 132 the first past the limit (66463), so a
                        // count of 320 gives first 66 and end 132.
                        const int64_t p = static_cast<int64_t>(a) + static_cast<int64_t>(i) * s;
                        const bool inside = p >= 0 && p < limit;
                        ASSERT_EQ(inside, i >= first && i < end)
                            << "a=" << a << " s=" << s << " L=" << limit << " n=" << n << " i=" << i
                            << " first=" << first << " end=" << end;
                    }
                }
}

// ---- Effective view: parallax and shake --------------------------------------------------------

TEST_F(CameraTest, ParallaxScalesTheDistanceFromThePivot) {
    camera_set_pose(&cam, 260, 40, 256, 99);
    camera_set_pivot(&cam, 160, 100);
    // The effective centre is pivot + (centre - pivot) * parallax / 256. At 128 that is 160 + 100
    // / 2 = 210 and 100 - 60 / 2 = 70; at 0 the pivot itself; at -256 the offset is mirrored. The
    // angle stays 99 throughout.
    struct Case {
        int32_t parallax;
        int32_t x, y; // whole pixels
    } cases[] = {{256, 260, 40}, {128, 210, 70}, {0, 160, 100}, {512, 360, -20}, {-256, 60, 160}};
    for (const auto& c : cases) {
        int32_t x, y, a;
        camera_effective_view(&cam, c.parallax, &x, &y, &a);
        EXPECT_EQ(x, c.x * 65536) << c.parallax;
        EXPECT_EQ(y, c.y * 65536) << c.parallax;
        EXPECT_EQ(a, 99);
    }
    // The offset is taken to 1/256 pixel before scaling: the low 8 bits of the centre drop out.
    cam.center_x = (160 << 16) + 0x1FF;
    // The pivot is still at 160, so the offset is 0x1FF. Shifted right by 8 it is 1, and scaling
    // by 256 gives 0x100.
    int32_t x, y, a;
    camera_effective_view(&cam, 256, &x, &y, &a);
    EXPECT_EQ(x, (160 << 16) + 0x100);
}

TEST_F(CameraTest, ShakeFollowsTheTimeWithinItsAmplitude) {
    // The mask wraps the phase at one full turn of 1024 entries, so an index of any size can be
    // looked up.
    const auto S = [](int64_t i) { return camera_sine[i & 1023]; };
    camera_set_pose(&cam, 500, 300, 256, 40);
    camera_set_shake(&cam, 12, 64);
    int moved = 0, turned = 0;
    for (uint32_t t : {0u, 1u, 2u, 3u, 70u, 1000u, 65535u, 4000000000u}) {
        cam.time = t;
        int32_t x, y, a;
        camera_effective_view(&cam, 256, &x, &y, &a);
        const int64_t tt = t;
        // Two sines in weights 2 and 1 add up to at most 3 * 1024 = 3072, and 3072 * 12 * 64 / 3 =
        // 786432 is exactly 12 * 65536, the amplitude in 16.16. At t = 0 the sum is 0 + 964, so dx
        // is 964 * 256, about 3.77 pixels.
        const int32_t dx = ((2 * S(37 * tt) + S(91 * tt + 200)) * 12 * 64) / 3;
        const int32_t dy = ((2 * S(29 * tt + 500) + S(73 * tt + 800)) * 12 * 64) / 3;
        // Dividing by 3072, the largest possible sum, bounds the turn by the angle shake. At t = 0
        // the sum is 2 * 590 - 936 = 244, and 244 * 64 / 3072 truncates to 5.
        const int32_t da = ((2 * S(23 * tt + 100) + S(59 * tt + 700)) * 64) / 3072;
        // Exact at parallax 256 up to the 1/256-pixel truncation of the offset.
        EXPECT_EQ(x, (500 << 16) + ((dx >> 8) << 8)) << t;
        EXPECT_EQ(y, (300 << 16) + ((dy >> 8) << 8)) << t;
        EXPECT_EQ(a, 40 + da) << t;
        EXPECT_LE(std::abs(x - (500 << 16)), 12 * 65536);
        EXPECT_LE(std::abs(y - (300 << 16)), 12 * 65536);
        EXPECT_LE(std::abs(a - 40), 64);
        moved += x != (500 << 16);
        turned += a != 40;
    }
    // The sines may pass through zero at some of the eight times, so more than half must show
    // movement rather than all of them.
    EXPECT_GT(moved, 4);
    EXPECT_GT(turned, 4);
    // The time is still at its last, large value here: with zero amplitudes the view must rest on
    // the stored pose whatever the time.
    camera_set_shake(&cam, 0, 0);
    int32_t x, y, a;
    camera_effective_view(&cam, 256, &x, &y, &a);
    EXPECT_EQ(x, 500 << 16);
    EXPECT_EQ(y, 300 << 16);
    EXPECT_EQ(a, 40);
}

// ---- Renderer: the defining cases --------------------------------------------------------------

TEST_F(CameraTest, DefaultCameraCopiesAScreenSizedTexture) {
    make_texture(320, 200);
    fill_screen(0xEE);
    camera_render(&cam, &tex, 256, -1);
    EXPECT_EQ(std::memcmp(back_buffer, tex.pixels, SCREEN_BYTES), 0);
}

TEST_F(CameraTest, Zoom512ShowsEachTexelAsTwoByTwo) {
    make_texture(320, 200);
    cam.zoom = 512;
    camera_render(&cam, &tex, 256, -1);
    // At twice the size only 160x100 texels are visible around the centre (160, 100), so the first
    // one is (160 - 80, 100 - 50) = (80, 50).
    EXPECT_EQ(at(0, 0), texel(80, 50));
    for (int32_t y = 0; y < SCREEN_H; y++)
        for (int32_t x = 0; x < SCREEN_W; x++)
            ASSERT_EQ(at(x, y), texel(80 + x / 2, 50 + y / 2)) << x << "," << y;
}

TEST_F(CameraTest, OutsideASmallTextureIsFillWhenOpaqueAndUntouchedWhenTransparent) {
    make_texture(100, 50);
    texture_set_wrap(&tex, WRAP_NONE, 9);
    // 250 is the transparent colour below: no texel may hold it.
    for (int i = 0; i < 100 * 50; i++)
        if (tex.pixels[i] == 250) tex.pixels[i] = 251;
    for (int32_t transparent : {-1, 250}) {
        fill_screen(0xEE);
        camera_render(&cam, &tex, 256, transparent);
        for (int32_t y = 0; y < SCREEN_H; y++)
            for (int32_t x = 0; x < SCREEN_W; x++) {
                // The default camera maps screen pixel (x, y) to texel (x, y), so the small
                // texture fills the top-left corner and the rest of the screen lies outside it.
                const bool inside = x < 100 && y < 50;
                const uint8_t want = inside ? texel(x, y) : (transparent < 0 ? 9 : 0xEE);
                ASSERT_EQ(at(x, y), want) << x << "," << y << " transparent " << transparent;
            }
    }
}

TEST_F(CameraTest, TransparentColourKeepsTheBackBuffer) {
    make_texture(320, 200);
    // Each row has three transparent texels in every twelve, shifted along every five rows, so
    // holes and solid runs begin at varying columns.
    for (int32_t y = 0; y < 200; y++)
        for (int32_t x = 0; x < 320; x++)
            tex.pixels[y * 320 + x] = ((x / 3 + y / 5) % 4 == 0) ? 0 : 5;
    fill_screen(0xEE);
    camera_render(&cam, &tex, 256, 0);
    for (int32_t i = 0; i < SCREEN_BYTES; i++)
        ASSERT_EQ(back_buffer[i], tex.pixels[i] == 0 ? 0xEE : 5) << i;
    // The opaque pass goes over the same picture without clearing it, so colour 0 must now be
    // written like any other.
    camera_render(&cam, &tex, 256, -1);
    EXPECT_EQ(std::memcmp(back_buffer, tex.pixels, SCREEN_BYTES), 0);
}

TEST_F(CameraTest, QuarterTurnsStepTheTextureSideways) {
    make_texture(320, 200);
    // Angle 256: right on screen is toward smaller v, down is toward larger u; 768 the reverse.
    for (int32_t angle : {256, 768, -256}) {
        cam.angle = angle;
        fill_screen(0xEE);
        camera_render(&cam, &tex, 256, -1);
        // Masking reduces -256 to 768, so both must turn the same way.
        const int32_t sgn = (angle & 1023) == 256 ? 1 : -1;
        for (int32_t dy = -50; dy < 50; dy++)
            for (int32_t dx = -100; dx < 100; dx++) {
                // At angle 256 the pixel 10 to the right of the centre shows texel (160, 90), and
                // the pixel 20 below it shows (180, 100).
                const int32_t u = 160 + sgn * dy, v = 100 - sgn * dx;
                if (u < 0 || u >= 320 || v < 0 || v >= 200) continue;
                ASSERT_EQ(at(160 + dx, 100 + dy), texel(u, v))
                    << "angle " << angle << " at " << dx << "," << dy;
            }
    }
}

TEST_F(CameraTest, ZoomIsClampedForMapping) {
    make_texture(37, 23);
    texture_set_wrap(&tex, WRAP_REPEAT, 0);
    cam.angle = 77;
    // Each pair holds a zoom and the value it must act as, the limits being 16 and 16384. The
    // texture repeats, so no area of plain fill can hide a difference in mapping.
    const int32_t pairs[][2] = {{10, 16}, {-5, 16}, {20000, 16384}, {INT32_MAX, 16384}};
    for (const auto& p : pairs) {
        cam.zoom = p[0];
        fill_screen(1);
        camera_render(&cam, &tex, 256, -1);
        const std::vector<uint8_t> a = screen();
        cam.zoom = p[1];
        // The two passes start from different background colours, so a pixel that the renderer
        // skipped would also make the pictures differ.
        fill_screen(2);
        camera_render(&cam, &tex, 256, -1);
        EXPECT_EQ(a, screen()) << "zoom " << p[0];
        EXPECT_EQ(cam.zoom, p[1]); // the record is never rewritten by the renderer
    }
}

TEST_F(CameraTest, NothingIsDrawnWithoutPixelsOrViewport) {
    make_texture(64, 64);
    fill_screen(0xEE);
    Texture empty{};
    camera_render(&cam, &empty, 256, -1);
    camera_set_viewport(&cam, 10, 10, 0, 50);
    camera_render(&cam, &tex, 256, -1);
    camera_set_viewport(&cam, 10, 10, 50, 0);
    camera_render(&cam, &tex, 256, -1);
    camera_set_viewport(&cam, 330, 10, 50, 50);
    camera_render(&cam, &tex, 256, -1);
    // Records filled in by hand with sizes the coordinates cannot address.
    Texture bad = tex;
    // The copy shares the pixel block of tex and its owned flag, so only one of the two may be
    // freed. TearDown frees tex, and bad is simply dropped.
    bad.width = 0;
    camera_render(&cam, &bad, 256, -1);
    bad.width = 64;
    bad.height = -3;
    camera_render(&cam, &bad, 256, -1);
    for (int32_t i = 0; i < SCREEN_BYTES; i++) ASSERT_EQ(back_buffer[i], 0xEE) << i;
}

TEST_F(CameraTest, HandMadeViewportOffTheScreenIsClipped) {
    make_texture(320, 200);
    texture_set_wrap(&tex, WRAP_CLAMP, 0);
    // Writing the fields directly bypasses the clipping in camera_set_viewport, so the renderer
    // has to clip for itself. It must do so before it takes the viewport centre: the clipped box
    // is centred on (310, 195), the raw one on (350, 240), and the picture would shift.
    cam.view_x = 300;
    cam.view_y = 190;
    cam.view_w = 100;
    cam.view_h = 100;
    fill_screen(0xEE);
    camera_render(&cam, &tex, 256, -1);
    // Drawn as camera_set_viewport(300, 190, 100, 100) would have left it: (300, 190, 20, 10).
    Camera clipped = cam;
    camera_set_viewport(&clipped, 300, 190, 100, 100);
    const std::vector<uint8_t> got = screen();
    fill_screen(0xEE);
    camera_render(&clipped, &tex, 256, -1);
    EXPECT_EQ(got, screen());
    for (int32_t y = 0; y < SCREEN_H; y++)
        for (int32_t x = 0; x < SCREEN_W; x++)
            if (x < 300 || y < 190) {
                ASSERT_EQ(at(x, y), 0xEE) << x << "," << y;
            }
}

TEST_F(CameraTest, UnknownWrapModeDrawsAsNone) {
    make_texture(100, 50);
    texture_set_wrap(&tex, WRAP_NONE, 3);
    cam.angle = 40;
    camera_render(&cam, &tex, 256, -1);
    const std::vector<uint8_t> none = screen();
    texture_set_wrap(&tex, static_cast<WrapMode>(9), 3);
    // Clearing removes the first picture, so the second must really be drawn to match it.
    fill_screen(0);
    camera_render(&cam, &tex, 256, -1);
    EXPECT_EQ(none, screen());
}

// Values far outside what the scenes use wrap around in 32 bits, but every texel read stays in the
// texture and every write in the viewport (the sanitizer build checks the reads).
TEST_F(CameraTest, ExtremeInputsStayInsideTheBuffers) {
    const int32_t sizes[][2] = {{1, 1}, {32767, 2}, {3, 32767}, {16, 16}};
    // camera_set_pose takes whole pixels, so these are -32768, 32767 and 0. The negated -32768 is
    // 32768, one more than 16.16 can hold.
    const int32_t centres[] = {INT32_MIN / 65536, INT32_MAX / 65536, 0};
    const int32_t parallaxes[] = {INT32_MIN, 256, INT32_MAX};
    const int32_t zooms[] = {INT32_MIN, 16, 16384};
    const int32_t angles[] = {INT32_MIN, 1, 255};
    const WrapMode wraps[] = {WRAP_NONE,     WRAP_CLAMP,    WRAP_REPEAT,
                              WRAP_REPEAT_X, WRAP_REPEAT_Y, static_cast<WrapMode>(-3)};
    for (const auto& size : sizes) {
        // The texture of the previous round is released before make_texture puts a new one in its
        // place; in the first round there is none yet.
        texture_free(&tex);
        make_texture(size[0], size[1]);
        for (WrapMode wrap : wraps) {
            texture_set_wrap(&tex, wrap, 300);
            for (int32_t c : centres)
                for (int32_t p : parallaxes)
                    for (int32_t z : zooms)
                        for (int32_t a : angles) {
                            camera_init(&cam);
                            camera_set_viewport(&cam, 10, 10, 300, 180);
                            camera_set_pose(&cam, c, -c, z, a);
                            camera_set_pivot(&cam, -c, c);
                            camera_set_shake(&cam, 32, INT32_MAX);
                            cam.time = 0xFFFFFFFFu;
                            fill_screen(0xEE);
                            // The odd angles 1 and 255 draw with colour 0 transparent, the even
                            // INT32_MIN draws opaque, so both kinds of drawing meet the extreme
                            // values.
                            camera_render(&cam, &tex, p, (a & 1) ? 0 : -1);
                            int32_t sx, sy;
                            camera_project(&cam, p, INT32_MAX, INT32_MIN, &sx, &sy);
                            for (int32_t y = 0; y < SCREEN_H; y++)
                                for (int32_t x = 0; x < SCREEN_W; x++) {
                                    // Only the border around the viewport is compared. What
                                    // appears inside depends on wrapped coordinates and is not
                                    // specified here.
                                    if (x >= 10 && x < 310 && y >= 10 && y < 190) continue;
                                    ASSERT_EQ(at(x, y), 0xEE) << x << "," << y;
                                }
                        }
        }
    }
}

// ---- Projection ------------------------------------------------------------------------------

TEST_F(CameraTest, ProjectingTheCentreGivesTheViewportCentre) {
    int32_t sx = -1, sy = -1;
    EXPECT_EQ(camera_project(&cam, 256, 160, 100, &sx, &sy), 1);
    EXPECT_EQ(sx, 160);
    EXPECT_EQ(sy, 100);
    camera_set_pose(&cam, 480, 300, 900, 333);
    camera_set_viewport(&cam, 37, 11, 101, 77);
    EXPECT_EQ(camera_project(&cam, 256, 480, 300, &sx, &sy), 1);
    // The centre has no offset to scale or rotate, so zoom 900 and angle 333 do not matter. Half
    // the odd size 101 truncates to 50, and half of 77 to 38.
    EXPECT_EQ(sx, 37 + 50);
    EXPECT_EQ(sy, 11 + 38);
}

TEST_F(CameraTest, ProjectingAnOutsidePointWritesItAndReturnsZero) {
    int32_t sx = -1, sy = -1;
    EXPECT_EQ(camera_project(&cam, 256, 1000, 1000, &sx, &sy), 0);
    EXPECT_EQ(sx, 1000);
    EXPECT_EQ(sy, 1000);
    EXPECT_EQ(camera_project(&cam, 256, 160 - 161, 100, &sx, &sy), 0);
    EXPECT_EQ(sx, -1);
    // The viewport edges: its first column is inside, the one past its last is not.
    camera_set_viewport(&cam, 37, 11, 101, 77);
    camera_set_pose(&cam, 0, 0, 256, 0);
    // The viewport centre is (87, 49). Point -50 lands on column 37, the first; 51 lands on 138 =
    // 37 + 101, one past the last; and 39 lands on row 88 = 11 + 77.
    EXPECT_EQ(camera_project(&cam, 256, -50, 0, &sx, &sy), 1);
    EXPECT_EQ(sx, 37);
    EXPECT_EQ(camera_project(&cam, 256, 51, 0, &sx, &sy), 0);
    EXPECT_EQ(sx, 138);
    EXPECT_EQ(camera_project(&cam, 256, 0, 39, &sx, &sy), 0);
    EXPECT_EQ(sy, 88);
    EXPECT_EQ(camera_project(&cam, 256, 2000000000, 0, &sx, &sy), 0); // far away: no overflow
}

TEST_F(CameraTest, ProjectionMatchesWhatTheRendererShows) {
    // Blocks of 4x4 texels in distinct colours; the centre of a block, projected, must land on a
    // pixel that shows the block (zoom >= 256 leaves at least two pixels to either side).
    ASSERT_EQ(texture_create(&tex, 320, 200), 0);
    // Colours wrap at 256, but touching blocks differ by 7 across, 13 down and 20 or 6 diagonally,
    // so landing in a neighbouring block is always noticed.
    for (int32_t y = 0; y < 200; y++)
        for (int32_t x = 0; x < 320; x++)
            tex.pixels[y * 320 + x] = static_cast<uint8_t>((x / 4) * 7 + (y / 4) * 13);
    struct Case {
        int32_t zoom, angle, parallax, shake, angle_shake;
    } cases[] = {{256, 256, 256, 0, 0},
                 {512, 0, 256, 0, 0},
                 {768, 128, 160, 0, 0},
                 {256, 77, 256, 0, 0},
                 {384, 900, 256, 7, 30}};
    for (const auto& c : cases) {
        camera_init(&cam);
        camera_set_pose(&cam, 150, 110, c.zoom, c.angle);
        camera_set_pivot(&cam, 100, 60);
        camera_set_shake(&cam, c.shake, c.angle_shake);
        // The time has to be set before drawing and left alone until the projections are done,
        // since both derive the shake from it.
        cam.time = 4321;
        camera_render(&cam, &tex, c.parallax, -1);
        int tries = 0;
        // Starting at 82 and 102 with a step of 4 hits texel 2 of each 4x4 block, its middle.
        // Points that project outside the viewport are skipped.
        for (int32_t py = 82; py < 140; py += 4)
            for (int32_t px = 102; px < 200; px += 4) {
                int32_t sx, sy;
                if (!camera_project(&cam, c.parallax, px, py, &sx, &sy)) continue;
                tries++;
                ASSERT_EQ(at(sx, sy), texel(px, py))
                    << "zoom " << c.zoom << " angle " << c.angle << " point " << px << "," << py;
            }
        // Without a minimum count a case in which every point was skipped would pass without
        // comparing anything.
        EXPECT_GT(tries, 50) << c.zoom;
    }
}

TEST_F(CameraTest, QuarterTurnProjection) {
    camera_set_pose(&cam, 160, 100, 256, 256);
    int32_t sx, sy;
    // The point lies 10 right of and 20 below the centre. A quarter turn puts it 20 to the left
    // and 10 down: (160 - 20, 100 + 10).
    EXPECT_EQ(camera_project(&cam, 256, 170, 120, &sx, &sy), 1);
    EXPECT_EQ(sx, 140);
    EXPECT_EQ(sy, 110);
    // Parallax: the effective centre, not the stored one, lands in the middle.
    camera_set_pose(&cam, 260, 100, 256, 0);
    // The pivot is still the default 160, so the effective centre is 160 + (260 - 160) / 2 = 210.
    EXPECT_EQ(camera_project(&cam, 128, 210, 100, &sx, &sy), 1);
    EXPECT_EQ(sx, 160);
    EXPECT_EQ(sy, 100);
}

} // namespace
