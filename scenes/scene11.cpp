// scene11.cpp -- scene 11, the closing credits: three cards on black, each fading in and out:
// the author's name in rainbow letters whose colours keep cycling, "MUSIQUE" over the composer's
// name, and the build date and time. The music fades out over the scene, and the cleanup lets go
// of the music and of the shared resources, so that the show can start again from scene 1.
#include "scenes/scene11.h"

#include "core/build_stamp.h"
#include "gfx/draw.h"
#include "gfx/font.h"
#include "scenes/scenes.h"
#include "sound/sfx.h"
#include "toolkit/resources.h"
#include "video/video.h"

#include <cstdlib>
#include <cstring>

const SceneTiming scene11_timing = {966, 0, 0};

namespace {

constexpr uint32_t SEED = 1302;
constexpr uint32_t CARD_MS = 4600;
constexpr uint32_t CARD_FADE_MS = 300;
constexpr uint32_t MUSIC_FADE_AT = 6300;
constexpr uint32_t MUSIC_FADE_MS = 7000;
constexpr int HUES = 160;

// Single-byte texts in the credits font's Latin-1 layout: drawn code by code, no conversion.
const char* const CREDITS[3] = {"QUORVANDE", "MUSIQUE", "ZIMBRALE"};

struct SceneState {
    Palette pal;
    GlyphSet glyphs;
    int glyphs_present;
    Font font;
    char stamp[SCENE11_STAMP_SIZE];
    int music_faded;
};

SceneState st = {{}, {}, 0, {1, nullptr, 16}, {}, 0};

// A fully saturated hue wheel over 160 entries: six segments of 64 steps, red to red.
void build_palette() {
    std::memset(st.pal, 0, sizeof st.pal);
    for (int k = 0; k < HUES; k++) {
        const int v = 384 * k / HUES;
        const uint8_t s = uint8_t(v % 64);
        const uint8_t f = uint8_t(63 - s);
        const int i = SCENE11_RAINBOW + k;
        switch (v / 64) {
        case 0: palette_put(st.pal, i, 63, s, 0); break;
        case 1: palette_put(st.pal, i, f, 63, 0); break;
        case 2: palette_put(st.pal, i, 0, 63, s); break;
        case 3: palette_put(st.pal, i, 0, f, 63); break;
        case 4: palette_put(st.pal, i, s, 0, 63); break;
        default: palette_put(st.pal, i, 63, 0, f); break;
        }
    }
    palette_put(st.pal, SCENE11_WHITE, 63, 63, 63);
}

void free_glyphs() {
    std::free(st.glyphs.data);
    st.glyphs.data = nullptr;
    st.glyphs_present = 0;
    st.font.glyph_set = nullptr;
}

void scene_setup() {
    gfx_clear(0);
    video_present();
    scene11_build_stamp(st.stamp, build_date, build_time);
    scene_resources_acquire(SEED);
    st.font = {1, &st.glyphs, 16};
    st.glyphs_present = glyphset_init(&st.glyphs, GLYPH_16X16) == 0;
    if (st.glyphs_present)
        font_build_credits(&st.glyphs);
    else
        free_glyphs();
    build_palette();
    st.music_faded = 0;
    palette_fade(st.pal, 256, 0);
}

void draw_name(uint32_t ms) {
    const char* name = CREDITS[0];
    const int letters = int(std::strlen(name));
    const int x0 = (SCREEN_W - 16 * letters) / 2;
    for (int i = 0; i < letters; i++)
        font_draw_char(x0 + 16 * i, 92, uint8_t(name[i]), scene11_letter_colour(ms, i, letters),
                       &st.font);
}

void scene_frame(uint32_t t, uint32_t, uint32_t) {
    const uint32_t ms = t * 1000 / 70;
    if (ms >= MUSIC_FADE_AT && !st.music_faded) {
        st.music_faded = 1;
        music_fade_out(MUSIC_FADE_MS);
    }
    uint32_t u = 0;
    const int card = scene11_card(ms, &u);
    const int level = scene11_card_level(u);
    gfx_clear(0);
    if (st.glyphs_present) {
        if (card == 0) {
            draw_name(ms);
        } else if (card == 1) {
            font_draw_text_centred(78, CREDITS[1], SCENE11_WHITE, &st.font);
            font_draw_text_centred(106, CREDITS[2], SCENE11_WHITE, &st.font);
        } else {
            font_draw_text_centred(184, st.stamp, SCENE11_WHITE, &font_8x8);
        }
    }
    scene_frame_end(st.pal, level, 256);
}

// The last scene lets go of what the show shares; the next pass loads it all again.
void scene_cleanup() {
    free_glyphs();
    music_unload();
    scene_resources_release();
}

SceneRunner runner = {&scene11_timing, scene_setup, scene_frame, scene_cleanup};

char at_or_space(const char* s, int i) {
    if (!s) return ' ';
    for (int k = 0; k < i; k++)
        if (!s[k]) return ' ';
    return s[i] ? s[i] : ' ';
}

} // namespace

void scene11_entry() {
    scene_runner_step(&runner);
}

int scene11_card(uint32_t ms, uint32_t* into) {
    uint32_t n = ms / CARD_MS;
    if (n > 2) n = 2;
    *into = ms - CARD_MS * n;
    return int(n);
}

int scene11_card_level(uint32_t u) {
    if (u < CARD_FADE_MS) return int(u * 256 / CARD_FADE_MS);
    if (u < CARD_MS - CARD_FADE_MS) return 256;
    if (u <= CARD_MS) return int((CARD_MS - u) * 256 / CARD_FADE_MS);
    return 0;
}

uint8_t scene11_letter_colour(uint32_t ms, int i, int letters) {
    if (letters < 1) letters = 1;
    const uint32_t h = (53 * ms / 1000) % HUES;
    const uint32_t q = uint32_t(HUES / letters);
    return uint8_t(SCENE11_RAINBOW + (h + uint32_t(i) * q) % HUES);
}

// The compiler writes the date as "Mmm dd yyyy" (the day padded with a space) and the time as
// "hh:mm:ss". Characters missing from a shorter text read as spaces.
void scene11_build_stamp(char out[SCENE11_STAMP_SIZE], const char* date, const char* time) {
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    auto d = [&](int i) { return at_or_space(date, i); };
    auto t = [&](int i) { return at_or_space(time, i); };
    int month = 13;
    for (int m = 0; m < 12; m++)
        if (d(0) == months[3 * m] && d(1) == months[3 * m + 1] && d(2) == months[3 * m + 2]) {
            month = m + 1;
            break;
        }
    out[0] = d(4) == ' ' ? '0' : d(4);
    out[1] = d(5);
    out[2] = '/';
    out[3] = char('0' + month / 10);
    out[4] = char('0' + month % 10);
    out[5] = '/';
    for (int k = 0; k < 4; k++) out[6 + k] = d(7 + k);
    out[10] = ' ';
    out[11] = '-';
    out[12] = ' ';
    out[13] = t(0);
    out[14] = t(1);
    out[15] = ':';
    out[16] = t(3);
    out[17] = t(4);
    out[18] = 0;
}

void scene11_setup() {
    scene_setup();
}
void scene11_frame(uint32_t elapsed, uint32_t phase, uint32_t permille) {
    scene_frame(elapsed, phase, permille);
}
void scene11_cleanup() {
    scene_cleanup();
}
const char* scene11_stamp() {
    return st.stamp;
}
const uint8_t* scene11_palette() {
    return st.pal;
}
const Font* scene11_font() {
    return &st.font;
}
int scene11_music_faded() {
    return st.music_faded;
}
void scene11_forget_font() {
    free_glyphs();
}
