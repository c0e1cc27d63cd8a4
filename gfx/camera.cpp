// camera.cpp -- textures, camera pose, shake and parallax, the rotozoom renderer and projection.
#include "gfx/camera.h"
#include "gfx/camera_math.h"

#include "gfx/draw.h"
#include "platform/pc.h"
#include "video/video.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int32_t camera_sine[1024];
static bool camera_sine_built = false;

namespace {

inline int32_t sine(uint32_t i) {
    return camera_sine[i & 1023];
}

// Remainder of x by a positive modulus, in 0..modulus-1.
inline int32_t positive_mod(int32_t x, int32_t modulus) {
    int32_t r = x % modulus;
    return r < 0 ? r + modulus : r;
}

struct View {
    int32_t x, y, w, h;
};

// The viewport rule of camera_set_viewport: clipped to the screen, sizes raised to 0.
View clip_view(int64_t x, int64_t y, int64_t w, int64_t h) {
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (x + w > SCREEN_W) w = SCREEN_W - x;
    if (y + h > SCREEN_H) h = SCREEN_H - y;
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    // x and y are 0 or the caller's 32-bit values; w and h are now 0..320 and 0..200.
    return View{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(w),
                static_cast<int32_t>(h)};
}

// The camera's viewport as the renderer and the projection use it. camera_set_viewport keeps it
// on the screen; a record filled in by hand is clipped the same way so nothing lands outside.
View camera_view(const Camera* cam) {
    return clip_view(cam->view_x, cam->view_y, cam->view_w, cam->view_h);
}

// Saturating conversion of a rounded double to 32 bits.
int32_t to_int32(double v) {
    if (!(v > -2147483648.0)) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// ---- Row drawing -----------------------------------------------------------------------------
//
// One row of the viewport starts at texture coordinates (u, v) in 16.16 and steps by (cs, -sn)
// per pixel. Each method comes in an opaque and a transparent variant.

struct RowSetup {
    const uint8_t* pixels;
    int32_t w, h;        // texture size
    int32_t limit_u;     // w * 65536
    int32_t limit_v;     // h * 65536
    int32_t cs, sn;      // per-pixel steps: u += cs, v -= sn
    int32_t n;           // viewport width
    uint8_t fill;        // WRAP_NONE outside colour (opaque)
    int32_t key;         // transparent colour, -1 when opaque
    bool tile_x, tile_y; // wrapped texel rule per axis (per-pixel method)
};

template <bool Transparent>
inline void put(uint8_t* dst, uint8_t texel, int32_t key) {
    if (Transparent) {
        if (texel != key) *dst = texel;
    } else {
        *dst = texel;
    }
}

// Draws pixels [lo, hi) of a row whose texels are all inside the picture, without bounds tests.
template <bool Transparent>
void draw_inside(const RowSetup& s, uint8_t* dst, int32_t lo, int32_t hi, int32_t u, int32_t v) {
    if (lo >= hi) return;
    uint32_t uu = static_cast<uint32_t>(u);
    uint32_t vv = static_cast<uint32_t>(v);
    const uint32_t du = static_cast<uint32_t>(s.cs);
    if (s.sn == 0) {
        // Constant row: the picture row is located once.
        const uint8_t* row = s.pixels + static_cast<size_t>(static_cast<int32_t>(vv) >> 16) * s.w;
        if (!Transparent && s.cs == 65536) {
            std::memcpy(dst + lo, row + (static_cast<int32_t>(uu) >> 16), hi - lo);
            return;
        }
        for (int32_t i = lo; i < hi; i++) {
            put<Transparent>(dst + i, row[static_cast<int32_t>(uu) >> 16], s.key);
            uu += du;
        }
        return;
    }
    const uint32_t dv = static_cast<uint32_t>(s.sn);
    const uint8_t* pixels = s.pixels;
    const int32_t w = s.w;
    for (int32_t i = lo; i < hi; i++) {
        const int32_t tc = static_cast<int32_t>(uu) >> 16;
        const int32_t tr = static_cast<int32_t>(vv) >> 16;
        put<Transparent>(dst + i, pixels[tr * w + tc], s.key);
        uu += du;
        vv -= dv;
    }
}

// The visible span [lo, hi) of a row: the steps whose texel lies inside the picture.
inline void inside_span(const RowSetup& s, int32_t u, int32_t v, int32_t* lo, int32_t* hi) {
    int32_t a, b, c, d;
    span_clip(u, s.cs, s.limit_u, s.n, &a, &b);
    span_clip(v, -s.sn, s.limit_v, s.n, &c, &d);
    int32_t first = a > c ? a : c;
    int32_t end = b < d ? b : d;
    if (first > s.n) first = s.n;
    if (end < first) end = first;
    *lo = first;
    *hi = end;
}

// WRAP_NONE: the picture is clipped; outside it the fill colour or nothing.
template <bool Transparent>
void row_clipped(const RowSetup& s, uint8_t* dst, int32_t u, int32_t v) {
    int32_t lo, hi;
    inside_span(s, u, v, &lo, &hi);
    if (!Transparent) {
        std::memset(dst, s.fill, lo);
        std::memset(dst + hi, s.fill, s.n - hi);
    }
    draw_inside<Transparent>(s, dst, lo, hi, wrap_add(u, wrap_mul(lo, s.cs)),
                             wrap_sub(v, wrap_mul(lo, s.sn)));
}

// WRAP_REPEAT with a step below the picture size: runs that stay inside one tile are drawn without
// tests, with one wrap correction per run.
template <bool Transparent>
void row_tiled(const RowSetup& s, uint8_t* dst, int32_t u, int32_t v) {
    u = positive_mod(u, s.limit_u);
    v = positive_mod(v, s.limit_v);
    int32_t i = 0;
    while (i < s.n) {
        const int32_t remaining = s.n - i;
        int32_t a, k, c, d;
        span_clip(u, s.cs, s.limit_u, remaining, &a, &k);
        span_clip(v, -s.sn, s.limit_v, remaining, &c, &d);
        if (d < k) k = d;
        if (k < 1) k = 1;
        draw_inside<Transparent>(s, dst + i, 0, k, u, v);
        // |cs| and |sn| are below the limits, so one correction brings each back into the tile.
        int64_t nu = static_cast<int64_t>(u) + static_cast<int64_t>(k) * s.cs;
        int64_t nv = static_cast<int64_t>(v) - static_cast<int64_t>(k) * s.sn;
        if (nu >= s.limit_u)
            nu -= s.limit_u;
        else if (nu < 0)
            nu += s.limit_u;
        if (nv >= s.limit_v)
            nv -= s.limit_v;
        else if (nv < 0)
            nv += s.limit_v;
        u = static_cast<int32_t>(nu);
        v = static_cast<int32_t>(nv);
        i += k;
    }
}

inline int32_t wrap_coord(int32_t t, int32_t size, bool tile) {
    if (tile) return positive_mod(t, size);
    if (t < 0) return 0;
    return t >= size ? size - 1 : t;
}

// Pixels [from, to) of a row through the wrapped texel rule.
template <bool Transparent>
void draw_wrapped(const RowSetup& s, uint8_t* dst, int32_t from, int32_t to, int32_t u, int32_t v) {
    if (from >= to) return;
    uint32_t uu = static_cast<uint32_t>(wrap_add(u, wrap_mul(from, s.cs)));
    uint32_t vv = static_cast<uint32_t>(wrap_sub(v, wrap_mul(from, s.sn)));
    const uint32_t du = static_cast<uint32_t>(s.cs);
    if (s.sn == 0) {
        // Constant row: tiled or clamped once.
        const int32_t tr = wrap_coord(static_cast<int32_t>(vv) >> 16, s.h, s.tile_y);
        const uint8_t* row = s.pixels + static_cast<size_t>(tr) * s.w;
        for (int32_t i = from; i < to; i++) {
            const int32_t tc = wrap_coord(static_cast<int32_t>(uu) >> 16, s.w, s.tile_x);
            put<Transparent>(dst + i, row[tc], s.key);
            uu += du;
        }
        return;
    }
    const uint32_t dv = static_cast<uint32_t>(s.sn);
    for (int32_t i = from; i < to; i++) {
        const int32_t tc = wrap_coord(static_cast<int32_t>(uu) >> 16, s.w, s.tile_x);
        const int32_t tr = wrap_coord(static_cast<int32_t>(vv) >> 16, s.h, s.tile_y);
        put<Transparent>(dst + i, s.pixels[tr * s.w + tc], s.key);
        uu += du;
        vv -= dv;
    }
}

// Clamped, mixed, and coarse tiling: the span inside the picture is read directly, the pixels on
// either side go through the wrapped texel rule one by one.
template <bool Transparent>
void row_per_pixel(const RowSetup& s, uint8_t* dst, int32_t u, int32_t v) {
    int32_t lo, hi;
    inside_span(s, u, v, &lo, &hi);
    draw_wrapped<Transparent>(s, dst, 0, lo, u, v);
    draw_inside<Transparent>(s, dst, lo, hi, wrap_add(u, wrap_mul(lo, s.cs)),
                             wrap_sub(v, wrap_mul(lo, s.sn)));
    draw_wrapped<Transparent>(s, dst, hi, s.n, u, v);
}

enum class RowMethod { Clipped, Tiled, PerPixel };

template <bool Transparent>
void render_rows(const RowSetup& s, RowMethod method, const View& view, int32_t u, int32_t v) {
    uint8_t* dst = back_buffer + view.y * SCREEN_W + view.x;
    for (int32_t r = 0; r < view.h; r++, dst += SCREEN_W) {
        switch (method) {
        case RowMethod::Clipped: row_clipped<Transparent>(s, dst, u, v); break;
        case RowMethod::Tiled: row_tiled<Transparent>(s, dst, u, v); break;
        case RowMethod::PerPixel: row_per_pixel<Transparent>(s, dst, u, v); break;
        }
        u = wrap_add(u, s.sn);
        v = wrap_add(v, s.cs);
    }
}

} // namespace

// ---- Textures --------------------------------------------------------------------------------

int texture_create(Texture* tex, int32_t width, int32_t height) {
    tex->pixels = nullptr;
    tex->width = width;
    tex->height = height;
    tex->wrap = WRAP_NONE;
    tex->fill = 0;
    tex->owned = 0;
    if (width < 1 || height < 1 || width > TEXTURE_MAX_SIZE || height > TEXTURE_MAX_SIZE) return 1;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
    tex->pixels = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!tex->pixels) {
        char what[48];
        std::snprintf(what, sizeof what, "a %dx%d texture", int(width), int(height));
        pc_note_failure(what, ENOMEM);
        return 1;
    }
    tex->owned = 1;
    return 0;
}

