// status.h -- the result of a recording, as the AVI writer and the capture control both set it.
#pragma once

// Result of a recording; the first error wins and stays readable after recorder_finish.
enum RecorderStatus : int {
    REC_OK = 0,            // "termine"
    REC_CREATE_FAILED = 1, // "impossible de creer le fichier"
    REC_NO_MEMORY = 2,     // "memoire insuffisante"
    REC_WRITE_ERROR = 3,   // "erreur d'ecriture (disque plein ?)"
    REC_SIZE_LIMIT = 4,    // "limite de 2 Go atteinte, fichier ferme"
};
