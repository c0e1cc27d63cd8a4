// scene01.h -- a window on scene 1's state for the tests: its three operations, the network it
// built, its drops and the small rules of its frame. The show itself only uses scene01_entry.
#pragma once

#include <cstdint>

void scene01_setup();
void scene01_frame(uint32_t elapsed, uint32_t phase, uint32_t permille);
void scene01_cleanup();

struct Scene01Node {
    int32_t base_x, base_y, phase, x, y;
};
struct Scene01Link {
    int first, second;
};
struct Scene01Drop {
    int active;
    int32_t x;     // pixels
    int32_t y;     // 1/16 pixel
    int32_t speed; // 1/16 pixel per frame
};
constexpr int SCENE01_NODES = 16;
constexpr int SCENE01_MAX_LINKS = 40;
constexpr int SCENE01_DROPS = 12;

const Scene01Node* scene01_nodes();
const Scene01Link* scene01_links();
int scene01_link_count();
Scene01Drop* scene01_drops();
uint32_t scene01_next_drop_ms();
int scene01_has_picture();
// Frees the picture buffer as if setup had found no memory for it.
void scene01_forget_picture();
int scene01_burp_handle();
const uint8_t* scene01_palette(); // the scene's own 256 entries, before the fade

// Master level of a frame: black for a second, then a one-second fade-in, then the phase's.
int scene01_master_level(uint32_t elapsed, uint32_t phase, uint32_t permille);
// A link line with colours 16 + (k mod 16) along it.
void scene01_link_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// One drop into the first free record when its time has come (o = heart centre y).
void scene01_drops_spawn(uint32_t ms, int32_t o);
// Falls, frees and draws the active drops.
void scene01_drops_step();
