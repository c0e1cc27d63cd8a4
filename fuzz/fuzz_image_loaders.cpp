// fuzz_image_loaders.cpp -- the picture loaders (.pal and .raw onto the screen, sprite sheets, tall
// images) on arbitrary files.
//
// The first four bytes choose the size the file is loaded at and where it is drawn; the rest is
// the file, written to the media folder of a headless machine and loaded through the show's own
// paths, then drawn and freed.
#include "gfx/image.h"
#include "platform/model/machine.h"
#include "video/video.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path media;

void write_file(const char* name, const uint8_t* data, size_t size) {
    FILE* f = std::fopen((media / name).c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    media =
        std::filesystem::temp_directory_path() / ("mode13-fuzz-images-" + std::to_string(getpid()));
    std::filesystem::create_directories(media);
    MachineConfig c;
    c.clock = MachineClock::Virtual;
    c.frontend = MachineFrontend::Headless;
    c.card = MachineCard::Absent;
    c.media_dir = media.string();
    machine_boot(c);
    if (!video_alloc_back_buffer()) std::abort();
    std::atexit([] {
        video_free_back_buffer();
        machine_shutdown();
        std::filesystem::remove_all(media);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // Sizes from -8 to 503 wide and -8 to 247 high, positions round the screen.
    const int width = int(data[0]) * 2 - 8 + (data[2] & 1);
    const int height = int(data[1]) - 8;
    const int x = int(int8_t(data[2])) * 3;
    const int y = int(int8_t(data[3])) * 2;
    const int key = (data[3] & 0x80) ? -1 : data[2];
    write_file("fuzz.raw", data + 4, size - 4);

    SpriteSheet sheet{nullptr, 0, 0};
    if (sprite_sheet_load(&sheet, "FUZZ.RAW", width, height) == 0) {
        sprite_blit_key(&sheet, x, y, key);
        sprite_blit_cell_key(&sheet, data[0], 1 + data[1] % 8, 16, 16, x, y, key);
        sprite_blit_rect(&sheet, x, y, width, height, y, x);
    } else if (sheet.pixels) {
        std::abort(); // a failed load must leave the sheet unloaded
    }
    sprite_sheet_free(&sheet);

    // The same file read as a palette, then as a picture placed on the screen.
    image_load_to_screen("fuzz.raw", "FUZZ.raw", width, height, x, y);

    TallImage tall{};
    if (tall_image_load(&tall, "fuzz.raw", width, height * 8 + data[0]) == 0) {
        tall_image_blit_key(&tall, x, y, key);
        uint8_t row[600];
        tall_image_read(&tall, x * 100, 600, row);
    } else if (tall.chunk_count != 0) {
        std::abort();
    }
    tall_image_free(&tall);
    return 0;
}