void texture_free(Texture* tex) {
    if (tex->pixels && tex->owned) std::free(tex->pixels);
    tex->pixels = nullptr;
    tex->owned = 0;
}

void texture_set_wrap(Texture* tex, WrapMode wrap, int32_t fill) {
    tex->wrap = wrap;
    tex->fill = fill;
}

// ---- Camera state ----------------------------------------------------------------------------

static void camera_build_sine() {
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < 1024; i++)
        camera_sine[i] =
            static_cast<int32_t>(std::floor(1024.0 * std::sin(2.0 * pi * i / 1024.0) + 0.5));
    camera_sine_built = true;
}

void camera_init(Camera* cam) {
    if (!camera_sine_built) camera_build_sine();
    cam->shake = 0;
    cam->angle_shake = 0;
    cam->time = 0;
    cam->dead_w = 0;
    cam->dead_h = 0;
    cam->half_life = 0;
    cam->follow_active = 0;
    cam->follow_x = 0;
    cam->follow_y = 0;
    cam->follow_time = 0;
    camera_set_viewport(cam, 0, 0, SCREEN_W, SCREEN_H);
    camera_set_pose(cam, 160, 100, 256, 0);
    camera_set_pivot(cam, 160, 100);
}

void camera_set_viewport(Camera* cam, int32_t x, int32_t y, int32_t w, int32_t h) {
    const View v = clip_view(x, y, w, h);
    cam->view_x = v.x;
    cam->view_y = v.y;
    cam->view_w = v.w;
    cam->view_h = v.h;
}

