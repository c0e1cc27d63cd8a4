// pace.cpp -- machine time held to the host's monotonic clock.
#include "platform/model/pace.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Ahead by less than this, the machine goes on without sleeping: a sleep costs more than that.
constexpr uint64_t PACE_SLACK_NS = 500000;
// Behind by less than this, a waiting machine catches up by not sleeping, at the show's own pace,
// so that the card keeps playing what the driver mixed in time. Further behind (the process was
// stopped), it jumps to the outside clock at once.
constexpr uint64_t PACE_JUMP_NS = 250000000;

// The steady clock's reading, in ns, at machine time 0.
std::atomic<int64_t> origin_ns{0};

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

} // namespace

void pace_anchor(uint64_t machine_ns) {
    origin_ns.store(steady_ns() - int64_t(machine_ns));
}

uint64_t pace_outside_ns() {
    const int64_t t = steady_ns() - origin_ns.load(std::memory_order_relaxed);
    return t > 0 ? uint64_t(t) : 0;
}

uint64_t machine_pace(uint64_t now, uint64_t target, bool waiting) {
    const uint64_t outside = pace_outside_ns();
    if (outside >= target) return waiting && outside > now + PACE_JUMP_NS ? outside : target;
    if (target - outside > PACE_SLACK_NS) {
        const int64_t at = origin_ns.load(std::memory_order_relaxed) + int64_t(target);
        std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(at)));
    }
    return target;
}
