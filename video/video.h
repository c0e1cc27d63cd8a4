// video.h -- the frame buffer, its presentation to VGA memory, and the palette.
#pragma once

#include <cstdint>

constexpr int SCREEN_W = 320;
constexpr int SCREEN_H = 200;
constexpr int SCREEN_BYTES = SCREEN_W * SCREEN_H;

// 256 entries of red, green, blue, each 0..63; entry i's red is at byte 3 * i.
typedef uint8_t Palette[768];

// The one 320x200 frame buffer, one palette index per byte; every drawing operation writes here.
extern uint8_t* back_buffer;
// What the DAC holds, as far as this module wrote it.
extern Palette palette_shadow;
// The content of the last .pal file read by palette_load_file.
extern Palette loaded_palette;

using VideoHook = void (*)();

int video_alloc_back_buffer(); // 1 ok, 0 failed; the buffer is zeroed
void video_free_back_buffer();
void video_set_mode(uint8_t mode); // 0x13 graphics, 3 text
void video_set_pre_present_hook(VideoHook hook);
void video_set_post_present_hook(VideoHook hook);
void video_present();
// While on, video_present neither waits for the next tick nor copies the frame to VGA memory
// (its post-present hook still runs): scenes played through unseen (a run up to its start). Off
// again, the back buffer is copied to VGA memory and the palette waiting for a retrace goes to
// the DAC at once: the screen shows the show's picture.
void video_set_unseen(int on);
void video_wait_retrace();
// BIOS cursor shape (hidden, normal): part of the video operations; the show itself never calls
// them.
void video_hide_cursor();
void video_show_cursor();

void palette_set(const Palette pal);
void palette_apply(const Palette pal);
void palette_upload_pending(); // the retrace hook
void palette_read_hw(Palette out);
const uint8_t* palette_get_shadow();
int palette_load_file(const char* name); // 0 ok, 1 cannot open, 2 short file
void palette_set_entry(int i, uint8_t r, uint8_t g, uint8_t b);
int palette_save_file(const char* name, const Palette pal); // 1 ok, 0 failed

// The byte span [lo, hi) that differs between two palettes, widened to whole entries; 0 when
// they are equal.
int palette_span(const Palette from, const Palette to, int* lo, int* hi);
// The upload waiting for the retrace: 1 and its byte span when there is one.
int palette_pending(int* lo, int* hi);
