#include "engine/HandOffQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
    struct Item
    {
        int value = -1;
    };
}

// Two buffers carry a thousand values from a producer to a consumer in order;
// closing lets the consumer finish what is queued and then end.
TEST (HandOffQueue, CarriesEveryBufferInOrderThenEndsWhenClosed)
{
    HandOffQueue<Item> queue;
    queue.addSpare (std::make_unique<Item>());
    queue.addSpare (std::make_unique<Item>());

    std::vector<int> received;
    std::thread consumer ([&] {
        while (auto item = queue.takeFilled())
        {
            received.push_back (item->value);
            queue.giveBack (std::move (item));
        }
    });

    for (int i = 0; i < 1000; ++i)
    {
        auto item = queue.takeSpare();
        ASSERT_NE (item, nullptr);
        item->value = i;
        queue.submit (std::move (item));
    }
    queue.close();
    consumer.join();

    ASSERT_EQ (received.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (received[(size_t) i], i);
}

// Stopping wakes a producer waiting for a spare and a consumer waiting for
// work; both get nothing.
TEST (HandOffQueue, StopWakesEveryWaiter)
{
    HandOffQueue<Item> queue;
    std::unique_ptr<Item> spare = std::make_unique<Item>(), filled = std::make_unique<Item>();
    std::thread producer ([&] { spare = queue.takeSpare(); });
    std::thread consumer ([&] { filled = queue.takeFilled(); });
    queue.stop();
    producer.join();
    consumer.join();
    EXPECT_EQ (spare, nullptr);
    EXPECT_EQ (filled, nullptr);
}
