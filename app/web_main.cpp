// web_main.cpp -- the browser build's entry: one run of the show per call from the page, on the
// machine platform/frontends/web/web_host.cpp provides.
#include "app/host_run.h"
#include "app/show.h"
#include "platform/frontends/player_controls.h"
#include "platform/frontends/web/web.h"
#include "platform/model/machine.h"
#include "recorder/recorder.h"

#include <emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> split_args(const char* args) {
    std::vector<std::string> out;
    std::string cur;
    for (const char* p = args; *p; p++) {
        if (*p == ' ' || *p == '\t') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// `text` as a JSON string.
std::string json_text(const char* text) {
    std::string out = "\"";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        if (*p == '"' || *p == '\\') {
            out += '\\';
            out += char(*p);
        } else if (*p < 0x20 || *p >= 0x7f) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", *p);
            out += esc;
        } else {
            out += char(*p);
        }
    }
    return out + "\"";
}

// The show's tick of its last pass, as a recording of the whole show counts its frames: the
// picture the display shows until the next pass presents its own (-1: no pass yet).
int64_t last_pass_tick = -1;

void note_pass(uint32_t tick) {
    last_pass_tick = tick;
    machine_note_show_tick(tick);
}

// The show's tick now: that of its last pass, or of the pass it plays while playing up to its
// start (the page's checkpoints are keyed by it).
int64_t show_tick() {
    uint32_t pass = 0;
    if (show_playing_up(&pass)) return pass;
    return last_pass_tick;
}

// The run under way (its options live on the run's stack, in the module's memory: a checkpoint
// holds them), and whether this instance is a scout, which plays the whole show up to its last
// tick, unseen and unheard, as a recording plays it.
Options* running = nullptr;
bool scout = false;

} // namespace

// Runs the show once with the command line `args` (options separated by spaces) and returns its
// exit code. Live runs are paced by the page's audio clock; a recording with /FAST runs unpaced,
// as natively. Called through ccall with {async: true}.
extern "C" EMSCRIPTEN_KEEPALIVE int web_run(const char* args) {
    std::vector<std::string> words = split_args(args);
    words.insert(words.begin(), "MODE13.EXE");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    Options options;
    options_parse(int(words.size()), argv.data(), &options);
    if (scout && !options.recording) {
        options.start_tick = show_length_ticks() - 1;
        options.play_up_draws = 1; // its checkpoints go on to any tick
    }
    running = &options;
    web_machine_boot(host_config_for(options));
    web_set_progress(options.recording ? recorder_frame_count : nullptr);
    last_pass_tick = -1;
    show_set_tick_observer(note_pass);
    web_set_show_tick(show_tick);
    // The machine knows the timeline (web_seek: a seek ends the show's run, which starts again and
    // plays up to the target); the page seeks by its scout's checkpoints where it has one.
    if (!options.recording) {
        std::vector<uint32_t> starts;
        for (int k = 0; k < SCENE_COUNT; k++) starts.push_back(show_scene_first_tick(k));
        machine_set_timeline(starts, show_length_ticks());
    }
    int rc = mode13_run(options);
    while (machine_take_restart(&options.start_tick)) {
        options.start_scene = 1; // the tick counts from the show's start
        last_pass_tick = -1;     // until the new run's first live pass
        rc = mode13_run(options);
    }
    running = nullptr;
    web_machine_shutdown();
    web_set_show_tick(nullptr);
    show_set_tick_observer(nullptr);
    web_set_progress(nullptr);
    return rc;
}

// Makes this instance a scout (before web_run): its runs play the whole show up to its last tick,
// unseen and unheard, as a recording plays it, so that the page can keep checkpoints of the state
// the whole show's recording has at each tick.
extern "C" EMSCRIPTEN_KEEPALIVE void web_set_scout(int on) {
    scout = on != 0;
}

// After the page has put a scout's checkpoint back into this instance (its run playing up to the
// show's end): the run plays up to show tick `tick` instead, then goes on live. It is no scout from
// then on. False when no run plays up to its start now, or it is already past `tick`.
extern "C" EMSCRIPTEN_KEEPALIVE int web_set_start_tick(double tick) {
    scout = false;
    uint32_t pass = 0;
    if (!running || !show_playing_up(&pass) || tick <= pass) return 0;
    running->start_tick = uint32_t(tick);
    return 1;
}

// Ends the run for a seek to show tick `tick` (machine_seek): the run starts again and plays up to
// it. False without a timeline (a recording).
extern "C" EMSCRIPTEN_KEEPALIVE int web_seek(double tick) {
    return machine_seek(uint32_t(tick)) ? 1 : 0;
}

// The command line `args` as the show's parser reads it, as JSON: { error, unknown, help, version,
// recording, file, fast, time, fade, idle, scene } (times in seconds; `unknown`: the first
// argument no option takes, "" when none), so that the page refuses what the show would and runs
// what it accepts. The text stays valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* web_options(const char* args) {
    static std::string json;
    std::vector<std::string> words = split_args(args);
    words.insert(words.begin(), "MODE13.EXE");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    Options o;
    options_parse(int(words.size()), argv.data(), &o);
    char numbers[160];
    std::snprintf(numbers, sizeof numbers,
                  ",\"help\":%d,\"version\":%d,\"recording\":%d,\"fast\":%d,\"time\":%u,"
                  "\"fade\":%u,\"idle\":%d,\"scene\":%d,\"file\":",
                  o.help, o.version, o.recording, (o.rec_flags & REC_FAST) ? 1 : 0,
                  unsigned(o.time_limit), unsigned(o.fade), o.idle, o.start_scene);
    json = "{\"error\":" + json_text(o.error) +
           ",\"unknown\":" + json_text(o.unknown ? words[size_t(o.unknown)].c_str() : "") +
           numbers + json_text(o.rec_file) + "}";
    return json.c_str();
}

// The options part of the usage text (what the page takes in its address): the usage up to the
// host's environment variables, which the page has none of.
extern "C" EMSCRIPTEN_KEEPALIVE const char* web_usage() {
    static std::string text;
    text = options_usage;
    const size_t env = text.find("\nEnvironment:");
    if (env != std::string::npos) text.resize(env + 1);
    return text.c_str();
}

// The length in ticks of a recording without a time limit that starts at scene `first` (1..11):
// it ends after the last scene of the play order. For the page's progress.
extern "C" EMSCRIPTEN_KEEPALIVE double web_show_ticks(int first) {
    return show_ticks_from(first - 1); // the play order is the scenes' own order
}

// The player's controls as JSON (platform/frontends/player_controls.h): the page's keys, the
// action and the help line of each, the same table the window and the usage text take.
extern "C" EMSCRIPTEN_KEEPALIVE const char* web_player_controls() {
    static const std::string json = player_controls_json();
    return json.c_str();
}
