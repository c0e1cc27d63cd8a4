// chat.cpp -- the assistant's chat panel (opening, thinking dots, typed reply, sounds) and the
// dropping-letter typewriter of the poem lines.
#include "toolkit/chat.h"

#include "gfx/draw.h"
#include "gfx/text.h"
#include "sound/sfx.h"
#include "toolkit/resources.h"

#include <cstring>

// Wraps greedily at 36 characters and resets all the running state, so it must come before the
// first chat_draw of each reply. Text beyond 24 lines is not shown.
void chat_set_message(ChatPanel* panel, const char* reply, int y, int ms) {
    text_to_display(panel->text, reply ? reply : "", CHAT_TEXT_SIZE);
    const char* text = panel->text;
    int len = int(std::strlen(text));
    int p = 0, count = 0;
    while (p < len && count < CHAT_MAX_LINES) {
        int i = p, space = -1;
        while (i < len && i - p < CHAT_LINE_CHARS && text[i] != '\n') {
            if (text[i] == ' ') space = i;
            i++;
        }
        int end, next;
        if (i >= len) {
            end = i;
            next = i + 1;
        } else if (text[i] == '\n' || text[i] == ' ') {
            // A break character right after a full line is dropped, so a word ending exactly at
            // character 36 stays whole.
            end = i;
            next = i + 1;
        } else if (space > p) {
            // Requiring space > p excludes a space at the line's start, which would give an empty
            // line.
            end = space;
            next = space + 1;
        } else {
            end = i; // one word longer than a line: cut it hard
            next = i;
        }
        panel->line_start[count] = p;
        panel->line_length[count] = end - p;
        count++;
        p = next;
    }
    panel->line_count = count;
    panel->total = 0;
    // Dropped spaces and newlines are not counted, so they take no typing time.
    for (int i = 0; i < count; i++) panel->total += panel->line_length[i];
    panel->width = 304;
    // The text starts 20 pixels below the top. Two lines give 47 pixels, and a negative y then
    // puts the panel at 200 - 47 - 8 = 145.
    panel->height = count * 10 + 27;
    panel->x = (320 - 304) / 2;
    panel->y = y >= 0 ? y : 200 - panel->height - 8;
    panel->duration = (ms * 70 + 500) / 1000;
    panel->revealed = 0;
    panel->last_click = 0;
    panel->opened = 0;
    panel->music_paused = 0;
    panel->drone_fading = 0;
}

int chat_dim_level(uint32_t t) {
    return t < 35 ? int(256 - t * 184 / 35) : 72;
}

// Inverts the reveal formula of chat_draw, rounding up: 10 characters give 724 / 25 + 77 = 105,
// where 28 * 25 / 70 is 10; at 104 only 9 show.
int chat_typing_end(const ChatPanel* panel) {
    return (panel->total * 70 + 24) / 25 + 77;
}

int chat_frame(ChatPanel* panel, uint32_t t, uint32_t open_tick) {
    // Also keeps t - open_tick from wrapping around below zero.
    if (t < open_tick) return 256;
    chat_draw(panel, t - open_tick);
    return chat_dim_level(t - open_tick);
}

