// avi_writer.cpp -- the recorder's output as an AVI file: ZMBV video chunks and PCM audio chunks
// with their idx1 entries.
#include "recorder/avi.h"
#include "recorder/writer.h"
#include "recorder/zmbv.h"

#include <bit>

static_assert(REC_IMAGE_BYTES == ZMBV_IMAGE_BYTES);

namespace {

uint8_t scratch[ZMBV_SCRATCH]; // the encoder's XOR data of one block; one job writes at a time

int begin(const char* name) {
    const int status = avi_create(name);
    if (status != REC_OK) return status;
    avi_write_headers();
    if (avi_status() != REC_OK) avi_release();
    return avi_status();
}

void video(const uint8_t* image, const uint8_t* previous, int key) {
    zmbv_write_frame(image, previous, scratch, key);
}

void video_indexed(const uint8_t* frame, const uint8_t* last, const uint32_t* pixel,
                   uint8_t* image) {
    zmbv_write_delta_indexed(frame, last, pixel, image, scratch);
}

// The samples go into the file little-endian.
int audio(int16_t* samples, uint32_t count) {
    if constexpr (std::endian::native != std::endian::little) {
        for (uint32_t i = 0; i < count; i++) {
            uint16_t v = uint16_t(samples[i]);
            v = uint16_t((v >> 8) | (v << 8));
            samples[i] = int16_t(v);
        }
    }
    const uint32_t entries = avi_index_count();
    avi_write_chunk("01wb", samples, count * 2, AVI_KEY_FRAME);
    // Indexed and written: an index that could not grow leaves the chunk out.
    return avi_index_count() > entries && avi_status() != REC_WRITE_ERROR;
}

} // namespace

const RecorderWriter recorder_writer = {
    // A video chunk (at most 9 bits a byte of its data, with header, pad and chunk header) and
    // an audio chunk.
    300000 + 8 + 1 + 8 + AVI_AUDIO_CHUNK,
    begin,
    avi_finish,
    avi_kept_frames,
    avi_kept_name,
    video,
    video_indexed,
    audio,
    avi_index_capacity,
    avi_index_reserve,
    avi_file_pos,
    avi_status,
    avi_set_status,
    avi_reset_status,
    avi_note_cause,
    avi_failure_cause,
};
