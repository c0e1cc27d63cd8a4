// scene01.cpp -- scene 1: a network of sixteen nodes with packets running along its links, a heart
// that rises, beats, turns green and drips, and a router picture that slides up over it all and
// burps; the poem is typed in the top-left corner and the assistant's panel answers at the end.
#include "scenes/scene01.h"

#include "gfx/draw.h"
#include "gfx/font.h"
#include "gfx/image.h"
#include "gfx/palette_util.h"
#include "gfx/text.h"
#include "platform/pc.h"
#include "scenes/scenes.h"
#include "sound/sfx.h"
#include "toolkit/chat.h"
#include "toolkit/effects.h"
#include "toolkit/resources.h"
#include "video/video.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Runs the scene as three steps handed to scene_runner_step through runner: a setup that loads the
// picture and builds palette and network, a frame step, and a cleanup. A frame turns its tick into
// milliseconds and picks from that what to draw into the back buffer, later layers covering
// earlier ones. Colour effects edit the scene's own palette, which goes out at the end of the
// frame at the master level. The steps share one static state, so setup has to come before the
// first frame, and cleanup before another setup, which would otherwise lose the picture buffer it
// allocates.
const SceneTiming scene01_timing = {1927, 140, 70};

namespace {

constexpr uint32_t SEED = 0x5EED0;
constexpr uint32_t PANEL_TICK = 1295;
// The 632 ticks from PANEL_TICK to tick 1927, the first number of scene01_timing, at 70 ticks a
// second: 632000 / 70 = 9028.
constexpr int PANEL_MS = 9028;
constexpr int LINES = 5;
constexpr int LINE_SIZE = 64;
// Milliseconds, in rising order, which draw_poem relies on. The same moments are written out as
// plain numbers in the drawing code (4500 sway, 7500 heart, 10500 green, 13000 router), so moving
// a line here does not move its effect.
constexpr uint32_t LINE_START[LINES] = {1500, 4500, 7500, 10500, 13000};
constexpr int PICTURE_BYTES = SCREEN_BYTES;

const char* const POEM[LINES] = {
    "Je te route.",
    "Je te déroute.",
    "Je te soulève le coeur.",
    "Je te dégoute.",
    "Je route et je rote dans le routeur.",
};
const char* const REPLY = "Je ne comprends pas ce que vous voulez dire. Pouvez-vous reformuler "
                          "votre question ou demande s'il vous plaît ?";

// Palette entries.
constexpr uint8_t C_BACK = 0;
constexpr uint8_t C_SOURCE = 1;
constexpr uint8_t C_NODE = 2;
constexpr uint8_t C_HIGHLIGHT = 3;
constexpr int C_LINK_FIRST = 16;
constexpr int C_LINK_LAST = 31;
constexpr uint8_t C_LINE_NOW = 48;
constexpr uint8_t C_LINE_DONE = 49;
constexpr uint8_t C_DROP = 50;
constexpr int C_INDICATOR = 192;
constexpr int INDICATORS = 8;

struct SceneState {
    Palette pal;
    // pal_a holds the palette as setup leaves it, pal_b the same with a green heart, and pal_mix
    // receives the blend of the two.
    Palette pal_a, pal_b, pal_mix;
    // The lit colours of the indicators, kept apart because draw_router overwrites their entries
    // in pal with the unlit colour.
    uint8_t indicator[INDICATORS * 3];
    char lines[LINES][LINE_SIZE];
    ChatPanel panel;
    uint8_t* picture;
    int burp;
    Scene01Node nodes[SCENE01_NODES];
    Scene01Link links[SCENE01_MAX_LINKS];
    int link_count;
    Scene01Drop drops[SCENE01_DROPS];
    uint32_t last_rotation;
    uint32_t next_drop;
    int music_started;
    int burp_played;
};

// A burp of -1 means no sound and a null picture no buffer, so a cleanup before any setup finds
// nothing to free.
SceneState st = {{}, {}, {}, {}, {}, {}, {}, nullptr, -1, {}, {}, 0, {}, 0, 0, 0, 0};

// Moves the packet colours one place along the links, down (towards the lower index) or up, in
// the scene's own palette only: the frame's palette_fade shows them at the frame's levels.
// palette_rotate_down and palette_rotate_up would also put the undimmed palette on the screen,
// and where the palette goes straight to the DAC it would show for a whole refresh, even during
// the first black second.
void rotate_links(bool down) {
    uint8_t* first = st.pal + 3 * C_LINK_FIRST;
    // 15 entries of 3 bytes, 45 in all; the 16th is the saved one, which wraps round to the other
    // end. The ranges overlap, hence memmove.
    const size_t span = 3 * (C_LINK_LAST - C_LINK_FIRST);
    uint8_t saved[3];
    if (down) {
        std::memcpy(saved, first, 3);
        std::memmove(first, first + 3, span);
        std::memcpy(first + span, saved, 3);
    } else {
        std::memcpy(saved, first + span, 3);
        std::memmove(first + 3, first, span);
        std::memcpy(first, saved, 3);
    }
}

// Uses the resting positions, not the swaying ones. The square orders distances as the distance
// would, so no root is needed.
int32_t square_distance(int a, int b) {
    const int32_t dx = st.nodes[a].base_x - st.nodes[b].base_x;
    const int32_t dy = st.nodes[a].base_y - st.nodes[b].base_y;
    return dx * dx + dy * dy;
}

int link_exists(int a, int b) {
    for (int k = 0; k < st.link_count; k++) {
        const Scene01Link& l = st.links[k];
        if ((l.first == a && l.second == b) || (l.first == b && l.second == a)) return 1;
    }
    return 0;
}

// Each node is joined to its nearest neighbour, then to the nearest one that is not the far end
// of the link added last; then a few random links join the two rows.
void build_links() {
    st.link_count = 0;
    for (int i = 0; i < SCENE01_NODES; i++) {
        for (int pass = 0; pass < 2; pass++) {
            const int skip =
                (pass == 1 && st.link_count > 0) ? st.links[st.link_count - 1].second : -1;
            int best = -1;
            int32_t best_d = 0;
            for (int k = 0; k < SCENE01_NODES; k++) {
                if (k == i) continue;
                if (k == skip && best >= 0) continue;
                const int32_t d = square_distance(i, k);
                if (best < 0 || d < best_d) {
                    best = k;
                    best_d = d;
                }
            }
            // A link counts in both directions, so two nodes that are each other's nearest share
            // one. These passes add at most 32 links and the loop below 6, which stays under the
            // limit of 40.
            if (best < 0 || link_exists(i, best) || st.link_count >= SCENE01_MAX_LINKS) continue;
            st.links[st.link_count++] = {i, best};
        }
    }
    for (int e = 0; e < 6 && st.link_count < SCENE01_MAX_LINKS; e++) {
        const int a = rng_range(0, 7);
        const int b = rng_range(8, 15);
        st.links[st.link_count++] = {a, b};
    }
}

void draw_heart(int32_t cx, int32_t cy, int32_t size) {
    Point pts[32];
    for (int layer = 0; layer < 6; layer++) {
        // Six nested hearts, each a sixth smaller and one pixel further up and left, which makes
        // the shading look lit from one side. Size 40 gives 40, 33, 26, 20, 13 and 6.
        const int32_t s = (6 * size - layer * size) / 6;
        if (s < 1) return;
        for (int j = 0; j < 32; j++) {
            const int32_t a = 32 * j;
            const int32_t sa = sin1024(a);
            const int32_t u = ((sa * sa / 256) * sa) / 256;
            // Heart curve with y pointing down. With 256 as the sine's full swing, a = 0 gives v =
            // -80, the notch, and a = 512 gives 272, the tip: 42 pixels below the centre at size
            // 40.
            const int32_t v =
                -(13 * cos1024(a) - 5 * cos1024(2 * a) - 2 * cos1024(3 * a) - cos1024(4 * a)) / 16;
            pts[j].x = cx - layer + s * u / 256;
            pts[j].y = cy - layer + s * v / 256;
        }
        // Gives 34, 36, 38, 40, 43 and 45, inside the entries 32 to 47 that draw_network turns
        // green.
        const int colour = 34 + 2 * layer + (layer >= 4 ? 1 : 0);
        gfx_fill_polygon(pts, 32, uint8_t(colour));
    }
}

// Draws the network and the heart with its drops; returns nothing once the router covers it.
void draw_network(uint32_t t, uint32_t ms) {
    int32_t f = 0;
    if (ms > 4500) {
        // The sway widens by one step each 120 ms and reaches its full 18 at 6660 ms; until it
        // starts, the nodes rest on their base points.
        f = int32_t((ms - 4500) / 120);
        if (f > 18) f = 18;
    }
    int32_t h = 0;
    if (ms > 7500) {
        const int32_t d = ms - 7500 < 2000 ? int32_t(ms - 7500) : 2000;
        // An accelerating lift of the whole network: 6 pixels after 1000 ms, 24 after 2000, then
        // held.
        h = d * d * 24 / 4000000;
    }
    const int32_t ti = int32_t(t);
    for (Scene01Node& n : st.nodes) {
        n.x = n.base_x + f * sin1024(7 * ti + n.phase) / 256;
        n.y = n.base_y - h + f * cos1024(5 * ti + 3 * n.phase) / 384;
    }
    // Links go first so that the node discs cover their ends, and after the loop above so that
    // they meet the nodes where they now are.
    for (int k = 0; k < st.link_count; k++) {
        const Scene01Node& a = st.nodes[st.links[k].first];
        const Scene01Node& b = st.nodes[st.links[k].second];
        scene01_link_line(a.x, a.y, b.x, b.y);
    }
    for (const Scene01Node& n : st.nodes) {
        gfx_circle(n.x, n.y, 4, C_NODE);
        gfx_fill_circle(n.x, n.y, 2, C_NODE);
        gfx_put_pixel(n.x - 1, n.y - 1, C_HIGHLIGHT);
    }
    if (ms > 7500) {
        const int32_t rise = ms - 7500 < 2500 ? int32_t(ms - 7500) : 2500;
        // The centre climbs from 260, below the screen, to 130 at 10000 ms.
        const int32_t o = 260 - rise * 130 / 2500;
        draw_heart(160, o, sin1024(20 * ti) > 200 ? 43 : 40);
        if (ms > 10500) {
            float k = float(ms - 10500) / 1500.0f;
            if (k > 1.0f) k = 1.0f;
            palette_lerp(st.pal_mix, st.pal_a, st.pal_b, k);
            // Only the heart's 16 entries are copied back. The link entries in pal have been
            // rotated since pal_a was taken, and a full copy would throw the packets back to their
            // start.
            std::memcpy(st.pal + 3 * 32, st.pal_mix + 3 * 32, 16 * 3);
            scene01_drops_spawn(ms, o);
        }
    }
    // Moves the drops once per frame drawn, whatever time has passed.
    scene01_drops_step();
}

void draw_router(uint32_t t, uint32_t ms) {
    const uint32_t since = ms - 13000;
    // Top edge of the picture, rising ever faster: 200 at the start, 150 after 400 ms, 0 from 800
    // ms on. The caller must not come here before 13000 ms, as since is unsigned.
    const int32_t r0 = since < 800 ? 200 - int32_t(since * since * 200 / 640000) : 0;
    int32_t g = 256;
    if (ms >= 13900 && ms < 14800) {
        const int32_t u = int32_t(ms - 13900);
        // Vertical scale, 256 being life size. The wobble dies out over 900 ms and stays within
        // about 42 either way, so the divisor below remains positive.
        g = 256 + ((sin1024(3 * u) * (900 - u)) / 900) / 6;
    }
    if (ms >= 13900 && !st.burp_played) {
        // Set even without a sound, since the flicker of the indicators depends on it too.
        st.burp_played = 1;
        if (st.burp >= 0) sfx_play_ex(st.burp, 0, 190);
    }
    for (int32_t y = r0; y < SCREEN_H; y++) {
        // 38400 is 150 * 256, so picture row 150 stays in place while the rest stretches about it.
        // With r0 = 0, screen row 0 shows row 0 at g = 256 and row 18 at g = 290; at g = 220 it
        // would be row -24, so it keeps the background.
        const int32_t src = (-38400 + 256 * (y - r0)) / g + 150;
        if (src >= 0 && src < SCREEN_H)
            std::memcpy(back_buffer + y * SCREEN_W, st.picture + src * SCREEN_W, SCREEN_W);
    }
    const uint32_t n = t / 9;
    const int flicker = st.burp_played && ms < 14800;
    for (int j = 0; j < INDICATORS; j++) {
        // Outside the burp each light is off for 2 steps of 7, a step being 9 ticks, and the
        // factor 5 staggers the lights. Only palette entries change, never the picture's pixels.
        const int on = flicker ? int(rng_next() & 1) : int((n + 5 * uint32_t(j)) % 7 > 1);
        uint8_t* e = st.pal + 3 * (C_INDICATOR + j);
        if (on)
            std::memcpy(e, st.indicator + 3 * j, 3);
        else
            palette_put(st.pal, C_INDICATOR + j, 2, 6, 3);
    }
}

void draw_poem(uint32_t ms) {
    for (int i = 0; i < LINES; i++) {
        const uint32_t s = LINE_START[i];
        if (ms < s) break;
        // The test for the last line comes first, so LINE_START is not read past its end.
        const int current = i == LINES - 1 || ms < LINE_START[i + 1];
        typewriter_draw(10, 6 + 16 * i, st.lines[i], current ? C_LINE_NOW : C_LINE_DONE, &font_8x16,
                        typewriter_time(ms, s));
    }
}

void scene_setup() {
    scene_setup_begin(SEED);
    for (int i = 0; i < LINES; i++) text_to_display(st.lines[i], POEM[i], LINE_SIZE);
    chat_set_message(&st.panel, REPLY, -1, PANEL_MS);
    music_load("audios\\musique.s3m"); // silent until the fade-in; a missing module is no matter
    st.burp = sfx_load("audios\\rot.wav");

    std::memset(st.pal, 0, sizeof st.pal);
    st.picture = static_cast<uint8_t*>(std::malloc(PICTURE_BYTES));
    if (!st.picture) pc_note_failure("the router's picture", ENOMEM);
    // The picture arrives in back_buffer and its colours in loaded_palette, so it is copied out
    // below before gfx_clear wipes the buffer.
    const int loaded = image_load_fullscreen("images\\routeur.pal", "images\\routeur.raw");
    if (st.picture) {
        if (loaded != 0) {
            std::memset(st.picture, 0, PICTURE_BYTES);
        } else {
            std::memcpy(st.picture, back_buffer, PICTURE_BYTES);
            // Takes entries 64 to 199 only; those below 64 are the scene's own, set further down.
            std::memcpy(st.pal + 3 * 64, loaded_palette + 3 * 64, (199 - 64 + 1) * 3);
        }
    }
    // Must follow the palette copy above; without a picture the lit colours are black.
    std::memcpy(st.indicator, st.pal + 3 * C_INDICATOR, sizeof st.indicator);
    gfx_clear(C_BACK);

    palette_put(st.pal, C_SOURCE, 5, 8, 20);
    palette_put(st.pal, C_NODE, 18, 30, 50);
    palette_put(st.pal, C_HIGHLIGHT, 50, 58, 63);
    for (int i = C_LINK_FIRST; i <= C_LINK_LAST; i++)
        std::memcpy(st.pal + 3 * i, st.pal + 3 * C_SOURCE, 3);
    // Brightens 3 of the 16 link entries, 29 to 31; the other 13 keep the dim source colour. Along
    // a link this repeats every 16 pixels, one packet each.
    palette_gradient(st.pal, 29, 3, 20, 50, 63, 63, 63, 63);
    palette_gradient(st.pal, 32, 16, 16, 0, 2, 63, 30, 34);
    palette_put(st.pal, C_LINE_NOW, 60, 60, 63);
    palette_put(st.pal, C_LINE_DONE, 26, 28, 38);
    palette_put(st.pal, C_DROP, 30, 46, 8);

    // Taken once the scene's colours are set, so that the two palettes differ in the heart's
    // entries alone.
    palette_copy(st.pal_a, st.pal);
    palette_copy(st.pal_b, st.pal);
    palette_gradient(st.pal_b, 32, 16, 6, 10, 0, 40, 56, 12);

    for (int i = 0; i < SCENE01_NODES; i++) {
        Scene01Node& n = st.nodes[i];
        // Two rows of eight: columns 40 pixels apart from x = 20, rows at y = 102 and 152, each
        // node shifted a little at random.
        n.base_x = rng_range(-12, 12) + (i % 8) * 40 + 20;
        n.base_y = rng_range(-14, 14) + (i / 8) * 50 + 102;
        n.phase = rng_range(0, 1023);
        n.x = n.base_x;
        n.y = n.base_y;
    }
    build_links();

    std::memset(st.drops, 0, sizeof st.drops);
    st.last_rotation = 0;
    st.next_drop = 0;
    st.music_started = 0;
    st.burp_played = 0;
    palette_fade(st.pal, 256, 0);
}

void scene_frame(uint32_t t, uint32_t phase, uint32_t permille) {
    const uint32_t ms = t * 1000 / 70;
    const int master = scene01_master_level(t, phase, permille);
    if (ms >= 1000 && !st.music_started) {
        st.music_started = 1;
        music_start_faded();
    }
    gfx_clear(C_BACK);

    // One place per call however many ticks have gone by, so slow frames slow the packets. Their
    // direction turns at 4500 ms.
    if (t - st.last_rotation >= 2) {
        st.last_rotation = t;
        rotate_links(ms < 4500);
    }
    // The network is still drawn under the sliding picture, which covers the screen from 13800 ms,
    // and stops at 13900. If the picture could not be allocated, the poem and panel go on alone,
    // without the burp.
    if (ms < 13900) draw_network(t, ms);
    if (ms >= 13000 && st.picture) draw_router(t, ms);
    draw_poem(ms);

    scene_frame_end(st.pal, chat_frame(&st.panel, t, PANEL_TICK), master);
}

void scene_cleanup() {
    std::free(st.picture);
    st.picture = nullptr;
    if (st.burp >= 0) sfx_free(st.burp);
    st.burp = -1;
}

SceneRunner runner = {&scene01_timing, scene_setup, scene_frame, scene_cleanup};

} // namespace

