#include "OwnedWorkers.h"

#include <algorithm>

#include <pthread.h>

namespace
{
    // Each running job's thread and its stop flag. Not thread_local: this
    // code lives in plug-in bundles that hosts unload, and an unloaded
    // library's thread-local storage left in a live thread's table is what
    // leak checkers trip over at exit.
    struct RunningJobs
    {
        void add (std::thread::id thread, const std::atomic<bool>* stop)
        {
            const std::lock_guard<std::mutex> guard (mutex);
            jobs.emplace_back (thread, stop);
        }

        void remove (std::thread::id thread)
        {
            const std::lock_guard<std::mutex> guard (mutex);
            jobs.erase (std::remove_if (jobs.begin(), jobs.end(), [thread] (const auto& j) { return j.first == thread; }),
                        jobs.end());
        }

        bool stopRequestedFor (std::thread::id thread)
        {
            const std::lock_guard<std::mutex> guard (mutex);
            for (const auto& j : jobs)
                if (j.first == thread)
                    return j.second->load();
            return false;
        }

        std::mutex mutex;
        std::vector<std::pair<std::thread::id, const std::atomic<bool>*>> jobs;
    };

    RunningJobs& runningJobs()
    {
        static RunningJobs jobs;
        return jobs;
    }
}

struct OwnedWorkers::Worker
{
    std::atomic<bool> stop { false };
    std::atomic<bool> finished { false };
    std::thread thread;
};

// The table is made before any owner is, so it outlives every owner, also
// owners that are themselves static.
OwnedWorkers::OwnedWorkers() { runningJobs(); }

OwnedWorkers::~OwnedWorkers()
{
    stopAll();
}

bool OwnedWorkers::launch (const juce::String& name, std::function<void()> job)
{
    const std::lock_guard<std::mutex> guard (mutex);
    if (stopping)
        return false;
    joinFinished();

    auto worker = std::make_unique<Worker>();
    auto* w = worker.get();
    try
    {
        w->thread = std::thread ([w, job = std::move (job), threadName = name.substring (0, 15).toStdString()]
        {
            pthread_setname_np (pthread_self(), threadName.c_str());
            const auto self = std::this_thread::get_id();
            runningJobs().add (self, &w->stop);
            job();
            runningJobs().remove (self);
            w->finished = true;
        });
    }
    catch (const std::system_error&)
    {
        return false;
    }
    workers.push_back (std::move (worker));
    return true;
}

void OwnedWorkers::stopAll()
{
    std::vector<std::unique_ptr<Worker>> ending;
    {
        const std::lock_guard<std::mutex> guard (mutex);
        stopping = true;
        ending = std::move (workers);
        workers.clear();
    }

    for (auto& w : ending)
        w->stop = true;

    // Outside the lock: a job that is ending may still start another.
    for (auto& w : ending)
        if (w->thread.joinable())
            w->thread.join();

    const std::lock_guard<std::mutex> guard (mutex);
    stopping = false;
}

bool OwnedWorkers::shouldStop()
{
    return runningJobs().stopRequestedFor (std::this_thread::get_id()) || juce::Thread::currentThreadShouldExit();
}

void OwnedWorkers::joinFinished()
{
    for (auto it = workers.begin(); it != workers.end();)
    {
        if ((*it)->finished.load())
        {
            (*it)->thread.join();
            it = workers.erase (it);
        }
        else
            ++it;
    }
}
