// platform_worker_test.cpp -- the background worker: jobs in posting order on a thread of their
// own, what a job reads and writes handed over by post and wait, a full ring, queued jobs that
// do not wake the worker, and jobs run at once on the caller when asked to.
#include "platform/worker.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// A job's data: written by the test before the post, by the job afterwards; no lock of its own.
struct Step {
    std::vector<int>* log;
    int value;
    int seen_before; // the log's length when the job ran
    std::thread::id ran_on;
};

void append(void* arg) {
    auto* s = static_cast<Step*>(arg);
    s->seen_before = int(s->log->size());
    s->log->push_back(s->value);
    s->ran_on = std::this_thread::get_id();
}

std::atomic<int> gate{0};
std::atomic<int> started{0};

// Waits for the test to open the gate: keeps the worker busy.
void hold(void*) {
    started.store(1);
    while (!gate.load()) std::this_thread::sleep_for(std::chrono::microseconds(50));
}

} // namespace

// More jobs than the ring holds: each runs after the ones posted before it, off the caller's
// thread, and sees what they wrote; waiting for a ticket makes the job's writes visible.
TEST(PlatformWorker, JobsRunInPostingOrderBesideTheCaller) {
    worker_set_inline(0);
    ASSERT_EQ(worker_threaded(), 1);
    std::vector<int> log;
    const int n = 3 * WORKER_QUEUE + 5;
    std::vector<Step> steps(size_t(n), Step{&log, 0, -1, {}});
    WorkerTicket first = 0, last = 0;
    for (int i = 0; i < n; i++) {
        steps[size_t(i)].value = i * 7;
        last = worker_post(append, &steps[size_t(i)]);
        if (i == 0) first = last;
        EXPECT_EQ(last, first + WorkerTicket(i));
    }
    worker_wait(last);
    ASSERT_EQ(log.size(), size_t(n));
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(log[size_t(i)], i * 7) << i;
        EXPECT_EQ(steps[size_t(i)].seen_before, i) << i;
        EXPECT_NE(steps[size_t(i)].ran_on, std::this_thread::get_id()) << i;
    }
    worker_wait(0); // no job: returns at once
}

// A wait returns only once its job has finished; a post into a full ring waits for room.
TEST(PlatformWorker, WaitAndFullRingBlockUntilTheWorkerMovesOn) {
    worker_set_inline(0);
    gate.store(0);
    started.store(0);
    WorkerTicket held = worker_post(hold, nullptr);
    while (!started.load()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    std::vector<int> log;
    std::vector<Step> steps(WORKER_QUEUE + 1, Step{&log, 0, -1, {}});
    std::atomic<int> posted{0};
    std::thread poster([&] {
        for (auto& s : steps) {
            worker_post(append, &s);
            posted.fetch_add(1);
        }
    });
    // The held job occupies the ring's first place: one post beyond a full ring must wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LT(posted.load(), int(steps.size()));
    std::atomic<int> waited{0};
    std::thread waiter([&] {
        worker_wait(held);
        waited.store(1);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(waited.load(), 0) << "the held job has not finished";
    gate.store(1);
    poster.join();
    waiter.join();
    worker_drain();
    EXPECT_EQ(waited.load(), 1);
    ASSERT_EQ(log.size(), steps.size());
}

// A queued job does not wake the worker, but runs once waited for, or with a job posted later.
TEST(PlatformWorker, QueuedJobsRunWhenWaitedForOrWithTheNextPost) {
    worker_set_inline(0);
    worker_drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the worker goes to sleep
    std::vector<int> log;
    Step a{&log, 1, -1, {}}, b{&log, 2, -1, {}}, c{&log, 3, -1, {}};
    worker_wait(worker_queue(append, &a));
    EXPECT_EQ(log, std::vector<int>{1});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    worker_queue(append, &b);
    WorkerTicket t = worker_post(append, &c);
    worker_wait(t);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
    EXPECT_NE(b.ran_on, std::this_thread::get_id());
}

// Inline: the job has run when worker_post returns, on the caller, after what was queued.
TEST(PlatformWorker, InlineJobsRunAtOnceOnTheCaller) {
    worker_set_inline(0);
    std::vector<int> log;
    Step queued{&log, 1, -1, {}}, now{&log, 2, -1, {}};
    worker_post(append, &queued);
    worker_set_inline(1);
    EXPECT_EQ(worker_threaded(), 0);
    WorkerTicket t = worker_post(append, &now);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    EXPECT_EQ(now.ran_on, std::this_thread::get_id());
    worker_wait(t);
    worker_set_inline(0);
    EXPECT_EQ(worker_threaded(), 1);
}
