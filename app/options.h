// options.h -- the command line, the time parser and the report of a recording run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// What the command line asks for; defaults are those of a plain live run.
struct Options {
    int recording = 0;                 // /REC
    const char* rec_file = "DEMO.AVI"; // /REC file
    unsigned rec_flags = 0;            // REC_FAST after /FAST
    uint32_t time_limit = 0;           // /TIME, seconds; 0 = none
    uint32_t fade = 3;                 // /FADE, seconds
    int idle = 1;                      // 0 after /NOIDLE
    int start_scene = 1;               // /SCENE n: the scene the run starts at, 1..SCENE_COUNT
    // The show tick the run starts at, when it is not a scene's first (no option gives it: the
    // host's, for a run started again at a moment of the show); 0: start_scene's first tick.
    uint32_t start_tick = 0;
    // While playing up to the start tick, every scene draws (a host keeping checkpoints of the
    // run, from which it may go on to any later tick); 0: the scenes before the start's draw
    // nothing.
    int play_up_draws = 0;
    int help = 0;         // /?, -h or --help
    int version = 0;      // --version
    int unknown = 0;      // argv index of the first argument no option takes; 0: none
    char error[160] = {}; // the first malformed option, one line; "" when none
};

// Reads the arguments after argv[0], left to right, case-insensitively. Unknown arguments are
// ignored (the first one's index is kept in `unknown`, for a frontend that refuses them); the
// argument after /TIME, /FADE or /SCENE is consumed whatever it is, and a /SCENE number outside
// 1..SCENE_COUNT leaves the start at scene 1. Returns 0, or 2 (the exit status of a usage error)
// when a /TIME, /FADE or /SCENE value is missing, not a number, or out of range: `error` then
// names the first such option and the form it takes.
int options_parse(int argc, char** argv, Options* out);

// "90", "1:30", "1:", ":30" -> seconds; anything that is not digits[:digits] gives 0.
uint32_t time_parse(const char* text);

// Seconds to ticks of 1/70 s, saturating instead of wrapping.
uint32_t seconds_to_ticks(uint32_t seconds);

// The two report lines of a recording run. A status outside 0..REC_STATUS_COUNT - 1 is reported
// as REC_WRITE_ERROR.
const char* report_status_text(int status);
void report_status_line(char* buf, size_t size, const char* file, int status);
void report_frames_line(char* buf, size_t size, uint32_t frames);
// Writes both lines whole to the stream, whatever the file name's length, and flushes it. Returns
// 0, or the errno of a write that failed (EIO when the stream does not say).
int report_print(std::FILE* out, const char* file, int status, uint32_t frames);

// The usage text printed by /?, -h and --help.
extern const char* const options_usage;

// "mode13 <version> (build <stamp>)\n", printed by --version, with the closing credits'
// build stamp "dd/mm/yyyy - hh:mm".
void options_version_line(char* buf, size_t size);
