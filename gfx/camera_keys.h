// camera_keys.h -- moving a Camera over time: keyframe tables with easing and splines, and
// following a target with a dead zone and exponential smoothing.
//
// camera_animate and camera_follow store the time they are given in the camera's time field,
// which also drives the shake of the renderer. Everything runs on the main loop.
#pragma once

#include "gfx/camera.h"

#include <cstdint>

// Easing of the segment from a key to the next. Any other value behaves as EASE_LINEAR.
enum Easing : uint32_t {
    EASE_LINEAR = 0,
    EASE_IN = 1,     // starts slowly (quadratic)
    EASE_OUT = 2,    // ends slowly (quadratic)
    EASE_SMOOTH = 3, // smoothstep
    EASE_HOLD = 4,   // stays on the key until the next key's time
    EASE_SPLINE = 5, // cubic Hermite through the neighbouring keys
};

// One keyframe; a table lists keys in ascending time.
struct CameraKey {
    uint32_t time; // tick at which the camera has exactly these values
    int32_t x, y;  // centre in whole picture pixels
    int32_t zoom;  // zoom, 256 = one texel per pixel
    int32_t angle; // 1024 per turn
    Easing easing; // of the segment from this key to the next
};

// Eased fraction of f (0..4095, in 1/4096) as a fraction in 1/4096; f is held to 0..4096.
int32_t camera_ease(int32_t f, Easing easing);

// Dead zone in screen pixels and smoothing half-life in ticks; values <= 0 are stored as 0.
void camera_set_follow(Camera* cam, int32_t dead_w, int32_t dead_h, int32_t half_life);
// The next camera_follow snaps to its target.
void camera_reset_follow(Camera* cam);
// Moves the centre toward the target (whole picture pixels) seen at tick t.
void camera_follow(Camera* cam, int32_t target_x, int32_t target_y, uint32_t t);
// Sets centre, zoom and angle from the key table at tick t; a count below 1 only sets the time.
void camera_animate(Camera* cam, const CameraKey* keys, int32_t count, uint32_t t);
