// worker.h -- one background worker for work that may run beside the show's main flow.
//
// Jobs posted to the worker run one after another, in the order they were posted, on a thread of
// the host. Everything a job reads was written before its worker_post, and everything it writes
// is seen by the caller once worker_wait (or worker_drain) has returned for it: the service does
// the locking, its users need none for what they hand over this way.
//
// Where the host has no threads (the browser build), where a thread cannot be started, or after
// worker_set_inline(1), a job runs at once on the caller, inside worker_post.
#pragma once

#include <cstdint>

using WorkerJob = void (*)(void* arg);
using WorkerTicket = uint64_t; // 1 for the first job posted, then 2, 3, ...; 0 is no job

constexpr int WORKER_QUEUE = 32; // jobs waiting at most; worker_post blocks beyond

// Queues job(arg) behind the jobs posted before it and returns its ticket.
WorkerTicket worker_post(WorkerJob job, void* arg);
// The same for a small job that need not start yet: a sleeping worker is not woken for it. It
// runs with the jobs around it, at the latest when a later job is posted, when it is waited for,
// or when the ring is full. Saves a wake-up of the worker per job where most jobs are small.
WorkerTicket worker_queue(WorkerJob job, void* arg);
// Returns once the job of the ticket, and every job before it, has finished (at once for 0).
void worker_wait(WorkerTicket ticket);
// Returns once every job posted so far has finished.
void worker_drain();
// 1 when jobs run beside the caller, 0 when they run at once inside worker_post.
int worker_threaded();
// Test setting: 1 runs every later job at once on the caller (after the queued ones finish).
void worker_set_inline(int on);
