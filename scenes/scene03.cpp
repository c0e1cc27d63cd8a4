// scene03.cpp -- scene 3: a framed text box fills faster and faster with "Débordé. " while a clock
// ticks louder; once full it spills its letters like a fountain, they bounce off the sides and
// pile up in columns that slump like sand, the box shakes and the colours heat from blue to red.
// The four lines are typed at the top; the assistant's panel answers from tick 910.
#include "scenes/scene03.h"

#include "gfx/draw.h"
#include "gfx/font.h"
#include "gfx/palette_util.h"
#include "gfx/text.h"
#include "scenes/scenes.h"
#include "sound/sfx.h"
#include "sound/voices.h"
#include "toolkit/chat.h"
#include "toolkit/effects.h"
#include "toolkit/resources.h"

#include <cstring>

// Hands a setup, frame and cleanup trio to the runner through scene03_entry, all working on the
// single state st. The box's filling and the typed lines follow from the elapsed time, while the
// flying letters and the pile carry over from frame to frame. Each frame spills letters into free
// slots, moves them, and turns those that reach a column into pile cells, which frees their slots.
// The heat is worked out after that because it reads the column heights, and drawing comes last.
// Setup has to run first: the frame takes remainders by the length of the fill text.
const SceneTiming scene03_timing = {2663, 56, 70};

