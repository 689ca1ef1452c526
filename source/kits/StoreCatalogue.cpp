/*
 * Holds the kit list and cover images in memory and fills them from a disk cache or over HTTP.
 * refresh() answers from a small fresh cache on the calling thread; otherwise a worker reads the
 * cache or runs refreshNow(), and both paths publish through finishRefresh(). getImage() only
 * looks in memory and queues, while a few workers drain the queue through loadImageNow(), which
 * tries the disk before fetchImageNow(). Callers and workers share the members under one lock,
 * which is not held during file access, transfers, decoding or change messages.
 */
#include "StoreCatalogue.h"

#include "StoreCacheFile.h"
#include "StoreConfig.h"
#include "StoreFetch.h"
#include "StoreImage.h"
#include "ImageShrink.h"

#include <algorithm>
#include "StoreUrl.h"
#include "UserFolders.h"
#include "engine/TextBytes.h"

#include <juce_cryptography/juce_cryptography.h>

#include <memory>

namespace
{
    const char* const catalogueFileName = "catalogue.json";
    const char* const timeFileName = "catalogue.time";

    // Catalogue bytes as text; bytes that are not UTF-8 are not a catalogue.
    juce::String textOf (const juce::MemoryBlock& bytes)
    {
        return TextBytes::toText (bytes);
    }

    // "catalogue.time" holds the decimal milliseconds and nothing else.
    bool readTime (const juce::MemoryBlock& bytes, juce::int64& time)
    {
        // The sign is set aside for the digit check only: "-5" reads as -5, while "", "-" and
        // "12a" are refused.
        const auto text = textOf (bytes);
        const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
        // The largest 64-bit value, 9223372036854775807, has 19 digits, so longer text cannot fit.
        if (digits.isEmpty() || digits.length() > 19 || ! digits.containsOnly ("0123456789"))
            return false;

        // Printing the number back must give the same text, which also refuses "007" and "-0".
        time = text.getLargeIntValue();
        return juce::String (time) == text; // rejects values that overflowed
    }

    // Under a day old is fresh. A time ahead of now is fresh for up to a day,
    // so that a clock set back a little keeps the cache, while a corrupt or far
    // future time cannot freeze the cache for ever. Unsigned differences avoid
    // overflow for any pair of 64-bit times.
    bool isFresh (juce::int64 written, juce::int64 now)
    {
        // Written at 1000, the cache is fresh at 86400999 and stale at 86401000, when the
        // difference reaches dayMs.
        if (written <= now)
            return (juce::uint64) now - (juce::uint64) written < (juce::uint64) StoreCatalogue::dayMs;
        return (juce::uint64) written - (juce::uint64) now <= (juce::uint64) StoreCatalogue::dayMs;
    }

    // The checks run in order and the first cause wins, so a 404 with an oversized body is
    // reported by its status.
    juce::String describeFailure (const StoreCatalogue::HttpResult& result, const juce::String& url, bool parsed)
    {
        // get() gives the same empty result for a refused address and for a failed transfer, so
        // the address is tested again to tell them apart.
        if (! result.ok)
            return StoreUrl::isValid (url) ? "no response from the store" : "the store address is not a valid https address";
        if (result.status != 200)
            return "the store answered with status " + juce::String (result.status);
        if (result.body.getSize() > StoreCatalogue::maxBodyBytes)
            return "the catalogue is larger than 8 MiB";
        if (! parsed)
            return "the catalogue is not valid";
        return {};
    }
}

StoreCatalogue::StoreCatalogue()
    : root (defaultRoot()), catalogueUrl (StoreConfig::catalogueUrl)
{
}

StoreCatalogue::~StoreCatalogue()
{
    // Stopping in the destructor body comes before any member is destroyed, so a worker on its
    // last step still finds the lock and the maps.
    workers.stopAll();
}

// The worker gets a plain pointer to this object, which holds only because the destructor stops
// the workers. On false the caller must undo what it set beforehand: refresh() its loading state,
// getImage() its worker count.
bool StoreCatalogue::launch (std::function<void (StoreCatalogue&)> work)
{
    return workers.launch ("SOLIVAN store", [this, work = std::move (work)] { work (*this); });
}

