#include "StoreTestSupport.h"

#include "kits/StoreFetch.h"

using namespace StoreTest;

// The built-in client against a local HTTPS server (tests/https/serve.py,
// whose throw-away authority the system trusts while it runs) that also
// serves the same files over plain HTTP on a second port.
class StoreFetchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! server.isRunning())
            GTEST_SKIP() << "the local test server did not start: " << server.problem;
        if (! server.isTrusted())
            GTEST_SKIP() << "this machine cannot trust the throw-away test certificate authority: " << server.trust;
        ASSERT_TRUE (server.www().getChildFile ("page.txt").replaceWithText ("the page"));
    }

    juce::String url (const juce::String& path) const { return server.url (path, "https"); }

    LocalServer server { true };
};

// Only https is spoken: a plain address, and a redirect from https to plain
// HTTP, get no response even though the plain server answers.
TEST_F (StoreFetchTest, SpeaksOnlyHttpsAndFollowsOnlyHttpsRedirects)
{
    const auto plainServer = StoreFetch::fetch (server.plainUrl ("/page.txt"), 10000);
    EXPECT_FALSE (plainServer.ok);
    EXPECT_EQ (plainServer.status, 0);

    const auto downgraded = StoreFetch::fetch (url ("/to-http/page.txt"), 10000);
    EXPECT_FALSE (downgraded.ok);
    EXPECT_EQ (downgraded.status, 0);
    EXPECT_EQ (downgraded.body.getSize(), 0u);

    // The plain server does answer: the refusals above are the client's.
    juce::URL plain (server.plainUrl ("/page.txt"));
    EXPECT_EQ (plain.readEntireTextStream(), "the page");
}

// A fetch on a thread asked to stop ends within a fraction of a second, even
// while the server sends nothing (the transfer looks at its thread itself).
TEST_F (StoreFetchTest, AStopRequestEndsATransferFromInside)
{
    struct Fetcher : juce::Thread
    {
        Fetcher (juce::String u) : juce::Thread ("fetcher"), address (std::move (u)) {}
        void run() override { result = StoreFetch::fetch (address, 30000); }
        juce::String address;
        StoreCatalogue::HttpResult result;
    } fetcher (url ("/trickle/1"));

    fetcher.startThread();
    juce::Thread::sleep (500);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    fetcher.signalThreadShouldExit();
    ASSERT_TRUE (fetcher.waitForThreadToExit (5000));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, TestTimeouts::scaled (1000));
    EXPECT_FALSE (fetcher.result.ok);
}

TEST_F (StoreFetchTest, FollowsAtMostThreeRedirects)
{
    const auto three = StoreFetch::fetch (url ("/redirect/3/page.txt"), 10000);
    EXPECT_TRUE (three.ok);
    EXPECT_EQ (three.status, 200);
    EXPECT_EQ (three.body.toString(), "the page");

    const auto four = StoreFetch::fetch (url ("/redirect/4/page.txt"), 10000);
    EXPECT_FALSE (four.ok);
    EXPECT_EQ (four.status, 0);
    EXPECT_EQ (four.body.getSize(), 0u);
}

TEST_F (StoreFetchTest, ReportsStatusAndBodyOfOtherAnswers)
{
    const auto missing = StoreFetch::fetch (url ("/status/404/page.txt"), 10000);
    EXPECT_TRUE (missing.ok);
    EXPECT_EQ (missing.status, 404);
    EXPECT_EQ (missing.body.toString(), "the page");

    const auto closedPort = StoreFetch::fetch ("https://127.0.0.1:1/page.txt", 10000);
    EXPECT_FALSE (closedPort.ok);
    EXPECT_EQ (closedPort.status, 0);
}

TEST_F (StoreFetchTest, ReadsTheBodyUpToOneByteOverTheLimit)
{
    const auto atLimit = StoreFetch::fetch (url ("/bytes/8388608"), 10000);
    EXPECT_TRUE (atLimit.ok);
    EXPECT_EQ (atLimit.body.getSize(), 8388608u);

    const auto over = StoreFetch::fetch (url ("/bytes/9437184"), 10000);
    EXPECT_TRUE (over.ok);
    EXPECT_EQ (over.status, 200);
    EXPECT_EQ (over.body.getSize(), 8388609u);
}

// libcurl gives up only on a stall below 100 bytes a second lasting the
// connection time-out (10 s); the deadline must end any slow transfer sooner.
TEST_F (StoreFetchTest, ADeadlineEndsATricklingTransfer)
{
    for (const char* path : { "/trickle/1", "/trickle/500" })
    {
        SCOPED_TRACE (path);
        const auto started = juce::Time::getMillisecondCounter();
        const auto result = StoreFetch::fetch (url (path), 1000);
        const auto elapsed = juce::Time::getMillisecondCounter() - started;

        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.status, 0);
        EXPECT_EQ (result.body.getSize(), 0u);
        EXPECT_LT (elapsed, 8000u) << "the transfer was not ended by the deadline";
    }
}
