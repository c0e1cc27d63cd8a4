// numbers.cpp -- prints what the show's floating-point code computes, for a comparison of builds.
//
// Built twice from the same sources: natively (x86-64, SSE2, the host's libm) and as a 32-bit
// program for the i486 with the x87 and the DOS image's flags, linked with the DOS image's maths
// (platform/dos/runtime/math.cpp under the C library's names). The two outputs must be equal
// line for line: the palette interpolation over every byte pair and every factor the scenes use,
// the sine tables, the camera's keyframes, following and projection, and the maths itself (under
// rt_ names, the same functions in both builds) on the show's arguments and a random sample.
#define RT_MATH_NAME(name) rt_##name
#include "platform/dos/runtime/math.cpp"

#include "dos_checks/show_math_args.inc"
#include "gfx/camera.h"
#include "gfx/camera_keys.h"
#include "gfx/palette_util.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>

// The video layer's few names the gfx files refer to, and the drawing primitives' switch;
// nothing here draws or uploads.
uint8_t* back_buffer = nullptr;
int gfx_discard = 0;
// The platform's one call they make, when a texture cannot be allocated (never here).
void pc_note_failure(const char*, int) {}
static Palette applied;
void palette_apply(const Palette pal) {
    std::memcpy(applied, pal, sizeof(Palette));
}
void palette_set(const Palette pal) {
    palette_apply(pal);
}

namespace {

// FNV-1a over 64 bits.
struct Hash {
    uint64_t h = 0xcbf29ce484222325u;
    long n = 0;
    void bytes(const void* p, size_t size) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < size; i++) h = (h ^ b[i]) * 0x100000001b3u;
        n++;
    }
    void d(double v) { bytes(&v, sizeof v); }
    void print(const char* what) const {
        std::printf("%-34s %8ld %016llx\n", what, n, (unsigned long long)h);
    }
};

void set_x87_like_the_loader() {
#if defined(__i386__) && !defined(__SSE2_MATH__)
    // 53-bit precision, round to nearest, all exceptions masked.
    const uint16_t cw = 0x027f;
    __asm__ volatile("fldcw %0" : : "m"(cw));
#endif
}

// Every byte pair (from, to) once, 768 at a time.
void lerp_all_pairs(float t, Hash* h) {
    Palette from, to, out;
    for (int first = 0; first < 65536; first += 768) {
        for (int i = 0; i < 768; i++) {
            const int pair = (first + i) & 0xffff;
            from[i] = uint8_t(pair >> 8);
            to[i] = uint8_t(pair);
        }
        palette_lerp(out, from, to, t);
        h->bytes(out, sizeof out);
    }
}

void palette_checks() {
    // Scene 1's heart: min((ms - 10500) / 1500, 1) for every ms it meets.
    for (uint32_t ms = 10500; ms <= 12100; ms++) {
        float k = float(ms - 10500) / 1500.0f;
        if (k > 1.0f) k = 1.0f;
        Hash h;
        h.bytes(&k, sizeof k);
        lerp_all_pairs(k, &h);
        char what[40];
        std::snprintf(what, sizeof what, "lerp scene 1 ms %u", ms);
        h.print(what);
    }
    // Scene 3's heat: f / 256 for f 0..256.
    for (int f = 0; f <= 256; f++) {
        const float t = float(f) * (1.0f / 256.0f);
        Hash h;
        lerp_all_pairs(t, &h);
        char what[40];
        std::snprintf(what, sizeof what, "lerp scene 3 heat %d", f);
        h.print(what);
    }
    // Factors no scene uses, where float rounding matters most: thirds, sevenths, odd steps.
    Hash odd;
    for (int n = 1; n < 400; n++) lerp_all_pairs(float(n) / 397.0f, &odd);
    odd.print("lerp n / 397");
    Hash scale;
    Palette ramp;
    for (int i = 0; i < 768; i++) ramp[i] = uint8_t(i);
    for (int n = 0; n <= 1024; n++) {
        palette_scale_apply(ramp, float(n) / 311.0f);
        scale.bytes(applied, sizeof applied);
    }
    scale.print("palette_scale_apply n / 311");
    Hash wheel;
    Palette hues;
    palette_make_hue_wheel(hues);
    wheel.bytes(hues, sizeof hues);
    wheel.print("palette_make_hue_wheel");
}

void sine_checks() {
    Camera cam;
    camera_init(&cam);
    Hash camera_table;
    camera_table.bytes(camera_sine, sizeof camera_sine);
    camera_table.print("camera_sine");
    Hash scene_table; // the toolkit's table, by its formula
    for (int i = 0; i < 1024; i++) {
        const int32_t v = int32_t(std::floor(256.0 * std::sin(2.0 * M_PI * i / 1024.0) + 0.5));
        scene_table.bytes(&v, sizeof v);
    }
    scene_table.print("sine_table");
}

