// camera_keys.cpp -- keyframe animation and target following of the camera.
#include "gfx/camera_keys.h"
#include "gfx/camera_math.h"

#include <cmath>

namespace {

// floor(v + 0.5) into 32 bits, saturating where a wild key table would overflow.
int32_t round_to_int32(double v) {
    // A value ending in exactly one half goes up, so 2.5 gives 3 and -2.5 gives -2.
    const double r = std::floor(v + 0.5);
    // The negated test also catches NaN, which would fail a plain comparison and reach a cast with
    // no defined result.
    if (!(r > -2147483648.0)) return INT32_MIN;
    if (r >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(r);
}

// The four spline channels of a key: centre x and y, log zoom (a zoom <= 0 counts as 1), angle.
struct Channels {
    double v[4];
};

// Working in log zoom makes the spline blend zooms by ratio. The angle is not reduced to one turn,
// so keys 0 and 2048 make two full turns.
Channels key_channels(const CameraKey& k) {
    return Channels{{static_cast<double>(k.x), static_cast<double>(k.y),
                     k.zoom > 0 ? std::log(static_cast<double>(k.zoom)) : 0.0,
                     static_cast<double>(k.angle)}};
}

// Slopes at key j (per tick): the central difference of its neighbours when both segments around
// j are spline segments of positive length, else zero.
Channels key_slopes(const CameraKey* keys, int32_t count, int32_t j) {
    Channels s{{0.0, 0.0, 0.0, 0.0}};
    // The end keys have only one neighbour. This test also keeps the j - 1 and j + 1 reads inside
    // the table.
    if (j <= 0 || j >= count - 1) return s;
    const CameraKey& prev = keys[j - 1];
    const CameraKey& cur = keys[j];
    const CameraKey& next = keys[j + 1];
    if (prev.easing != EASE_SPLINE || cur.easing != EASE_SPLINE) return s;
    if (!(prev.time < cur.time && cur.time < next.time)) return s;
    const Channels a = key_channels(prev);
    const Channels b = key_channels(next);
    const double span = static_cast<double>(next.time) - static_cast<double>(prev.time);
    for (int c = 0; c < 4; c++) s.v[c] = (b.v[c] - a.v[c]) / span;
    return s;
}

// Needs b + 1 < count and keys[b].time <= t < keys[b + 1].time, which camera_animate establishes
// first; hence d is positive and h lies in [0, 1).
void animate_spline(Camera* cam, const CameraKey* keys, int32_t count, int32_t b, uint32_t t) {
    const double d = static_cast<double>(keys[b + 1].time - keys[b].time);
    const double h = static_cast<double>(t - keys[b].time) / d;
    const double h2 = h * h, h3 = h2 * h;
    // Hermite weights: at h = 0 only h00 is nonzero, so the key is hit exactly. At h = 0.5 they
    // are 0.5, 0.125, 0.5 and -0.125.
    const double h00 = 2 * h3 - 3 * h2 + 1;
    const double h10 = h3 - 2 * h2 + h;
    const double h01 = -2 * h3 + 3 * h2;
    const double h11 = h3 - h2;
    const Channels p0 = key_channels(keys[b]);
    const Channels p1 = key_channels(keys[b + 1]);
    const Channels m0 = key_slopes(keys, count, b);
    const Channels m1 = key_slopes(keys, count, b + 1);
    double v[4];
    // Slopes are per tick while h runs over the whole segment, so d rescales them.
    for (int c = 0; c < 4; c++)
        v[c] = h00 * p0.v[c] + h10 * d * m0.v[c] + h01 * p1.v[c] + h11 * d * m1.v[c];
    // A spline can overshoot its keys, so the zoom is bounded here, before exp can grow it out of
    // range.
    const double log_min = std::log(static_cast<double>(CAMERA_ZOOM_MIN));
    const double log_max = std::log(static_cast<double>(CAMERA_ZOOM_MAX));
    const double log_zoom = v[2] < log_min ? log_min : (v[2] > log_max ? log_max : v[2]);
    cam->center_x = round_to_int32(v[0] * 65536.0);
    cam->center_y = round_to_int32(v[1] * 65536.0);
    cam->zoom = round_to_int32(std::exp(log_zoom));
    cam->angle = round_to_int32(v[3]);
}

} // namespace

// Holding f to 4096 keeps the products within 32 bits. For f = 1024, EASE_IN gives 256, EASE_OUT
// 1792 and EASE_SMOOTH 640.
int32_t camera_ease(int32_t f, Easing easing) {
    if (f < 0) f = 0;
    if (f > 4096) f = 4096;
    switch (easing) {
    case EASE_IN: return (f * f) >> 12;
    case EASE_OUT: return 4096 - (((4096 - f) * (4096 - f)) >> 12);
    case EASE_SMOOTH: return (((f * f) >> 12) * (12288 - 2 * f)) >> 12;
    case EASE_HOLD: return 0;
    default: return f;
    }
}

void camera_animate(Camera* cam, const CameraKey* keys, int32_t count, uint32_t t) {
    cam->time = t;
    if (count < 1 || !keys) return;
    // b becomes the last key reached by t; among keys sharing a time the later one wins. Before
    // the first key it stays 0.
    int32_t b = 0;
    while (b + 1 < count && t >= keys[b + 1].time) b++;
    const CameraKey& k0 = keys[b];
    // This must precede the code below, which reads keys[b + 1] and subtracts k0.time from t
    // unsigned.
    if (b == count - 1 || t < k0.time || k0.easing == EASE_HOLD) {
        camera_set_pose(cam, k0.x, k0.y, k0.zoom, k0.angle);
        return;
    }
    if (k0.easing == EASE_SPLINE) {
        animate_spline(cam, keys, count, b, t);
        return;
    }
    // Here k0.time <= t < k1.time, so the segment has a positive length and f stays in 0..4095.
    const CameraKey& k1 = keys[b + 1];
    const uint32_t f = ((t - k0.time) * 4096u) / (k1.time - k0.time);
    const int32_t e = camera_ease(static_cast<int32_t>(f), k0.easing);
    // The factor 16 turns 1/4096 into 1/65536: from 100 to 140 with e = 256 the offset is 163840,
    // or 2.5 pixels. Intermediate wrapping cancels out if the final sum fits.
    cam->center_x =
        wrap_add(wrap_mul(k0.x, 65536), wrap_mul(wrap_mul(wrap_sub(k1.x, k0.x), e), 16));
    cam->center_y =
        wrap_add(wrap_mul(k0.y, 65536), wrap_mul(wrap_mul(wrap_sub(k1.y, k0.y), e), 16));
    // Equal zooms stay exact without a trip through log and exp. A zoom of zero or below has no
    // logarithm, so the first key's zoom holds for the segment.
    if (k0.zoom == k1.zoom || k0.zoom <= 0 || k1.zoom <= 0) {
        cam->zoom = k0.zoom;
    } else {
        // Geometric: equal steps of time multiply the zoom by equal factors.
        const double ratio = static_cast<double>(k1.zoom) / static_cast<double>(k0.zoom);
        // From 256 to 1024, e = 2048 gives 512.
        cam->zoom = round_to_int32(k0.zoom * std::exp(std::log(ratio) * e / 4096.0));
    }
    // The turn follows the numeric difference, not the shorter way round: 1000 to 10 turns back
    // 990 units.
    cam->angle = wrap_add(k0.angle, wrap_mul(wrap_sub(k1.angle, k0.angle), e) >> 12);
}

void camera_set_follow(Camera* cam, int32_t dead_w, int32_t dead_h, int32_t half_life) {
    cam->dead_w = dead_w > 0 ? dead_w : 0;
    cam->dead_h = dead_h > 0 ? dead_h : 0;
    cam->half_life = half_life > 0 ? half_life : 0;
}

void camera_reset_follow(Camera* cam) {
    cam->follow_active = 0;
}

// The position lives in follow_x and follow_y and overwrites the centre on each call, so a centre
// set elsewhere in between is lost. Zoom and angle are only read.
void camera_follow(Camera* cam, int32_t target_x, int32_t target_y, uint32_t t) {
    cam->time = t;
    // A tick earlier than the previous one snaps too, since the unsigned elapsed time would
    // otherwise become huge.
    if (cam->follow_active == 0 || t < cam->follow_time) {
        cam->follow_x = static_cast<int32_t>(static_cast<uint32_t>(target_x) << 16);
        cam->follow_y = static_cast<int32_t>(static_cast<uint32_t>(target_y) << 16);
        cam->follow_active = 1;
    } else {
        // The clamp keeps z at 1/16 or more, so the divisions by z below are defined.
        const double z = camera_clamp_zoom(cam->zoom) / 256.0;
        const uint32_t a = static_cast<uint32_t>(cam->angle);
        // Cosine is the sine a quarter turn (256 units) ahead; the mask also brings negative
        // angles into the table. camera_init must have built it.
        const double cos_a = camera_sine[(a + 256) & 1023] / 1024.0;
        const double sin_a = camera_sine[a & 1023] / 1024.0;
        const double dx = target_x - cam->follow_x / 65536.0;
        const double dy = target_y - cam->follow_y / 65536.0;
        // The target's offset from the viewport centre on the screen.
        double ox = z * (cos_a * dx - sin_a * dy);
        double oy = z * (sin_a * dx + cos_a * dy);
        // Only the part beyond the dead zone moves the camera.
        const double half_w = cam->dead_w / 2.0;
        const double half_h = cam->dead_h / 2.0;
        // With dead_w = 40, an offset of 50 leaves 30 and one of -15 leaves 0.
        ox = ox > half_w ? ox - half_w : (ox < -half_w ? ox + half_w : 0.0);
        oy = oy > half_h ? oy - half_h : (oy < -half_h ? oy + half_h : 0.0);
        if (cam->half_life > 0) {
            // Half of the remaining distance every half_life ticks.
            const double elapsed = static_cast<double>(t - cam->follow_time);
            // With half_life 10, 20 elapsed ticks give k = 0.75. Two calls 10 ticks apart leave
            // the same quarter for a resting target, so the call rate hardly matters.
            const double k = 1.0 - std::pow(0.5, elapsed / cam->half_life);
            ox *= k;
            oy *= k;
        }
        // The inverse rotation and zoom take the screen offset back to picture pixels.
        const double du = (cos_a * ox + sin_a * oy) / z;
        const double dv = (-sin_a * ox + cos_a * oy) / z;
        cam->follow_x = wrap_add(cam->follow_x, round_to_int32(du * 65536.0));
        cam->follow_y = wrap_add(cam->follow_y, round_to_int32(dv * 65536.0));
    }
    cam->follow_time = t;
    cam->center_x = cam->follow_x;
    cam->center_y = cam->follow_y;
}
