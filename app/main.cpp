// main.cpp -- the show's entry: options, start-up, the main loop, shutdown and the report.
#include "app/show.h"
#include "core/scene.h"
#include "gfx/font.h"
#include "platform/pc.h"
#include "recorder/recorder.h"
#include "sound/sfx.h"
#include "sound/sound.h"
#include "video/keyboard.h"
#include "video/timer.h"
#include "video/video.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

static ShowSceneObserver scene_observer = nullptr;

void show_set_scene_observer(ShowSceneObserver observer) {
    scene_observer = observer;
}

int mode13_main(int argc, char** argv) {
    Options opt;
    options_parse(argc, argv, &opt);
    return mode13_run(opt);
}

// Text for standard output; 0 when it all got there, else 1 (a full disk, a closed pipe).
static int print_text(const char* text) {
    const bool ok = std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
    if (ok) return 0;
    std::fprintf(stderr, "mode13: standard output: %s\n", std::strerror(errno));
    return 1;
}

int mode13_run(const Options& opt) {
    if (opt.error[0]) {
        std::fprintf(stderr, "mode13: %s\n", opt.error);
        return 2;
    }
    if (opt.help) return print_text(options_usage);
    if (opt.version) {
        char line[96];
        options_version_line(line, sizeof line);
        return print_text(line);
    }
    quit_requested = 0;
    timer_set_idle(opt.idle);

    if (!video_alloc_back_buffer()) {
        if (opt.recording) report_print(stdout, opt.rec_file, REC_NO_MEMORY, 0);
        std::fputs("mode13: out of memory (frame buffer)\n", stderr);
        return 1;
    }
    video_set_mode(0x13);
    Palette scratch;
    palette_read_hw(scratch);
    timer_install();
    timer_set_retrace_hook(palette_upload_pending);
    keyboard_install();
    if (opt.recording)
        sound_start_capture();
    else
        sound_start();
    video_set_pre_present_hook(sound_update);

    run_recording = opt.recording;
    run_time_limited = 0;
    int open_status = 0;
    if (opt.recording) {
        if (opt.time_limit > 0) {
            run_time_limited = 1;
            recorder_set_limits(seconds_to_ticks(opt.time_limit), seconds_to_ticks(opt.fade));
        }
        open_status = recorder_open(opt.rec_file, opt.rec_flags);
        if (open_status != 0) quit_requested = 1;
    }

    scene_set_table(show_scenes);
    scene_set_done_callback(on_scene_done);
    // The first scene loads the music; a run that starts later loads it here, so that the
    // later scenes' fade-ins have something to play.
    if (scene_begin(opt.start_scene - 1) > 0) music_load("audios\\musique.s3m");

    int8_t scene_told = -1; // the scene the observer was last told of
    while (!quit_requested) {
        const uint32_t t = timer_tick_counter();
        if (scene_current != scene_told && scene_observer)
            scene_observer((scene_told = scene_current) + 1);
        scene_run_current();
        if (opt.recording) {
            recorder_capture_frame(); // one pass, one recorded tick
            continue;
        }
        sound_update();
        if (quit_requested) break;
        if (timer_tick_counter() == t) wait_next_tick(t);
    }

    recorder_finish();
    sound_stop();
    video_set_pre_present_hook(nullptr);
    timer_set_retrace_hook(nullptr);
    keyboard_uninstall();
    timer_uninstall();
    video_set_mode(3);
    video_free_back_buffer();

    // Without its built-in fonts the show cannot run: it stopped at once, as the user's Esc would
    // stop it, and says so through the exit code.
    const int fatal = font_builtin_failed();
    if (!opt.recording) return fatal ? 1 : 0;
    const int status = open_status != 0 ? open_status : recorder_status();
    const uint32_t frames = recorder_frame_count();
    const int report_failed = report_print(stdout, opt.rec_file, status, frames);
    // The cause behind the status, where the system gave one ("No space left on device").
    const unsigned lost = pc_failures();
    if ((status != 0 || lost) && *recorder_failure_cause())
        std::fprintf(stderr, "mode13: %s: %s\n", opt.rec_file, recorder_failure_cause());
    if (status == 0 && frames == 0)
        std::fprintf(stderr, "mode13: %s: no frame recorded, no file written\n", opt.rec_file);
    // A part of the show lost for want of resources (each said when it was lost): the file is
    // whole, but it is not the show, and the run does not end as a success.
    if (lost && frames > 0)
        std::fprintf(stderr, "mode13: %s: the recording lacks %u part%s of the show (said above)\n",
                     opt.rec_file, lost, lost == 1 ? "" : "s");
    if (report_failed) std::fprintf(stderr, "mode13: report: %s\n", std::strerror(report_failed));
    return status != 0 || frames == 0 || lost || fatal || report_failed ? 1 : 0;
}
