// image.cpp -- sprite sheets and tall images: loading from .raw files and clipped blits.
#include "gfx/image.h"

#include "gfx/draw.h"
#include "platform/pc.h"
#include "video/video.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A blit request after clipping: w x h pixels from source (sx, sy) to screen (dx, dy).
struct BlitRect {
    // 64-bit fields let sums such as sx + w, built from int arguments, be formed without overflow.
    int64_t sx, sy, w, h, dx, dy;
};

// Clips a w x h rectangle at (sx, sy) of a src_w x src_h source, placed at (dx, dy), first to the
// source (so that nothing outside it is read) and then to the screen. False when nothing is left.
bool clip_blit(BlitRect* r, int64_t src_w, int64_t src_h) {
    // Cutting the left edge moves the destination by the same amount, so the remaining pixels keep
    // their screen position: sx = -5, w = 20, dx = 10 becomes sx = 0, w = 15, dx = 15.
    if (r->sx < 0) {
        r->dx -= r->sx;
        r->w += r->sx;
        r->sx = 0;
    }
    if (r->sy < 0) {
        r->dy -= r->sy;
        r->h += r->sy;
        r->sy = 0;
    }
    // This must follow the left and top cuts, because it uses the moved sx and sy. A start beyond
    // the source makes w or h negative; no later step enlarges them, so the final test still
    // rejects the blit.
    if (r->sx + r->w > src_w) r->w = src_w - r->sx;
    if (r->sy + r->h > src_h) r->h = src_h - r->sy;

    // The mirror of the source cut: dx = -8 skips 8 source pixels and shortens the row by 8. The
    // rectangle only shrinks from here, so it stays inside the source.
    if (r->dx < 0) {
        r->sx -= r->dx;
        r->w += r->dx;
        r->dx = 0;
    }
    if (r->dy < 0) {
        r->sy -= r->dy;
        r->h += r->dy;
        r->dy = 0;
    }
    if (r->dx + r->w > SCREEN_W) r->w = SCREEN_W - r->dx;
    if (r->dy + r->h > SCREEN_H) r->h = SCREEN_H - r->dy;
    return r->w > 0 && r->h > 0;
}

// One row of n pixels onto the screen at dst; key < 0 copies them all.
void put_row(uint8_t* dst, const uint8_t* src, size_t n, int key) {
    if (key < 0) {
        std::memcpy(dst, src, n);
        return;
    }
    // Only the low byte counts, so a key of 261 leaves out pixels of value 5.
    const uint8_t k = uint8_t(key & 0xFF);
    for (size_t i = 0; i < n; i++)
        if (src[i] != k) dst[i] = src[i];
}

void blit_sheet(const SpriteSheet* sheet, int64_t sx, int64_t sy, int64_t w, int64_t h, int64_t dx,
                int64_t dy, int key) {
    // The pixels test is needed beside the sizes, because a failed sprite_sheet_load still stores
    // width and height.
    if (!sheet || !sheet->pixels || sheet->width <= 0 || sheet->height <= 0 || gfx_discard) return;
    BlitRect r{sx, sy, w, h, dx, dy};
    if (!clip_blit(&r, sheet->width, sheet->height)) return;
    const uint8_t* src = sheet->pixels + r.sy * sheet->width + r.sx;
    uint8_t* dst = back_buffer + r.dy * SCREEN_W + r.dx;
    // Source and destination advance by their own full row widths, while only the clipped r.w
    // pixels of each row are copied.
    for (int64_t row = 0; row < r.h; row++, src += sheet->width, dst += SCREEN_W)
        put_row(dst, src, size_t(r.w), key);
}

void blit_cell(const SpriteSheet* sheet, int n, int cells_per_row, int cw, int ch, int dx, int dy,
               int key) {
    // Guards the division and remainder below against zero.
    if (cells_per_row <= 0) return;
    // With 5 cells per row of 32x24 pixels, n = 7 is column 2 of row 1, at (64, 24). A cell beyond
    // the sheet is clipped away by blit_sheet.
    blit_sheet(sheet, int64_t(cw) * (n % cells_per_row), int64_t(ch) * (n / cells_per_row), cw, ch,
               dx, dy, key);
}

