#include "StoreTestSupport.h"

#include <atomic>
#include <memory>
#include <optional>

using namespace StoreTest;

// The catalogue with its built-in client against a local HTTPS server whose
// throw-away certificate authority tests/https/serve.py adds to the system
// trust store for the duration of the test (libcurl reads only that store).
class StoreHttpsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! server.isRunning())
            GTEST_SKIP() << "the local HTTPS test server did not start: " << server.problem;
        if (! server.isTrusted())
            GTEST_SKIP() << "this machine cannot trust the throw-away test certificate authority: " << server.trust;

        ASSERT_TRUE (server.www().getChildFile ("catalogue.json").replaceWithText (catalogue));
        ASSERT_TRUE (server.www().getChildFile ("cover.png").replaceWithData (cover.getData(), cover.getSize()));

        shared.emplace();
        ASSERT_EQ (shared->getReferenceCount(), 1) << "a catalogue of an earlier test is still alive";
        store().setRoot (cache.folder);
        store().setClock ([clock = clock] { return clock->load(); });
    }

    void TearDown() override
    {
        if (shared.has_value())
        {
            EXPECT_TRUE (pumpUntil ([this] { return shared->getReferenceCount() == 1; }));
            shared.reset();
        }
    }

    StoreCatalogue& store() { return shared->get(); }
    juce::String https (const juce::String& path) const { return server.url (path, "https"); }

    void refreshAndWait()
    {
        store().refresh();
        ASSERT_TRUE (pumpUntil ([this] { return store().getState() != StoreCatalogue::State::loading; }, 20000));
        ASSERT_TRUE (pumpUntil ([this] { return shared->getReferenceCount() == 1; }));
    }

    LocalServer server { true };
    TemporaryFolder cache;
    const juce::MemoryBlock cover = pngBytes (37, 23);
    const juce::String catalogue = catalogueJson ({ kitJson ("LOCAL ONE", "https://store.example/one", server.url ("/cover.png", "https")),
                                                    kitJson ("LOCAL TWO", "https://store.example/two", "") });
    std::shared_ptr<std::atomic<juce::int64>> clock = std::make_shared<std::atomic<juce::int64>> (1800000000000);
    std::optional<juce::SharedResourcePointer<StoreCatalogue>> shared;
};

TEST_F (StoreHttpsTest, FetchesTheCatalogueAndACoverAndRefusesBadAnswers)
{
    // Three redirects are followed.
    store().setCatalogueUrl (https ("/redirect/3/catalogue.json"));
    refreshAndWait();
    ASSERT_EQ (store().getState(), StoreCatalogue::State::ready) << store().getFailure();
    const auto kits = store().getKits();
    ASSERT_EQ (namesOf (kits), juce::StringArray ({ "LOCAL ONE", "LOCAL TWO" }));
    EXPECT_EQ (cache.folder.getChildFile ("catalogue.json").loadFileAsString(), catalogue);

    const auto coverUrl = kits[0].cover;
    ASSERT_EQ (coverUrl, https ("/cover.png"));
    EXPECT_FALSE (store().getImage (coverUrl).isValid());
    ASSERT_TRUE (pumpUntil ([&] { return store().getImage (coverUrl).isValid(); }, 20000));
    EXPECT_EQ (store().getImage (coverUrl).getWidth(), 37);
    juce::MemoryBlock coverOnDisk;
    ASSERT_TRUE (store().imageFile (coverUrl).loadFileAsData (coverOnDisk));
    EXPECT_EQ (coverOnDisk, cover);

    // Each bad answer fails the refresh and leaves the list and the cache alone.
    const auto cachedJson = cache.folder.getChildFile ("catalogue.json").loadFileAsString();
    const auto cachedTime = cache.folder.getChildFile ("catalogue.time").loadFileAsString();
    *clock += 2 * StoreCatalogue::dayMs;

    // Only the trickle meets the deadline, shortened so the case does not take
    // the full 30 s; the others end on their own, however slowly the run goes.
    struct Case
    {
        const char* path;
        const char* failure;
        int deadlineMs = StoreCatalogue::defaultFetchDeadlineMs;
    };
    const Case cases[] = {
        { "/status/404/catalogue.json", "the store answered with status 404" },
        { "/redirect/4/catalogue.json", "no response from the store" },
        { "/to-http/catalogue.json", "no response from the store" }, // plain HTTP, though it answers
        { "/bytes/9437184", "the catalogue is larger than 8 MiB" },
        { "/trickle/1", "no response from the store", 1500 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        store().setFetchDeadline (c.deadlineMs);
        store().setCatalogueUrl (https (c.path));
        refreshAndWait();
        EXPECT_EQ (store().getState(), StoreCatalogue::State::failed);
        EXPECT_EQ (store().getFailure(), c.failure);
        EXPECT_EQ (namesOf (store().getKits()), juce::StringArray ({ "LOCAL ONE", "LOCAL TWO" }));
        EXPECT_EQ (cache.folder.getChildFile ("catalogue.json").loadFileAsString(), cachedJson);
        EXPECT_EQ (cache.folder.getChildFile ("catalogue.time").loadFileAsString(), cachedTime);
    }
}

// No worker outlives the catalogue: letting go of the last pointer during a
// slow transfer ends the transfer from inside and joins the worker at once.
TEST_F (StoreHttpsTest, LettingGoDuringASlowFetchEndsItsWorkerAtOnce)
{
    store().setCatalogueUrl (https ("/trickle/1"));
    store().refresh();
    ASSERT_EQ (store().getState(), StoreCatalogue::State::loading);
    pumpUntil ([] { return false; }, 500); // connected and trickling by now
    ASSERT_EQ (threadsNamed ("SOLIVAN store"), 1);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    shared.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, TestTimeouts::scaled (1000));
    EXPECT_EQ (threadsNamed ("SOLIVAN store"), 0);
}

