// fuzz_text_convert.cpp -- libFuzzer target: text_convert on arbitrary bytes and buffer sizes.
#include "gfx/text.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // First byte: buffer size 0..255 and the mode; the rest is the zero-terminated text.
    const int out_size = data[0] >> 1;
    const int upper = data[0] & 1;
    std::vector<char> in(data + 1, data + size);
    in.push_back(0);
    // An exact-size heap buffer lets AddressSanitizer catch any write past it.
    char* out = static_cast<char*>(std::malloc(out_size > 0 ? out_size : 1));
    text_convert(out, in.data(), out_size, upper);
    if (out_size > 0) {
        const size_t n = strnlen(out, out_size);
        if (n >= static_cast<size_t>(out_size)) std::abort(); // not terminated inside
        for (size_t i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(out[i]);
            if (upper && ((c >= 'a' && c <= 'z') || c >= 0x80)) std::abort();
        }
    }
    std::free(out);
    return 0;
}
