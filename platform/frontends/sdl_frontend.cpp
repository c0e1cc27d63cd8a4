// sdl_frontend.cpp -- the SDL2 frontend: a window showing VGA memory through the DAC, an audio
// device playing the Sound Blaster's DMA ring, and the keys.
#include "platform/frontends/player_controls.h"
#include "platform/model/frontend.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned AUDIO_RATE = 22050;
// What presenting a picture takes, from the renderer to the screen.
constexpr uint64_t PRESENT_NS = 5000000;
// The pointer hides over the picture after this long without motion.
constexpr auto POINTER_HIDE_AFTER = std::chrono::seconds(2);
// What the sound server's sink adds before a frame it was handed is heard.
constexpr uint64_t SINK_LATENCY_NS = 2000000;

struct Frontend {
    std::thread thread;
    std::atomic<bool> stop{false};
    std::mutex m;
    std::condition_variable cv;
    bool started = false, ok = false, audio_ok = false;
    SDL_AudioDeviceID audio = 0;
    std::atomic<bool> display_lost{false}; // the thread is held in the X IO error handler
    std::atomic<bool> window_gone{false};  // another client destroyed the window
};

Frontend* the_frontend = nullptr;
Frontend* abandoned = nullptr; // a frontend whose thread the lost display holds, to the end

// ---- The X display lost ------------------------------------------------------------------------
// Xlib ends the process when its connection breaks (the server killed, the session closed) or on
// an error it reports, before the show could finish its recording. Its handlers are set through
// the library SDL loaded, by name, so that nothing of X is needed to build.

// The leading fields of Xlib's XErrorEvent, as its ABI lays them out.
struct XErrorHead {
    int type;
    void* display;
    unsigned long resource;
    unsigned long serial;
    unsigned char error_code;
};
constexpr unsigned char X_BAD_WINDOW = 3, X_BAD_DRAWABLE = 9;
using XIOHandler = int (*)(void*);
using XErrorHandler = int (*)(void*, XErrorHead*);
XErrorHandler sdl_error_handler = nullptr;

// The connection is gone: the run ends as Esc ends it. Xlib exits when this returns, so the
// frontend's thread stays here; the show finishes on its own flow and the process ends with it.
int on_display_lost(void*) {
    if (the_frontend) the_frontend->display_lost.store(true);
    machine_request_quit();
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// The window destroyed under the show (another client closed it): the run ends as Esc ends it.
// Other errors go where they went.
int on_x_error(void* display, XErrorHead* e) {
    if (e->error_code == X_BAD_WINDOW || e->error_code == X_BAD_DRAWABLE) {
        if (the_frontend) the_frontend->window_gone.store(true);
        machine_request_quit();
        return 0;
    }
    return sdl_error_handler ? sdl_error_handler(display, e) : 0;
}

void watch_x_display() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11) return;
    using SetIO = XIOHandler (*)(XIOHandler);
    using SetError = XErrorHandler (*)(XErrorHandler);
    auto set_io = reinterpret_cast<SetIO>(dlsym(x11, "XSetIOErrorHandler"));
    auto set_error = reinterpret_cast<SetError>(dlsym(x11, "XSetErrorHandler"));
    if (set_io) set_io(on_display_lost);
    if (set_error) {
        XErrorHandler previous = set_error(on_x_error);
        if (previous != on_x_error) sdl_error_handler = previous;
    }
}

// SDL gives its audio thread the highest priority it can among normal threads (nice -20, asked
// of the desktop's realtime service where the process may not set it). Where the system allows
// it (a privileged user, or a realtime limit for the user's group), the thread goes further, into
// the realtime class: a busy host then cannot hold back the sound.
void raise_audio_thread() {
    sched_param p{};
    p.sched_priority = std::max(1, sched_get_priority_min(SCHED_RR) + 9);
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        rlim_t(p.sched_priority) > limit.rlim_cur && geteuid() != 0)
        p.sched_priority = int(limit.rlim_cur);
    if (p.sched_priority > 0) (void)pthread_setschedparam(pthread_self(), SCHED_RR, &p);
}