namespace {

constexpr uint32_t SEED = 0xDEB0;
constexpr uint32_t PANEL_TICK = 910; // 13000 ms
constexpr int PANEL_MS = 25044;      // from the panel's opening to the scene's end
constexpr uint32_t TICKING_MS = 500;
constexpr uint32_t FILL_MS = 800;   // first cell of the box
constexpr uint32_t FULL_MS = 5500;  // all 250 cells; the spilling starts
constexpr uint32_t SHAKE_MS = 8500; // the box starts shaking
constexpr uint32_t STOP_MS = 13000; // spilling and shaking stop, the ticking fades out
constexpr uint32_t TICKING_FADE_MS = 3000;
constexpr int BOX_COLUMNS = 25, BOX_CELLS = 250;
// 25 columns by 10 rows of 8-pixel letters cover x 60 to 259 and y 48 to 127. scene03_spill
// releases its letters at y 2048 / 16 = 128, right under the last row, so moving the box means
// changing its numbers too.
constexpr int32_t BOX_X = 60, BOX_Y = 48;
// A letter at x 312 would exactly cover the last of the 40 pile columns; reaching this value makes
// it bounce.
constexpr int32_t RIGHT_EDGE = 4992; // 312 pixels in 1/16 pixel

constexpr uint32_t LINE_START[SCENE03_LINES] = {800, 3000, 5500, 8500};
constexpr int LINE_VOLUME[SCENE03_LINES] = {70, 120, 180, 256};
const char* const LINES[SCENE03_LINES] = {
    "Débordé.",
    "Débordé.",
    "Je suis débordé.",
    "Je suis au bord du débordement.",
};
const char* const FILL = "Débordé. ";
const char* const REPLY =
    "Je comprends que vous vous sentez débordé et que vous êtes proche de l'overflow. Il est "
    "important de prendre soin de soi et de demander de l'aide si nécessaire. Il y a plusieurs "
    "choses que vous pouvez faire pour gérer le stress et l'anxiété, tels que la respiration "
    "profonde, la méditation, l'exercice régulier, et maintenir une bonne hygiène de sommeil. Si "
    "vous avez besoin de parler à quelqu'un, il y a des professionnels de santé mentale qui "
    "peuvent vous aider.";

// Palette entries.
constexpr uint8_t C_BACK = 1, C_FRAME = 2, C_TEXT = 3, C_FLYING = 4, C_PILE = 5, C_LINE = 6,
                  C_PREVIOUS = 7;

struct Colours {
    uint8_t entry, cold[3], hot[3];
};
constexpr Colours COLOURS[] = {
    {C_BACK, {0, 2, 6}, {14, 0, 0}},          {C_FRAME, {40, 50, 63}, {63, 50, 40}},
    {C_TEXT, {24, 36, 52}, {63, 30, 20}},     {C_FLYING, {34, 46, 60}, {63, 48, 30}},
    {C_PILE, {14, 20, 32}, {40, 8, 4}},       {C_LINE, {60, 60, 63}, {63, 63, 56}},
    {C_PREVIOUS, {22, 26, 36}, {36, 18, 14}},
};

Scene03State st;

// The ticking clock: started at 500 ms, louder with each line, faded out from 13000 ms.
void ticking_step(uint32_t ms) {
    // The flags are set even when the sample is absent, so each step is passed once whether or not
    // there is anything to play.
    if (!st.ticking_started && ms >= TICKING_MS) {
        st.ticking_started = 1;
        if (st.ticking >= 0) sfx_play_ex(st.ticking, VOICE_LOOP | VOICE_KEEP, 40);
    }
    // Each volume is applied once. After a late frame the loop goes through every step that was
    // missed and ends on the loudest one due, before the fade below can start.
    for (int i = 0; i < SCENE03_LINES; i++) {
        if (ms < LINE_START[i] || i <= st.volume_step) continue;
        st.volume_step = i;
        if (st.ticking >= 0) sfx_set_volume(st.ticking, LINE_VOLUME[i]);
    }
    if (!st.ticking_fading && ms >= STOP_MS) {
        st.ticking_fading = 1;
        if (st.ticking >= 0) sfx_fade(st.ticking, 0, TICKING_FADE_MS);
    }
}

void draw_box(uint32_t ms) {
    int32_t jx = 0, jy = 0;
    if (ms >= SHAKE_MS && ms < STOP_MS) {
        // The amplitude grows by a pixel every 1500 ms: 1 from 8500, 2 from 10000 and 3 from 11500
        // until the shaking stops.
        const int32_t s = int32_t((ms - SHAKE_MS) / 1500 + 1);
        jx = rng_range(-s, s);
        jy = rng_range(-s, s);
    }
    const int32_t n = scene03_fill_count(ms);
    for (int32_t i = 0; i < n; i++) {
        font_draw_char(BOX_X + 8 * (i % BOX_COLUMNS) + jx, BOX_Y + 8 * (i / BOX_COLUMNS) + jy,
                       uint8_t(st.fill[i % st.fill_length]), C_TEXT, &font_8x8);
    }
    gfx_rect(56 + jx, 44 + jy, 263 + jx, 131 + jy, C_FRAME);
}

void draw_lines(uint32_t ms) {
    int i = -1;
    for (int k = 0; k < SCENE03_LINES; k++)
        if (ms >= LINE_START[k]) i = k;
    if (i < 0) return;
    typewriter_draw(-1, 18, st.lines[i], C_LINE, &font_8x16, typewriter_time(ms, LINE_START[i]));
    if (i > 0) font_draw_text_centred(4, st.lines[i - 1], C_PREVIOUS, &font_8x8);
}

void scene_setup() {
    scene_setup_begin(SEED);
    for (int i = 0; i < SCENE03_LINES; i++) text_to_display(st.lines[i], LINES[i], 48);
    text_to_display(st.fill, FILL, sizeof st.fill);
    // Measured on the converted text, since the box and the spilled letters index st.fill and not
    // the source string. It must not be zero, because both wrap with a remainder.
    st.fill_length = int(std::strlen(st.fill));
    chat_set_message(&st.panel, REPLY, -1, PANEL_MS);
    st.ticking = sfx_load("audios\\tictac.wav");

    // Entries missing from COLOURS stay black in both palettes, and so in every blend of them.
    std::memset(st.cold, 0, sizeof st.cold);
    std::memset(st.hot, 0, sizeof st.hot);
    for (const Colours& c : COLOURS) {
        std::memcpy(st.cold + 3 * c.entry, c.cold, 3);
        std::memcpy(st.hot + 3 * c.entry, c.hot, 3);
    }
    palette_copy(st.palette, st.cold);

    std::memset(st.letters, 0, sizeof st.letters);
    std::memset(st.pile, ' ', sizeof st.pile);
    std::memset(st.heights, 0, sizeof st.heights);
    st.next_letter = 0;
    st.volume_step = -1;
    st.music_started = st.ticking_started = st.ticking_fading = 0;
    palette_fade(st.palette, 256, 0);
}

void scene_frame(uint32_t t, uint32_t phase, uint32_t permille) {
    const uint32_t ms = t * 1000 / 70;
    if (!st.music_started) {
        st.music_started = 1;
        music_start_faded();
    }
    ticking_step(ms);

    if (ms >= FULL_MS && ms < STOP_MS) {
        // One more letter per frame every 900 ms: 1 at 5500, 2 at 6400, 9 from 12700. Letters
        // still in the air at 13000 keep moving and land, since only the spilling is tied to this
        // window.
        uint32_t n = (ms - FULL_MS) / 900 + 1;
        if (n > 9) n = 9;
        for (uint32_t k = 0; k < n; k++) scene03_spill();
    }
    scene03_move_letters();

    // st.palette is rebuilt from the two end palettes each frame, so a colour written straight
    // into it would not last.
    palette_lerp(st.palette, st.cold, st.hot, float(scene03_heat(ms)) * (1.0f / 256.0f));

    gfx_clear(C_BACK);
    for (int k = 0; k < SCENE03_COLUMNS; k++)
        for (int n = 0; n < st.heights[k]; n++)
            font_draw_char(8 * k, 192 - 8 * n, st.pile[k][n], C_PILE, &font_8x8);
    draw_box(ms);
    for (const Scene03Letter& l : st.letters)
        if (l.active) font_draw_char(l.x / 16, l.y / 16, l.code, C_FLYING, &font_8x8);
    draw_lines(ms);

    scene_frame_end(st.palette, chat_frame(&st.panel, t, PANEL_TICK), phase_level(phase, permille));
}

void scene_cleanup() {
    if (st.ticking >= 0) {
        sfx_stop(st.ticking);
        sfx_free(st.ticking);
    }
    st.ticking = -1;
}

SceneRunner runner = {&scene03_timing, scene_setup, scene_frame, scene_cleanup};

// Moves the top letter of column `from` onto column `to`.
void slump(int from, int to) {
    const int top = --st.heights[from];
    st.pile[to][st.heights[to]++] = st.pile[from][top];
    st.pile[from][top] = ' ';
}

// Frees the letter's slot and stacks its code, then lets at most one letter slide to a neighbour
// at least 3 lower, the left one first. With heights 2 and 5 the test is 2 + 2 < 5, and the
// columns become 3 and 4. The move does not spread to further columns.
void land(Scene03Letter& l, int k) {
    l.active = 0;
    if (st.heights[k] >= SCENE03_COLUMN_CELLS) return; // a full column swallows it
    st.pile[k][st.heights[k]++] = l.code;
    const int h = st.heights[k];
    if (k > 0 && st.heights[k - 1] + 2 < h && st.heights[k - 1] < SCENE03_COLUMN_CELLS)
        slump(k, k - 1);
    else if (k < SCENE03_COLUMNS - 1 && st.heights[k + 1] + 2 < h &&
             st.heights[k + 1] < SCENE03_COLUMN_CELLS)
        slump(k, k + 1);
}

} // namespace

