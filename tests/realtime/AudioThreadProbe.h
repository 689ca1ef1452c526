#pragma once

#include <atomic>

// Counts heap calls (allocation and release) and mutex lock attempts made on
// a thread while it is inside a watched region. Everything outside a region,
// and every other thread, is ignored.
namespace AudioThreadProbe
{
    struct Counts
    {
        long heapCalls = 0;
        long lockCalls = 0;
    };

    // Starts watching the calling thread.
    void begin();
    // Stops watching it and returns what happened since begin().
    Counts end();
}
