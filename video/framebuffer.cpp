// framebuffer.cpp -- allocation of the back buffer.
#include "video/video.h"

#include <cstdlib>
#include <cstring>

uint8_t* back_buffer = nullptr;

int video_alloc_back_buffer() {
    if (back_buffer) return 1;
    back_buffer = static_cast<uint8_t*>(std::malloc(SCREEN_BYTES));
    if (!back_buffer) return 0;
    std::memset(back_buffer, 0, SCREEN_BYTES);
    return 1;
}

void video_free_back_buffer() {
    std::free(back_buffer);
    back_buffer = nullptr;
}
