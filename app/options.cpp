// options.cpp -- command line options, the time parser and the report lines.
#include "app/options.h"

#include "core/build_stamp.h"
#include "core/scene.h"
#include "platform/frontends/player_controls.h"
#include "recorder/recorder.h"
#include "scenes/scene11.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#ifndef MODE13_VERSION
#define MODE13_VERSION "unknown"
#endif

// Only A to Z change, whatever the C locale; digits, punctuation and bytes above 127 come back as
// they are.
static int ascii_lower(int c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// Case-insensitive comparison of whole texts, ASCII letters only.
static int same_text(const char* a, const char* b) {
    // The loop ends at the first difference or at the end of the shorter text.
    for (; *a && *b; a++, b++)
        if (ascii_lower(static_cast<unsigned char>(*a)) !=
            ascii_lower(static_cast<unsigned char>(*b)))
            return 0;
    // Both texts must have ended here: "/REC" against "/RECX" leaves 0 against 'X' and does not
    // match.
    return *a == *b;
}

// A scene number 1..SCENE_COUNT written in plain digits (a leading 0 allowed), else 0.
static int scene_number(const char* text) {
    if (!text || !*text) return 0;
    int n = 0;
    for (const char* p = text; *p; p++) {
        if (*p < '0' || *p > '9') return 0;
        n = n * 10 + (*p - '0');
        // Checked after every digit, so a long run of digits is turned down before n can overflow.
        // "0" passes the loop and returns 0, the same answer as a malformed text.
        if (n > SCENE_COUNT) return 0;
    }
    return n;
}

// The argument after /REC names the file unless it is an option (it starts with '/'). A name that
// starts with '/' and has a further '/' is an absolute path, as no option has a second '/'.
static int rec_file_argument(const char* arg) {
    if (!arg) return 0;
    // An empty argument takes this exit too, so it counts as a file name.
    if (arg[0] != '/') return 1;
    // "/FAST" has no second slash and stays an option, while "/tmp/a.avi" is taken as the file.
    for (const char* p = arg + 1; *p; p++)
        if (*p == '/') return 1;
    return 0;
}

// Whether a time is well-formed: digits, or minutes ':' seconds with a digit on one side at least,
// and a number of seconds that fits 32 bits.
static int time_well_formed(const char* text) {
    if (!text) return 0;
    // 64 bits wide, so that neither a digit step nor the minutes times 60 can wrap before it is
    // compared with UINT32_MAX.
    uint64_t a = 0, b = 0;
    int digits = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; p++, digits++)
        if ((a = a * 10 + uint64_t(*p - '0')) > UINT32_MAX) return 0;
    if (*p == ':') {
        for (p++; *p >= '0' && *p <= '9'; p++, digits++)
            if ((b = b * 10 + uint64_t(*p - '0')) > UINT32_MAX) return 0;
        // The sum is checked again in the return: 71582788:15 makes exactly 4294967295 and passes,
        // 71582788:16 is one too many.
        a = a * 60 + b;
    }
    // digits counts both sides of the colon, so ":30" and "5:" pass but ":" alone does not.
    // Anything left after the number fails the !*p test.
    return !*p && digits > 0 && a <= UINT32_MAX;
}

// Keeps the first malformed option's message.
static void refuse(Options* out, const char* option, const char* value, const char* form) {
    if (out->error[0]) return;
    if (value)
        std::snprintf(out->error, sizeof out->error, "%s %.40s: expected %s", option, value, form);
    else
        std::snprintf(out->error, sizeof out->error, "%s without a value: expected %s", option,
                      form);
}

static const char time_form[] = "seconds or minutes:seconds (90, 1:30), at most 4294967295 s";
static const char* scene_form() {
    // Built on the first call and kept for the life of the process, so the pointer handed out
    // stays valid.
    static const std::string text = "a scene number from 1 to " + std::to_string(SCENE_COUNT);
    return text.c_str();
}

