// player_controls.h -- the player's controls: one table of the keys (the window's and the page's),
// what each does and its line of help, which the window, the usage text, the manual and the page
// all take.
#pragma once

#include <string>

enum class PlayerAction {
    Quit,
    Pause,
    Mute,
    Back,          // 10 s back
    Forward,       // 10 s on
    PreviousScene, // the start of the previous scene
    NextScene,     // the start of the next scene
    Start,         // the start of the show
    Screenshot,
    Fullscreen,
};

// Show ticks a Back or Forward moves (10 s).
constexpr unsigned PLAYER_STEP_TICKS = 10 * 70;

struct PlayerControl {
    PlayerAction action;
    const char* keys; // as the help names them ("Space, Pause")
    // SDL key names of the window (SDL_GetKeyFromName), and KeyboardEvent.key values of the page;
    // nullptr ends each list. A key in both lists does the same in both.
    const char* window_keys[4];
    const char* page_keys[4];
    const char* help; // what it does, one line
};

inline constexpr PlayerControl player_controls[] = {
    {PlayerAction::Quit, "Esc", {"Escape", nullptr}, {nullptr}, "end the run"},
    {PlayerAction::Pause,
     "Space, Pause",
     {"Space", "Pause", nullptr},
     {" ", "Pause", nullptr},
     "pause and resume (machine time, picture and sound hold)"},
    {PlayerAction::Mute, "M", {"M", nullptr}, {"m", "M", nullptr}, "mute and unmute"},
    {PlayerAction::Back, "Left", {"Left", nullptr}, {"ArrowLeft", nullptr}, "10 s back"},
    {PlayerAction::Forward, "Right", {"Right", nullptr}, {"ArrowRight", nullptr}, "10 s on"},
    {PlayerAction::PreviousScene,
     "Page Up",
     {"PageUp", nullptr},
     {"PageUp", nullptr},
     "the start of the previous scene"},
    {PlayerAction::NextScene,
     "Page Down",
     {"PageDown", nullptr},
     {"PageDown", nullptr},
     "the start of the next scene"},
    {PlayerAction::Start, "Home", {"Home", nullptr}, {"Home", nullptr}, "the start of the show"},
    {PlayerAction::Screenshot,
     "F12",
     {"F12", nullptr},
     {nullptr},
     "screenshot of what the window shows, named with the show's time"},
    {PlayerAction::Fullscreen,
     "F, F11, Alt+Enter",
     {"F", "F11", nullptr},
     {"f", "F", nullptr},
     "fullscreen"},
};

inline constexpr int PLAYER_CONTROL_COUNT = int(sizeof player_controls / sizeof player_controls[0]);

// The help's line of a control: its keys, padded to a column, then what it does.
inline std::string player_control_line(const PlayerControl& c) {
    std::string line = "  ";
    line += c.keys;
    if (line.size() < 19)
        line.resize(19, ' ');
    else
        line += "  ";
    return line + c.help;
}

// The table as JSON for the page: [{"action":"pause","keys":"Space, Pause","page":[" ","Pause"],
// "help":"..."}, ...], the action named in lower case with '-' between words.
inline std::string player_controls_json() {
    static const char* const names[] = {"quit",       "pause",          "mute",       "back",
                                        "forward",    "previous-scene", "next-scene", "start",
                                        "screenshot", "fullscreen"};
    auto text = [](const char* s) {
        std::string out = "\"";
        for (; *s; s++) {
            if (*s == '"' || *s == '\\') out += '\\';
            out += *s;
        }
        return out + "\"";
    };
    std::string json = "[";
    for (int i = 0; i < PLAYER_CONTROL_COUNT; i++) {
        const PlayerControl& c = player_controls[i];
        if (i) json += ",";
        json.append("{\"action\":").append(text(names[int(c.action)]));
        json.append(",\"keys\":").append(text(c.keys)).append(",\"page\":[");
        for (int k = 0; c.page_keys[k]; k++) json.append(k ? "," : "").append(text(c.page_keys[k]));
        json.append("],\"help\":").append(text(c.help)).append("}");
    }
    return json + "]";
}
