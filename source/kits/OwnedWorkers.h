#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Background work that never outlives its owner. Each job runs on a thread
// kept here; stopAll() (and the destructor) asks every job to stop, which the
// jobs and the transfers they make see through shouldStop(), and then joins
// each thread, so no thread runs on in code that may be unloaded next. A
// thread is never killed: a job stopped half way must be able to roll back.
class OwnedWorkers
{
public:
    OwnedWorkers();
    ~OwnedWorkers();

    // Starts the job on a thread of its own; false when no thread could start
    // or the workers are stopping. Linux shows at most 15 bytes of the name.
    bool launch (const juce::String& name, std::function<void()> job);

    // Asks every job to stop and joins every thread.
    void stopAll();

    // True on a job's thread once its owner asks it to stop, and on a
    // juce::Thread asked to exit: work that can run on either polls this.
    static bool shouldStop();

private:
    struct Worker;

    void joinFinished();

    std::mutex mutex;
    std::vector<std::unique_ptr<Worker>> workers;
    bool stopping = false;

    JUCE_DECLARE_NON_COPYABLE (OwnedWorkers)
};
