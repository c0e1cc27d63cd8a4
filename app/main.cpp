// main.cpp -- the show's entry: options, start-up, the main loop, shutdown and the report.
#include "app/show.h"
#include "core/scene.h"
#include "gfx/draw.h"
#include "gfx/font.h"
#include "platform/pc.h"
#include "recorder/recorder.h"
#include "sound/sfx.h"
#include "sound/sound.h"
#include "toolkit/resources.h"
#include "video/clock.h"
#include "video/keyboard.h"
#include "video/timer.h"
#include "video/video.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

static ShowSceneObserver scene_observer = nullptr;
static ShowTickObserver tick_observer = nullptr;

void show_set_scene_observer(ShowSceneObserver observer) {
    scene_observer = observer;
}

void show_set_tick_observer(ShowTickObserver observer) {
    tick_observer = observer;
}

uint32_t show_scene_first_tick(int position) {
    uint32_t tick = 0;
    // Each scene also takes the pass that finds it done (its cleanup): one tick more.
    for (int i = 0; i < position && i < SCENE_COUNT; i++)
        tick += show_scenes[scene_order[size_t(i)]].timing->duration + 1;
    return tick;
}

uint32_t show_length_ticks() {
    return show_scene_first_tick(SCENE_COUNT);
}

// Where scene index k stands in the play order; 0 for one outside it.
static int play_position(int k) {
    for (int p = 0; p < SCENE_COUNT; p++)
        if (scene_order[size_t(p)] == k) return p;
    return 0;
}

// The show tick of the pass that just ran, `was` being the position in the play order before it.
static uint32_t pass_show_tick(int was) {
    if (scene_position != was) // the pass that found scene `was` done
        return show_scene_first_tick(was) + show_scenes[scene_order[size_t(was)]].timing->duration;
    return show_scene_first_tick(scene_position) + ticks_between(scene_start_tick, tick_now());
}

// The show tick a run starts at: its start tick, or its start scene's first tick.
static uint32_t run_start_tick(const Options& opt) {
    return opt.start_tick ? opt.start_tick % show_length_ticks()
                          : show_scene_first_tick(play_position(opt.start_scene - 1));
}

// The first tick of the scene a show tick (below the show's length) belongs to.
static uint32_t first_tick_of_scene(uint32_t tick) {
    int position = 0;
    while (position + 1 < SCENE_COUNT && show_scene_first_tick(position + 1) <= tick) position++;
    return show_scene_first_tick(position);
}

// While a run plays up to its start: the pass it plays.
static bool playing_up = false;
static uint32_t playing_up_pass = 0;

bool show_playing_up(uint32_t* pass) {
    if (playing_up && pass) *pass = playing_up_pass;
    return playing_up;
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
    // A run that starts later in the show (a later scene, or any tick the host asks for) plays the
    // show from its first tick up to there, unseen and unheard, as a recording plays it: each pass
    // one tick of the manual clock and the sound of a tick (SOUND_RATE / 70 frames) mixed and
    // dropped; a recording takes its first frame at the start tick. The pictures, the music (its
    // fades and effect memories) and the sounds still playing are then those the whole show has
    // at that tick. Nothing drawn before the start tick's scene is ever seen: the scenes before
    // it draw nothing. The start is read again at every pass (a host may move it between passes).
    playing_up = !quit_requested && run_start_tick(opt) > 0;
    // A recording from a scene's start reads its clock from its first frame on as if it had
    // started there (a start inside a scene keeps the clock its scene started on).
    const uint32_t first_tick = tick_now();
    if (playing_up) {
        if (!opt.recording) clock_set_manual(1); // a recording's clock is manual already
        video_set_unseen(1);
        sound_set_unheard(1);
    }
    scene_begin(scene_order[0]);

    int8_t scene_told = -1; // the scene the observer was last told of
    playing_up_pass = 0;    // the show tick of the pass being played up to the start
    while (!quit_requested) {
        const uint32_t t = timer_tick_counter();
        if (scene_current != scene_told && scene_observer && !playing_up)
            scene_observer((scene_told = scene_current) + 1);
        const int was = scene_position;
        // A host moves the start only while the run lets it have the thread, between passes.
        const uint32_t start = playing_up ? run_start_tick(opt) : 0;
        if (playing_up)
            gfx_set_discard(!opt.play_up_draws && playing_up_pass < first_tick_of_scene(start));
        scene_run_current();
        if (tick_observer && !playing_up) tick_observer(pass_show_tick(was));
        if (playing_up) {
            sound_drop(SOUND_RATE / 70);
            clock_advance();
            if (++playing_up_pass >= start) {
                playing_up = false;
                gfx_set_discard(0);
                sound_set_unheard(0);
                video_set_unseen(0);
                if (!opt.recording)
                    clock_leave_manual();
                else if (start == first_tick_of_scene(start))
                    clock_set(first_tick);
            } else if (playing_up_pass % 64 == 0) {
                pc_host_yield();
            }
            continue;
        }
        if (opt.recording) {
            recorder_capture_frame(); // one pass, one recorded tick
            continue;
        }
        sound_update();
        if (quit_requested) break;
        if (timer_tick_counter() == t) wait_next_tick(t);
    }

    playing_up = false;
    gfx_set_discard(0);
    video_set_unseen(0);
    sound_set_unheard(0);
    recorder_finish();
    scene_end_current();
    // The scenes' shared fonts and sounds go with the run: the sound's stop below frees every
    // sample, and a later run of this process (started again for a seek) loads them afresh
    // instead of playing whatever sample took their slots.
    scene_resources_release();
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
    if (status != 0 || (lost && *recorder_failure_cause()))
        std::fprintf(stderr, "mode13: %s: %s\n", opt.rec_file,
                     *recorder_failure_cause() ? recorder_failure_cause()
                                               : report_status_text(status));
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
