// web_main.cpp -- the browser build's entry: one run of the show per call from the page, on the
// machine platform/frontends/web/web_host.cpp provides.
#include "app/host_run.h"
#include "app/show.h"
#include "platform/frontends/web/web.h"
#include "recorder/recorder.h"

#include <emscripten.h>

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
    web_machine_boot(host_config_for(options));
    web_set_progress(options.recording ? recorder_frame_count : nullptr);
    const int rc = mode13_run(options);
    web_machine_shutdown();
    web_set_progress(nullptr);
    return rc;
}

// The length in ticks of a recording without a time limit that starts at scene `first` (1..11):
// it ends after the last scene of the play order. For the page's progress.
extern "C" EMSCRIPTEN_KEEPALIVE double web_show_ticks(int first) {
    return show_ticks_from(first - 1); // the play order is the scenes' own order
}
