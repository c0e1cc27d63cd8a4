// camera_math.h -- the camera's fixed-point arithmetic, shared by the renderer and the keyframes:
// 32-bit products and sums that wrap around instead of overflowing, and the zoom's bounds.
#pragma once

#include "gfx/camera.h"

#include <cstdint>

inline int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrap_sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrap_mul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// The zoom within CAMERA_ZOOM_MIN..CAMERA_ZOOM_MAX.
inline int32_t camera_clamp_zoom(int32_t zoom) {
    if (zoom < CAMERA_ZOOM_MIN) return CAMERA_ZOOM_MIN;
    if (zoom > CAMERA_ZOOM_MAX) return CAMERA_ZOOM_MAX;
    return zoom;
}
