// placeholder.h -- the stand-in drawn by a scene that is not written yet: the whole screen in the
// scene's own colour and one progress bar per phase, so that the show runs with its real timing.
#pragma once

#include <cstdint>

// A placeholder scene's look: the palette index it fills the screen with and that index's colour
// (6-bit VGA components). Colour 15 is the bars' white, colour 0 black.
struct PlaceholderLook {
    uint8_t colour;
    uint8_t rgb[3];
};

// scene_setup of a placeholder: sets colours 0, `look->colour` and 15 over the current palette,
// clears back_buffer to colour 0 and presents it.
void placeholder_setup(const PlaceholderLook* look);

// scene_frame of a placeholder: the screen in `look->colour`, the bar of `phase` filled to
// `permille`, then video_present.
void placeholder_frame(const PlaceholderLook* look, uint32_t phase, uint32_t permille);
