// clock.cpp -- machine time: the devices brought up to it, its pacing, waiting for the next event.
#include "platform/model/machine_internal.h"
#include "platform/model/pace.h"

#include <algorithm>
#include <cstring>

namespace {

// Paced: the unpaced start-up ends by this machine time at the latest.
constexpr uint64_t STARTUP_LIMIT_NS = 1000000000;

} // namespace

uint64_t host_now() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(MachineSteadyClock::now() -
                                                                         the_machine->t0)
                        .count());
}

uint64_t now_ns() {
    return the_machine->virtual_clock ? the_machine->virtual_ns.load() : host_now();
}

void sync_locked(uint64_t now) {
    for (int i = 0; i < MACHINE_DEVICE_COUNT; i++)
        if (machine_devices[i].sync) machine_devices[i].sync(now);
}

uint64_t next_event_locked(uint64_t now) {
    uint64_t e = NO_EVENT;
    for (int i = 0; i < MACHINE_DEVICE_COUNT; i++)
        if (machine_devices[i].next_event) e = std::min(e, machine_devices[i].next_event(now));
    return e;
}

int retraces_passed_locked(uint64_t now, uint64_t* times, int max) {
    int n = 0;
    uint64_t p = the_machine->vga.period_ns;
    uint64_t next = (the_machine->last_retrace / p + 1) * p;
    while (next <= now && n < max) {
        times[n++] = next;
        the_machine->last_retrace = next;
        next += p;
    }
    if (next <= now) the_machine->last_retrace = now;
    return n;
}

void notify_observer(MachineRetraceObserver observer, const uint64_t* times, int n) {
    if (!observer) return;
    for (int i = 0; i < n; i++) observer(times[i]);
}

void end_startup() {
    if (!the_machine->startup.exchange(false)) return;
    pace_anchor(the_machine->virtual_ns.load());
    audio_queue_trim(
        &the_machine
             ->audio_queue); // what the card played meanwhile: no more than the queue's target
}

void hold_while_paused() {
    const uint64_t serial = the_machine->pause_serial.load();
    if (serial == the_machine->pause_seen) return;
    the_machine->pause_seen = serial;
    {
        std::unique_lock<std::mutex> lk(the_machine->pause_m);
        // A signal handler's stop request cannot notify: it is seen within the poll's period.
        while (the_machine->paused.load() && !quit_pending.load() && !the_machine->seeking.load())
            the_machine->pause_cv.wait_for(lk, std::chrono::milliseconds(20));
    }
    // A stop request ends the pause, so that the run can end; a seek runs through it and holds
    // again once it is done.
    if (the_machine->seeking.load()) {
        the_machine->pause_seen = serial - 1;
        return;
    }
    the_machine->paused.store(false);
    // The outside clock went on while the machine held: it reads machine time again from now.
    if (the_machine->paced && !the_machine->startup.load())
        pace_anchor(the_machine->virtual_ns.load());
}

void put_picture(uint64_t ns) {
    uint8_t dac[768];
    bool graphics;
    {
        std::lock_guard<std::mutex> g(the_machine->dev);
        std::memcpy(dac, the_machine->vga.dac, sizeof dac);
        graphics = the_machine->vga.mode == 0x13;
    }
    pc_mem_read(PC_VGA_MEMORY, the_machine->ring_pixels, sizeof the_machine->ring_pixels);
    picture_ring_put(the_machine->pictures.get(), ns, the_machine->ring_pixels, dac, graphics);
}

void advance_virtual(uint64_t target, bool waiting) {
    hold_while_paused();
    if (the_machine->paced && !the_machine->seeking.load(std::memory_order_relaxed)) {
        if (the_machine->startup.load(std::memory_order_relaxed) && target >= STARTUP_LIMIT_NS)
            end_startup();
        if (!the_machine->startup.load(std::memory_order_relaxed))
            target = machine_pace(the_machine->virtual_ns.load(), target, waiting);
    }
    std::unique_lock<std::mutex> lock(the_machine->dev);
    advance_virtual_locked(lock, target);
}

void advance_virtual_locked(std::unique_lock<std::mutex>& lock, uint64_t target) {
    for (;;) {
        uint64_t times[8];
        const uint64_t now = the_machine->virtual_ns.load();
        uint64_t step = std::min(target, std::max(now, next_event_locked(now)));
        if (step < now) step = now;
        // Written here only, under the device lock: the other threads need only see it move on.
        the_machine->virtual_ns.store(step, std::memory_order_release);
        sync_locked(step);
        const MachineRetraceObserver observer = the_machine->observer;
        // Without an observer or a picture ring the retraces are not counted: setting one starts
        // from its time.
        const int n =
            observer || the_machine->pictures ? retraces_passed_locked(step, times, 8) : 0;
        const bool done = step >= target;
        // What the devices raised up to now is taken below. A request another thread raises once
        // the lock is let go (a key) is taken after the next step, as if it had come a little
        // later.
        const bool pending = the_machine->pic.pending() >= 0;
        lock.unlock();
        notify_observer(observer, times, n);
        // VGA memory did not change within the step: what it holds was on show from its first
        // retrace.
        if (n && the_machine->pictures && !the_machine->seeking.load(std::memory_order_relaxed))
            put_picture(times[0]);
        if (pending || n) deliver_pending();
        if (done) return;
        lock.lock();
    }
}

void advance_after_access(std::unique_lock<std::mutex>& lock, uint64_t target) {
    if (the_machine->paced || the_machine->pause_serial.load() != the_machine->pause_seen) {
        lock.unlock();
        advance_virtual(target);
        return;
    }
    advance_virtual_locked(lock, target);
}

void wait_for_event(MachineWait kind) {
    uint64_t target;
    {
        std::lock_guard<std::mutex> g(the_machine->dev);
        const uint64_t now = the_machine->virtual_ns.load();
        if (kind == MachineWait::Halt) {
            target = next_event_locked(now);
            if (target == NO_EVENT || target <= now) target = now + 1000000;
        } else if (the_machine->paced) {
            // A paced spin sleeps until the next device event, or 1 ms at most.
            target = std::min(std::max(next_event_locked(now), now + 1000), now + 1000000);
        } else {
            target = now + 1000;
        }
    }
    // A paced spin is a wait too: a flow that fell behind may catch up.
    advance_virtual(target, kind == MachineWait::Halt || the_machine->paced);
}

void pace_virtual() {
    if (the_machine->pacer && !in_isr) the_machine->pacer(the_machine->virtual_ns.load());
}

// ---- The host's view ---------------------------------------------------------------------------

uint64_t machine_time_ns() {
    return now_ns();
}

void machine_advance_ns(uint64_t ns) {
    if (the_machine->virtual_clock)
        advance_virtual(the_machine->virtual_ns.load() + ns);
    else
        std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
}

void machine_set_pacer(MachinePacer pacer) {
    the_machine->pacer = pacer;
}

void machine_set_host_yield(MachinePacer yield) {
    the_machine->host_yield = yield;
}

void pc_host_yield() {
    if (the_machine->host_yield && !in_isr) the_machine->host_yield(the_machine->virtual_ns.load());
}

// ---- The PC's waits ----------------------------------------------------------------------------

void pc_pause() {
    if (the_machine->virtual_clock) {
        wait_for_event(MachineWait::Spin);
        pace_virtual();
    } else {
        std::this_thread::yield();
    }
}

void pc_release_time_slice() {
    if (the_machine->virtual_clock) {
        wait_for_event(MachineWait::Halt);
        pace_virtual();
    } else {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}
