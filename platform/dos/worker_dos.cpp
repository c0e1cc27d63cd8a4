// worker_dos.cpp -- the worker on the real PC: no threads, every job runs at once on the caller.
#include "platform/worker.h"

namespace {
WorkerTicket last_ticket = 0;
}

WorkerTicket worker_post(WorkerJob job, void* arg) {
    job(arg);
    return ++last_ticket;
}

WorkerTicket worker_queue(WorkerJob job, void* arg) {
    return worker_post(job, arg);
}

void worker_wait(WorkerTicket) {}

void worker_drain() {}

int worker_threaded() {
    return 0;
}

void worker_set_inline(int) {}
