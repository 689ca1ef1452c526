/*
 * Drives the store catalogue through refreshes, cover requests and shutdown, with the network and
 * the clock under the test's control. A test sets canned answers, calls refresh() or getImage(),
 * and pumps until the background worker's result shows in the state, the kit list, the request
 * counts or the cache files. Holding the fake network freezes a fetch half way, which makes
 * loading states, queues and shutdown repeatable. The fixture takes one reference to the shared
 * catalogue, and workers have to end before the next test can start with a fresh one.
 */
#include "StoreTestSupport.h"

#include <atomic>
#include <map>
#include <memory>
#include <optional>

using namespace StoreTest;

namespace
{
    const juce::String endpoint = "https://store.example/solivan/catalogue.json";
    // A fixed time in milliseconds, so cache ages can be set to the exact millisecond.
    constexpr juce::int64 startTime = 1800000000000;

    // The first value is true whatever the status, so a 404 made here differs from the default
    // HttpResult, which the tests use for no response at all.
    StoreCatalogue::HttpResult response (int status, const juce::MemoryBlock& body)
    {
        return { true, status, body };
    }

    // Stands in for the network: canned answers per URL, a count of requests,
    // and a gate that holds requests while a test looks at the loading state.
    struct FakeNetwork
    {
        // Runs on the catalogue's worker threads. The request is counted before the wait, so a
        // test can tell that a fetch has begun while it is still held. The answer is looked up
        // after the wait, so one set in the meantime is the one returned; an address without an
        // answer gives a default HttpResult.
        StoreCatalogue::HttpResult fetch (const juce::String& url)
        {
            {
                // This lock has to end before the wait below, or callsFor() and answer() would
                // block the test thread for as long as the fetch is held.
                const juce::ScopedLock sl (lock);
                ++calls[url];
            }
            // Held until released, for at most 10 s, or until the worker is
            // asked to stop, as the built-in fetch would be.
            const auto end = juce::Time::getMillisecondCounter() + 10000;
            // The short wait makes the loop look at the stop request about every 5 ms, even when
            // nobody signals the gate.
            while (holding && ! OwnedWorkers::shouldStop() && juce::Time::getMillisecondCounter() < end)
                gate.wait (5);

            const juce::ScopedLock sl (lock);
            const auto found = answers.find (url);
            return found != answers.end() ? found->second : StoreCatalogue::HttpResult();
        }

        void answer (const juce::String& url, StoreCatalogue::HttpResult result)
        {
            const juce::ScopedLock sl (lock);
            answers[url] = std::move (result);
        }

        int callsFor (const juce::String& url)
        {
            const juce::ScopedLock sl (lock);
            // An address not asked for yet is added with a count of 0, so this works before the
            // first request.
            return calls[url];
        }

        void hold()
        {
            gate.reset();
            holding = true;
        }

        void release()
        {
            // The loop in fetch() goes by the flag, and the gate just cuts its wait short. With
            // the flag cleared first, a woken fetch finds it false and goes on at once.
            holding = false;
            gate.signal();
        }

        juce::CriticalSection lock;
        std::map<juce::String, StoreCatalogue::HttpResult> answers;
        std::map<juce::String, int> calls;
        std::atomic<bool> holding { false };
        // Manual reset: one signal lets all held fetches through, and the gate stays open until
        // hold() closes it.
        juce::WaitableEvent gate { true };
    };

    // Lengthens a body to an exact size without changing its meaning, since JSON allows trailing
    // spaces. The size must not be below the text's own length, or the unsigned subtraction wraps.
    // For example, 10 bytes padded to 16 give a padding of 6, and the fill starts at 16 - 6 = 10,
    // right after the text.
    juce::MemoryBlock paddedTo (const juce::String& json, size_t size)
    {
        auto bytes = bytesOf (json);
        const auto padding = size - bytes.getSize();
        bytes.setSize (size, false);
        std::memset (static_cast<char*> (bytes.getData()) + size - padding, ' ', padding);
        return bytes;
    }
}

