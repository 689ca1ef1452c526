#pragma once

#include "artwork/ArtLoader.h"
#include "artwork/ArtSet.h"
#include "artwork/Lights.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>

class KitLibrary;

// The art of the selected profile: the cover's eight blur levels, or a
// sequence of frames with a title and per-frame lights. Pictures are decoded
// on a worker and swapped in on the message thread; until then (and for
// profiles without a cover) nothing is drawn, or the owner shows the sunburst.
// Everything is drawn into a given area of any graphics context.
class KitArtwork
{
public:
    static constexpr int levelCount = ArtSet::levelCount;
    // The blur radius, in screen pixels, that each level stands for.
    static constexpr float levelPx[levelCount] = { 0.0f, 2.0f, 4.0f, 7.0f, 10.0f, 14.0f, 18.0f, 22.0f };

    KitArtwork();
    ~KitArtwork();

    // Called on the message thread whenever newly decoded art was swapped in.
    std::function<void()> onArtChanged;

    // Starts loading the art of kitId/profileId when it is not the art
    // loaded now (or the loaded art went stale); swaps in art that has
    // finished decoding. True when the profile changed: its old pictures and
    // caches are dropped at once.
    bool reload (const KitLibrary&, const juce::String& kitId, const juce::String& profileId);

    // Marks the loaded art stale (the kit library changed): the next reload
    // decodes it again and swaps it in when ready.
    void invalidate();

    // Swaps in a finished decode whose key is the profile's; true if it did.
    bool swapInLoaded();

    // Waits for the decode in progress (tools and tests), then swaps it in.
    bool waitUntilLoaded (int timeoutMs);

    // Takes an already decoded set, as the worker's result would arrive.
    void adopt (ArtSet set);

    const juce::String& getKey() const { return key; }
    bool showsBuiltInArt() const { return builtIn; }
    bool isLoading() const { return loading; }
    int getFrameCount() const { return (int) art.frames.size(); }
    MotionKind getMotion() const { return motionKindOf (art.motion); }
    const juce::Image& getLevel (int level) const;
    const juce::Image& getTitleImage() const { return art.title; }
    juce::Rectangle<float> getTitleRect() const { return art.titleRect; }
    int getLightsCount() const { return (int) art.lights.size(); }
    juce::Colour getGlowColour() const { return glowColour; }
    const juce::StringArray& getNotes() const { return art.notes; }

    // The lights of a frame; empty for an index out of range or before any
    // frame has been blended.
    const Lights& getLights (int frameIndex) const;

    // The cross-fade of the two frames around position (0..1), cached by
    // frame index and blend byte. Needs at least two frames.
    const juce::Image& blendedFrame (float position) const;
    int getBlendedKey() const { return blendedKey; }

    // The cover at a blur of blurPx (0..22 px), cross-fading two levels,
    // enlarged by 6 % about the area's centre.
    void drawArtwork (juce::Graphics&, juce::Rectangle<float> area, float blurPx) const;

    // The title picture, fading in and rising into place between 0.12 and 0.57.
    void drawArtTitle (juce::Graphics&, juce::Rectangle<float> area, float position) const;

    // The levels drawn for a blur, and the opacity of the upper one.
    struct LevelMix { int lower = 0; float upperOpacity = 0.0f; };
    static LevelMix mixFor (float blurPx);

private:
    void dropArt();
    const juce::Image& shownLevel (int level, juce::Rectangle<int> size) const;

    juce::String key;
    bool builtIn = true;
    bool loading = false;
    bool stale = false;
    ArtSet art;

    // The levels scaled to the size they are drawn at, made on first use.
    mutable std::array<juce::Image, levelCount> shownLevels;
    mutable juce::Image blendedImage;
    mutable int blendedKey = -1;
    mutable juce::Colour glowColour;

    // Before the loader, whose callback holds a weak reference made in the
    // constructor, and which is stopped before this is cleared.
    JUCE_DECLARE_WEAK_REFERENCEABLE (KitArtwork)
    ArtLoader loader;

    JUCE_DECLARE_NON_COPYABLE (KitArtwork)
};