juce::File StoreCatalogue::defaultRoot()
{
    return UserFolders::config().getChildFile ("Orvantis").getChildFile ("SOLIVAN").getChildFile ("Cache");
}

StoreCatalogue::State StoreCatalogue::getState() const
{
    const juce::ScopedLock sl (lock);
    return state;
}

std::vector<StoreCatalogue::Kit> StoreCatalogue::getKits() const
{
    // The list is copied under the lock, so a caller can walk it while a worker replaces the
    // original.
    const juce::ScopedLock sl (lock);
    return kits;
}

juce::String StoreCatalogue::getFailure() const
{
    const juce::ScopedLock sl (lock);
    return failure;
}

void StoreCatalogue::setRoot (const juce::File& folder)
{
    const juce::ScopedLock sl (lock);
    root = folder;
}

void StoreCatalogue::setHttp (HttpFunction function)
{
    const juce::ScopedLock sl (lock);
    fetchFunction = std::move (function);
}

void StoreCatalogue::setClock (ClockFunction function)
{
    const juce::ScopedLock sl (lock);
    clock = std::move (function);
}

void StoreCatalogue::setCatalogueUrl (const juce::String& url)
{
    const juce::ScopedLock sl (lock);
    catalogueUrl = url;
}

void StoreCatalogue::setFetchDeadline (int milliseconds)
{
    const juce::ScopedLock sl (lock);
    fetchDeadlineMs = milliseconds;
}

juce::int64 StoreCatalogue::now() const
{
    // The function is copied under the lock and called after it is released, so a slow one does
    // not hold up other threads; get() does the same.
    ClockFunction current;
    {
        const juce::ScopedLock sl (lock);
        current = clock;
    }
    return current ? current() : juce::Time::currentTimeMillis();
}

StoreCatalogue::HttpResult StoreCatalogue::get (const juce::String& url) const
{
    HttpFunction function;
    int deadlineMs = defaultFetchDeadlineMs;
    {
        const juce::ScopedLock sl (lock);
        function = fetchFunction;
        deadlineMs = fetchDeadlineMs;
    }

    // A function set with setHttp() is given the address unchecked; only the built-in fetch is
    // preceded by the check.
    if (function)
        return function (url);
    if (! StoreUrl::isValid (url))
        return {};
    return StoreFetch::fetch (url, deadlineMs);
}

bool StoreCatalogue::loadFreshCache (const juce::File& cacheRoot, juce::int64 nowMs, std::vector<Kit>& cached) const
{
    juce::MemoryBlock timeBytes, catalogueBytes;
    juce::int64 written = 0;
    // The steps stop at the first failure, and the tiny time file comes first, so a stale
    // catalogue of megabytes is neither read nor parsed. Each failure gives the same false, on
    // which the caller goes on to fetch.
    return StoreCacheFile::read (cacheRoot.getChildFile (timeFileName), 32, timeBytes)
        && readTime (timeBytes, written)
        && isFresh (written, nowMs)
        && StoreCacheFile::read (cacheRoot.getChildFile (catalogueFileName), maxBodyBytes, catalogueBytes)
        && parse (textOf (catalogueBytes), cached);
}

void StoreCatalogue::writeCache (const juce::File& cacheRoot, const juce::MemoryBlock& body, juce::int64 startedMs)
{
    // The time goes in only once the catalogue it dates is complete, so a time
    // never vouches for an older or partial catalogue. A cache that cannot be
    // written is simply not there next time, and that refresh fetches again.
    if (! cacheRoot.createDirectory().wasOk()
        || ! StoreCacheFile::write (cacheRoot.getChildFile (catalogueFileName), body.getData(), body.getSize()))
        return;

    const auto stamp = juce::String (startedMs);
    // If only this write fails, the previous time stays beside the new catalogue, which then
    // normally counts as older than it is.
    StoreCacheFile::write (cacheRoot.getChildFile (timeFileName), stamp.toRawUTF8(), stamp.getNumBytesAsUTF8());
}

