// icons.h -- the program's icon in the sizes of a desktop's icon theme (mkmedia --icons).
#pragma once

#include "media.h"

#include <vector>

// A square picture with alpha: size x size pixels of red, green, blue and alpha bytes, row by row.
struct Icon {
    int size = 0;
    Bytes rgba;
};

// The icon at 16, 32, 48, 64, 128 and 256 pixels, in that order.
std::vector<Icon> make_icons();