void scene03_entry() {
    scene_runner_step(&runner);
}

int32_t scene03_fill_count(uint32_t ms) {
    if (ms < FILL_MS) return 0;
    // Also keeps the formula in range: at 5500, 4700 * 4700 / 88360 is exactly 250 and the + 1
    // would give 251. Much later the square would overflow 32 bits.
    if (ms >= FULL_MS) return BOX_CELLS;
    const uint32_t d = ms - FILL_MS;
    return int32_t(d * d / 88360 + 1);
}

int scene03_column(int32_t x) {
    const int32_t k = (x / 16 + 4) / 8;
    return k < 0 ? 0 : (k > SCENE03_COLUMNS - 1 ? SCENE03_COLUMNS - 1 : int(k));
}

void scene03_spill() {
    for (Scene03Letter& l : st.letters) {
        if (l.active) continue;
        const int32_t k = rng_range(0, 24);
        l.active = 1;
        l.x = 128 * k + 960;
        l.y = 2048;
        // Letters fan out from the middle: column 0 gets -36 and column 24 gets +36, each give or
        // take 14.
        l.vx = rng_range(-14, 14) + 3 * (k - 12);
        l.vy = rng_range(-30, 4);
        l.code = uint8_t(st.fill[st.next_letter % st.fill_length]);
        st.next_letter++;
        return;
    }
}

void scene03_move_letters() {
    for (Scene03Letter& l : st.letters) {
        if (!l.active) continue;
        l.vy += 5;
        l.x += l.vx;
        l.y += l.vy;
        // Adding twice the reversed speed undoes the step and takes it the other way: from x 10 at
        // speed -20, x becomes -10, then 30.
        if (l.x < 0 || l.x >= RIGHT_EDGE) {
            l.vx = -l.vx;
            l.x += 2 * l.vx;
        }
        const int k = scene03_column(l.x);
        // Lands on reaching the row where the column's next cell is drawn: y 192 on an empty
        // column, 184 on one letter.
        if (l.y / 16 >= 200 - 8 * (st.heights[k] + 1)) land(l, k);
    }
}

int32_t scene03_heat(uint32_t ms) {
    int32_t m = 0;
    for (int h : st.heights)
        if (h > m) m = h;
    // The full box gives 128, half the range; the pile supplies the rest at 16 a row, so a column
    // of 8 reaches 256.
    const int32_t f = scene03_fill_count(ms) * 128 / 250 + 16 * m;
    return f > 256 ? 256 : f;
}

Scene03State* scene03_state() {
    return &st;
}