// Images of covers that left the catalogue are forgotten, in memory and as
// requests, so the memory cache follows the list.
void StoreCatalogue::replaceKits (std::vector<Kit> newKits)
{
    // The caller holds the lock, since the list, the images, the requests and the queue must
    // change together.
    kits = std::move (newKits);

    std::set<juce::String> covers;
    for (const auto& kit : kits)
    {
        covers.insert (kit.cover);
        for (const auto& profile : kit.profiles)
            covers.insert (profile.cover);
    }

    for (auto i = images.begin(); i != images.end();)
        i = covers.count (i->first) != 0 ? std::next (i) : images.erase (i);
    // Without its entry here, a cover that returns in a later list can be queued again, even if
    // its fetch failed before.
    for (auto i = requested.begin(); i != requested.end();)
        i = covers.count (*i) != 0 ? std::next (i) : requested.erase (i);
    // An address that a worker has already taken is no longer in the queue, so its load carries
    // on.
    imageQueue.erase (std::remove_if (imageQueue.begin(), imageQueue.end(),
                                      [&] (const juce::String& url) { return covers.count (url) == 0; }),
                      imageQueue.end());
}

void StoreCatalogue::finishRefresh (State newState, const juce::String& reason, std::vector<Kit>* newKits)
{
    {
        // List, state and reason change in one locked step before the message goes out, so a
        // listener finds the result already in place. A null newKits keeps the old list.
        const juce::ScopedLock sl (lock);
        if (newKits != nullptr)
            replaceKits (std::move (*newKits));
        state = newState;
        failure = reason;
    }
    sendChangeMessage();
}

void StoreCatalogue::refresh()
{
    juce::File cacheRoot;
    {
        const juce::ScopedLock sl (lock);
        if (state == State::loading)
            return;
        cacheRoot = root;
    }

    // A large cached catalogue takes a while to parse: the worker reads it.
    const auto cached = cacheRoot.getChildFile (catalogueFileName);
    // A missing file has size 0 and takes the inline path, where reading fails at once. A
    // catalogue of 20000 bytes exceeds the 16384 limit and goes to the worker.
    const bool readOnWorker = cached.getSize() > inlineCacheBytes;

    std::vector<Kit> fresh;
    if (! readOnWorker && loadFreshCache (cacheRoot, now(), fresh))
    {
        {
            const juce::ScopedLock sl (lock);
            // The cache was read without the lock, so another call may have started loading
            // meanwhile; that worker publishes its own result and this one is dropped.
            if (state == State::loading)
                return;
            replaceKits (std::move (fresh));
            state = State::ready;
            failure.clear();
        }
        sendChangeMessage();
        return;
    }

    {
        const juce::ScopedLock sl (lock);
        // Tested again in the same locked step that sets loading, so of two simultaneous calls
        // only one starts a worker.
        if (state == State::loading)
            return;
        state = State::loading;
        failure.clear();
    }
    sendChangeMessage();

    // The captures are copies because the work outlives this call. When the cache was small, the
    // attempt above has already failed, so the worker fetches straight away.
    const auto work = [readOnWorker, cacheRoot] (StoreCatalogue& shared)
    {
        std::vector<Kit> fromCache;
        if (readOnWorker && shared.loadFreshCache (cacheRoot, shared.now(), fromCache))
            shared.finishRefresh (State::ready, {}, &fromCache);
        else
            shared.refreshNow();
    };
    // The state is already loading here; without this change to failed, later calls of refresh()
    // would return early for ever.
    if (! launch (work))
        finishRefresh (State::failed, "the fetch could not be started", nullptr);
}

void StoreCatalogue::refreshNow()
{
    juce::String url;
    juce::File cacheRoot;
    {
        const juce::ScopedLock sl (lock);
        url = catalogueUrl;
        cacheRoot = root;
    }
    // Taken before the transfer, so the cache's age counts from the request and not from the end
    // of a slow download.
    const auto startedMs = now();

    const auto result = get (url);

    // The catalogue is going: what arrived is neither kept nor announced.
    if (OwnedWorkers::shouldStop())
        return;

    std::vector<Kit> fetched;
    // An unusable body is not parsed, and fetched then stays empty.
    const bool usable = result.ok && result.status == 200 && result.body.getSize() <= maxBodyBytes;
    const bool parsed = usable && parse (textOf (result.body), fetched);

    if (! parsed)
    {
        finishRefresh (State::failed, describeFailure (result, url, parsed), nullptr);
        return;
    }

    // Reached only with a body that parsed, so a bad answer leaves the cache on disk as it was.
    writeCache (cacheRoot, result.body, startedMs);
    finishRefresh (State::ready, {}, &fetched);
}