void scene01_entry() {
    scene_runner_step(&runner);
}

int scene01_master_level(uint32_t t, uint32_t phase, uint32_t permille) {
    if (phase != PHASE_INTRO) return phase_level(phase, permille);
    const uint32_t ms = t * 1000 / 70;
    if (ms < 1000) return 0;
    // 0 at 1000 ms, 128 at 1500 and 256 at 2000, which is tick 140. The formula itself has no
    // upper limit.
    return int((ms * 256 - 256000) / 1000);
}

// All-octant Bresenham, both ends drawn; the k-th pixel from (x0, y0) takes colour 16 + k mod 16,
// so the rotating entries 16..31 run along every link as packets.
void scene01_link_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int32_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int32_t err = dx - dy;
    for (int32_t k = 0;; k++) {
        gfx_put_pixel(x0, y0, uint8_t(C_LINK_FIRST + (k & 15)));
        if (x0 == x1 && y0 == y1) break;
        // Kept from before either step, because the first changes err and the second must test the
        // old value; when both pass, the move is diagonal. From (0,0) to (3,1) the pixels are
        // (0,0), (1,0), (2,1), (3,1).
        const int32_t e2 = 2 * err;
        if (e2 >= -dy) {
            err -= dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void scene01_drops_spawn(uint32_t ms, int32_t o) {
    if (ms < st.next_drop) return;
    // Set before a record is looked for, so with all of them busy this drop is skipped and the
    // next try comes 260 ms later.
    st.next_drop = ms + 260;
    for (Scene01Drop& d : st.drops) {
        if (d.active) continue;
        d.active = 1;
        d.x = 160 + rng_range(-26, 26);
        // 576 is 36 pixels in sixteenths, which starts the drop near the heart's tip.
        d.y = o * 16 + 576;
        d.speed = 0;
        return;
    }
}

void scene01_drops_step() {
    for (Scene01Drop& d : st.drops) {
        if (!d.active) continue;
        d.speed += 3;
        d.y += d.speed;
        // Past 205 the disc of radius 2 is wholly below the last row, 199. A drop starting at 166
        // pixels gets there on its 21st step, having fallen 693 sixteenths.
        if (d.y / 16 > 205) {
            d.active = 0;
            continue;
        }
        gfx_fill_circle(d.x, d.y / 16, 2, C_DROP);
        gfx_put_pixel(d.x, d.y / 16 - 3, C_DROP);
    }
}

void scene01_setup() {
    scene_setup();
}
void scene01_frame(uint32_t elapsed, uint32_t phase, uint32_t permille) {
    scene_frame(elapsed, phase, permille);
}
void scene01_cleanup() {
    scene_cleanup();
}
// Points into the live state, so later frames show through it and the next setup overwrites it.
const Scene01Node* scene01_nodes() {
    return st.nodes;
}
const Scene01Link* scene01_links() {
    return st.links;
}
int scene01_link_count() {
    return st.link_count;
}
Scene01Drop* scene01_drops() {
    return st.drops;
}
uint32_t scene01_next_drop_ms() {
    return st.next_drop;
}
int scene01_has_picture() {
    return st.picture != nullptr;
}
void scene01_forget_picture() {
    std::free(st.picture);
    // Cleared so that scene_frame skips the router and a later cleanup does not free the buffer
    // twice.
    st.picture = nullptr;
}
int scene01_burp_handle() {
    return st.burp;
}
const uint8_t* scene01_palette() {
    return st.pal;
}
