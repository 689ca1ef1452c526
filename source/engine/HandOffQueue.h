#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

// Buffers circulating between one producing thread and its consumers: the
// producer takes a spare buffer, fills it and submits it; consumers take the
// filled ones in the order submitted and give them back as spares. Every wait
// is on an event, and the number of buffers bounds the memory in flight.
template <typename Buffer>
class HandOffQueue
{
public:
    void addSpare (std::unique_ptr<Buffer> buffer) { giveBack (std::move (buffer)); }

    // Waits for a spare buffer; nullptr once stopped.
    std::unique_ptr<Buffer> takeSpare() { return take (spare); }

    void submit (std::unique_ptr<Buffer> buffer) { put (filled, std::move (buffer)); }

    // Waits for the next filled buffer; nullptr once stopped, or closed with
    // nothing left.
    std::unique_ptr<Buffer> takeFilled() { return take (filled); }

    void giveBack (std::unique_ptr<Buffer> buffer) { put (spare, std::move (buffer)); }

    // No more submissions: consumers finish what is queued.
    void close() { set (closed); }

    // Abandons the work: every wait returns at once with nullptr.
    void stop() { set (stopped); }

private:
    std::unique_ptr<Buffer> take (std::deque<std::unique_ptr<Buffer>>& from)
    {
        std::unique_lock<std::mutex> hold (lock);
        const auto consumer = &from == &filled;
        changed.wait (hold, [&] { return stopped || ! from.empty() || (consumer && closed); });
        if (stopped || from.empty())
            return nullptr;
        auto buffer = std::move (from.front());
        from.pop_front();
        return buffer;
    }

    void put (std::deque<std::unique_ptr<Buffer>>& to, std::unique_ptr<Buffer> buffer)
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            to.push_back (std::move (buffer));
        }
        changed.notify_all();
    }

    void set (bool& flag)
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            flag = true;
        }
        changed.notify_all();
    }

    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::unique_ptr<Buffer>> spare, filled;
    bool closed = false, stopped = false;
};
