/*
 * Gives make_musique a fixed result: a new Bytes(10) on each call, built from no input.
 */
#include "media.h"
Bytes make_musique() {
    return Bytes(10);
}