void audio_callback(void*, Uint8* stream, int len) {
    static thread_local bool named = false;
    if (!named) {
        machine_name_thread("mode13-audio");
        raise_audio_thread();
        named = true;
    }
    machine_audio_pull(reinterpret_cast<int16_t*>(stream), len / 2, AUDIO_RATE);
}

// Scan code set 1 for the keys a PC keyboard sends; 0 for keys the show never reads.
uint8_t set1_code(SDL_Scancode s) {
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_0) return uint8_t(2 + (s - SDL_SCANCODE_1));
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10) return uint8_t(0x3B + (s - SDL_SCANCODE_F1));
    static const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const uint8_t first[] = {0x10, 0x1E, 0x2C};
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) {
        char c = char('a' + (s - SDL_SCANCODE_A));
        for (int r = 0; r < 3; r++)
            for (int i = 0; rows[r][i]; i++)
                if (rows[r][i] == c) return uint8_t(first[r] + i);
    }
    switch (s) {
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_RETURN: return 0x1C;
    case SDL_SCANCODE_LCTRL: return 0x1D;
    case SDL_SCANCODE_LSHIFT: return 0x2A;
    case SDL_SCANCODE_RSHIFT: return 0x36;
    case SDL_SCANCODE_LALT: return 0x38;
    case SDL_SCANCODE_SPACE: return 0x39;
    default: return 0;
    }
}

// True when the renderer draws through OpenGL on a software rasterizer (a virtual X server, a
// machine without a GPU): SDL's own software renderer then costs a fraction of it.
bool renderer_is_software_gl(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned GL_RENDERER_NAME = 0x1F01;
    const char* name =
        get_string ? reinterpret_cast<const char*>(get_string(GL_RENDERER_NAME)) : nullptr;
    return name && (std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") ||
                    std::strstr(name, "Software Rasterizer"));
}

// Whether the host has a graphics device OpenGL could use; without one, trying OpenGL only costs
// the time to start a software rasterizer.
bool host_has_gpu() {
    return access("/dev/dri", F_OK) == 0;
}

SDL_Renderer* create_renderer(SDL_Window* window) {
    SDL_Renderer* renderer = nullptr;
    if (!host_has_gpu() && SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (renderer) return renderer;
    }
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer && renderer_is_software_gl(renderer)) {
        SDL_DestroyRenderer(renderer);
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    return renderer;
}

// When no display answers, SDL falls back to a video driver that shows nothing ("offscreen"); a
// window there is no window, unless SDL_VIDEODRIVER asked for that driver by name.
bool shows_nothing(std::string* why) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::getenv("SDL_VIDEODRIVER")) return false;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return false;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    *why = std::string("no display answers at ") + (x ? "DISPLAY=" + std::string(x) : "") +
           (x && w ? ", " : "") + (w ? "WAYLAND_DISPLAY=" + std::string(w) : "") +
           " (SDL found only its \"" + driver + "\" video driver)";
    return true;
}

// The player's control a key stands for (player_controls.h); nullptr for the keys the show gets.
// Esc is the show's own: it ends the run.
const PlayerControl* player_control_of(SDL_Keycode key) {
    for (const PlayerControl& c : player_controls) {
        if (c.action == PlayerAction::Quit) continue;
        for (int k = 0; c.window_keys[k]; k++)
            if (SDL_GetKeyFromName(c.window_keys[k]) == key) return &c;
    }
    return nullptr;
}

// The window's integer scale (the picture is drawn at 320x240 times it).
int window_scale(SDL_Renderer* renderer) {
    float sx = 1, sy = 1;
    if (renderer) SDL_RenderGetScale(renderer, &sx, &sy);
    return sx >= 1 ? int(sx + 0.5f) : 1;
}

