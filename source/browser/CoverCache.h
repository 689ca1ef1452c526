#pragma once

#include "engine/Profile.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

// Card-sized covers for the kit browser, made on a worker so that painting
// never decodes a file or renders art: a cover is asked for at the size in
// pixels it will be drawn at, and until it is made the caller gets a null
// image. A profile without art gets the generated cover, rendered once per
// profile id. onReady runs on the message thread after each cover is made.
class CoverCache
{
public:
    explicit CoverCache (std::function<void()> onReady);
    ~CoverCache();

    // art: the profile's cover file, or an empty file for a generated cover;
    // with targets (a profile of My profiles), the picture of its target curve.
    juce::Image get (const juce::File& art, const juce::String& profileId, juce::Point<int> pixelSize,
                     std::shared_ptr<const ProfileData> targets = {});

    // True while covers that were asked for are still being made.
    bool isBusy() const;

    // Makes a cover that fills pixelSize the way the browser draws covers:
    // scaled to cover it, centred, the excess cut off.
    static juce::Image fit (const juce::Image& source, juce::Point<int> pixelSize);

private:
    struct Job;
    juce::String keyFor (const juce::File& art, const juce::String& profileId, juce::Point<int> size,
                         const ProfileData* targets) const;
    void make (const juce::String& key, const juce::File& art, const juce::String& profileId, juce::Point<int> size,
               const ProfileData* targets);

    std::function<void()> onReady;
    mutable juce::CriticalSection lock;
    std::map<juce::String, juce::Image> covers;    // key -> card-sized cover
    std::map<juce::String, juce::Image> generated; // profile id -> full generated cover
    std::set<juce::String> inFlight;
    juce::ThreadPool pool { 1 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (CoverCache)
    JUCE_DECLARE_NON_COPYABLE (CoverCache)
};
