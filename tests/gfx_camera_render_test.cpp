// gfx_camera_render_test.cpp -- the rotozoom renderer against a slow per-pixel evaluation of its
// closed-form mapping, over poses, zooms, angles, wrap modes, texture sizes, viewports, parallax
// factors and shake, opaque and transparent.
//
// The renderer picks one of three row methods (clipped rows, tiling runs, per-pixel wrapping) and
// has shortcuts for constant rows; whatever it picks, every pixel must be the one the mapping
// names: screen pixel (cx + dx, cy + dy) shows texel ((X + dx cs + dy sn) >> 16,
// (Y - dx sn + dy cs) >> 16), wrapped per axis or clipped.
#include "gfx/camera.h"
#include "video/video.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- The reference -----------------------------------------------------------------------------

// The camera's sine, computed here on its own.
int64_t ref_sine(int64_t i) {
    const int64_t k = ((i % 1024) + 1024) % 1024;
    return static_cast<int64_t>(std::floor(1024.0 * std::sin(2.0 * M_PI * k / 1024.0) + 0.5));
}

int32_t wrap32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) q--;
    return q;
}

int64_t floor_mod(int64_t a, int64_t b) {
    return a - floor_div(a, b) * b;
}

// Draws what the camera shows into screen, pixel by pixel, straight from the formulas.
void reference_render(const Camera& cam, const Texture& tex, int32_t parallax, int32_t key,
                      uint8_t* screen) {
    if (!tex.pixels || cam.view_w <= 0 || cam.view_h <= 0) return;
    const int64_t t = cam.time;
    int64_t dx = 0, dy = 0;
    if (cam.shake != 0) {
        dx = ((2 * ref_sine(37 * t) + ref_sine(91 * t + 200)) * cam.shake * 64) / 3;
        dy = ((2 * ref_sine(29 * t + 500) + ref_sine(73 * t + 800)) * cam.shake * 64) / 3;
    }
    int64_t a = cam.angle;
    if (cam.angle_shake != 0)
        a += ((2 * ref_sine(23 * t + 100) + ref_sine(59 * t + 700)) * cam.angle_shake) / 3072;
    const int64_t X = cam.pivot_x + parallax * floor_div(cam.center_x + dx - cam.pivot_x, 256);
    const int64_t Y = cam.pivot_y + parallax * floor_div(cam.center_y + dy - cam.pivot_y, 256);
    const int64_t zoom = cam.zoom < 16 ? 16 : (cam.zoom > 16384 ? 16384 : cam.zoom);
    const int64_t step = 16777216 / zoom;
    const int64_t sn = floor_div(ref_sine(a) * step, 1024);
    const int64_t cs = floor_div(ref_sine(a + 256) * step, 1024);
    const int64_t cx = cam.view_x + cam.view_w / 2;
    const int64_t cy = cam.view_y + cam.view_h / 2;
    const bool tile_x = tex.wrap == WRAP_REPEAT || tex.wrap == WRAP_REPEAT_X;
    const bool tile_y = tex.wrap == WRAP_REPEAT || tex.wrap == WRAP_REPEAT_Y;
    for (int64_t r = cam.view_y; r < cam.view_y + cam.view_h; r++)
        for (int64_t c = cam.view_x; c < cam.view_x + cam.view_w; c++) {
            const int64_t ox = c - cx, oy = r - cy;
            const int64_t u = X + ox * cs + oy * sn;
            const int64_t v = Y - ox * sn + oy * cs;
            // The test table keeps every coordinate inside 32 bits, where no wrapping happens.
            ASSERT_EQ(u, wrap32(u));
            ASSERT_EQ(v, wrap32(v));
            int64_t tc = floor_div(u, 65536), tr = floor_div(v, 65536);
            uint8_t* dst = screen + r * SCREEN_W + c;
            if (tex.wrap == WRAP_NONE) {
                if (tc < 0 || tc >= tex.width || tr < 0 || tr >= tex.height) {
                    if (key < 0) *dst = static_cast<uint8_t>(tex.fill);
                    continue;
                }
            } else {
                tc = tile_x ? floor_mod(tc, tex.width)
                            : std::min<int64_t>(std::max<int64_t>(tc, 0), tex.width - 1);
                tr = tile_y ? floor_mod(tr, tex.height)
                            : std::min<int64_t>(std::max<int64_t>(tr, 0), tex.height - 1);
            }
            const uint8_t texel = tex.pixels[tr * tex.width + tc];
            if (key >= 0 && texel == key) continue;
            *dst = texel;
        }
}

