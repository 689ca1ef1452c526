/*
 * Shares numbered tasks between helper threads and the calling thread through one atomic counter,
 * so no lock is needed and no number is handed out twice.
 */
#include "ParallelTasks.h"

#include <exception>
#include <thread>
#include <vector>

void ParallelTasks::run (int threads, const std::function<void (int worker)>& work)
{
    // Joined however the calling thread's share ends.
    struct Helpers
    {
        std::vector<std::thread> threads;
        ~Helpers()
        {
            for (auto& t : threads)
                t.join();
        }
    } helpers;

    helpers.threads.reserve ((size_t) (threads > 1 ? threads - 1 : 0));
    for (int worker = 1; worker < threads; ++worker)
    {
        try
        {
            // The helpers hold work by reference, which stays valid because they are joined before
            // run returns.
            helpers.threads.emplace_back (std::cref (work), worker);
        }
        catch (const std::exception&)
        {
            break; // no thread (or no memory for one): those started take its share
        }
    }
    work (0);
}

void ParallelTasks::sideBySide (const std::function<void()>& first, const std::function<void()>& second)
{
    ParallelTasks both (2);
    both.run (2, [&] (int) {
        for (auto task = both.take(); task >= 0; task = both.take())
            (task == 0 ? first : second)();
    });
}

std::int64_t ParallelTasks::take() noexcept
{
    if (halted.load())
        return -1;
    // The counter may run past the end: with 3 tasks, the fourth call draws 3 and returns -1.
    const auto task = next.fetch_add (1);
    return task < tasks ? task : -1;
}
