// scene04.cpp -- scene 4: a toast. Two glasses of shimmering drink slide together three times and
// clink with a burst of sparks; then emoticons rise out of them like bubbles, swaying, some
// tagged, and turn into emails and finally into flashing demons while the poem is typed in the
// top-left corner; the assistant's panel answers from tick 1015.
#include "scenes/scene04.h"

#include "gfx/draw.h"
#include "gfx/font.h"
#include "gfx/text.h"
#include "scenes/scenes.h"
#include "sound/sfx.h"
#include "toolkit/chat.h"
#include "toolkit/effects.h"
#include "toolkit/resources.h"

#include <cstring>

// Keeps one state, st, that setup fills and each frame advances before drawing from it. A clink
// records its tick and place, and the sparks are derived from that tick. Births put emoticons into
// free slots; drawing them also moves them and frees those that have left the top, so it has to
// happen once per frame. The glasses' positions and each emoticon's picture are computed from the
// time, with no stored stage. Clinks are handled before the sparks are drawn, so the burst shows
// in the same frame as its sound.
const SceneTiming scene04_timing = {2241, 56, 70};

namespace {

constexpr uint32_t SEED = 0x7A7A;
constexpr uint32_t PANEL_TICK = 1015; // 14500 ms
constexpr int PANEL_MS = 17520;       // from the panel's opening to the scene's end
constexpr uint32_t CLINK_MS[SCENE04_CLINKS] = {1500, 3700, 5900};
constexpr int32_t CLINK_REACH = 700; // ms either side of a clink while the glasses move
constexpr uint32_t FIRST_EMOTICON_MS = 6000, EMOTICON_GAP_MS = 480, LAST_EMOTICON_MS = 13000;
constexpr uint32_t TAGS_MS = 6300;
constexpr uint32_t SHIMMER_TICKS = 4;
constexpr uint32_t SPARK_TICKS = 16;

constexpr uint32_t LINE_START[SCENE04_LINES] = {800, 3000, 5200, 6300, 8800};
const char* const POEM[SCENE04_LINES] = {
    "Je trinque.",
    "Je trinque à.",
    "Je trinque à la santé de tous",
    "les #émoticones,",
    "émaux tiquetés, démons étiquetés.",
};
const char* const TAGS[3] = {"#émoticone", "#émail", "#démon"};
const char* const REPLY =
    "Je ne comprends pas la signification de cette phrase. Il semble qu'il y a des mots "
    "inventés ou des termes utilisés de manière incorrecte. Il est important de communiquer de "
    "manière claire et concise pour que je puisse vous aider. Si vous avez une question ou une "
    "demande, je suis à votre disposition.";

// Palette entries.
constexpr uint8_t C_BACK = 1, C_OUTLINE = 2, C_SHINE = 3, C_LINE_NOW = 4, C_LINE_DONE = 5,
                  C_TAG_BACK = 6, C_TAG_TEXT = 7, C_TAG_LINE = 8, C_DRINK = 16, C_BUBBLE = 24;
constexpr int SHEET_FIRST = 160, SHEET_LAST = 239;
constexpr int SHEET_W = 256, SHEET_H = 96;

// The sprite sheet's 32x32 cells (8 a row) and 8x8 spark frames.
constexpr int CELL_SMILE = 8, CELL_BLINK = 9, CELL_EMAIL = 12, CELL_DEMON = 14;
// Eight frames of 8 pixels from here end exactly at the sheet's width of 256, so spark frames must
// stay within 0..7.
constexpr int SPARK_X = 192;

Scene04State st;

// Moves the drink's eight colours one place towards the lower index in the scene's own palette
// only: the frame's palette_fade shows them at the frame's levels. palette_rotate_down would also
// put the undimmed palette on the screen, and where the palette goes straight to the DAC it would
// show for a whole refresh, during the fades and under the panel.
void rotate_drink() {
    uint8_t* first = st.palette + 3 * C_DRINK;
    uint8_t saved[3];
    std::memcpy(saved, first, 3);
    std::memmove(first, first + 3, 3 * 7);
    std::memcpy(first + 3 * 7, saved, 3);
}

// Each clink fires once, on the first frame at or after its time, even without a sample. The
// sparks start at x 160, midway between the glasses.
void clinks(uint32_t t, uint32_t ms) {
    for (int j = 0; j < SCENE04_CLINKS; j++) {
        if (st.clinked[j] || ms < CLINK_MS[j]) continue;
        st.clinked[j] = 1;
        if (st.clink >= 0) sfx_play(st.clink);
        st.spark_x = 160;
        st.spark_y = 114;
        st.clink_tick = t;
        st.clink_seen = 1;
    }
}

void emoticon_birth(uint32_t ms) {
    if (ms < st.next_emoticon_ms || ms >= LAST_EMOTICON_MS) return;
    // Set before a slot is looked for, so when all slots are taken this birth is skipped and the
    // next try comes 480 ms later.
    st.next_emoticon_ms = ms + EMOTICON_GAP_MS;
    for (Scene04Emoticon& e : st.emoticons) {
        if (e.active) continue;
        e.active = 1;
        // Births alternate between the resting centres of the left and right glass; the count only
        // grows when a slot was found.
        e.base_x = (st.emoticon_count % 2 == 0 ? 110 : 210) + rng_range(-8, 8);
        // In 1/16 pixel, like the speed: it starts at row 102 and rises 9 to 18 sixteenths of a
        // pixel per frame.
        e.y = 1632;
        e.speed = rng_range(9, 18);
        e.phase = rng_range(0, 1023);
        e.kind = rng_range(0, 3);
        st.emoticon_count++;
        return;
    }
}

void draw_emoticons(uint32_t t, uint32_t ms) {
    for (int i = 0; i < SCENE04_EMOTICONS; i++) {
        Scene04Emoticon& e = st.emoticons[i];
        if (!e.active) continue;
        e.y -= e.speed;
        // Row -40: the 32-pixel cell, drawn from 16 rows higher, is entirely above the screen
        // before its slot is reused.
        if (e.y < -640) {
            e.active = 0;
            continue;
        }
        const int32_t x = e.base_x + sin1024(9 * int32_t(t) + e.phase) * 14 / 256;
        const int32_t row = e.y / 16;
        if (st.sheet_loaded)
            sprite_blit_cell_key(&st.sheet, scene04_cell(e, i, t, ms), 8, 32, 32, x - 16, row - 16,
                                 0);
        if (ms >= TAGS_MS && i % 2 == 0 && row > 100) {
            const char* tag = ms >= e.demon_ms   ? st.tags[2]
                              : ms >= e.email_ms ? st.tags[1]
                                                 : st.tags[0];
            scene04_draw_tag(x + 10, row - 8, tag);
        }
    }
}

void draw_sparks(uint32_t t) {
    const int f = scene04_spark_frame(t);
    if (!st.sheet_loaded || f < 0) return;
    // Steps of 205 in a turn of 1024 give five directions. The ring's radius is 3 pixels per spark
    // frame, up to 21 at frame 7, and the whole burst drifts up a pixel per frame.
    for (int32_t g = 0; g < 1024; g += 205) {
        const int32_t x = st.spark_x - 4 + sin1024(g) * 3 * f / 256;
        const int32_t y = st.spark_y - 4 + cos1024(g) * 3 * f / 256 - f;
        sprite_blit_rect_key(&st.sheet, SPARK_X + 8 * f, 0, 8, 8, x, y, 0);
    }
}

void draw_poem(uint32_t ms) {
    for (int i = 0; i < SCENE04_LINES; i++) {
        const uint32_t s = LINE_START[i];
        if (ms < s) break;
        const int current =
            i == SCENE04_LINES - 1 || ms < LINE_START[i + 1] || (i == 2 && ms < LINE_START[4]);
        const int32_t length = int32_t(std::strlen(st.lines[i]));
        // Clears a band for the whole line, not just the part typed so far, so that emoticons and
        // glasses drawn earlier don't show through the text.
        gfx_fill_rect(6, 4 + 16 * i, 8 * length + 14, 21 + 16 * i, C_BACK);
        typewriter_draw(10, 6 + 16 * i, st.lines[i], current ? C_LINE_NOW : C_LINE_DONE, &font_8x16,
                        typewriter_time(ms, s));
    }
}

void scene_setup() {
    scene_setup_begin(SEED);
    for (int i = 0; i < SCENE04_LINES; i++) text_to_display(st.lines[i], POEM[i], 48);
    for (int i = 0; i < 3; i++) text_to_display(st.tags[i], TAGS[i], 16);
    chat_set_message(&st.panel, REPLY, -1, PANEL_MS);

    std::memset(st.palette, 0, sizeof st.palette);
    palette_load_range("images\\mots.pal", st.palette, SHEET_FIRST, SHEET_LAST);
    // Without the sheet the scene still runs; emoticons and sparks are simply not drawn.
    st.sheet_loaded = sprite_sheet_load(&st.sheet, "images\\mots.raw", SHEET_W, SHEET_H) == 0;
    st.clink = sfx_load("audios\\verre.wav");

    palette_put(st.palette, C_BACK, 7, 3, 10);
    palette_put(st.palette, C_OUTLINE, 34, 44, 54);
    palette_put(st.palette, C_SHINE, 58, 62, 63);
    palette_put(st.palette, C_LINE_NOW, 62, 60, 56);
    palette_put(st.palette, C_LINE_DONE, 30, 24, 34);
    palette_put(st.palette, C_TAG_BACK, 58, 54, 40);
    palette_put(st.palette, C_TAG_TEXT, 6, 4, 4);
    palette_put(st.palette, C_TAG_LINE, 34, 30, 26);
    // Two runs of four entries climb to a bright yellow and fall back to a brown close to the
    // first one, so the ring shows no hard step when rotate_drink wraps it.
    palette_gradient(st.palette, C_DRINK, 4, 34, 20, 0, 60, 48, 10);
    palette_gradient(st.palette, C_DRINK + 4, 4, 63, 56, 24, 38, 24, 2);
    palette_put(st.palette, C_BUBBLE, 63, 63, 50);

    for (Scene04Emoticon& e : st.emoticons) {
        e.active = 0;
        // Each slot draws its own moments: email from 8800 to 11000, demon from 11300 to 13100, so
        // the email always comes first. They belong to the slot, and a later emoticon in it
        // inherits them.
        e.email_ms = uint32_t(8800 + rng_range(0, 2200));
        e.demon_ms = uint32_t(11300 + rng_range(0, 1800));
    }
    for (int& c : st.clinked) c = 0;
    st.next_emoticon_ms = FIRST_EMOTICON_MS;
    st.clink_seen = 0;
    st.clink_tick = 0;
    st.spark_x = st.spark_y = 0;
    st.last_rotation = 0;
    st.music_started = 0;
    st.emoticon_count = 0;
    palette_fade(st.palette, 256, 0);
}

void scene_frame(uint32_t t, uint32_t phase, uint32_t permille) {
    const uint32_t ms = t * 1000 / 70;
    const int master = phase_level(phase, permille);
    if (!st.music_started) {
        st.music_started = 1;
        music_start_faded();
    }
    // A late frame rotates once and counts again from its own tick; missed steps are not made up.
    if (t - st.last_rotation >= SHIMMER_TICKS) {
        st.last_rotation = t;
        rotate_drink();
    }
    clinks(t, ms);
    const int32_t a = scene04_approach(ms);
    emoticon_birth(ms);

    gfx_clear(C_BACK);
    // Drawing order is depth: glasses cover the emoticons, sparks cover the glasses, and the poem
    // lies over them all.
    draw_emoticons(t, ms);
    scene04_draw_glass(110 + a, 112, t);
    scene04_draw_glass(210 - a, 112, t);
    draw_sparks(t);
    draw_poem(ms);

    scene_frame_end(st.palette, chat_frame(&st.panel, t, PANEL_TICK), master);
}

void scene_cleanup() {
    if (st.sheet_loaded) sprite_sheet_free(&st.sheet);
    // Clearing the flag and the handle makes a second cleanup find nothing to free.
    st.sheet_loaded = 0;
    if (st.clink >= 0) sfx_free(st.clink);
    st.clink = -1;
}

SceneRunner runner = {&scene04_timing, scene_setup, scene_frame, scene_cleanup};

} // namespace