// ---- The cases ---------------------------------------------------------------------------------

struct Size {
    int32_t w, h;
};
struct View {
    int32_t x, y, w, h;
};
struct Pose {
    int32_t x, y;
};
struct Shake {
    int32_t amplitude, angle_amplitude;
    uint32_t time;
};

const int32_t zooms[] = {10, 16, 17, 64, 200, 255, 256, 300, 512, 1000, 4096, 20000};
const int32_t angles[] = {0, 256, 1536, 512, 768, -256, 1, 37, -91, 333, 1000, 700, 129};
const WrapMode wraps[] = {WRAP_NONE, WRAP_CLAMP, WRAP_REPEAT, WRAP_REPEAT_X, WRAP_REPEAT_Y};
const Size sizes[] = {{320, 200}, {100, 50},  {16, 16}, {37, 23},
                      {1, 1},     {640, 400}, {5, 300}, {256, 3}};
const View views[] = {{0, 0, 320, 200}, {-10, 190, 100, 50}, {37, 11, 101, 77}, {300, 0, 20, 200},
                      {0, 199, 320, 1}, {5, 5, 1, 1},        {100, 40, 121, 99}};
const int32_t parallaxes[] = {256, 160, 300, 0, -128};
const Pose poses[] = {{160, 100}, {0, 0}, {-50, 700}, {33, 17}, {1000, -300}, {8, 8}};
const Shake shakes[] = {{0, 0, 0}, {5, 0, 12345}, {0, 40, 77}, {32, 300, 999}, {1, 0, 3}};

class CameraRenderTest : public ::testing::Test {
protected:
    Camera cam{};
    Texture tex{};
    std::vector<uint8_t> expected = std::vector<uint8_t>(SCREEN_BYTES);

    void SetUp() override { ASSERT_EQ(video_alloc_back_buffer(), 1); }
    void TearDown() override {
        texture_free(&tex);
        video_free_back_buffer();
    }

    // Texels of a small palette of colours, so that the transparent colour is common.
    void make_texture(Size size, uint32_t seed) {
        texture_free(&tex);
        ASSERT_EQ(texture_create(&tex, size.w, size.h), 0);
        uint32_t s = seed * 2654435761u + 1;
        for (int32_t i = 0; i < size.w * size.h; i++) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            tex.pixels[i] = static_cast<uint8_t>((s >> 8) % 11);
        }
    }

    // Renders the camera both ways over the same background and compares the whole screen, so
    // that a pixel written outside the viewport fails too.
    void check(int32_t parallax, int32_t key, const std::string& what) {
        for (int32_t i = 0; i < SCREEN_BYTES; i++)
            back_buffer[i] = static_cast<uint8_t>(i * 7 + 200);
        std::memcpy(expected.data(), back_buffer, SCREEN_BYTES);
        reference_render(cam, tex, parallax, key, expected.data());
        if (::testing::Test::HasFatalFailure()) {
            ADD_FAILURE() << what;
            return;
        }
        camera_render(&cam, &tex, parallax, key);
        for (int32_t i = 0; i < SCREEN_BYTES; i++)
            if (back_buffer[i] != expected[i]) {
                ADD_FAILURE() << what << ": first difference at (" << i % SCREEN_W << ", "
                              << i / SCREEN_W << "): got " << int(back_buffer[i]) << ", want "
                              << int(expected[i]);
                return;
            }
    }
};

