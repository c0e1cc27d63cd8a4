// web.h -- the browser build's machine, as its entry (app/web_main.cpp) and its pacing
// (web_pace.cpp) use it.
#pragma once

#include "platform/model/machine.h"

#include <cstdint>

// Boots the machine for one run in the page: the config's clock (paced for a live run, virtual for
// an unpaced recording), interrupts inline, no window, a sound card played by machine time whose
// output goes to the page, the media packed at /media.
void web_machine_boot(MachineConfig config);
// The count of frames a recording has made so far, handed to the page with each picture (none:
// nullptr).
using WebProgress = uint32_t (*)();
void web_set_progress(WebProgress frames);
// The show's tick now (ticks since its first scene's start, as a recording counts its frames),
// -1 before the first scene; handed to the page with each picture (none: nullptr, told as -1).
using WebShowTick = int64_t (*)();
void web_set_show_tick(WebShowTick tick);
// Hands the page the last picture and sound, then powers the machine off.
void web_machine_shutdown();

// Hands the page the picture the display shows at machine time `now` (once per refresh at most)
// and the sound the card played up to then.
void web_hand_over(uint64_t now);
// Passes the keys the page queued to the keyboard controller.
void web_pump_keys();
