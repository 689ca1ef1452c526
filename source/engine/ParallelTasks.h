#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

// Tasks 0 .. count - 1 worked through by a few threads, the calling thread
// among them. Each thread takes the lowest task not yet taken, so the work
// moves through a source from its start, and a thread that is slow (or could
// not be started) leaves its share to the others.
class ParallelTasks
{
public:
    explicit ParallelTasks (std::int64_t count) : tasks (count) {}

    // Runs `work (worker)` on up to `threads` threads (worker 0 on the calling
    // thread) and returns once every one has returned. Each takes its tasks
    // with take(). A thread that cannot be started is simply not there.
    void run (int threads, const std::function<void (int worker)>& work);

    // The next task, or -1 once every task is taken or the work was stopped.
    std::int64_t take() noexcept;

    // No task is handed out after this; a long task can ask stopped() between steps.
    void stop() noexcept { halted = true; }
    bool stopped() const noexcept { return halted.load(); }

    // Runs `first` and `second` at once, on the calling thread and one more
    // (both on the calling thread, one after the other, when no thread can be
    // started), and returns once both have returned.
    static void sideBySide (const std::function<void()>& first, const std::function<void()>& second);

    // Every task was taken and nothing stopped the work (after run).
    bool completed() const noexcept { return ! halted.load() && next.load() >= tasks; }

private:
    const std::int64_t tasks;
    std::atomic<std::int64_t> next { 0 };
    std::atomic<bool> halted { false };
};
