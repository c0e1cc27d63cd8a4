// worker.cpp -- the background worker: a ring of posted jobs and one host thread that runs them.
//
// The thread starts with the first job posted and lasts until the process ends. It sleeps on a
// condition variable while the ring is empty; a caller sleeps on another while it waits for a
// job. Each side signals only when the other is asleep, so that a job posted while the worker is
// busy, or waited for once it is done, costs no system call; a job queued with worker_queue does
// not wake the worker at all.
#include "platform/worker.h"

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define MODE13_WORKER_THREADS 0
#else
#define MODE13_WORKER_THREADS 1
#endif

#include <condition_variable>
#include <mutex>
#if MODE13_WORKER_THREADS
#include <pthread.h>
#include <thread>
#endif

namespace {

struct Job {
    WorkerJob run;
    void* arg;
};

struct Worker {
    std::mutex m;
    std::condition_variable posted; // the worker waits for a job here
    std::condition_variable done;   // callers wait for finished jobs here
    Job ring[WORKER_QUEUE];
    WorkerTicket next = 1;     // ticket of the next job posted
    WorkerTicket finished = 0; // every job up to this ticket has finished
    bool idle = false;         // the worker sleeps on `posted`
    int waiting = 0;           // callers sleeping on `done`
    bool stop = false;
    bool started = false;
    bool inline_jobs = !MODE13_WORKER_THREADS;
#if MODE13_WORKER_THREADS
    std::thread thread;
#endif

    ~Worker() {
#if MODE13_WORKER_THREADS
        {
            std::lock_guard<std::mutex> g(m);
            stop = true;
        }
        posted.notify_one();
        if (thread.joinable()) thread.join();
#endif
    }
};

Worker& worker() {
    static Worker w;
    return w;
}

#if MODE13_WORKER_THREADS
void worker_main(Worker* w) {
    pthread_setname_np(pthread_self(), "mode13 worker");
    std::unique_lock<std::mutex> lock(w->m);
    for (;;) {
        while (w->finished + 1 == w->next && !w->stop) {
            w->idle = true;
            w->posted.wait(lock);
            w->idle = false;
        }
        if (w->finished + 1 == w->next) return; // stopped with nothing left to run
        Job job = w->ring[(w->finished + 1) % WORKER_QUEUE];
        lock.unlock();
        job.run(job.arg);
        lock.lock();
        w->finished++;
        if (w->waiting) w->done.notify_all();
    }
}
#endif

// Waits, lock held, until every job up to `ticket` has finished; wakes the worker first if
// jobs were queued without waking it.
void wait_locked(Worker* w, std::unique_lock<std::mutex>& lock, WorkerTicket ticket) {
    if (w->finished < ticket && w->idle) w->posted.notify_one();
    while (w->finished < ticket) {
        w->waiting++;
        w->done.wait(lock);
        w->waiting--;
    }
}

WorkerTicket post(WorkerJob job, void* arg, bool wake) {
    Worker* w = &worker();
    std::unique_lock<std::mutex> lock(w->m);
#if MODE13_WORKER_THREADS
    if (!w->inline_jobs && !w->started) {
        w->started = true;
        try {
            w->thread = std::thread(worker_main, w);
        } catch (...) {
            w->inline_jobs = true; // no thread to be had: jobs run on the caller
        }
    }
#endif
    if (w->inline_jobs) {
        // In order behind anything still queued from before.
        wait_locked(w, lock, w->next - 1);
        WorkerTicket t = w->next++;
        lock.unlock();
        job(arg);
        lock.lock();
        w->finished = t;
        return t;
    }
    if (w->next > WORKER_QUEUE) wait_locked(w, lock, w->next - WORKER_QUEUE); // room in the ring
    WorkerTicket t = w->next++;
    w->ring[t % WORKER_QUEUE] = {job, arg};
    if (wake && w->idle) w->posted.notify_one();
    return t;
}

} // namespace

WorkerTicket worker_post(WorkerJob job, void* arg) {
    return post(job, arg, true);
}

WorkerTicket worker_queue(WorkerJob job, void* arg) {
    return post(job, arg, false);
}

void worker_wait(WorkerTicket ticket) {
    Worker* w = &worker();
    std::unique_lock<std::mutex> lock(w->m);
    wait_locked(w, lock, ticket);
}

void worker_drain() {
    Worker* w = &worker();
    std::unique_lock<std::mutex> lock(w->m);
    wait_locked(w, lock, w->next - 1);
}

int worker_threaded() {
    Worker* w = &worker();
    std::lock_guard<std::mutex> g(w->m);
    return !w->inline_jobs;
}

void worker_set_inline(int on) {
    Worker* w = &worker();
    std::unique_lock<std::mutex> lock(w->m);
    wait_locked(w, lock, w->next - 1);
    w->inline_jobs = on || !MODE13_WORKER_THREADS;
#if MODE13_WORKER_THREADS
    // A thread that could not be started is not tried again; one that runs stays for later.
    if (!on && w->started && !w->thread.joinable()) w->inline_jobs = true;
#endif
}
