// palette_level.h -- float to integer conversion shared by the palette operations.
#pragma once

#include <climits>
#include <cmath>

// (int)v, truncating towards zero; a value beyond the int range saturates and NaN gives 0, so a
// wild interpolation factor cannot make the conversion undefined.
inline int palette_truncate(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return INT_MAX;
    if (v <= -2147483648.0f) return INT_MIN;
    return int(v);
}