void camera_set_pose(Camera* cam, int32_t x, int32_t y, int32_t zoom, int32_t angle) {
    cam->center_x = static_cast<int32_t>(static_cast<uint32_t>(x) << 16);
    cam->center_y = static_cast<int32_t>(static_cast<uint32_t>(y) << 16);
    cam->zoom = zoom;
    cam->angle = angle;
}

void camera_set_pivot(Camera* cam, int32_t x, int32_t y) {
    cam->pivot_x = static_cast<int32_t>(static_cast<uint32_t>(x) << 16);
    cam->pivot_y = static_cast<int32_t>(static_cast<uint32_t>(y) << 16);
}

void camera_set_shake(Camera* cam, int32_t amplitude, int32_t angle_amplitude) {
    cam->shake = amplitude < 0 ? 0 : (amplitude > 32 ? 32 : amplitude);
    cam->angle_shake = angle_amplitude;
}

void camera_effective_view(const Camera* cam, int32_t parallax, int32_t* x, int32_t* y,
                           int32_t* angle) {
    const uint32_t t = cam->time;
    int32_t dx = 0, dy = 0;
    if (cam->shake != 0) {
        const int32_t amp = wrap_mul(cam->shake, 64);
        dx = wrap_mul(2 * sine(37 * t) + sine(91 * t + 200), amp) / 3;
        dy = wrap_mul(2 * sine(29 * t + 500) + sine(73 * t + 800), amp) / 3;
    }
    int32_t a = cam->angle;
    if (cam->angle_shake != 0)
        a = wrap_add(a, wrap_mul(2 * sine(23 * t + 100) + sine(59 * t + 700), cam->angle_shake) /
                            3072);
    // The offset from the pivot is taken to 1/256 pixel before the parallax factor scales it.
    const int32_t ox = wrap_sub(wrap_add(cam->center_x, dx), cam->pivot_x) >> 8;
    const int32_t oy = wrap_sub(wrap_add(cam->center_y, dy), cam->pivot_y) >> 8;
    *x = wrap_add(cam->pivot_x, wrap_mul(parallax, ox));
    *y = wrap_add(cam->pivot_y, wrap_mul(parallax, oy));
    *angle = a;
}