void scene04_entry() {
    scene_runner_step(&runner);
}

// How far each glass has moved inwards, in pixels. 500 ms from a clink it is 200 * 34 / 360 = 18;
// within 350 ms it is held at 33, where the centres are at 143 and 177 and the rims, 17 pixels
// out, meet at 160.
int32_t scene04_approach(uint32_t ms) {
    int32_t a = 0;
    for (uint32_t clink : CLINK_MS) {
        // Signed on purpose: before a clink the unsigned difference would wrap to a huge value.
        const int32_t d = int32_t(ms) - int32_t(clink);
        if (d <= -CLINK_REACH || d >= CLINK_REACH) continue;
        const int32_t v = ((CLINK_REACH - (d < 0 ? -d : d)) * 34) / 360;
        if (v > a) a = v;
    }
    return a < 33 ? a : 33;
}

int scene04_cell(const Scene04Emoticon& e, int i, uint32_t t, uint32_t ms) {
    // Tested before the email, whose condition stays true afterwards. The two demon cells swap
    // every 6 ticks, and neighbouring slots show opposite ones.
    if (ms >= e.demon_ms) return CELL_DEMON + int((t / 6 + uint32_t(i)) % 2);
    if (ms >= e.email_ms) return CELL_EMAIL + e.kind % 2;
    if (e.kind == 2 || e.kind == 3) return CELL_SMILE + e.kind;
    // Kinds 0 and 1 blink for 10 ticks out of every 90, shifted by their phase so that they don't
    // all blink together.
    return ((t + uint32_t(e.phase)) / 10) % 9 == 0 ? CELL_BLINK : CELL_SMILE;
}