// Each test gets a catalogue of its own through the shared pointer, with its
// cache in a temporary folder, a clock it sets and a fake network.
class StoreCatalogueTest : public ::testing::Test
{
protected:
    // Also called from within a test, to put a new catalogue over the same cache folder. The
    // shared pointer has to be filled first, because store() reads through it.
    void SetUp() override
    {
        shared.emplace();
        // All holders share one catalogue, so a count of 1 means that this one was just created
        // and carries no state over.
        ASSERT_EQ (shared->getReferenceCount(), 1) << "a catalogue of an earlier test is still alive";
        store().setRoot (temp.folder);
        store().setCatalogueUrl (endpoint);
        // The callbacks copy the shared pointers, not the fixture's address, so the clock and the
        // network live as long as a worker may call them.
        store().setClock ([clock = clock] { return clock->load(); });
        store().setHttp ([network = network] (const juce::String& url) { return network->fetch (url); });
        store().addChangeListener (&changes);
    }

    void TearDown() override
    {
        // The order matters: held fetches are let go first so that their workers can end, and the
        // listener is removed while the catalogue still exists. Tests that drop the catalogue
        // themselves have to fill the shared pointer again before they end.
        network->release();
        store().removeChangeListener (&changes);
        EXPECT_TRUE (waitForWorkers());
        shared.reset();
    }

    StoreCatalogue& store() { return shared->get(); }

    // Every worker of the catalogue has ended.
    bool waitForWorkers()
    {
        // Goes by thread name, so it also sees workers of a catalogue that a test made on its own.
        return pumpUntil ([] { return threadsNamed ("SOLIVAN store") == 0; });
    }

    // Waits first for the result and then for the worker's end, so the files and counts a test
    // reads next are final. A failed ASSERT in here leaves just this helper, and the test itself
    // goes on.
    void refreshAndWait()
    {
        store().refresh();
        ASSERT_TRUE (pumpUntil ([this] { return store().getState() != StoreCatalogue::State::loading; }));
        ASSERT_TRUE (waitForWorkers());
    }

    // Runs the action and waits for the change message it must cause.
    void expectBroadcast (const char* what, const std::function<void()>& action)
    {
        // Change messages arrive asynchronously and several may be merged into one, so the check
        // asks for at least one more, not for an exact number.
        const auto before = changes.count;
        action();
        EXPECT_TRUE (pumpUntil ([&] { return changes.count > before; }, 5000)) << "no change message for " << what;
    }

    juce::File cacheFile (const juce::String& name) { return temp.folder.getChildFile (name); }

    // The cache is a pair of files: the catalogue text, and the time it was fetched as decimal
    // milliseconds.
    void writeCache (const juce::String& json, const juce::String& time)
    {
        ASSERT_TRUE (cacheFile ("catalogue.json").replaceWithText (json));
        ASSERT_TRUE (cacheFile ("catalogue.time").replaceWithText (time));
    }

    TemporaryFolder temp;
    // Atomic because a worker may read the clock while the test moves it.
    std::shared_ptr<std::atomic<juce::int64>> clock = std::make_shared<std::atomic<juce::int64>> (startTime);
    std::shared_ptr<FakeNetwork> network = std::make_shared<FakeNetwork>();
    // Optional, so that a test can let go of the catalogue and take a new one at a moment it
    // chooses.
    std::optional<juce::SharedResourcePointer<StoreCatalogue>> shared;
    ChangeCounter changes;
};

