// fuzz_font_sheet.cpp -- sheet fonts on arbitrary pictures, sizes and texts.
//
// The first twelve bytes choose the picture's size, the cell layout, the codes covered, the key
// colour, where the text is drawn and how long it is; then come the text and the picture file,
// which is written to the media folder of a headless machine, loaded through sheet_load, drawn,
// read back pixel by pixel and freed.
#include "gfx/font.h"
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
        std::filesystem::temp_directory_path() / ("mode13-fuzz-sheets-" + std::to_string(getpid()));
    std::filesystem::create_directories(media / "fonts");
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
    constexpr size_t header = 12;
    if (size < header) return 0;
    FontSheet sheet{};
    sheet.file_name = "FONTS\\FUZZ.RAW";
    // Widths from -8 to 503 and heights from -4 to 251 reach both sides of the limits.
    sheet.width = (data[0] | ((data[1] & 1) << 8)) - 8;
    sheet.height = int(data[2]) - 4;
    sheet.cell_width = (data[3] & 63) - 2;
    sheet.cell_height = (data[4] & 63) - 2;
    sheet.cells_per_row = (data[5] & 31) - 2;
    sheet.first_code = data[6];
    sheet.last_code = data[7];
    sheet.key_colour = (data[1] & 2) ? -1 : data[8];
    const int x = int(int8_t(data[9])) * 3;
    const int y = int(int8_t(data[10])) * 2;
    size_t text_size = data[11] & 63;
    if (text_size > size - header) text_size = size - header;
    const std::string text(reinterpret_cast<const char*>(data + header), text_size);
    const uint8_t* file = data + header + text_size;
    const size_t file_size = size - header - text_size;
    write_file("fonts/fuzz.raw", file, file_size);

    const int loaded = sheet_load(&sheet);
    if (loaded != sheet_is_loaded(&sheet)) std::abort();
    if (loaded) {
        // The picture is the first width * height bytes of the file, row by row.
        const size_t need = size_t(sheet.width) * size_t(sheet.height);
        if (file_size < need) std::abort();
        for (int py = -1; py <= sheet.height; py += 7) {
            for (int px = -1; px <= sheet.width; px += 5) {
                const bool inside = px >= 0 && py >= 0 && px < sheet.width && py < sheet.height;
                const uint8_t want = inside ? file[size_t(py) * sheet.width + px] : 0;
                if (sheet_pixel(&sheet, px, py) != want) std::abort();
            }
        }
        if (sheet_load(&sheet) != 1) std::abort(); // already loaded
        sheet_draw_text(&sheet, text.c_str(), x, y);
        sheet_draw_text_centred(&sheet, text.c_str(), y);
        sheet_draw_char(&sheet, data[11], x, y);
    } else {
        if (sheet.pixels) std::abort();              // a failed load leaves the sheet unloaded
        sheet_draw_text(&sheet, text.c_str(), x, y); // draws nothing
    }
    sheet_free(&sheet);
    if (sheet_is_loaded(&sheet)) std::abort();
    return 0;
}
