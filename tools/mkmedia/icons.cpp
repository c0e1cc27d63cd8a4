// icons.cpp -- the program's icon for desktop menus (mkmedia --icons), cut from the router picture
// of the first scene.
//
// Each small icon (16, 32, 48 and 64 pixels) is one square of the picture around the router, shrunk
// by a whole factor: an icon pixel is the mean colour of one exact block of picture pixels, so no
// colour bleeds from one block into the next. The large icons (128 and 256) are the 64-pixel one
// enlarged by whole factors, nearest neighbour: the picture's pixels stay sharp blocks, as on the
// screen the show was made for. The corners are cut round, fully transparent or fully opaque.
#include "icons.h"

namespace {

// The square of the picture an icon shows: its top-left corner and side, in picture pixels.
struct Cut {
    int x, y, side;
};

// The router from the antennas' tips down to the cables on the desk: 192 pixels, which 16, 32, 48
// and 64 divide.
constexpr Cut WHOLE = {64, 0, 192};

uint8_t dac8(uint8_t v6) {
    return static_cast<uint8_t>((v6 & 63) * 255 / 63);
}

// The picture's `cut` shrunk to size x size pixels (cut.side a multiple of size), opaque.
Icon shrink(const Picture& pic, Cut cut, int size) {
    Icon icon{size, Bytes(static_cast<size_t>(size) * size * 4)};
    const int f = cut.side / size;
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            int sum[3] = {0, 0, 0};
            for (int v = 0; v < f; v++) {
                for (int u = 0; u < f; u++) {
                    const Rgb c = pic.pal[pic.get(cut.x + x * f + u, cut.y + y * f + v)];
                    sum[0] += dac8(c.r);
                    sum[1] += dac8(c.g);
                    sum[2] += dac8(c.b);
                }
            }
            uint8_t* px = &icon.rgba[(static_cast<size_t>(y) * size + x) * 4];
            for (int k = 0; k < 3; k++)
                px[k] = static_cast<uint8_t>((sum[k] + f * f / 2) / (f * f));
            px[3] = 255;
        }
    }
    return icon;
}

// Clears the pixels outside a rounded square whose corner radius is size / 8: a pixel stays when
// its centre lies within the radius of the corner circle's centre.
void round_corners(Icon& icon) {
    const int n = icon.size, r = n / 8;
    for (int y = 0; y < n; y++) {
        for (int x = 0; x < n; x++) {
            const int cx = x < r ? r : (x >= n - r ? n - r : -1);
            const int cy = y < r ? r : (y >= n - r ? n - r : -1);
            if (cx < 0 || cy < 0) continue;
            const int dx = 2 * x + 1 - 2 * cx, dy = 2 * y + 1 - 2 * cy; // in half pixels
            if (dx * dx + dy * dy > 4 * r * r) {
                uint8_t* px = &icon.rgba[(static_cast<size_t>(y) * n + x) * 4];
                px[0] = px[1] = px[2] = px[3] = 0;
            }
        }
    }
}

// Every pixel of `icon` copied to a factor x factor block.
Icon enlarge(const Icon& icon, int factor) {
    const int n = icon.size * factor;
    Icon out{n, Bytes(static_cast<size_t>(n) * n * 4)};
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++)
            for (int k = 0; k < 4; k++)
                out.rgba[(static_cast<size_t>(y) * n + x) * 4 + k] =
                    icon.rgba[(static_cast<size_t>(y / factor) * icon.size + x / factor) * 4 + k];
    return out;
}

Icon small_icon(const Picture& pic, int size) {
    Icon icon = shrink(pic, WHOLE, size);
    round_corners(icon);
    return icon;
}

} // namespace

std::vector<Icon> make_icons() {
    const Picture routeur = make_routeur();
    const Icon i64 = small_icon(routeur, 64);
    std::vector<Icon> icons;
    for (int size : {16, 32, 48}) icons.push_back(small_icon(routeur, size));
    icons.push_back(i64);
    icons.push_back(enlarge(i64, 2));
    icons.push_back(enlarge(i64, 4));
    return icons;
}