int scene04_spark_frame(uint32_t t) {
    // clink_seen tells a real clink from the initial tick of 0, which would otherwise show sparks
    // as the scene opens. The 16 ticks map to frames 0..7, two ticks each.
    if (!st.clink_seen || t - st.clink_tick >= SPARK_TICKS) return -1;
    return int((t - st.clink_tick) / 2);
}

void scene04_draw_glass(int32_t x, int32_t y, uint32_t t) {
    for (int32_t r = y + 10; r <= y + 50; r++) {
        const int32_t d = r - y;
        // Half the width of the drink: 15 at its surface, narrowing to 11, then faster from 10 to
        // 2 at the bottom, to follow the bowl outlined afterwards.
        int32_t w = d < 38 ? 15 - ((d - 10) * 5) / 28 : 10 - (8 * (d - 38)) / 12;
        if (w < 1) w = 1;
        // Bands two rows high repeat the eight drink colours; rotate_drink makes them travel
        // upwards without any redrawing trick here.
        gfx_line(x - w, r, x + w, r, uint8_t(C_DRINK + (r / 2) % 8));
    }
    for (int32_t k = 0; k < 5; k++)
        gfx_put_pixel(x - 6 + 3 * k, y + 48 - int32_t((2 * t + 23 * uint32_t(k)) % 38), C_BUBBLE);
    const Point bowl[6] = {{x - 17, y},     {x + 17, y},     {x + 11, y + 38},
                           {x + 3, y + 52}, {x - 3, y + 52}, {x - 11, y + 38}};
    gfx_polygon(bowl, 6, C_OUTLINE);
    gfx_line(x - 13, y + 3, x - 9, y + 34, C_SHINE);
    gfx_line(x, y + 52, x, y + 78, C_OUTLINE);
    gfx_line(x + 1, y + 52, x + 1, y + 78, C_OUTLINE);
    gfx_line(x - 14, y + 80, x + 14, y + 80, C_OUTLINE);
    gfx_line(x - 10, y + 79, x + 10, y + 79, C_SHINE);
}

void scene04_draw_tag(int32_t x, int32_t y, const char* tag) {
    const int32_t n = int32_t(std::strlen(tag));
    gfx_line(x, y + 4, x + 18, y - 6, C_TAG_LINE);
    // The background reaches x + 23 + 8 * n, the last column of text that starts at x + 24, so it
    // fits a tag of any length n; a single dark pixel marks the hole where the string ends.
    gfx_fill_rect(x + 18, y - 14, x + 23 + 8 * n, y - 4, C_TAG_BACK);
    gfx_put_pixel(x + 21, y - 9, C_TAG_TEXT);
    font_draw_text(x + 24, y - 13, tag, C_TAG_TEXT, &font_8x8);
}

Scene04State* scene04_state() {
    return &st;
}
