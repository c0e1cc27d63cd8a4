// fuzz_wav_load.cpp -- wav_load on arbitrary files: no crash, no out-of-bounds read, no leak.
#include "sound/voices.h"
#include "sound/wav.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

static std::string fuzz_path() {
    return "/tmp/mode13-fuzz-wav-" + std::to_string(getpid()) + ".wav";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz_path();
    static bool ready = false;
    if (!ready) {
        samples_set_rate(22050);
        ready = true;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    int slot = wav_load(path.c_str());
    if (slot >= 0) {
        // Play the sample a little, as a scene would.
        const SampleSlot* s = sample_slot(slot);
        if (!s || !s->data || s->frames == 0) std::abort();
        voice_play(slot, VOICE_LOOP, 200);
        int16_t buffer[256] = {};
        mix_voices(buffer, 256);
        sample_free(slot);
    }
    std::remove(path.c_str());
    return 0;
}