// Sounds and music are driven by one-shot flags in the panel, so t should rise from call to call.
// A negative sound handle means that the sound is skipped.
int chat_draw(ChatPanel* panel, uint32_t t) {
    const int H = panel->height, W = panel->width, X = panel->x;
    if (!panel->opened) {
        panel->opened = 1;
        music_fade_out(450);
        if (sound_bip >= 0) sfx_play(sound_bip);
        if (sound_bourdon >= 0) {
            sfx_play_ex(sound_bourdon, 3, 0);
            sfx_fade(sound_bourdon, 80, 1500);
        }
    }
    // 35 ticks are half a second, by which time the 450 ms fade is over.
    if (!panel->music_paused && t >= 35) {
        panel->music_paused = 1;
        music_pause();
    }
    // The test against 70 keeps the subtraction positive before the unsigned cast; a panel of one
    // second or less never fades its drone here.
    if (!panel->drone_fading && panel->duration > 70 && t >= uint32_t(panel->duration - 70)) {
        panel->drone_fading = 1;
        if (sound_bourdon >= 0) sfx_fade(sound_bourdon, 0, 900);
    }
    // The panel opens from its middle line over 8 ticks: with H = 47 it is 5 pixels high at t = 0
    // and 41 at t = 7.
    int h = t < 8 ? int(t + 1) * H / 9 : H;
    int top = panel->y + (H - h) / 2;
    int bottom = top + h;
    gfx_fill_rect(X + 3, top + 3, X + W + 2, bottom + 2, 248);
    gfx_fill_rect(X, top, X + W - 1, bottom - 1, 240);
    gfx_rect(X, top, X + W - 1, bottom - 1, 241);
    if (t < 8) return 0;

    gfx_fill_rect(X + 1, top + 1, X + W - 2, top + 12, 242);
    gfx_line(X + 1, top + 13, X + W - 2, top + 13, 241);
    gfx_fill_circle(X + 8, top + 7, 2, 246);
    font_draw_text(X + 15, top + 3, "Assistant", 243, &font_rom8);
    font_draw_text(X + W - 76, top + 3, t < 77 ? "en ligne" : "r\x82pond", 245, &font_8x8);

    if (t < 77) {
        for (int i = 0; i < 3; i++) {
            // The dots are 120 units of a 1024-unit turn apart, so they rise one after another,
            // about every 43 ticks each.
            int s = sine_table[(t * 24 + uint32_t(i) * 120) % 1024];
            int raise = s > 128 ? 2 : 0;
            gfx_fill_circle(X + 11 + 8 * i, top + 24 - raise, 2, s > 128 ? 244 : 245);
        }
        return 0;
    }

    // 25 characters a second at 70 ticks a second: the first one shows at t = 80, where 3 * 25 /
    // 70 is 1.
    int n = int((t - 77) * 25 / 70);
    if (n > panel->total) n = panel->total;
    if (n > panel->revealed) {
        // At least 2 ticks lie between clicks, and several characters revealed in one frame make a
        // single click.
        if (sound_clic >= 0 && int(t) - panel->last_click >= 2) {
            sfx_play(sound_clic);
            panel->last_click = int(t);
        }
        panel->revealed = n;
    }

    int remaining = n, cursor_line = 0, cursor_k = 0;
    for (int line = 0; line < panel->line_count && remaining > 0; line++) {
        int k = panel->line_length[line] < remaining ? panel->line_length[line] : remaining;
        // Wrapping never makes a line longer than CHAT_LINE_CHARS, so the text and its terminator
        // fit.
        char buf[CHAT_LINE_CHARS + 1];
        std::memcpy(buf, panel->text + panel->line_start[line], size_t(k));
        buf[k] = 0;
        font_draw_text(X + 8, top + 20 + 10 * line, buf, 244, &font_8x8);
        remaining -= k;
        cursor_line = line;
        cursor_k = k;
    }
    // The cursor stays lit while typing, then blinks, 20 ticks on and 20 off.
    if (n < panel->total || (t / 20) % 2 == 0) {
        int cx = X + 8 + 8 * cursor_k, cy = top + 20 + 10 * cursor_line;
        gfx_fill_rect(cx + 1, cy, cx + 6, cy + 7, 247);
    }
    return n;
}

int typewriter_draw(int x, int y, const char* text, uint8_t colour, const Font* font, uint32_t t) {
    uint32_t len = uint32_t(std::strlen(text));
    uint32_t shown = t * 30 / 70 + 1;
    if (shown > len) shown = len;
    if (x < 0) x = (320 - int(len) * font->advance) / 2;
    for (uint32_t i = 0; i < shown; i++) {
        // Letter 3 appears at tick 7, 6 pixels high, and rests from tick 13. A letter is shown
        // only once its start tick is reached, so age cannot go below zero.
        uint32_t age = t - (i * 70) / 30;
        int lift = age < 6 ? int(6 - age) : 0;
        font_draw_char(x + int(i) * font->advance, y - lift, uint8_t(text[i]), colour, font);
    }
    return shown >= len ? 1 : 0;
}

uint32_t typewriter_time(uint32_t ms, uint32_t start_ms) {
    if (ms == start_ms) return 0;
    const uint32_t ticks = ((ms - start_ms) * 70 + 500) / 1000;
    return ticks < 1 ? 1 : ticks;
}
