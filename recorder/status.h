// status.h -- the result of a recording, as the AVI writer and the capture control both set it.
#pragma once

#include <cstdint>

// Result of a recording; the first error wins and stays readable after recorder_finish.
enum RecorderStatus : int {
    REC_OK = 0,            // "termine"
    REC_CREATE_FAILED = 1, // "impossible de creer le fichier"
    REC_NO_MEMORY = 2,     // "memoire insuffisante"
    REC_WRITE_ERROR = 3,   // "erreur d'ecriture (disque plein ?)"
    REC_SIZE_LIMIT = 4,    // "limite de 2 Go atteinte, fichier ferme"
};
constexpr int REC_STATUS_COUNT = 5; // the statuses above: 0 .. REC_STATUS_COUNT - 1

// "n images, s,cc s" (no line end): n frames of 1/70 s and their length in seconds with two
// decimals, as the report and the progress line give them.
void recorder_frames_text(char* buf, unsigned long size, uint32_t frames);
