// fuzz_module_load.cpp -- module_load on arbitrary files, then a few seconds of rendering.
#include "sound/module.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {
// Writes each input to a per-process temporary file and, if module_load accepts it, renders music,
// starts a fade to 0 and renders on. The path and mixing rate are set once, on the first call.
std::string path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (path.empty()) {
        path = "/tmp/fuzz_module_load-" + std::to_string(getpid()) + ".s3m";
        module_set_rate(22050);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (module_load(path.c_str()) == 0) {
        int16_t piece[256];
        // This makes 258 whole pieces of 256, just under three seconds at 22050.
        for (int i = 0; i < 22050 * 3 / 256; i++) mix_music(piece, 256);
        module_fade_to(0, 100);
        for (int i = 0; i < 20; i++) mix_music(piece, 256);
    }
    module_unload();
    return 0;
}