// One pass from left to right; an option with a value steps i over it. A malformed value does not
// end the pass: its message stays in out->error, which mode13_run checks again, since mode13_main
// ignores this function's result.
int options_parse(int argc, char** argv, Options* out) {
    *out = Options{};
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (!arg) continue;
        if (same_text(arg, "/REC")) {
            out->recording = 1;
            if (i + 1 < argc && rec_file_argument(argv[i + 1])) out->rec_file = argv[++i];
        } else if (same_text(arg, "/FAST")) {
            out->rec_flags |= REC_FAST;
        } else if (same_text(arg, "/TIME") || same_text(arg, "/FADE")) {
            uint32_t* field = same_text(arg, "/TIME") ? &out->time_limit : &out->fade;
            const char* name = field == &out->time_limit ? "/TIME" : "/FADE";
            if (i + 1 < argc) {
                // The next argument is consumed whatever it looks like: "/TIME /FAST" takes
                // "/FAST" as the time and refuses it.
                const char* value = argv[++i];
                *field = time_parse(value);
                // time_parse has no way to signal an error, as its 0 is also a valid time, so the
                // form is checked separately.
                if (!time_well_formed(value)) refuse(out, name, value ? value : "", time_form);
            } else {
                refuse(out, name, nullptr, time_form);
            }
        } else if (same_text(arg, "/SCENE")) {
            if (i + 1 < argc) {
                const char* value = argv[++i];
                const int n = scene_number(value);
                if (n > 0)
                    out->start_scene = n;
                else
                    refuse(out, "/SCENE", value ? value : "", scene_form());
            } else {
                refuse(out, "/SCENE", nullptr, scene_form());
            }
        } else if (same_text(arg, "/NOIDLE")) {
            out->idle = 0;
        } else if (same_text(arg, "/?") || same_text(arg, "-h") || same_text(arg, "--help")) {
            out->help = 1;
        } else if (same_text(arg, "--version")) {
            out->version = 1;
        } else if (!out->unknown) {
            // Not an error here: only the index of the first unrecognised argument is kept. It is
            // at least 1, which lets 0 mean none.
            out->unknown = i;
        }
    }
    return out->error[0] ? 2 : 0;
}

// Turns "90" or "1:30" into 90 seconds. The arithmetic wraps at 32 bits and trailing text gives 0,
// so options_parse pairs it with time_well_formed.
uint32_t time_parse(const char* text) {
    if (!text) return 0;
    const char* p = text;
    uint32_t a = 0;
    while (*p >= '0' && *p <= '9') a = a * 10u + uint32_t(*p++ - '0');
    if (*p == ':') {
        p++;
        uint32_t b = 0;
        while (*p >= '0' && *p <= '9') b = b * 10u + uint32_t(*p++ - '0');
        a = a * 60u + b;
    }
    return *p ? 0 : a;
}

uint32_t seconds_to_ticks(uint32_t seconds) {
    // Saturates instead of wrapping: 61356675 s gives 4294967250 ticks, and one second more gives
    // UINT32_MAX.
    if (seconds > UINT32_MAX / 70u) return UINT32_MAX;
    return seconds * 70u;
}

// Indexed by the REC_ status value, so the order must follow those constants. A status added
// without a text here would leave a null pointer.
static const char* const status_texts[REC_STATUS_COUNT] = {
    "termine",
    "impossible de creer le fichier",
    "memoire insuffisante",
    "erreur d'ecriture (disque plein ?)",
    "limite de 2 Go atteinte, fichier ferme",
};

const char* report_status_text(int status) {
    // An out-of-range status is reported as a write error, which keeps the index inside the table.
    if (status < 0 || status >= REC_STATUS_COUNT) status = REC_WRITE_ERROR;
    return status_texts[status];
}

static const char status_format[] = "Enregistrement %s : %s\n";

void report_status_line(char* buf, size_t size, const char* file, int status) {
    std::snprintf(buf, size, status_format, file, report_status_text(status));
}

