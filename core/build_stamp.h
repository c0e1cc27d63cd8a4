// build_stamp.h -- when this program was built, as the compiler gives it: the one date and time
// that both the closing credits and --version show.
#pragma once

// "Mmm dd yyyy" and "hh:mm:ss" (__DATE__ and __TIME__ of one translation unit). The compiler
// takes them from SOURCE_DATE_EPOCH (in UTC) when that is set, so a build is reproducible.
extern const char build_date[];
extern const char build_time[];
