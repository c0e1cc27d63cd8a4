// voices_bench.cpp -- cost of mix_voices with four looping voices, in output frames per second.
#include "sound/voices.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <vector>

// Fills four sample slots with repeatable noise at different rates and volumes, starts each as a
// looping voice, then times mixing them into one small buffer. Samples are freed before and after,
// so nothing stored earlier or left behind affects another benchmark.
static void BM_MixFourVoices(benchmark::State& state) {
    samples_free_all();
    samples_set_rate(22050);
    const uint32_t rates[4] = {22050, 11025, 44100, 16000};
    const int volumes[4] = {256, 200, 128, 256};
    for (int v = 0; v < 4; v++) {
        const uint32_t frames = 30000;
        auto* data = static_cast<int16_t*>(std::malloc(frames * sizeof(int16_t)));
        // The unsigned product wraps at 32 bits and its top half becomes the sample: i = 1 gives
        // 40503, stored as -25033.
        for (uint32_t i = 0; i < frames; i++) data[i] = int16_t((i * 2654435761u) >> 16);
        int slot = sample_free_slot();
        sample_store(slot, data, frames, rates[v], 16);
        voice_play(slot, VOICE_LOOP, volumes[v]);
    }
    std::vector<int16_t> buffer(256);
    for (auto _ : state) {
        for (int16_t& s : buffer) s = 1000; // music already in the buffer
        mix_voices(buffer.data(), uint32_t(buffer.size()));
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
    state.SetLabel("items = output frames");
    samples_free_all();
}
BENCHMARK(BM_MixFourVoices);
