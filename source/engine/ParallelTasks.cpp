#include "ParallelTasks.h"

#include <system_error>
#include <thread>
#include <vector>

void ParallelTasks::run (int threads, const std::function<void (int worker)>& work)
{
    std::vector<std::thread> helpers;
    for (int worker = 1; worker < threads; ++worker)
    {
        try
        {
            helpers.emplace_back (work, worker);
        }
        catch (const std::system_error&)
        {
            break; // the threads that did start take its share
        }
    }
    work (0);
    for (auto& t : helpers)
        t.join();
}

std::int64_t ParallelTasks::take() noexcept
{
    if (halted.load())
        return -1;
    const auto task = next.fetch_add (1);
    return task < tasks ? task : -1;
}
