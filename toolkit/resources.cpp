// resources.cpp -- shared scene resources, interface colours and palette fades.
#include "toolkit/resources.h"

#include "gfx/draw.h"
#include "gfx/font.h"
#include "sound/sfx.h"
#include "toolkit/random.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

int32_t sine_table[1024];
// -1 means not loaded: acquire loads such a sound, and the chat panel skips it.
int sound_clic = -1;
int sound_bip = -1;
int sound_bourdon = -1;

// Row k is palette entry 240 + k in DAC levels 0..63; chat_draw uses these entry numbers as its
// colours.
const uint8_t ui_palette[16 * 3] = {
    5,  7,  11, // 240 panel body
    22, 26, 34, // 241 border, separator
    12, 15, 21, // 242 header band
    40, 44, 52, // 243 "Assistant"
    52, 54, 58, // 244 reply text, raised dots
    24, 27, 34, // 245 status word, resting dots
    14, 50, 40, // 246 status dot
    58, 60, 63, // 247 cursor
    0,  0,  0,  // 248 shadow
    63, 63, 63, // 249
    63, 10, 8,  // 250
    0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

static bool sine_built = false;

// Can be called by every scene: it creates only what is absent, but seeds the generator again each
// time. The table is built once and survives a release.
void scene_resources_acquire(uint32_t seed) {
    if (!sine_built) {
        for (int i = 0; i < 1024; i++)
            sine_table[i] = int32_t(std::floor(256.0 * std::sin(2.0 * M_PI * i / 1024.0) + 0.5));
        sine_built = true;
    }
    font_rom_init();
    if (!font_8x8.glyph_set) font_build_8x8();
    if (!font_8x16.glyph_set) font_build_8x16();
    if (!font_16x16.glyph_set) font_build_16x16();
    if (sound_clic < 0) sound_clic = sfx_load("audios\\clic.wav");
    if (sound_bip < 0) sound_bip = sfx_load("audios\\bip.wav");
    if (sound_bourdon < 0) sound_bourdon = sfx_load("audios\\bourdon.wav");
    rng_seed(seed);
}

void scene_setup_begin(uint32_t seed) {
    gfx_clear(0);
    video_present();
    scene_resources_acquire(seed);
}

void scene_resources_release() {
    // Goes through pointers so that the globals themselves return to -1; otherwise the next
    // acquire would keep a freed handle.
    for (int* h : {&sound_clic, &sound_bip, &sound_bourdon}) {
        if (*h >= 0) {
            sfx_free(*h);
            *h = -1;
        }
    }
    glyphset_free(&font_8x8.glyph_set);
    glyphset_free(&font_8x16.glyph_set);
    glyphset_free(&font_16x16.glyph_set);
}

void music_start_faded() {
    // Both fades are set before the resume, so that paused music does not come back at its old
    // level.
    music_fade_out(0);
    music_fade_in(1500);
    music_resume();
}

static int clamp_level(int level) {
    return level < 0 ? 0 : level > 256 ? 256 : level;
}

// Entries 0..239 follow both levels, while 240..255 come from ui_palette and follow only the
// master. The chat panel thus stays bright over a dimmed scene: at scene level 72 and master 256,
// a scene value of 63 becomes 17. Two levels of 256 leave the colours unchanged.
void palette_fade(const Palette scene, int scene_level, int master_level) {
    static Palette out;
    uint32_t s = uint32_t(clamp_level(scene_level)), m = uint32_t(clamp_level(master_level));
    uint32_t both = s * m;
    for (int i = 0; i < 240 * 3; i++) out[i] = uint8_t((scene[i] * both) >> 16);
    for (int i = 0; i < 16 * 3; i++) out[240 * 3 + i] = uint8_t((ui_palette[i] * m) >> 8);
    palette_set(out);
}

void scene_frame_end(const Palette scene, int scene_level, int master_level) {
    // The palette goes before the picture, so that its colours do not lag a frame behind.
    palette_fade(scene, scene_level, master_level);
    video_present();
}

void palette_put(Palette pal, int i, uint8_t r, uint8_t g, uint8_t b) {
    pal[3 * i] = r;
    pal[3 * i + 1] = g;
    pal[3 * i + 2] = b;
}

int palette_load_range(const char* name, Palette pal, int first, int last) {
    // On failure pal is left untouched and the loader's code is passed on. On success the load has
    // also replaced loaded_palette and the displayed palette, not just the range asked for.
    int r = palette_load_file(name);
    if (r != 0) return r;
    if (first < 0) first = 0;
    if (last > 255) last = 255;
    // An empty or reversed range copies nothing and still counts as success.
    if (first <= last)
        std::memcpy(pal + 3 * first, loaded_palette + 3 * first, size_t(3 * (last - first + 1)));
    return 0;
}

void palette_gradient(Palette pal, int first, int count, int r0, int g0, int b0, int r1, int g1,
                      int b1) {
    // Dividing by count - 1 makes the last entry reach the end colour: 5 entries from 0 to 40 step
    // by 10. A single entry gets the start colour, without a division by zero.
    int d = count > 1 ? count - 1 : 1;
    for (int i = 0; i < count; i++) {
        int e = first + i;
        // Skipped entries still advance i, so a gradient partly outside the palette keeps its
        // slope.
        if (e < 0 || e > 255) continue; // entries outside the palette are not written
        pal[3 * e] = uint8_t(r0 + i * (r1 - r0) / d);
        pal[3 * e + 1] = uint8_t(g0 + i * (g1 - g0) / d);
        pal[3 * e + 2] = uint8_t(b0 + i * (b1 - b0) / d);
    }
}

// Phase 0 rises and phase 2 falls with permille, 500 giving 128 in both; any other phase holds
// 256. A permille above 1000 is not clamped here, but palette_fade limits the levels it gets.
int phase_level(uint32_t phase, uint32_t permille) {
    uint32_t v = permille * 256 / 1000;
    if (phase == 0) return int(v);
    if (phase == 2) return int(256 - v);
    return 256;
}
