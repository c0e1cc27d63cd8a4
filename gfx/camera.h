// camera.h -- 2D camera over a large 8-bit picture: rotozoom renderer, parallax, shake, projection.
//
// A Camera shows a picture point (its centre, 16.16) at the middle of a viewport of the back
// buffer, zoomed (256 = one texel per pixel) and rotated (1024 units per turn). camera_render maps
// every viewport pixel back to a texel of a Texture with 16.16 stepping; camera_project maps a
// picture point to the screen so that overlays stay on the picture. Keyframes and following are in
// gfx/camera_keys.h. Everything runs on the main loop.
#pragma once

#include <cstdint>

// Treatment of texel coordinates outside the picture, per axis.
enum WrapMode : int32_t {
    WRAP_NONE = 0,     // outside: the fill colour (opaque) or untouched (transparent)
    WRAP_CLAMP = 1,    // both axes clamped to the edge
    WRAP_REPEAT = 2,   // both axes tiled
    WRAP_REPEAT_X = 3, // columns tiled, rows clamped
    WRAP_REPEAT_Y = 4, // columns clamped, rows tiled
};

// Texture coordinates are 16.16 and the texel grid must stay addressable with them.
constexpr int32_t TEXTURE_MAX_SIZE = 32767;

struct Texture {
    uint8_t* pixels; // width x height colour indexes, row-major; null when absent
    int32_t width;
    int32_t height;
    WrapMode wrap;
    int32_t fill;  // colour written where WRAP_NONE leaves the picture, opaque drawing only
    int32_t owned; // 1 when texture_create allocated pixels
};

struct Camera {
    int32_t center_x, center_y; // 16.16 picture point at the viewport centre
    int32_t zoom;               // 256 = one texel per pixel; clamped to 16..16384 for mapping
    int32_t angle;              // 1024 per turn
    int32_t view_x, view_y;     // top-left screen pixel of the viewport
    int32_t view_w, view_h;     // viewport size, never negative
    int32_t pivot_x, pivot_y;   // 16.16 parallax pivot
    int32_t shake;              // position shake amplitude in pixels, 0..32
    int32_t angle_shake;        // angle shake amplitude in angle units
    uint32_t time;              // tick of the last camera_animate / camera_follow; shake phase
    int32_t follow_x, follow_y; // 16.16 followed point
    int32_t dead_w, dead_h;     // follow dead zone in screen pixels
    int32_t half_life;          // follow smoothing half-life in ticks, 0 = none
    uint32_t follow_time;       // tick of the previous camera_follow
    int32_t follow_active;      // 0 until camera_follow has snapped to a target
};

constexpr int32_t CAMERA_ZOOM_MIN = 16;
constexpr int32_t CAMERA_ZOOM_MAX = 16384;

// sin over 1024 angle units with amplitude 1024: entry i = floor(1024 sin(2 pi i / 1024) + 0.5).
// Built by the first camera_init of the run.
extern int32_t camera_sine[1024];

// Allocates width x height zeroed bytes; wrap WRAP_NONE, fill 0, owned. 0 ok; 1 when the memory
// cannot be had or a size lies outside 1..TEXTURE_MAX_SIZE (the record then has no pixels).
int texture_create(Texture* tex, int32_t width, int32_t height);
// Releases the pixels when the texture owns them; the record is left without pixels either way.
void texture_free(Texture* tex);
void texture_set_wrap(Texture* tex, WrapMode wrap, int32_t fill);

// Full-screen viewport, centre (160, 100), zoom 256, angle 0, pivot (160, 100), no shake, time 0,
// follow state cleared. Builds camera_sine on first use.
void camera_init(Camera* cam);
// The rectangle is clipped to the 320x200 screen; sizes never negative.
void camera_set_viewport(Camera* cam, int32_t x, int32_t y, int32_t w, int32_t h);
// Centre in whole picture pixels; zoom and angle stored as given.
void camera_set_pose(Camera* cam, int32_t x, int32_t y, int32_t zoom, int32_t angle);
void camera_set_pivot(Camera* cam, int32_t x, int32_t y);
// Position amplitude clamped to 0..32 pixels; angle amplitude stored as given.
void camera_set_shake(Camera* cam, int32_t amplitude, int32_t angle_amplitude);

// The view after shake (driven by cam->time) and parallax (256 = 1.0 around the pivot): centre
// x, y in 16.16 and the angle. Both the renderer and the projection start from it.
void camera_effective_view(const Camera* cam, int32_t parallax, int32_t* x, int32_t* y,
                           int32_t* angle);

// The step numbers i in [0, n) with 0 <= a + i * s < limit (exact arithmetic) form the range
// [*first, *end), both within 0..n; it is empty when *end <= *first.
void span_clip(int32_t a, int32_t s, int32_t limit, int32_t n, int32_t* first, int32_t* end);

// Draws the viewport of back_buffer from the texture. transparent -1 draws every texel; 0..255
// leaves pixels whose texel has that index (and, with WRAP_NONE, those outside the picture)
// untouched. Writes nothing outside the viewport.
void camera_render(const Camera* cam, const Texture* tex, int32_t parallax, int32_t transparent);

// Screen position of picture pixel (x, y); 1 when it lies inside the viewport, else 0. The
// outputs are written in both cases.
int camera_project(const Camera* cam, int32_t parallax, int32_t x, int32_t y, int32_t* screen_x,
                   int32_t* screen_y);
