#include "engine/ParallelTasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// Every task is handed out exactly once, each thread's in rising order, and
// the work counts as completed only when nothing stopped it.
TEST (ParallelTasks, HandsOutEveryTaskOnceInRisingOrder)
{
    for (const int threads : { 1, 3, 4 })
    {
        SCOPED_TRACE (threads);
        ParallelTasks tasks (1000);
        std::vector<std::atomic<int>> times (1000);
        std::atomic<bool> rising { true };
        std::atomic<int> callingThreadWorker { -1 };
        const auto caller = std::this_thread::get_id();
        tasks.run (threads, [&] (int worker) {
            if (std::this_thread::get_id() == caller)
                callingThreadWorker = worker;
            std::int64_t last = -1;
            for (auto t = tasks.take(); t >= 0; t = tasks.take())
            {
                ++times[(size_t) t];
                rising = rising && t > last;
                last = t;
            }
        });
        EXPECT_EQ (callingThreadWorker.load(), 0);
        EXPECT_TRUE (rising.load());
        EXPECT_TRUE (tasks.completed());
        for (auto& n : times)
            ASSERT_EQ (n.load(), 1);
    }
}

TEST (ParallelTasks, StoppingEndsTheHandingOut)
{
    ParallelTasks tasks (1000);
    std::atomic<int> done { 0 };
    tasks.run (1, [&] (int) {
        for (auto t = tasks.take(); t >= 0; t = tasks.take())
            if (++done == 10)
                tasks.stop();
    });
    EXPECT_TRUE (tasks.stopped());
    EXPECT_FALSE (tasks.completed());
    EXPECT_EQ (done.load(), 10);
    EXPECT_EQ (tasks.take(), -1);
}

// The two run at once: each waits for the other to have started, which one
// thread running them in turn could never see.
TEST (ParallelTasks, SideBySideRunsBothAtOnce)
{
    std::atomic<int> started { 0 };
    std::atomic<bool> sawTheOther[2] { { false }, { false } };
    const auto job = [&] (int which) {
        ++started;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (started.load() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        sawTheOther[which] = started.load() == 2;
    };
    ParallelTasks::sideBySide ([&] { job (0); }, [&] { job (1); });
    EXPECT_EQ (started.load(), 2);
    EXPECT_TRUE (sawTheOther[0].load());
    EXPECT_TRUE (sawTheOther[1].load());
}
