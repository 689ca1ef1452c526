#include "OwnedWorkers.h"

#include <pthread.h>

namespace
{
    thread_local const std::atomic<bool>* stopFlagOfThisThread = nullptr;
}

struct OwnedWorkers::Worker
{
    std::atomic<bool> stop { false };
    std::atomic<bool> finished { false };
    std::thread thread;
};

OwnedWorkers::OwnedWorkers() = default;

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
            stopFlagOfThisThread = &w->stop;
            job();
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
    return (stopFlagOfThisThread != nullptr && stopFlagOfThisThread->load())
        || juce::Thread::currentThreadShouldExit();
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
