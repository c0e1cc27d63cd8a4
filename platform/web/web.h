// web.h -- what the browser build's entry (web_main.cpp) and its pacing (web_pace.cpp) share.
#pragma once

#include <cstdint>

// Hands the page the picture the display shows at machine time `now` (once per refresh at most)
// and the sound the card played up to then.
void web_hand_over(uint64_t now);
// Passes the keys the page queued to the keyboard controller.
void web_pump_keys();