int64_t tall_size(const TallImage* image) {
    int64_t size = int64_t(image->width) * image->height;
    // The readable size is capped by what the chunks can hold, so an image without chunks has size
    // 0 and tall_image_read yields zeros for it.
    int64_t held = int64_t(image->chunk_count) * TALL_CHUNK_BYTES;
    if (image->width <= 0 || image->height <= 0) return 0;
    return size < held ? size : held;
}

void free_chunks(TallImage* image) {
    // Walks every slot rather than chunk_count, because tall_image_load calls this while the count
    // is still 0 and some chunks are already allocated. Empty slots are null, which free accepts.
    for (int i = 0; i < TALL_CHUNKS; i++) {
        std::free(image->chunks[i]);
        image->chunks[i] = nullptr;
    }
    image->chunk_count = 0;
}

void blit_tall(const TallImage* image, int x, int y, int key) {
    // The width limit protects the row buffer below, which holds one screen row.
    if (!image || image->chunk_count <= 0 || image->width > SCREEN_W || gfx_discard) return;
    BlitRect r{0, 0, image->width, image->height, x, y};
    if (!clip_blit(&r, image->width, image->height)) return;
    uint8_t row[SCREEN_W];
    for (int64_t i = 0; i < r.h; i++) {
        // A row may straddle two chunks, so it is first gathered into one piece. The offset counts
        // pixels from the image's start, including the rows and columns that were clipped off.
        tall_image_read(image, int32_t((r.sy + i) * image->width + r.sx), int(r.w), row);
        put_row(back_buffer + (r.dy + i) * SCREEN_W + r.dx, row, size_t(r.w), key);
    }
}

} // namespace

int sprite_sheet_load(SpriteSheet* sheet, const char* raw_file, int width, int height) {
    sheet->width = width;
    sheet->height = height;
    // The old pointer is dropped without being freed, so a sheet that holds a picture must go
    // through sprite_sheet_free before it is loaded again.
    sheet->pixels = nullptr;
    // The product is formed in 64 bits, so the limit is tested before it could overflow an int.
    if (width <= 0 || height <= 0 || int64_t(width) * height > INT_MAX) return 1;
    uint8_t* pixels = static_cast<uint8_t*>(std::malloc(size_t(width) * size_t(height)));
    if (!pixels) {
        pc_note_media_failure(raw_file, ENOMEM);
        return 1;
    }
    FILE* f = pc_fopen(raw_file, "rb");
    if (!f) {
        std::free(pixels);
        return 2;
    }
    // Each row goes straight to its place in the sheet: no second buffer, and any width fits.
    for (int row = 0; row < height; row++) {
        if (std::fread(pixels + size_t(row) * size_t(width), 1, size_t(width), f) !=
            size_t(width)) {
            if (std::ferror(f)) pc_note_media_failure(raw_file, EIO);
            std::fclose(f);
            std::free(pixels);
            return 3;
        }
    }
    std::fclose(f);
    // Stored only after the last row, so a failed load leaves the pointer null.
    sheet->pixels = pixels;
    return 0;
}

void sprite_sheet_free(SpriteSheet* sheet) {
    // Freeing null does nothing, so this also suits a sheet whose load failed, or a second call.
    std::free(sheet->pixels);
    sheet->pixels = nullptr;
}

void sprite_blit_rect(const SpriteSheet* sheet, int sx, int sy, int w, int h, int dx, int dy) {
    blit_sheet(sheet, sx, sy, w, h, dx, dy, -1);
}

void sprite_blit_rect_key(const SpriteSheet* sheet, int sx, int sy, int w, int h, int dx, int dy,
                          int key) {
    blit_sheet(sheet, sx, sy, w, h, dx, dy, key);
}

void sprite_blit_cell(const SpriteSheet* sheet, int n, int cells_per_row, int cw, int ch, int dx,
                      int dy) {
    blit_cell(sheet, n, cells_per_row, cw, ch, dx, dy, -1);
}

void sprite_blit_cell_key(const SpriteSheet* sheet, int n, int cells_per_row, int cw, int ch,
                          int dx, int dy, int key) {
    blit_cell(sheet, n, cells_per_row, cw, ch, dx, dy, key);
}

