/*
 * Decodes art on a worker thread and hands back the result of the newest request. A request stores
 * its files under the lock and raises a count; the worker takes both, loads the set, and publishes
 * it only if the count has not moved on. The owner collects it with take, while waitUntilIdle
 * compares the count answered with the count requested.
 */
#include "artwork/ArtLoader.h"

ArtLoader::ArtLoader (std::function<void()> ready)
    : juce::Thread ("SOLIVAN art"), onReady (std::move (ready))
{
}

ArtLoader::~ArtLoader()
{
    signalThreadShouldExit();
    wake.signal();
    // Decoding stops between files, so this returns within one picture.
    stopThread (10000);
}

void ArtLoader::request (ArtSet::Files files)
{
    {
        const juce::ScopedLock sl (lock);
        pending = std::move (files);
        // Drops a set nobody has collected, so take cannot return art of an earlier request.
        finished.reset();
        ++requested;
    }
    if (! isThreadRunning())
        startThread();
    wake.signal();
}

std::optional<ArtSet> ArtLoader::take()
{
    const juce::ScopedLock sl (lock);
    auto result = std::move (finished);
    finished.reset();
    return result;
}

bool ArtLoader::waitUntilIdle (int timeoutMs) const
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    for (;;)
    {
        {
            const juce::ScopedLock sl (lock);
            if (done == requested)
                return true;
        }
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::Thread::sleep (2);
    }
}

void ArtLoader::run()
{
    while (! threadShouldExit())
    {
        std::optional<ArtSet::Files> files;
        juce::uint64 number = 0;
        {
            const juce::ScopedLock sl (lock);
            files = std::move (pending);
            pending.reset();
            number = requested;
        }
        if (! files)
        {
            // The event stays signalled until a wait consumes it, so a request made just before
            // this line still wakes the thread.
            wake.wait (-1);
            continue;
        }

        // A newer request makes this true, and the partly loaded set is then discarded below.
        auto set = ArtSet::load (*files, [this, number] {
            const juce::ScopedLock sl (lock);
            return threadShouldExit() || number != requested;
        });

        bool ready = false;
        {
            const juce::ScopedLock sl (lock);
            if (number == requested)
            {
                finished = std::move (set);
                done = number;
                ready = true;
            }
        }
        if (ready && onReady)
            onReady();
    }
}