void report_frames_line(char* buf, size_t size, uint32_t frames) {
    // With no room even for a terminator, the strlen below would have no text to read.
    if (size == 0) return;
    recorder_frames_text(buf, size, frames);
    const size_t n = std::strlen(buf);
    // The newline goes in only if it and the terminator both fit; otherwise the text stays without
    // one.
    if (n + 1 < size) {
        buf[n] = '\n';
        buf[n + 1] = 0;
    }
}

int report_print(std::FILE* out, const char* file, int status, uint32_t frames) {
    // Formatted straight onto the stream: no buffer of ours limits the file name's length.
    char line[64];
    report_frames_line(line, sizeof line, frames);
    // Cleared so that a failure below cannot be blamed on an older error; if the library sets
    // none, EIO is returned, never 0.
    errno = 0;
    // The flush belongs to the test because a full disk or closed pipe may only show once the
    // buffered text is written out.
    const bool ok = std::fprintf(out, status_format, file, report_status_text(status)) >= 0 &&
                    std::fputs(line, out) >= 0 && std::fflush(out) == 0;
    return ok ? 0 : errno ? errno : EIO;
}

// The usage text with %d standing for the number of the last scene (twice).
static const char usage_format[] =
    "mode13 [/REC [file]] [/FAST] [/TIME t] [/FADE t] [/NOIDLE] [/SCENE n]\n"
    "\n"
    "  /REC [file]  record the show to an AVI file (default DEMO.AVI) instead of playing it\n"
    "  /FAST        record as fast as possible instead of at real-time pace\n"
    "  /TIME t      length of the recording, in seconds or minutes:seconds\n"
    "  /FADE t      closing fade of a time-limited recording (default 3 s)\n"
    "  /NOIDLE      wait for the next tick by spinning instead of halting\n"
    "  /SCENE n     start at scene n (1..%d) and go on in order; a recording without /TIME\n"
    "               still ends after scene %d\n"
    "  /?, -h, --help  print this text;  --version  print the version and build stamp\n"
    "\n"
    "Environment:\n"
    "  BLASTER          Sound Blaster settings, e.g. A220 I5 D1 H5 T6 (the default); empty: none\n"
    "  MODE13_HEADLESS  1: no window, even with a display\n"
    "  MODE13_CARD      on, off or auto (default: a card when there is an audio output)\n"
    "  MODE13_CLOCK     paced (default), host, or virtual (deterministic, unpaced)\n"
    "  MODE13_MEDIA     folder holding audios, images and font2 (default: beside the program,\n"
    "                   then ../share/mode13, then the current folder)\n"
    "  MODE13_REFRESH   the display's refresh in Hz, 20 to 200 (default 70.086)\n"
    "  MODE13_STATS     a file the run's measurements are written to\n"
    "\n";

// The usage text: the options and variables, then the player's keys from their table.
static std::string usage_text() {
    // The two "%d" and the 8 spare bytes leave room for scene numbers of up to six digits each.
    char head[sizeof usage_format + 8];
    std::snprintf(head, sizeof head, usage_format, SCENE_COUNT, SCENE_COUNT);
    std::string text = head;
    text += "Keys:\n";
    for (const PlayerControl& c : player_controls) text += player_control_line(c) + "\n";
    text += "  Screenshots go to the current folder: mode13-SSSSSS.mmm.png (320x200)\n"
            "  and mode13-SSSSSS.mmm-xN.png (the window's scale). The show itself sees\n"
            "  only Esc.\n"
            "\n"
            "A malformed option or variable value exits with status 2.\n";
    return text;
}

// Must stay above options_usage, which points into this string: objects in one source file are
// initialised in order. Being const, the string never moves its text.
static const std::string usage = usage_text();
const char* const options_usage = usage.c_str();

void options_version_line(char* buf, size_t size) {
    char stamp[SCENE11_STAMP_SIZE];
    scene11_build_stamp(stamp, build_date, build_time); // the stamp the closing credits show
    std::snprintf(buf, size, "mode13 %s (build %s)\n", MODE13_VERSION, stamp);
}
