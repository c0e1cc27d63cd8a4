// pace.h -- holds machine time to the outside clock.
//
// A paced machine keeps its time as the virtual clock does (a port access costs a fixed step, a
// halt jumps to the next device event); machine_pace is the one place where that time meets real
// time. The host build waits on the monotonic clock (pace.cpp); a build that cannot block, such as
// one in a browser, supplies its own pace.cpp that yields to its event loop instead.
#pragma once

#include <cstdint>

// Sets the outside clock so that it reads `machine_ns` now (at boot: 0).
void pace_anchor(uint64_t machine_ns);

// The outside clock, in nanoseconds of machine time.
uint64_t pace_outside_ns();

// Called on the flow that moves machine time, before it moves from `now` to `target`, with no
// machine lock held. When the machine runs ahead of the outside clock, waits until the outside
// clock reaches `target`. When it has fallen behind, it does not wait and so catches up. Returns
// the time to move to: `target`, or, when `waiting` (the flow is halted or spinning) and the
// machine has fallen far behind, the outside clock's time, every device event on the way falling
// due in order.
uint64_t machine_pace(uint64_t now, uint64_t target, bool waiting);
