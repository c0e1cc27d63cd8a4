// interrupts.cpp -- the interrupt flag and the delivery of interrupts to their handlers.
//
// On machine time (the paced and the virtual clock) the main flow runs each handler itself, where
// the interrupt falls due as time moves: one flow, no hand-offs, the same run on every host. On
// the host clock, where devices move on their own, an interrupt thread runs them.
#include "platform/model/frontend.h"
#include "platform/model/machine_internal.h"

#include <algorithm>

thread_local bool in_isr = false;

namespace {

// Takes the pending interrupt and runs its handler, as the CPU would between two instructions.
// The caller holds the CPU lock.
void run_interrupt_held() {
    int vec;
    {
        std::lock_guard<std::mutex> g(the_machine->dev);
        vec = the_machine->pic.acknowledge();
    }
    if (vec < 0) return;
    PcIsr h = the_machine->vectors[vec].load();
    in_isr = true;
    if (h)
        h();
    else
        bios_end_of_interrupt(vec); // no handler at all: the interrupt is only ended
    in_isr = false;
    {
        std::lock_guard<std::mutex> g(the_machine->halt_m);
        the_machine->irq_serial++;
    }
    the_machine->halt_cv.notify_all();
}

void run_interrupt() {
    std::lock_guard<std::mutex> c(the_machine->cpu);
    run_interrupt_held();
}

bool pending_irq() {
    std::lock_guard<std::mutex> g(the_machine->dev);
    return the_machine->pic.pending() >= 0;
}

// Host clock: runs the devices on the host's time and their interrupts as they come.
void irq_thread_main() {
    machine_name_thread("mode13-irq");
    for (;;) {
        uint64_t times[8];
        int n;
        bool pending;
        MachineRetraceObserver observer;
        {
            std::unique_lock<std::mutex> lk(the_machine->dev);
            if (the_machine->stop) return;
            uint64_t now = host_now();
            sync_locked(now);
            n = retraces_passed_locked(now, times, 8);
            observer = the_machine->observer;
            pending = the_machine->pic.pending() >= 0;
            if (!pending && n == 0) {
                uint64_t next = next_event_locked(now);
                uint64_t wait = std::min<uint64_t>(next - now, 20000000); // 20 ms at most
                if (next <= now) wait = 0;
                the_machine->irq_cv.wait_for(lk, std::chrono::nanoseconds(wait));
                continue;
            }
        }
        notify_observer(observer, times, n);
        if (pending) run_interrupt();
    }
}

} // namespace

void deliver_pending() {
    if (in_isr || !the_machine->main_if) return;
    while (pending_irq()) run_interrupt();
}

void wake_irq_thread() {
    if (!the_machine->virtual_clock) the_machine->irq_cv.notify_all();
}

void interrupts_start() {
    if (!the_machine->virtual_clock) the_machine->irq_thread = std::thread(irq_thread_main);
}

void interrupts_stop() {
    {
        std::lock_guard<std::mutex> g(the_machine->dev);
        the_machine->stop = true;
    }
    the_machine->irq_cv.notify_all();
    if (the_machine->irq_thread.joinable()) the_machine->irq_thread.join();
}

uint64_t machine_irq_count(int irq) {
    std::lock_guard<std::mutex> g(the_machine->dev);
    return (irq >= 0 && irq < 16) ? the_machine->pic.delivered[irq] : 0;
}

// ---- The PC ------------------------------------------------------------------------------------

PcIsr pc_get_vector(int vector) {
    return the_machine->vectors[vector & 255].load();
}

void pc_set_vector(int vector, PcIsr handler) {
    the_machine->vectors[vector & 255].store(handler);
}

void pc_cli() {
    if (in_isr || !the_machine->main_if) return;
    the_machine->cpu.lock();
    the_machine->main_if = false;
}

void pc_sti() {
    if (in_isr || the_machine->main_if) return;
    the_machine->main_if = true;
    if (the_machine->virtual_clock) {
        the_machine->cpu.unlock();
        deliver_pending();
        return;
    }
    // Host clock: a request held while interrupts were off is taken here, on the main flow, before
    // the interrupt thread can have the CPU, as a processor takes it right after STI.
    {
        std::lock_guard<std::mutex> g(the_machine->dev);
        sync_locked(host_now());
    }
    while (pending_irq()) run_interrupt_held();
    the_machine->cpu.unlock();
}

void pc_sti_hlt() {
    if (in_isr) return;
    uint64_t serial;
    if (the_machine->main_if) {
        // With interrupts on, a handler may be running on the interrupt thread right now. A
        // single processor would finish it before reaching the halt, so it must not count as the
        // interrupt the halt waits for: read the count once it is done.
        std::lock_guard<std::mutex> c(the_machine->cpu);
        serial = the_machine->irq_serial.load();
    } else {
        serial = the_machine->irq_serial.load();
    }
    pc_sti();
    if (the_machine->virtual_clock) {
        while (the_machine->irq_serial.load() == serial) wait_for_event(MachineWait::Halt);
        pace_virtual();
        return;
    }
    std::unique_lock<std::mutex> lk(the_machine->halt_m);
    while (the_machine->irq_serial.load() == serial)
        the_machine->halt_cv.wait_for(lk, std::chrono::milliseconds(50));
}
