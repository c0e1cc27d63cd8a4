// scene01_png.h -- writes the frame buffer with the screen palette as a PNG file, to look at
// chosen frames of a scene by eye.
#pragma once

#include <string>

// back_buffer through palette_get_shadow (6-bit levels scaled to 8 bits), as an RGB PNG.
bool scene_png_write(const std::string& path);