juce::File StoreCatalogue::imageFile (const juce::String& url) const
{
    // The first 32 hex digits of the hash give each address a file name of fixed length without
    // special characters. Changing this rule would leave the images already on disk unfound.
    const auto name = juce::SHA256 (url.toUTF8()).toHexString().substring (0, 32) + ".img";
    const juce::ScopedLock sl (lock);
    return root.getChildFile ("images").getChildFile (name);
}

juce::Image StoreCatalogue::getImage (const juce::String& url)
{
    if (! StoreUrl::isValid (url))
        return {};

    {
        const juce::ScopedLock sl (lock);
        const auto found = images.find (url);
        if (found != images.end())
            return found->second;

        // Once requested, the image is either on its way or missing for the
        // rest of the process.
        if (! requested.insert (url).second)
            return {};

        imageQueue.push_back (url);
        // With all workers busy the address just waits: a worker ends only after finding the queue
        // empty under this same lock.
        if (imageWorkers >= maxImageWorkers)
            return {};
        // Counted before the launch, so simultaneous calls cannot start more than the limit.
        ++imageWorkers;
    }

    if (! launch ([] (StoreCatalogue& self) { self.runImageQueue(); }))
    {
        // Gives the slot back; the address stays queued for the next worker that starts.
        const juce::ScopedLock sl (lock);
        --imageWorkers;
    }
    return {};
}

void StoreCatalogue::cancelImageFetches()
{
    const juce::ScopedLock sl (lock);
    // Left in requested, these addresses would pass for images on their way and getImage() would
    // not queue them again.
    for (const auto& url : imageQueue)
        requested.erase (url);
    imageQueue.clear();
}

// A worker takes queued images one by one and ends when the queue is empty.
void StoreCatalogue::runImageQueue()
{
    for (;;)
    {
        juce::String url;
        {
            const juce::ScopedLock sl (lock);
            // The empty test and the count change share one locked step. Otherwise getImage()
            // could queue an address and count on a worker that had just decided to end.
            if (imageQueue.empty() || OwnedWorkers::shouldStop())
            {
                --imageWorkers;
                return;
            }
            url = imageQueue.front();
            imageQueue.pop_front();
        }
        loadImageNow (url);
    }
}

void StoreCatalogue::storeImage (const juce::String& url, const juce::Image& image)
{
    // Shrinking happens before the lock is taken. Memory keeps only the small copy, while the disk
    // keeps the bytes as they arrived.
    const auto small = shrinkToCover (image, imageCoverWidth, imageCoverHeight);
    {
        const juce::ScopedLock sl (lock);
        images[url] = small;
    }
    sendChangeMessage();
}

void StoreCatalogue::loadImageNow (const juce::String& url)
{
    juce::MemoryBlock bytes;
    // A file that is missing, too large or does not decode falls through to the fetch, whose write
    // can replace it.
    if (StoreCacheFile::read (imageFile (url), maxBodyBytes, bytes))
    {
        const auto image = StoreImage::decode (bytes.getData(), bytes.getSize());
        if (image.isValid())
        {
            storeImage (url, image);
            return;
        }
    }
    fetchImageNow (url);
}

void StoreCatalogue::fetchImageNow (const juce::String& url)
{
    const auto result = get (url);
    // Giving up stores nothing and sends no message, so getImage() goes on returning a null image.
    if (OwnedWorkers::shouldStop() || ! result.ok || result.status != 200 || result.body.getSize() > maxBodyBytes)
        return;

    const auto image = StoreImage::decode (result.body.getData(), result.body.getSize());
    // Checked before the write, so only bytes that decode reach the disk cache.
    if (! image.isValid())
        return;

    // A failed write only costs a download in a later process.
    StoreCacheFile::write (imageFile (url), result.body.getData(), result.body.getSize());
    storeImage (url, image);
}
