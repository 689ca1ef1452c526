#include "engine/GainHandOver.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    GainSet setOf (float value)
    {
        GainSet gains;
        gains.tone.fill (value);
        gains.width.fill (-value);
        return gains;
    }

    // True when every value of the set belongs to one and the same publish.
    bool isWhole (const GainSet& gains)
    {
        const auto first = gains.tone[0];
        for (size_t i = 0; i < gains.tone.size(); ++i)
            if (gains.tone[i] != first || gains.width[i] != -first)
                return false;
        return true;
    }
}

TEST (GainHandOver, TakesTheLatestSetOnceAndHonoursAWithdrawal)
{
    GainHandOver handOver;
    EXPECT_FALSE (handOver.isPending());
    EXPECT_EQ (handOver.take(), nullptr);

    handOver.publish (setOf (1.0f));
    handOver.publish (setOf (2.0f));
    EXPECT_TRUE (handOver.isPending());
    const auto* taken = handOver.take();
    ASSERT_NE (taken, nullptr);
    EXPECT_EQ (taken->tone[5], 2.0f) << "only the latest set counts";
    EXPECT_FALSE (handOver.isPending());
    EXPECT_EQ (handOver.take(), nullptr) << "a set is taken once";

    handOver.publish (setOf (3.0f));
    handOver.withdraw();
    EXPECT_FALSE (handOver.isPending());
    EXPECT_EQ (handOver.take(), nullptr);

    // After a withdrawal the next set comes through whole.
    handOver.publish (setOf (4.0f));
    taken = handOver.take();
    ASSERT_NE (taken, nullptr);
    EXPECT_TRUE (isWhole (*taken));
    EXPECT_EQ (taken->tone[0], 4.0f);
}

// Two writers publish as fast as they can while the audio side takes: every
// set it sees is one whole set, the values it sees from each writer only go
// up, and the last set published arrives.
TEST (GainHandOver, NeverTearsUnderConcurrentWritersAndReader)
{
    GainHandOver handOver;
    constexpr int rounds = 20000;
    std::atomic<bool> writing { true };

    auto writer = [&] (float sign)
    {
        for (int n = 1; n <= rounds; ++n)
            handOver.publish (setOf (sign * (float) n));
    };
    std::thread a (writer, 1.0f);
    std::thread b (writer, -1.0f);

    bool torn = false, backwards = false;
    float lastPositive = 0.0f, lastNegative = 0.0f, lastTaken = 0.0f;
    std::thread reader ([&]
    {
        while (writing.load() || handOver.isPending())
        {
            if (const auto* gains = handOver.take())
            {
                torn = torn || ! isWhole (*gains);
                const auto v = gains->tone[0];
                auto& last = v > 0.0f ? lastPositive : lastNegative;
                backwards = backwards || std::abs (v) < std::abs (last);
                last = v;
                lastTaken = v;
            }
        }
    });

    a.join();
    b.join();
    writing = false;
    reader.join();

    EXPECT_FALSE (torn);
    EXPECT_FALSE (backwards);
    EXPECT_EQ (std::abs (lastTaken), (float) rounds) << "the last set published is the one taken last";
}
