// resources.h -- what every scene shares: the sine table, built-in fonts and interface sounds,
// the interface colours and the palette fade under a master level.
#pragma once

#include "video/video.h"

#include <cstdint>

// entry i = floor(256 sin(2 pi i / 1024) + 0.5): -256..256 over one turn of 1024 units.
extern int32_t sine_table[1024];
// The chat panel's sounds: "audios\\clic.wav", "audios\\bip.wav", "audios\\bourdon.wav" (-1: none).
extern int sound_clic;
extern int sound_bip;
extern int sound_bourdon;
// The 16 interface colours shown at entries 240..255 in every scene.
extern const uint8_t ui_palette[16 * 3];

// First thing in every scene setup: builds what is missing, re-seeds the random generator.
void scene_resources_acquire(uint32_t seed);
// The start of every scene setup: a black frame presented, then scene_resources_acquire(seed).
void scene_setup_begin(uint32_t seed);
// Called by the last scene's cleanup: frees the interface sounds and the built-in glyph sets.
void scene_resources_release();
// The music from silence to full over 1.5 s.
void music_start_faded();
// Screen palette = scene entries 0..239 x scene level x master level, interface entries 240..255
// x master level (levels 0..256, clamped); uploaded at the next retrace.
void palette_fade(const Palette scene, int scene_level, int master_level);
// The end of every scene frame: palette_fade of the scene's palette, then video_present.
void scene_frame_end(const Palette scene, int scene_level, int master_level);
// Stores entry i of a scene palette as (r, g, b); the screen shows it through palette_fade.
void palette_put(Palette pal, int i, uint8_t r, uint8_t g, uint8_t b);
// Copies entries first..last of a .pal file into pal: 0, or palette_load_file's failure (1, 2).
int palette_load_range(const char* name, Palette pal, int first, int last);
// count entries from (r0, g0, b0) to (r1, g1, b1), integer steps.
void palette_gradient(Palette pal, int first, int count, int r0, int g0, int b0, int r1, int g1,
                      int b1);
// Fade level of a scene phase: rising in the intro, falling in the outro, full in the body.
int phase_level(uint32_t phase, uint32_t permille);