TEST_F (StoreCatalogueTest, UsesTheCacheForUnderADay)
{
    network->answer (endpoint, response (200, bytesOf (catalogueOf ({ "FETCHED" }))));

    struct Case
    {
        const char* what;
        juce::String time;
        juce::String json;
        bool fromCache;
    };
    const auto cached = catalogueOf ({ "CACHED" });
    // The cache counts as fresh from an age of -86,400,000 ms, a day ahead of the clock, up to
    // 86,399,999 ms. One millisecond beyond either end leads to a fetch. The time with an "x"
    // starts with digits that would be fresh on their own, so it shows that the whole text has to
    // be a number.
    const Case cases[] = {
        { "86,399,999 ms old", juce::String (startTime - 86399999), cached, true },
        { "86,400,000 ms old", juce::String (startTime - 86400000), cached, false },
        { "a day ahead of the clock", juce::String (startTime + 86400000), cached, true },
        { "more than a day ahead", juce::String (startTime + 86400001), cached, false },
        { "far in the future", "9223372036854775807", cached, false },
        { "a time that is not a number", juce::String (startTime) + "x", cached, false },
        { "an empty time", "", cached, false },
        { "a fresh time but a broken catalogue", juce::String (startTime), "{\"format\": 1, \"kits\": [", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both files are written anew because a fetch in the case before has replaced them.
        writeCache (c.json, c.time);
        // The fake network's counts run on through all cases, so the check below takes the
        // difference.
        const auto callsBefore = network->callsFor (endpoint);

        refreshAndWait();

        EXPECT_EQ (store().getState(), StoreCatalogue::State::ready);
        EXPECT_EQ (namesOf (store().getKits()), juce::StringArray { c.fromCache ? "CACHED" : "FETCHED" });
        EXPECT_EQ (network->callsFor (endpoint) - callsBefore, c.fromCache ? 0 : 1);
        // A fetch has to renew both files: the body that arrived, and the clock's current time as
        // its age mark.
        if (! c.fromCache)
        {
            EXPECT_EQ (cacheFile ("catalogue.json").loadFileAsString(), catalogueOf ({ "FETCHED" }));
            EXPECT_EQ (cacheFile ("catalogue.time").loadFileAsString(), juce::String (startTime));
        }
    }
}

TEST_F (StoreCatalogueTest, AFailedFetchKeepsTheListAndTheCache)
{
    // A good fetch first, so that there is a list in memory and a cache on disk for the failures
    // to leave alone.
    network->answer (endpoint, response (200, bytesOf (catalogueOf ({ "GOOD" }))));
    refreshAndWait();
    ASSERT_EQ (namesOf (store().getKits()), juce::StringArray { "GOOD" });
    const auto cachedJson = cacheFile ("catalogue.json").loadFileAsString();
    const auto cachedTime = cacheFile ("catalogue.time").loadFileAsString();

    *clock += 2 * StoreCatalogue::dayMs; // the cache is stale, so each refresh fetches

    const juce::uint8 notUtf8[] = { '{', '"', 0xff, 0xfe, '"', '}' };
    struct Case
    {
        const char* what;
        StoreCatalogue::HttpResult result;
    };
    // The cases fail at different stages: the status, the missing response, the size, the parsing,
    // the format number and the text encoding. The 404 carries a valid catalogue, so the status
    // alone has to rule it out. The size limit is 8 MiB, or 8,388,608 bytes, and the oversized
    // body has one more.
    const Case cases[] = {
        { "a 404 with a valid body", response (404, bytesOf (catalogueOf ({ "NOT FOUND" }))) },
        { "no response", {} },
        { "a body of 8,388,609 bytes", response (200, paddedTo (catalogueOf ({ "HUGE" }), StoreCatalogue::maxBodyBytes + 1)) },
        { "a body that is not JSON", response (200, bytesOf ("<html>maintenance</html>")) },
        { "format 2", response (200, bytesOf (catalogueJson ({ kitJson ("TWO") }, 2))) },
        { "two million nested arrays", response (200, bytesOf (juce::String::repeatedString ("[", 2000000))) },
        { "bytes that are not UTF-8", response (200, juce::MemoryBlock (notUtf8, sizeof (notUtf8))) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        network->answer (endpoint, c.result);

        refreshAndWait();

        EXPECT_EQ (store().getState(), StoreCatalogue::State::failed);
        EXPECT_TRUE (store().getFailure().isNotEmpty());
        EXPECT_EQ (namesOf (store().getKits()), juce::StringArray { "GOOD" });
        EXPECT_EQ (cacheFile ("catalogue.json").loadFileAsString(), cachedJson);
        // The time must stay too: renewed after a failure, it would pass the old list off as fresh
        // for another day and stop the next case from fetching.
        EXPECT_EQ (cacheFile ("catalogue.time").loadFileAsString(), cachedTime);
    }

    // One byte less is within the limit.
    network->answer (endpoint, response (200, paddedTo (catalogueOf ({ "AT THE LIMIT" }), StoreCatalogue::maxBodyBytes)));
    refreshAndWait();
    EXPECT_EQ (store().getState(), StoreCatalogue::State::ready);
    EXPECT_EQ (namesOf (store().getKits()), juce::StringArray { "AT THE LIMIT" });
    // A success also clears the failure text that the last case left.
    EXPECT_TRUE (store().getFailure().isEmpty());
}

TEST_F (StoreCatalogueTest, RefreshWhileLoadingStartsNoSecondFetch)
{
    network->answer (endpoint, response (200, bytesOf (catalogueOf ({ "ONE" }))));
    network->hold();

    store().refresh();
    EXPECT_EQ (store().getState(), StoreCatalogue::State::loading);
    // The count reaches 1 once the worker is inside the held fetch, so both calls below surely
    // fall within the loading state.
    ASSERT_TRUE (pumpUntil ([&] { return network->callsFor (endpoint) == 1; }));
    store().refresh();
    store().refresh();
    pumpUntil ([] { return false; }, 200); // time for a second worker, if one had been started

    network->release();
    ASSERT_TRUE (pumpUntil ([&] { return store().getState() == StoreCatalogue::State::ready; }));
    EXPECT_EQ (network->callsFor (endpoint), 1);
    EXPECT_EQ (namesOf (store().getKits()), juce::StringArray { "ONE" });
}

// The workers belong to the catalogue: when every holder lets go during a
// fetch, the fetch is asked to stop and its worker is joined before the
// catalogue goes, so no worker runs on after it (or after the plug-in).
TEST_F (StoreCatalogueTest, LettingGoDuringAFetchStopsAndJoinsItsWorker)
{
    network->answer (endpoint, response (200, bytesOf (catalogueOf ({ "ONE" }))));
    network->hold();
    store().refresh();
    // Makes sure that the fetch is under way; letting go before it began would not test stopping
    // it.
    ASSERT_TRUE (pumpUntil ([&] { return network->callsFor (endpoint) == 1; }));
    store().removeChangeListener (&changes);

    // The network is still held and would keep the fetch for up to 10 s. Ending within the scaled
    // second therefore shows that the stop request got through.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    shared.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, TestTimeouts::scaled (1000));

    // The stopped fetch wrote nothing, and a new catalogue starts afresh.
    network->release();
    EXPECT_FALSE (cacheFile ("catalogue.time").exists());
    // TearDown() goes through the shared pointer and removes the listener, so both are put back.
    shared.emplace();
    EXPECT_EQ (store().getState(), StoreCatalogue::State::idle);
    store().addChangeListener (&changes);
}

// A catalogue made on its own runs its own workers and joins them when it
// goes; the shared catalogue is left alone.
TEST_F (StoreCatalogueTest, ACatalogueOnItsOwnRunsItsOwnWorkers)
{
    network->answer (endpoint, response (200, bytesOf (catalogueOf ({ "ONE" }))));
    const juce::String cover = "https://store.example/covers/one.png";
    network->answer (cover, response (200, pngBytes (4, 4)));

    {
        StoreCatalogue own;
        // A folder of its own keeps this catalogue's files apart from the fixture's cache.
        own.setRoot (temp.folder.getChildFile ("own"));
        own.setCatalogueUrl (endpoint);
        own.setHttp ([network = network] (const juce::String& url) { return network->fetch (url); });

        own.refresh();
        ASSERT_TRUE (pumpUntil ([&] { return own.getState() == StoreCatalogue::State::ready; }));
        EXPECT_EQ (namesOf (own.getKits()), juce::StringArray { "ONE" });
        // The first ask returns an invalid image and starts the fetch; the polling below picks the
        // image up when it is there.
        EXPECT_FALSE (own.getImage (cover).isValid());
        ASSERT_TRUE (pumpUntil ([&] { return own.getImage (cover).isValid(); }));

        network->hold();
        // A different address gets its own count, so the second fetch can be told from the first.
        own.setCatalogueUrl (endpoint + "?again");
        own.setClock ([] { return (juce::int64) 1 << 62; }); // the cache is stale: fetch again
        own.refresh();
        ASSERT_TRUE (pumpUntil ([&] { return network->callsFor (endpoint + "?again") == 1; }));
    } // joined here, with the fetch still held

    network->release();
    EXPECT_EQ (network->callsFor (endpoint), 1);
    // Still idle: nothing the separate catalogue did reached the shared one.
    EXPECT_EQ (store().getState(), StoreCatalogue::State::idle);
}

TEST_F (StoreCatalogueTest, EveryChangeIsBroadcast)
{
    network->answer (endpoint, response (200, bytesOf (catalogueOf ({ "ONE" }))));
    // Holding the fetch keeps the loading state in place long enough for its own message, apart
    // from the one for the result.
    network->hold();
    expectBroadcast ("idle to loading", [&] { store().refresh(); });
    EXPECT_EQ (store().getState(), StoreCatalogue::State::loading);
    expectBroadcast ("loading to ready", [&] { network->release(); });
    EXPECT_EQ (store().getState(), StoreCatalogue::State::ready);

    // The state is ready before and after this refresh and just the list differs, so this shows
    // that a new list alone is announced.
    writeCache (catalogueOf ({ "CACHED" }), juce::String (startTime));
    expectBroadcast ("a list from the cache", [&] { store().refresh(); });
    EXPECT_EQ (namesOf (store().getKits()), juce::StringArray { "CACHED" });

    *clock += StoreCatalogue::dayMs;
    network->answer (endpoint, response (500, {}));
    // The clock has moved exactly one day, which makes the cache stale, so this refresh has to go
    // to the network and meet the 500.
    network->hold();
    expectBroadcast ("ready to loading", [&] { store().refresh(); });
    expectBroadcast ("loading to failed", [&] { network->release(); });
    EXPECT_EQ (store().getState(), StoreCatalogue::State::failed);

    const juce::String cover = "https://store.example/covers/one.png";
    network->answer (cover, response (200, pngBytes (8, 8)));
    // The ask itself returns nothing usable; the message is what tells a listener to ask again.
    expectBroadcast ("an image that arrived", [&] { EXPECT_FALSE (store().getImage (cover).isValid()); });
    EXPECT_TRUE (store().getImage (cover).isValid());
}

TEST_F (StoreCatalogueTest, FetchesEachImageOnceThenServesItFromMemoryAndDisk)
{
    const juce::String url = "https://store.example/covers/kit-one.png";
    // Width and height differ, so swapped dimensions would show.
    const auto png = pngBytes (37, 23);
    network->answer (url, response (200, png));
    network->hold();

    // Two asks while the fetch is held have to share one request, as the count of 1 after the
    // release confirms.
    EXPECT_FALSE (store().getImage (url).isValid());
    EXPECT_FALSE (store().getImage (url).isValid());
    ASSERT_TRUE (pumpUntil ([&] { return network->callsFor (url) == 1; }));
    network->release();

    ASSERT_TRUE (pumpUntil ([&] { return store().getImage (url).isValid(); }));
    EXPECT_EQ (network->callsFor (url), 1);
    EXPECT_EQ (store().getImage (url).getWidth(), 37);

    juce::MemoryBlock onDisk;
    ASSERT_TRUE (store().imageFile (url).loadFileAsData (onDisk));
    // The cache has to hold the very bytes that arrived, not the image encoded again.
    EXPECT_EQ (onDisk, png);

    // A new catalogue over the same cache (as in a later process) reads it
    // from disk on its worker, with no fetch; asking never reads the disk.
    ASSERT_TRUE (waitForWorkers());
    store().removeChangeListener (&changes);
    shared.reset();
    // SetUp() insists on being the sole holder, so the old catalogue and its workers have to be
    // gone by now.
    SetUp();
    EXPECT_FALSE (store().getImage (url).isValid());
    ASSERT_TRUE (pumpUntil ([&] { return store().getImage (url).isValid(); }));
    EXPECT_EQ (store().getImage (url).getWidth(), 37);
    EXPECT_EQ (store().getImage (url).getHeight(), 23);
    EXPECT_EQ (network->callsFor (url), 1);

    // Then it serves it from memory.
    ASSERT_TRUE (store().imageFile (url).deleteFile());
    // With the file deleted and the request count unchanged, memory is the one place left that the
    // image can come from.
    EXPECT_TRUE (store().getImage (url).isValid());
    EXPECT_EQ (network->callsFor (url), 1);
}

TEST_F (StoreCatalogueTest, ImagesThatFailStayMissingAndUnwritten)
{
    const juce::String base = "https://store.example/covers/";
    struct Case
    {
        const char* name;
        StoreCatalogue::HttpResult result;
    };
    const Case cases[] = {
        { "404.png", response (404, pngBytes (4, 4)) },
        { "none.png", {} },
        { "html.png", response (200, bytesOf ("<html>moved</html>")) },
        { "huge-declared.png", response (200, pngDeclaring (1000000, 1000000)) },
        { "too-large.png", response (200, paddedTo ("x", StoreCatalogue::maxBodyBytes + 1)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto url = base + c.name;
        network->answer (url, c.result);

        EXPECT_FALSE (store().getImage (url).isValid());
        ASSERT_TRUE (pumpUntil ([&] { return network->callsFor (url) == 1; }));
        ASSERT_TRUE (waitForWorkers());

        // The worker has ended, so an image that is still invalid is the outcome and not one on
        // its way.
        EXPECT_FALSE (store().getImage (url).isValid());
        EXPECT_EQ (network->callsFor (url), 1);
        EXPECT_FALSE (store().imageFile (url).exists());
    }
    // Counts whatever is in the folder, so a temporary file left by a refused image would show as
    // well.
    EXPECT_EQ (temp.folder.getChildFile ("images").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // Addresses that are not valid are never requested.
    for (const juce::String url : { "http://store.example/c.png", "https://store.example/$(id).png", "" })
    {
        // The three addresses fail for different reasons: plain http, characters that are not
        // allowed, and no address at all.
        EXPECT_FALSE (store().getImage (url).isValid());
        EXPECT_EQ (network->callsFor (url), 0) << url;
    }
}

TEST_F (StoreCatalogueTest, AnUnwritableCacheStillGivesTheList)
{
    network->answer (endpoint, response (200, bytesOf (catalogueOf ({ "FRESH" }))));

    // The cache folder cannot be created: its parent is a file.
    const auto plainFile = temp.folder.getChildFile ("plain");
    ASSERT_TRUE (plainFile.replaceWithText ("x"));
    store().setRoot (plainFile.getChildFile ("cache"));
    refreshAndWait();
    EXPECT_EQ (store().getState(), StoreCatalogue::State::ready);
    EXPECT_EQ (namesOf (store().getKits()), juce::StringArray { "FRESH" });
    // The clock has not moved, so a stored cache would have been used. A second request shows that
    // nothing was kept, and that the list still arrives without it.
    refreshAndWait();
    EXPECT_EQ (network->callsFor (endpoint), 2);

    // "catalogue.json" cannot be replaced, so no time may vouch for it.
    const auto root = temp.folder.getChildFile ("blocked");
    // A folder under the catalogue's name blocks that one file, while the rest of the cache folder
    // stays writable.
    ASSERT_TRUE (root.getChildFile ("catalogue.json").createDirectory().wasOk());
    store().setRoot (root);
    refreshAndWait();
    EXPECT_EQ (store().getState(), StoreCatalogue::State::ready);
    // A time next to a catalogue that was not written would make whatever lies there count as
    // fresh for a day.
    EXPECT_FALSE (root.getChildFile ("catalogue.time").exists());
    refreshAndWait();
    // Two requests from the first root and two from this one: again nothing was cached.
    EXPECT_EQ (network->callsFor (endpoint), 4);
}

TEST_F (StoreCatalogueTest, TheBuiltInFetchMakesNoRequestForAnInvalidEndpoint)
{
    // An empty function takes the fake network out, so the calls below reach the catalogue's
    // built-in fetch.
    store().setHttp ({});
    for (const juce::String url : { "http://store.example/catalogue.json", "https://store.example/$(id)/catalogue.json" })
    {
        SCOPED_TRACE (url);
        // Called directly first, to see the bare result: not ok, status 0 and no body. The refresh
        // further down then shows that this ends in the failed state.
        const auto result = store().get (url);
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.status, 0);
        EXPECT_EQ (result.body.getSize(), 0u);

        store().setCatalogueUrl (url);
        refreshAndWait();
        EXPECT_EQ (store().getState(), StoreCatalogue::State::failed);
    }
}

#if JUCE_LINUX
TEST_F (StoreCatalogueTest, CacheLayout)
{
    // The file name is written out in full on purpose: if the same address led to another name,
    // covers already on disk would no longer be found.
    EXPECT_EQ (store().imageFile ("https://store.example/covers/kit-one.png"),
               temp.folder.getChildFile ("images/771d90559d9ace2c58106ea9c9ec7377.img"));
    EXPECT_EQ (StoreCatalogue::defaultRoot(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Orvantis/SOLIVAN/Cache"));
}
#endif

// A store view of many kits asks for many covers at once: they are fetched by
// at most four workers, and requests still queued when the browser closes
// are dropped, to be asked for again later.
TEST_F (StoreCatalogueTest, CoversAreFetchedByAtMostFourWorkersAndQueuedOnesCanBeCancelled)
{
    const juce::String base = "https://store.example/covers/many-";
    for (int i = 0; i < 12; ++i)
        network->answer (base + juce::String (i) + ".png", response (200, pngBytes (8, 8)));
    // Adds up the requests begun for the twelve covers. The fake network counts a request before
    // holding it, so held fetches are included.
    const auto started = [&] {
        int n = 0;
        for (int i = 0; i < 12; ++i)
            n += network->callsFor (base + juce::String (i) + ".png");
        return n;
    };

    network->hold();
    for (int i = 0; i < 12; ++i)
        EXPECT_FALSE (store().getImage (base + juce::String (i) + ".png").isValid());
    // Four fetches are now held, which leaves 12 - 4 = 8 requests in the queue.
    ASSERT_TRUE (pumpUntil ([&] { return started() == StoreCatalogue::maxImageWorkers; }));
    pumpUntil ([] { return false; }, 200); // time for a fifth fetch, if one could start
    EXPECT_EQ (started(), 4);
    // One reference is the fixture's, and at most one more may belong to each worker.
    EXPECT_LE (shared->getReferenceCount(), 1 + StoreCatalogue::maxImageWorkers);

    // Cancelling drops the eight queued requests; the four already being fetched carry on and
    // deliver their images after the release.
    store().cancelImageFetches();
    network->release();
    ASSERT_TRUE (waitForWorkers());
    EXPECT_EQ (started(), 4) << "the queued requests were dropped";

    // Each cover is asked for once here. The four that arrived are valid straight away, while the
    // other eight return an invalid image and are queued again.
    int arrived = 0;
    for (int i = 0; i < 12; ++i)
        arrived += store().getImage (base + juce::String (i) + ".png").isValid() ? 1 : 0;
    EXPECT_EQ (arrived, 4);
    // Four earlier requests and eight new ones make 12, so a cancelled cover can be fetched later
    // and an arrived one is not fetched twice.
    ASSERT_TRUE (pumpUntil ([&] { return started() == 12; }));
    ASSERT_TRUE (pumpUntil ([&] { return store().getImage (base + "11.png").isValid(); }));
}

TEST_F (StoreCatalogueTest, LargeCoversAreScaledDownToCardSizeOnTheWorker)
{
    const juce::String url = "https://store.example/covers/large.png";
    network->answer (url, response (200, pngBytes (1256, 672)));
    EXPECT_FALSE (store().getImage (url).isValid());
    ASSERT_TRUE (pumpUntil ([&] { return store().getImage (url).isValid(); }));
    const auto image = store().getImage (url);
    // The width has to match the card exactly, and the height has to cover it without going past
    // 190. The source's height is about 0.535 of its width, so a badly distorted image would fall
    // outside that range.
    EXPECT_EQ (image.getWidth(), StoreCatalogue::imageCoverWidth);
    EXPECT_GE (image.getHeight(), StoreCatalogue::imageCoverHeight);
    EXPECT_LE (image.getHeight(), 190);

    // The file on disk keeps the bytes that arrived.
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (store().imageFile (url).loadFileAsData (onDisk));
    // Relies on pngBytes() giving the same bytes for the same size.
    EXPECT_EQ (onDisk, pngBytes (1256, 672));
}

TEST_F (StoreCatalogueTest, CoversOfKitsThatLeftTheCatalogueAreForgotten)
{
    const juce::String kept = "https://store.example/covers/kept.png";
    const juce::String gone = "https://store.example/covers/gone.png";
    network->answer (kept, response (200, pngBytes (4, 4)));
    network->answer (gone, response (200, pngBytes (4, 4)));
    // Both covers belong to kits in this first list; the second list below leaves out GONE and its
    // cover.
    network->answer (endpoint, response (200, bytesOf (catalogueJson ({ kitJson ("KEPT", "https://store.example/k", kept),
                                                                       kitJson ("GONE", "https://store.example/g", gone) }))));
    refreshAndWait();
    store().getImage (kept);
    store().getImage (gone);
    ASSERT_TRUE (pumpUntil ([&] { return store().getImage (kept).isValid() && store().getImage (gone).isValid(); }));

    EXPECT_TRUE (store().imageFile (gone).existsAsFile()) << "both covers were written side by side";
    *clock += StoreCatalogue::dayMs;
    network->answer (endpoint, response (200, bytesOf (catalogueJson ({ kitJson ("KEPT", "https://store.example/k", kept) }))));
    refreshAndWait();
    EXPECT_TRUE (store().getImage (kept).isValid());
    // This ask finds nothing in memory and also starts the read from disk that the next line waits
    // for.
    EXPECT_FALSE (store().getImage (gone).isValid()) << "dropped from memory with its kit";
    ASSERT_TRUE (pumpUntil ([&] { return store().getImage (gone).isValid(); })) << "and read again when asked for";
    EXPECT_EQ (network->callsFor (gone), 1) << "from the disk cache";
}

TEST_F (StoreCatalogueTest, ALargeCachedCatalogueIsReadOnAWorker)
{
    juce::StringArray names;
    for (int i = 0; i < 50; ++i)
        names.add ("KIT NUMBER " + juce::String (i));
    // Spaces after the JSON add 65,536 bytes, which take the file past the size read inline while
    // the catalogue stays valid.
    const auto json = catalogueOf (names) + juce::String::repeatedString (" ", 64 * 1024);
    writeCache (json, juce::String (clock->load()));
    ASSERT_GT (cacheFile ("catalogue.json").getSize(), StoreCatalogue::inlineCacheBytes);

    // The worker asks the clock whether the cache is fresh; holding it there
    // shows the state refresh() returns with, however fast the worker is.
    auto gate = std::make_shared<juce::WaitableEvent> (true);
    // The callback shares ownership of the gate, because the catalogue keeps it after this test's
    // local variables are gone.
    store().setClock ([clock = clock, gate] {
        // Gives up after 10 s. Once signalled, the gate stays open, so later questions to the
        // clock pass at once.
        gate->wait (10000);
        return clock->load();
    });
    store().refresh();
    // The gate is still closed here, so the worker cannot have got past its freshness check.
    EXPECT_EQ (store().getState(), StoreCatalogue::State::loading) << "refresh returned before parsing";
    gate->signal();
    ASSERT_TRUE (pumpUntil ([&] { return store().getState() == StoreCatalogue::State::ready; }));
    EXPECT_EQ (store().getKits().size(), 50u);
    EXPECT_EQ (network->callsFor (endpoint), 0) << "the fresh cache was used";
}