TEST_F (StoreHttpsTest, TheToolListsTheCatalogueOrSaysWhyNot)
{
    const auto listing = runTool ({ "store", "list", "--url", https ("/catalogue.json"), "--json" }, juce::ChildProcess::wantStdOut);
    ASSERT_EQ (listing.exitCode, 0) << listing.output;

    const auto json = juce::JSON::parse (listing.output);
    EXPECT_EQ (json["state"].toString(), "ready");
    ASSERT_EQ (json["kits"].size(), 2);
    EXPECT_EQ (json["kits"][0]["name"].toString(), "LOCAL ONE");
    EXPECT_EQ (json["kits"][0]["page"].toString(), "https://store.example/one");
    EXPECT_EQ (json["kits"][0]["price"].toString(), "$19");

    const auto failing = runTool ({ "store", "list", "--url", https ("/status/404/catalogue.json") });
    EXPECT_EQ (failing.exitCode, 1);
    EXPECT_EQ (failing.output, "store list: the store answered with status 404\n");
}

// Catalogue text is the network's: printed on a terminal, an escape sequence
// in it could move the cursor or retitle the window. The listing drops
// control characters; --json escapes them.
TEST_F (StoreHttpsTest, TheToolKeepsControlCharactersOfTheCatalogueOffTheTerminal)
{
    const auto esc = juce::String::charToString (0x1b);
    const auto hostile = esc + "]0;owned" + juce::String::charToString (7) + "EVIL" + esc + "[2J KIT"
                         + juce::String::charToString (0x9b) + "31m";
    ASSERT_TRUE (server.www().getChildFile ("hostile.json").replaceWithText (catalogueJson ({ kitJson (hostile) })));

    const auto isControl = [] (juce::juce_wchar c) { return (c < 0x20 && c != '\n') || c == 0x7f || (c >= 0x80 && c < 0xa0); };
    const auto controls = [&] (const juce::String& text) {
        int n = 0;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            n += isControl (p.getAndAdvance()) ? 1 : 0;
        return n;
    };

    const auto text = runTool ({ "store", "list", "--url", https ("/hostile.json") }, juce::ChildProcess::wantStdOut);
    ASSERT_EQ (text.exitCode, 0) << text.output;
    EXPECT_EQ (controls (text.output), 0) << text.output;
    EXPECT_TRUE (text.output.contains ("]0;ownedEVIL[2J KIT31m")) << text.output;

    const auto json = runTool ({ "store", "list", "--url", https ("/hostile.json"), "--json" }, juce::ChildProcess::wantStdOut);
    ASSERT_EQ (json.exitCode, 0) << json.output;
    EXPECT_EQ (controls (json.output), 0) << json.output;
    EXPECT_EQ (juce::JSON::parse (json.output)["kits"][0]["name"].toString(), hostile) << "escaped, not lost";
}
