#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include "OwnedWorkers.h"

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <vector>

// The client for the maker's store: the online list of kits with their cover
// images, kept on disk for a day (the list) or for good (the images).
//
// Use it through juce::SharedResourcePointer<StoreCatalogue>. The workers that
// refresh() and getImage() start belong to the catalogue: destroying it asks
// them to stop, which ends their transfers, and waits for them, so no worker
// outlives it (nor the plug-in whose code it runs). Every change of the
// state, the list or the images is broadcast; listeners run on the message
// thread.
class StoreCatalogue : public juce::ChangeBroadcaster
{
public:
    struct Profile
    {
        juce::String name, meta, cover;
    };

    struct Kit
    {
        juce::String id, name, meta, price, cover, page;
        bool isNew = false; // the catalogue's "new"
        std::vector<Profile> profiles;
    };

    struct HttpResult
    {
        bool ok = false;  // a response arrived
        int status = 0;   // its HTTP status code, 0 without a response
        juce::MemoryBlock body;
    };

    using HttpFunction = std::function<HttpResult (const juce::String& url)>;
    using ClockFunction = std::function<juce::int64()>;

    enum class State
    {
        idle,    // nothing loaded yet
        loading, // a fetch of the catalogue is running
        ready,   // kits holds a catalogue from the cache or from the endpoint
        failed   // the last fetch failed; kits keeps what it held before
    };

    static constexpr size_t maxBodyBytes = 8388608;
    static constexpr int maxKits = 50;
    static constexpr int maxProfiles = 8;
    static constexpr juce::int64 dayMs = 86400000;
    static constexpr int defaultFetchDeadlineMs = 30 * 1000;

    // Images are fetched by at most this many workers at once.
    static constexpr int maxImageWorkers = 4;
    // Images are kept no larger than needed to cover this size (two pixels
    // per point of the largest card cover).
    static constexpr int imageCoverWidth = 350;
    static constexpr int imageCoverHeight = 184;
    // A cached catalogue larger than this is read on a worker.
    static constexpr juce::int64 inlineCacheBytes = 16 * 1024;

    StoreCatalogue();
    ~StoreCatalogue() override;

    State getState() const;
    std::vector<Kit> getKits() const;

    // Why the last catalogue fetch failed, as a short lower-case phrase; empty
    // unless the state is failed.
    juce::String getFailure() const;

    // Loads the catalogue from the cache when it is fresh, else starts one
    // worker fetch. Never waits for the network; does nothing while loading.
    void refresh();

    // Fetches the catalogue and waits for it; runs on the worker of refresh().
    void refreshNow();

    // The image from memory; otherwise a null image, and the first call for
    // a URL queues it: a worker reads it from the disk cache or fetches it
    // (once per process), then broadcasts. Never reads or decodes here.
    juce::Image getImage (const juce::String& url);

    // Drops the queued image requests that no worker has taken yet; they are
    // queued again when asked for. Fetches already running finish.
    void cancelImageFetches();

    // Fetches one image and waits for it; runs on a worker of getImage().
    void fetchImageNow (const juce::String& url);

    // Reads one image from the disk cache, or fetches it; runs on a worker.
    void loadImageNow (const juce::String& url);

    juce::File imageFile (const juce::String& url) const;

    // Parses catalogue text into kits (cleared first). False unless it is a
    // format 1 catalogue object with a "kits" array.
    static bool parse (const juce::String& text, std::vector<Kit>& kits);

    // Each takes effect from the next operation.
    void setRoot (const juce::File& folder);
    void setHttp (HttpFunction function);    // empty: the built-in fetch
    void setClock (ClockFunction function);  // empty: juce::Time::currentTimeMillis
    void setCatalogueUrl (const juce::String& url);
    void setFetchDeadline (int milliseconds); // overall limit of a built-in fetch

    // One HTTP GET through the fetch function, or the built-in fetch for a valid URL.
    HttpResult get (const juce::String& url) const;

    // The per-user cache folder: ".../Orvantis/SOLIVAN/Cache" in the
    // application-data folder.
    static juce::File defaultRoot();

private:
    juce::int64 now() const;
    bool loadFreshCache (const juce::File& cacheRoot, juce::int64 nowMs, std::vector<Kit>& cached) const;
    static void writeCache (const juce::File& cacheRoot, const juce::MemoryBlock& body, juce::int64 startedMs);
    void finishRefresh (State newState, const juce::String& reason, std::vector<Kit>* newKits);
    void replaceKits (std::vector<Kit> newKits); // under the lock
    void runImageQueue();
    bool launch (std::function<void (StoreCatalogue&)> work);
    void storeImage (const juce::String& url, const juce::Image& image);

    mutable juce::CriticalSection lock;
    juce::File root;
    HttpFunction fetchFunction;
    ClockFunction clock;
    juce::String catalogueUrl;
    State state = State::idle;
    std::vector<Kit> kits;
    std::map<juce::String, juce::Image> images;
    std::set<juce::String> requested;
    std::deque<juce::String> imageQueue;
    int imageWorkers = 0;
    int fetchDeadlineMs = defaultFetchDeadlineMs;
    juce::String failure;
    OwnedWorkers workers; // last, so it is stopped before anything it uses goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StoreCatalogue)
};
