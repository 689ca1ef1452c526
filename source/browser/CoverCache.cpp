/*
 * Answers cover requests from a map and leaves missing ones to a one-thread pool. get() looks up
 * the key, queues one job for a new key and returns a null image meanwhile. In that job make()
 * loads or renders the picture, brings it to size and stores it, and a call on the message thread
 * then lets the owner ask again. The lock guards the two maps and inFlight, and is not held while
 * a picture is decoded, rendered or scaled.
 */
#include "browser/CoverCache.h"

#include "browser/GeneratedCover.h"
#include "browser/TargetCurveCover.h"
#include "kits/ImageShrink.h"

CoverCache::CoverCache (std::function<void()> ready) : onReady (std::move (ready)) {}

// The job uses a plain this, so it has to end before the maps it writes to are destroyed.
CoverCache::~CoverCache()
{
    // A cover takes tens of milliseconds to make; the running one is waited for.
    pool.removeAllJobs (true, 5000);
}

juce::String CoverCache::keyFor (const juce::File& art, const juce::String& profileId, juce::Point<int> size,
                                 const ProfileData* targets) const
{
    // The prefix keeps paths, curves and profile ids from sharing a key, and the size gives each
    // card size its own entry: id abc at 200 x 120 becomes generated:abc@200x120.
    const auto source = art != juce::File() ? "file:" + art.getFullPathName()
                        : targets != nullptr ? "curve:" + TargetCurveCover::keyOf (*targets)
                                             : "generated:" + profileId;
    return source + "@" + juce::String (size.x) + "x" + juce::String (size.y);
}

juce::Image CoverCache::get (const juce::File& art, const juce::String& profileId, juce::Point<int> size,
                             std::shared_ptr<const ProfileData> targets)
{
    if (size.x <= 0 || size.y <= 0)
        return {};

    const auto key = keyFor (art, profileId, size, targets.get());
    {
        const juce::ScopedLock sl (lock);
        const auto found = covers.find (key);
        if (found != covers.end())
            return found->second;
        // A key already in flight has its job, so repeated paints do not queue it again.
        if (! inFlight.insert (key).second)
            return {};
    }

    juce::WeakReference<CoverCache> weak (this);
    pool.addJob ([this, weak, key, art, profileId, size, targets] {
        make (key, art, profileId, size, targets.get());
        // The cache may be gone when this call arrives, so the weak reference is tested there, on
        // the message thread.
        juce::MessageManager::callAsync ([weak] {
            if (weak != nullptr && weak->onReady)
                weak->onReady();
        });
    });
    return {};
}

bool CoverCache::isBusy() const
{
    const juce::ScopedLock sl (lock);
    return ! inFlight.empty();
}

// Runs on the pool's thread.
void CoverCache::make (const juce::String& key, const juce::File& art, const juce::String& profileId, juce::Point<int> size,
                       const ProfileData* targets)
{
    if (targets != nullptr)
    {
        const auto cover = TargetCurveCover::render (*targets, size);
        const juce::ScopedLock sl (lock);
        covers[key] = cover;
        inFlight.erase (key);
        return;
    }

    juce::Image source;
    if (art.existsAsFile())
    {
        source = juce::ImageFileFormat::loadFrom (art);
    }
    else
    {
        {
            const juce::ScopedLock sl (lock);
            const auto found = generated.find (profileId);
            if (found != generated.end())
                source = found->second;
        }
        if (! source.isValid())
        {
            source = GeneratedCover::render();
            const juce::ScopedLock sl (lock);
            generated[profileId] = source;
        }
    }

    // A file that cannot be decoded keeps its placeholder: the null image is
    // stored, so it is not decoded again on every paint.
    const auto cover = source.isValid() ? fit (source, size) : juce::Image();
    // Stored and erased under one lock, so get() cannot miss the key in both places and queue it
    // twice.
    const juce::ScopedLock sl (lock);
    covers[key] = cover;
    inFlight.erase (key);
}

juce::Image CoverCache::fit (const juce::Image& source, juce::Point<int> size)
{
    if (! source.isValid() || size.x <= 0 || size.y <= 0)
        return {};

    // The larger ratio fills both sides: 628 x 336 into 200 x 200 gives 0.595, so the middle 336 x
    // 336 is cut out from x = 146 and then shrunk.
    const auto scale = juce::jmax ((double) size.x / source.getWidth(), (double) size.y / source.getHeight());
    const auto cropW = juce::jlimit (1, source.getWidth(), juce::roundToInt (size.x / scale));
    const auto cropH = juce::jlimit (1, source.getHeight(), juce::roundToInt (size.y / scale));
    const auto crop = source.getClippedImage ({ (source.getWidth() - cropW) / 2, (source.getHeight() - cropH) / 2, cropW, cropH });
    return shrinkImage (crop.convertedToFormat (juce::Image::ARGB), size.x, size.y);
}