void camera_checks() {
    // Every easing, geometric zooms, spline chains with slopes, a hold and a key with zoom 0.
    const CameraKey keys[] = {
        {0, 84, 88, 900, 0, EASE_LINEAR},         {70, 84, 88, 900, 0, EASE_SPLINE},
        {161, 324, 148, 800, 0, EASE_SPLINE},     {245, 244, 278, 640, 0, EASE_SMOOTH},
        {378, 244, 278, 420, 1536, EASE_IN},      {420, 460, 78, 800, 0, EASE_OUT},
        {520, 150, 450, 768, 12, EASE_SPLINE},    {633, 480, 130, 70, -40, EASE_SPLINE},
        {700, 481, 131, 5000, 300, EASE_SPLINE},  {811, 20, 30, 0, 0, EASE_SPLINE},
        {900, 100, 100, 1024, 0, EASE_HOLD},      {950, 90, 95, 333, 7, EASE_LINEAR},
        {1100, 10, 12, 16384, -700, EASE_LINEAR},
    };
    Camera cam;
    camera_init(&cam);
    Hash animate;
    for (uint32_t t = 0; t <= 1200; t++) {
        camera_animate(&cam, keys, int32_t(std::size(keys)), t);
        animate.bytes(&cam, sizeof cam);
    }
    animate.print("camera_animate");
    // Following a target that wanders, at several zooms, angles, dead zones and half-lives.
    Hash follow;
    for (int half_life : {0, 1, 3, 7, 25}) {
        camera_init(&cam);
        camera_set_follow(&cam, 40, 24, half_life);
        for (uint32_t t = 0; t < 3000; t += 2) {
            cam.zoom = 160 + int32_t(t % 700);
            cam.angle = int32_t(t * 3);
            const int32_t x =
                900 + int32_t(rt_floor(300.0 * double(camera_sine[t % 1024]) / 1024.0));
            const int32_t y = 500 + int32_t((t * 7) % 400) - int32_t((t * 3) % 250);
            camera_follow(&cam, x, y, t / (t % 5 == 4 ? 2 : 1));
            follow.bytes(&cam, sizeof cam);
        }
    }
    follow.print("camera_follow");
    Hash project;
    for (int32_t angle = 0; angle < 1024; angle += 37) {
        camera_init(&cam);
        camera_set_pose(&cam, 400, 300, 96 + angle * 3, angle);
        camera_set_shake(&cam, 3, 5);
        cam.time = uint32_t(angle);
        for (int32_t y = 0; y < 600; y += 23) {
            for (int32_t x = 0; x < 800; x += 19) {
                int32_t sx, sy;
                const int in = camera_project(&cam, 200 + angle % 120, x, y, &sx, &sy);
                const int32_t r[3] = {in, sx, sy};
                project.bytes(r, sizeof r);
            }
        }
    }
    project.print("camera_project");
}

// A fixed xorshift sequence, the same in both builds.
uint64_t sample_state = 0x2545f4914f6cdd1du;
uint64_t next() {
    sample_state ^= sample_state << 13;
    sample_state ^= sample_state >> 7;
    sample_state ^= sample_state << 17;
    return sample_state;
}
double uniform(double lo, double hi) {
    return lo + (hi - lo) * double(next() >> 11) * 0x1p-53;
}

void math_checks() {
    Hash sin_show, exp_show, log_show, pow_show;
    for (int i = 0; i < 1024; i++) sin_show.d(rt_sin(2.0 * M_PI * i / 1024.0));
    for (size_t r = 0; r < std::size(SHOW_ZOOM_RATIOS); r++) {
        const double l = rt_log(SHOW_ZOOM_RATIOS[r]);
        log_show.d(l);
        for (int i = 0; i < SHOW_ZOOM_STEP_COUNTS[r]; i++)
            exp_show.d(rt_exp(l * SHOW_ZOOM_STEPS[r][i] / 4096.0));
    }
    for (double z : SHOW_SPLINE_ZOOMS) log_show.d(rt_log(z));
    for (double x : SHOW_SPLINE_EXP_ARGS) exp_show.d(rt_exp(x));
    for (const auto& p : SHOW_POW_ARGS) pow_show.d(rt_pow(p[0], p[1]));
    sin_show.print("sin, show's arguments");
    exp_show.print("exp, show's arguments");
    log_show.print("log, show's arguments");
    pow_show.print("pow, show's arguments");
    Hash s, e, l, p, f;
    for (int i = 0; i < 100000; i++) {
        s.d(rt_sin(uniform(-10.0, 10.0)));
        s.d(rt_sin(std::ldexp(uniform(1.0, 2.0), int(next() % 1080) - 60)));
        e.d(rt_exp(uniform(-745.0, 709.7)));
        l.d(rt_log(std::ldexp(uniform(1.0, 2.0), int(next() % 2100) - 1070)));
        p.d(rt_pow(uniform(0.0, 4.0), uniform(-80.0, 80.0)));
        f.d(rt_floor(uniform(-1e7, 1e7)));
    }
    s.print("sin, random");
    e.print("exp, random");
    l.print("log, random");
    p.print("pow, random");
    f.print("floor, random");
}

} // namespace

int main() {
    set_x87_like_the_loader();
    palette_checks();
    sine_checks();
    camera_checks();
    math_checks();
    return 0;
}