// The show tick a seeking control goes to from `now`, on a show of `length` ticks whose scenes
// start at `starts`; false for the other controls.
bool seek_target(PlayerAction action, uint32_t now, uint32_t length,
                 const std::vector<uint32_t>& starts, uint32_t* target) {
    if (!length || starts.empty()) return false;
    const int scene = machine_scene_of(now); // 1..11
    const int count = int(starts.size());
    switch (action) {
    case PlayerAction::Back: *target = now > PLAYER_STEP_TICKS ? now - PLAYER_STEP_TICKS : 0; break;
    case PlayerAction::Forward: *target = (now + PLAYER_STEP_TICKS) % length; break;
    case PlayerAction::PreviousScene: *target = starts[size_t(scene > 1 ? scene - 2 : 0)]; break;
    case PlayerAction::NextScene: *target = scene < count ? starts[size_t(scene)] : 0; break;
    case PlayerAction::Start: *target = 0; break;
    default: return false;
    }
    return true;
}

void toggle_fullscreen(SDL_Window* window) {
    if (!window) return;
    bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void player_control(PlayerAction action, SDL_Window* window, SDL_Renderer* renderer,
                    const RingPicture& shown) {
    uint32_t target = 0;
    if (seek_target(action, machine_show_tick(), machine_show_length(), machine_scene_starts(),
                    &target)) {
        machine_seek(target);
        return;
    }
    switch (action) {
    case PlayerAction::Pause: machine_pause(!machine_paused()); break;
    case PlayerAction::Mute: machine_mute(!machine_muted()); break;
    case PlayerAction::Fullscreen: toggle_fullscreen(window); break;
    case PlayerAction::Screenshot: {
        std::vector<std::string> written;
        // What the window shows, which waits for its sound, rather than what the machine has.
        if (machine_screenshot_of(shown.pixels, shown.dac, shown.graphics, shown.ns, "",
                                  window_scale(renderer), &written) != 0)
            std::fprintf(stderr, "mode13: the screenshot could not be written\n");
        break;
    }
    default: break;
    }
}

// m:ss of a count of ticks.
std::string clock_text(uint32_t ticks) {
    char text[24];
    const uint32_t s = ticks / 70;
    std::snprintf(text, sizeof text, "%u:%02u", s / 60, s % 60);
    return text;
}

std::string window_title(const MachineConfig& config) {
    std::string t = config.window_title ? config.window_title : "mode13";
    const uint32_t length = machine_show_length();
    const std::string detail = machine_title_detail();
    if (length) {
        const uint32_t tick = machine_show_tick() % length;
        t += " - scene " + std::to_string(machine_scene_of(tick)) + " - " + clock_text(tick) +
             " / " + clock_text(length);
    } else if (!detail.empty()) {
        t += " - " + detail;
    }
    if (machine_paused()) t += " (paused)";
    if (machine_muted()) t += " (muted)";
    return t;
}

// ALSA's library prints its own errors on standard error: eight lines when there is no sound
// device at all, while SDL only looks for one. SDL loads it at run time, so its error handler
// is set first in the same copy of the library, which stays loaded for the process.
void alsa_error_quiet(const char*, int, const char*, int, const char*, ...) {}

void quiet_alsa() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    auto set_handler = reinterpret_cast<int (*)(Handler)>(dlsym(lib, "snd_lib_error_set_handler"));
    if (set_handler) set_handler(alsa_error_quiet);
}

// Without WAYLAND_DISPLAY, SDL still tries Wayland when no X display answers, and the Wayland
// library says so on standard error ("XDG_RUNTIME_DIR is invalid"); the show's own line on the
// missing window is the one that counts. With WAYLAND_DISPLAY set its messages stay.
void wayland_log_quiet(const char*, va_list) {}

