#pragma once

#include "artwork/ArtSet.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

// Decodes profile art on a thread of its own. The newest request replaces
// any that has not started and stops one in progress; the finished set is
// collected by the owner on the message thread.
class ArtLoader : private juce::Thread
{
public:
    // Called on the loader's thread each time a set is ready to be taken.
    explicit ArtLoader (std::function<void()> onReady);
    ~ArtLoader() override;

    void request (ArtSet::Files files);

    // The finished set of the latest request, once.
    std::optional<ArtSet> take();

    // True once nothing is pending or being decoded (or the time ran out).
    bool waitUntilIdle (int timeoutMs) const;

private:
    void run() override;

    std::function<void()> onReady;
    juce::CriticalSection lock;
    std::optional<ArtSet::Files> pending;
    std::optional<ArtSet> finished;
    juce::uint64 requested = 0; // the count of requests made
    juce::uint64 done = 0;      // the request the finished set (or the last stop) answers
    juce::WaitableEvent wake;
};