std::string describe(const Camera& c, const Texture& t, int32_t parallax, int32_t key) {
    std::ostringstream o;
    o << "zoom " << c.zoom << " angle " << c.angle << " wrap " << t.wrap << " size " << t.width
      << "x" << t.height << " view (" << c.view_x << "," << c.view_y << "," << c.view_w << ","
      << c.view_h << ") centre (" << c.center_x / 65536.0 << "," << c.center_y / 65536.0
      << ") parallax " << parallax << " shake " << c.shake << "/" << c.angle_shake << " t "
      << c.time << " key " << key;
    return o.str();
}

// Every zoom, angle and wrap mode together; the other dimensions are walked through at different
// strides so that each meets many of the others.
TEST_F(CameraRenderTest, MatchesTheClosedFormMapping) {
    uint32_t n = 0;
    for (int32_t zoom : zooms)
        for (int32_t angle : angles)
            for (WrapMode wrap : wraps) {
                const Size size = sizes[(n * 3 + n / 5) % std::size(sizes)];
                const View view = views[(n * 5 + n / 3) % std::size(views)];
                const int32_t parallax = parallaxes[(n / 2) % std::size(parallaxes)];
                const Pose pose = poses[(n * 7 + n / 11) % std::size(poses)];
                const Shake shake = shakes[(n / 7) % std::size(shakes)];
                make_texture(size, n);
                texture_set_wrap(&tex, wrap, 9 + static_cast<int32_t>(n % 3));
                camera_init(&cam);
                camera_set_pivot(&cam, size.w / 2, size.h / 3);
                camera_set_viewport(&cam, view.x, view.y, view.w, view.h);
                camera_set_pose(&cam, pose.x, pose.y, zoom, angle);
                camera_set_shake(&cam, shake.amplitude, shake.angle_amplitude);
                cam.time = shake.time;
                for (int32_t key : {-1, 3}) check(parallax, key, describe(cam, tex, parallax, key));
                n++;
                if (HasFailure()) return;
            }
}

// The row methods side by side on a small tiled texture: zoom 16 steps a whole tile per pixel
// (per-pixel method), zoom 17 just less (tiling runs); both show the tiled picture.
TEST_F(CameraRenderTest, SmallTileAroundTheRunThreshold) {
    make_texture({16, 16}, 5);
    for (int32_t zoom : {16, 17, 18, 255, 256, 257, 4096})
        for (int32_t angle : {0, 1, 256, 512, 600, 1023})
            for (WrapMode wrap : {WRAP_REPEAT, WRAP_REPEAT_X, WRAP_REPEAT_Y, WRAP_CLAMP})
                for (Pose pose : poses) {
                    texture_set_wrap(&tex, wrap, 0);
                    camera_init(&cam);
                    camera_set_pose(&cam, pose.x, pose.y, zoom, angle);
                    for (int32_t key : {-1, 0}) check(256, key, describe(cam, tex, 256, key));
                    if (HasFailure()) return;
                }
}

// Clipped rows: the visible span's edges land on every pixel column and row of a small texture.
TEST_F(CameraRenderTest, ClippedEdgesOfSmallTextures) {
    for (Size size : {Size{1, 1}, Size{2, 3}, Size{7, 5}, Size{100, 50}}) {
        make_texture(size, static_cast<uint32_t>(size.w));
        texture_set_wrap(&tex, WRAP_NONE, 4);
        for (int32_t zoom : {16, 100, 256, 1024, 16384})
            for (int32_t angle : {0, 256, 512, 768, 3, 100, 1020})
                for (int32_t cx : {-3, 0, 1, 4}) {
                    camera_init(&cam);
                    camera_set_pose(&cam, cx, cx / 2, zoom, angle);
                    cam.center_x += 0x4321 * cx; // off the whole-pixel grid
                    camera_set_viewport(&cam, 3, 7, 311, 190);
                    for (int32_t key : {-1, 2}) check(256, key, describe(cam, tex, 256, key));
                    if (HasFailure()) return;
                }
    }
}

} // namespace