void span_clip(int32_t a, int32_t s, int32_t limit, int32_t n, int32_t* first, int32_t* end) {
    const int64_t a64 = a, s64 = s, l64 = limit;
    int64_t f, e;
    if (s64 == 0) {
        f = 0;
        e = (a64 >= 0 && a64 < l64) ? n : 0;
    } else if (s64 > 0) {
        f = a64 < 0 ? (s64 - a64 - 1) / s64 : 0;
        e = l64 - a64 > 0 ? (l64 - a64 + s64 - 1) / s64 : 0;
    } else {
        const int64_t m = -s64;
        f = a64 >= l64 ? (a64 - l64) / m + 1 : 0;
        e = a64 < 0 ? 0 : a64 / m + 1;
    }
    if (f < 0) f = 0;
    if (f > n) f = n; // keeps the value in 32 bits; the caller's range ends at n anyway
    if (e > n) e = n;
    *first = static_cast<int32_t>(f);
    *end = static_cast<int32_t>(e);
}

// ---- Renderer --------------------------------------------------------------------------------

void camera_render(const Camera* cam, const Texture* tex, int32_t parallax, int32_t transparent) {
    if (!tex->pixels || !back_buffer || gfx_discard) return;
    // 16.16 coordinates address at most 32767 texels per side; such records are not drawn.
    if (tex->width < 1 || tex->height < 1 || tex->width > TEXTURE_MAX_SIZE ||
        tex->height > TEXTURE_MAX_SIZE)
        return;
    const View view = camera_view(cam);
    if (view.w <= 0 || view.h <= 0) return;

    int32_t x, y, angle;
    camera_effective_view(cam, parallax, &x, &y, &angle);
    const int32_t step = 16777216 / camera_clamp_zoom(cam->zoom);

    RowSetup s;
    s.pixels = tex->pixels;
    s.w = tex->width;
    s.h = tex->height;
    s.limit_u = tex->width * 65536;
    s.limit_v = tex->height * 65536;
    s.sn = (sine(static_cast<uint32_t>(angle)) * step) >> 10;
    s.cs = (sine(static_cast<uint32_t>(angle) + 256) * step) >> 10;
    s.n = view.w;
    s.fill = static_cast<uint8_t>(tex->fill);
    s.key = transparent;

    // A wrap value outside the five modes is drawn as WRAP_NONE.
    WrapMode wrap = tex->wrap;
    if (wrap < WRAP_NONE || wrap > WRAP_REPEAT_Y) wrap = WRAP_NONE;
    s.tile_x = wrap == WRAP_REPEAT || wrap == WRAP_REPEAT_X;
    s.tile_y = wrap == WRAP_REPEAT || wrap == WRAP_REPEAT_Y;
    if (s.tile_x) x = positive_mod(x, s.limit_u);
    if (s.tile_y) y = positive_mod(y, s.limit_v);

    RowMethod method = RowMethod::PerPixel;
    if (wrap == WRAP_NONE)
        method = RowMethod::Clipped;
    else if (wrap == WRAP_REPEAT && step < s.limit_u && step < s.limit_v)
        method = RowMethod::Tiled;

    const int32_t cx = view.x + view.w / 2;
    const int32_t cy = view.y + view.h / 2;
    const int32_t left = view.x - cx;
    const int32_t top = view.y - cy;
    const int32_t u = wrap_add(wrap_add(x, wrap_mul(left, s.cs)), wrap_mul(top, s.sn));
    const int32_t v = wrap_add(wrap_sub(y, wrap_mul(left, s.sn)), wrap_mul(top, s.cs));

    if (transparent >= 0)
        render_rows<true>(s, method, view, u, v);
    else
        render_rows<false>(s, method, view, u, v);
}