void quiet_wayland_probe() {
    const char* w = std::getenv("WAYLAND_DISPLAY");
    if (w && *w) return;
    void* lib = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    using Handler = void (*)(const char*, va_list);
    auto set_handler = reinterpret_cast<void (*)(Handler)>(dlsym(lib, "wl_log_set_handler_client"));
    if (set_handler) set_handler(wayland_log_quiet);
}

void run(MachineConfig config, bool want_video, bool want_audio) {
    machine_name_thread("mode13-video");
    Uint32 flags = (want_video ? SDL_INIT_VIDEO : 0) | (want_audio ? SDL_INIT_AUDIO : 0);
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    if (want_audio) quiet_alsa();
    if (want_video) quiet_wayland_probe();
    bool ok = SDL_Init(flags) == 0;
    std::string no_window = ok ? "" : SDL_GetError();
    if (ok && want_video && !shows_nothing(&no_window)) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        window = SDL_CreateWindow(config.window_title, SDL_WINDOWPOS_CENTERED,
                                  SDL_WINDOWPOS_CENTERED, 960, 720, SDL_WINDOW_RESIZABLE);
        if (window) renderer = create_renderer(window);
        if (renderer) {
            SDL_RenderSetLogicalSize(renderer, 320, 240); // 4:3: 200 lines shown as 240
            SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
            texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STREAMING, 320, 200);
        }
    }
    if (want_video && !texture) {
        if (no_window.empty()) no_window = SDL_GetError();
        machine_window_failed(no_window.c_str());
    }
    if (texture) watch_x_display();
    bool audio_ok = false;
    if (ok && want_audio) {
        SDL_AudioSpec want{}, have{};
        want.freq = AUDIO_RATE;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        // Small pieces: on the host clock the device moves the DMA position, which they keep
        // smooth; on machine time what the device is handed is heard about a piece later, and
        // the queue before it need hold little more than a piece and a tick.
        want.samples = 256;
        want.callback = audio_callback;
        the_frontend->audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        audio_ok = the_frontend->audio != 0;
        // A piece is handed to the server as soon as it has room for one, so it waits there
        // behind half a piece on average, then the sink's own latency. SDL's dummy and disk
        // drivers take the sound at its pace but nobody hears it.
        const char* driver = SDL_GetCurrentAudioDriver();
        const bool heard =
            driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "disk") != 0;
        if (audio_ok && have.freq > 0)
            machine_note_audio_device(heard,
                                      uint64_t(have.samples) * 500000000ull / unsigned(have.freq) +
                                          SINK_LATENCY_NS);
    }
    machine_note_frontend_up();
    {
        std::lock_guard<std::mutex> g(the_frontend->m);
        the_frontend->started = true;
        the_frontend->ok = ok && (texture || audio_ok);
        the_frontend->audio_ok = audio_ok;
    }
    the_frontend->cv.notify_all();
    if (audio_ok) SDL_PauseAudioDevice(the_frontend->audio, 0);

    static RingPicture shown; // what the window shows
    static uint32_t argb[64000];
    bool shown_valid = false; // drawn, and not exposed or resized since
    bool shown_presented = false;
    auto next = std::chrono::steady_clock::now();
    auto moved = next; // the pointer's last motion
    const auto frame = std::chrono::nanoseconds(uint64_t(1e9 / config.refresh_hz));
    while (!the_frontend->stop.load()) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_MOUSEMOTION) {
                moved = std::chrono::steady_clock::now();
            }
            if (e.type == SDL_WINDOWEVENT) {
                shown_valid = false; // exposed, resized, ...: draw again
            } else if (e.type == SDL_QUIT) {
                machine_request_quit();
            } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
                SDL_Scancode s = e.key.keysym.scancode;
                bool down = e.type == SDL_KEYDOWN;
                bool alt_enter = s == SDL_SCANCODE_RETURN && (e.key.keysym.mod & KMOD_ALT);
                if (alt_enter) {
                    if (down) toggle_fullscreen(window);
                    continue;
                }
                if (const PlayerControl* c = player_control_of(e.key.keysym.sym)) {
                    // Held down, only the seeking keys repeat.
                    const bool seeks =
                        c->action == PlayerAction::Back || c->action == PlayerAction::Forward;
                    if (down && (!e.key.repeat || seeks))
                        player_control(c->action, window, renderer, shown);
                    continue;
                }
                if (e.key.repeat) continue;
                if (uint8_t code = set1_code(s)) machine_key(uint8_t(down ? code : code | 0x80));
            }
        }
        if (window) {
            // The pointer hides over the picture after a while without motion, and always in
            // fullscreen.
            const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
            const bool still = std::chrono::steady_clock::now() - moved > POINTER_HIDE_AFTER;
            const int cursor = full || still ? SDL_DISABLE : SDL_ENABLE;
            if (SDL_ShowCursor(SDL_QUERY) != cursor) SDL_ShowCursor(cursor);
            const std::string title = window_title(config);
            if (title != SDL_GetWindowTitle(window)) SDL_SetWindowTitle(window, title.c_str());
        }
        const bool presented = texture && machine_presented();
        // Draw only what changed: the show presents at most every second retrace.
        // The picture for the moment it will be on screen: on average half a frame of this loop
        // and the renderer's present from now.
        const bool changed =
            texture && machine_window_picture(&shown, frame.count() / 2 + PRESENT_NS);
        if (texture && (changed || !shown_valid || presented != shown_presented)) {
            shown_valid = true;
            shown_presented = presented;
            // The DAC's 256 colours once, then a look-up per pixel.
            uint32_t colour[256];
            for (int k = 0; k < 256; k++) {
                const uint8_t* c = shown.dac + 3 * k;
                colour[k] = shown.graphics ? 0xFF000000u | uint32_t(machine_dac_level(c[0])) << 16 |
                                                 uint32_t(machine_dac_level(c[1])) << 8 |
                                                 machine_dac_level(c[2])
                                           : 0xFF000000u;
            }
            for (int i = 0; i < 64000; i++) argb[i] = colour[shown.pixels[i]];
            SDL_UpdateTexture(texture, nullptr, argb, 320 * 4);
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
            if (presented) machine_note_shown();
        }
        next += frame;
        auto now = std::chrono::steady_clock::now();
        if (next < now) next = now;
        std::this_thread::sleep_until(next);
    }
    if (the_frontend->audio) SDL_CloseAudioDevice(the_frontend->audio);
    // A window destroyed by another client is not destroyed again: X would answer with an
    // error that, once SDL has put back Xlib's handler, ends the process.
    if (the_frontend->window_gone.load()) return;
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
}

} // namespace

bool frontend_start(const MachineConfig& config, bool video, bool audio, bool* audio_ok,
                    bool wait) {
    the_frontend = new Frontend;
    the_frontend->thread = std::thread(run, config, video, audio);
    if (!wait) {
        *audio_ok = audio;
        return true;
    }
    std::unique_lock<std::mutex> lk(the_frontend->m);
    the_frontend->cv.wait(lk, [] { return the_frontend->started; });
    *audio_ok = the_frontend->audio_ok;
    bool ok = the_frontend->ok;
    lk.unlock();
    if (!ok) frontend_stop();
    return ok;
}

void frontend_stop() {
    if (!the_frontend) return;
    the_frontend->stop.store(true);
    if (the_frontend->display_lost.load()) {
        // Its thread never comes back from the lost display: the sound stops from here, and the
        // thread ends with the process.
        if (the_frontend->audio) SDL_CloseAudioDevice(the_frontend->audio);
        the_frontend->thread.detach();
        abandoned = the_frontend;
        the_frontend = nullptr;
        return;
    }
    the_frontend->thread.join();
    delete the_frontend;
    the_frontend = nullptr;
}

void frontend_mode_changed() {}