void sprite_blit(const SpriteSheet* sheet, int x, int y) {
    // Null is tested here because the sheet's sizes are read before blit_sheet makes its own
    // check.
    if (sheet) blit_sheet(sheet, 0, 0, sheet->width, sheet->height, x, y, -1);
}

void sprite_blit_key(const SpriteSheet* sheet, int x, int y, int key) {
    if (sheet) blit_sheet(sheet, 0, 0, sheet->width, sheet->height, x, y, key);
}

int tall_image_load(TallImage* image, const char* raw_file, int width, int height) {
    // Clearing the slots first lets free_chunks run after a partial allocation. Chunks from an
    // earlier load are not freed here, so tall_image_free must come before a reload.
    for (int i = 0; i < TALL_CHUNKS; i++) image->chunks[i] = nullptr;
    image->chunk_count = 0;
    image->width = width;
    image->height = height;
    if (width <= 0 || width > SCREEN_W || height <= 0 || int64_t(width) * height > TALL_MAX_BYTES)
        return 4;
    const int size = width * height;
    // Rounds up: 320x200 is 64000 bytes, which needs 2 chunks, one of 32768 bytes and one of
    // 31232.
    const int count = (size + TALL_CHUNK_BYTES - 1) / TALL_CHUNK_BYTES;
    for (int i = 0; i < count; i++) {
        int bytes = size - i * TALL_CHUNK_BYTES;
        if (bytes > TALL_CHUNK_BYTES) bytes = TALL_CHUNK_BYTES;
        image->chunks[i] = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
        if (!image->chunks[i]) {
            free_chunks(image);
            pc_note_media_failure(raw_file, ENOMEM);
            return 1;
        }
    }
    image->chunk_count = count;
    FILE* f = pc_fopen(raw_file, "rb");
    if (!f) {
        free_chunks(image);
        return 2;
    }
    uint8_t row[SCREEN_W];
    for (int y = 0; y < height; y++) {
        if (std::fread(row, 1, size_t(width), f) != size_t(width)) {
            if (std::ferror(f)) pc_note_media_failure(raw_file, EIO);
            std::fclose(f);
            free_chunks(image);
            return 3;
        }
        // Store the row, split in two where it crosses into the next chunk.
        int offset = y * width;
        // At width 320, row 102 starts at offset 32640: 128 bytes fill the end of chunk 0 and 192
        // open chunk 1. A row is far shorter than a chunk, so it crosses at most one border.
        int chunk = offset / TALL_CHUNK_BYTES, at = offset % TALL_CHUNK_BYTES;
        int first = TALL_CHUNK_BYTES - at < width ? TALL_CHUNK_BYTES - at : width;
        std::memcpy(image->chunks[chunk] + at, row, size_t(first));
        // When the picture ends exactly with its last chunk, first equals width and the slot after
        // it is not touched.
        if (first < width)
            std::memcpy(image->chunks[chunk + 1], row + first, size_t(width - first));
    }
    std::fclose(f);
    return 0;
}

void tall_image_free(TallImage* image) {
    free_chunks(image);
}

void tall_image_read(const TallImage* image, int32_t offset, int n, uint8_t* out) {
    if (n <= 0) return;
    const int64_t size = tall_size(image);
    int64_t pos = offset;
    for (int i = 0; i < n;) {
        // Bytes outside are written singly, so a negative offset counts up to 0 and then continues
        // with real pixels.
        if (pos < 0 || pos >= size) {
            out[i++] = 0;
            pos++;
            continue;
        }
        // As many bytes as this chunk still holds, up to what is asked.
        int64_t at = pos % TALL_CHUNK_BYTES;
        // For 100 bytes at offset 32700 in a larger image, the first pass takes 68 from chunk 0
        // and the second 32 from chunk 1. The limit by size matters in the last chunk, which may
        // be allocated shorter than the others.
        int64_t take = TALL_CHUNK_BYTES - at;
        if (take > size - pos) take = size - pos;
        if (take > n - i) take = n - i;
        std::memcpy(out + i, image->chunks[pos / TALL_CHUNK_BYTES] + at, size_t(take));
        i += int(take);
        pos += take;
    }
}

void tall_image_blit(const TallImage* image, int x, int y) {
    blit_tall(image, x, y, -1);
}

void tall_image_blit_key(const TallImage* image, int x, int y, int key) {
    blit_tall(image, x, y, key);
}