// ---- Projection ------------------------------------------------------------------------------

int camera_project(const Camera* cam, int32_t parallax, int32_t x, int32_t y, int32_t* screen_x,
                   int32_t* screen_y) {
    int32_t cx, cy, angle;
    camera_effective_view(cam, parallax, &cx, &cy, &angle);
    const double dx = x - cx / 65536.0;
    const double dy = y - cy / 65536.0;
    const double z = camera_clamp_zoom(cam->zoom) / 256.0;
    const double cos_a = sine(static_cast<uint32_t>(angle) + 256) / 1024.0;
    const double sin_a = sine(static_cast<uint32_t>(angle)) / 1024.0;
    const double ox = z * (cos_a * dx - sin_a * dy);
    const double oy = z * (sin_a * dx + cos_a * dy);
    const View view = camera_view(cam);
    // Points very far off screen saturate instead of overflowing.
    const int64_t sx = static_cast<int64_t>(to_int32(std::floor(ox + 0.5))) + view.x + view.w / 2;
    const int64_t sy = static_cast<int64_t>(to_int32(std::floor(oy + 0.5))) + view.y + view.h / 2;
    *screen_x =
        static_cast<int32_t>(sx < INT32_MIN ? INT32_MIN : (sx > INT32_MAX ? INT32_MAX : sx));
    *screen_y =
        static_cast<int32_t>(sy < INT32_MIN ? INT32_MIN : (sy > INT32_MAX ? INT32_MAX : sy));
    return sx >= view.x && sx < view.x + view.w && sy >= view.y && sy < view.y + view.h ? 1 : 0;
}
