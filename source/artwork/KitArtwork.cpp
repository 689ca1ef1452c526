/*
 * Holds the pictures of one profile and turns them into what is drawn for a blur or a position.
 * reload asks the loader for a decode under a key; the finished set comes back through
 * swapInLoaded, which checks that key, and adopt replaces the old set together with the caches
 * made from it. The drawing methods are const but fill mutable caches: scaled levels, the blended
 * frame and its glow colour. blendedFrame has to run before getLights and getGlowColour can answer
 * for the current frames.
 */
#include "artwork/KitArtwork.h"

#include "artwork/ArtCurves.h"
#include "artwork/FastDraw.h"
#include "kits/KitLibrary.h"

#include <juce_events/juce_events.h>

#include <cmath>

namespace
{
    using ArtCurves::smoothstep;
}

KitArtwork::KitArtwork()
    : loader ([self = juce::WeakReference<KitArtwork> (this)] {
          // The swap is posted to the message thread and the weak reference is looked up there, so
          // a message that arrives after this object is gone does nothing.
          juce::MessageManager::callAsync ([self] {
              if (auto* artwork = self.get())
                  artwork->swapInLoaded();
          });
      })
{
}

KitArtwork::~KitArtwork() = default;

void KitArtwork::dropArt()
{
    art = {};
    for (auto& level : shownLevels)
        level = {};
    blendedImage = {};
    // A blend key holds just a frame index and a blend byte and cannot tell one set from another,
    // so the caches have to go with the art. Real keys are zero or more; -1 matches none.
    blendedKey = -1;
}

void KitArtwork::invalidate()
{
    stale = true;
}

bool KitArtwork::reload (const KitLibrary& library, const juce::String& kitId, const juce::String& profileId)
{
    const auto wanted = kitId + "/" + profileId;
    if (wanted == key && ! stale)
    {
        swapInLoaded();
        return false;
    }

    // The same profile read again (its kit changed) keeps showing what it
    // shows until the new pictures are decoded.
    const auto sameProfile = wanted == key;
    key = wanted;
    stale = false;
    if (! sameProfile)
        dropArt();

    KitLibrary::ProfileEntry entry;
    if (! library.getProfileEntry (kitId, profileId, entry) || entry.artFile == juce::File())
    {
        // The pictures go even when the same profile is read again, for instance after its cover
        // was removed from the kit.
        dropArt();
        builtIn = true;
        loading = false;
        loader.request ({ key, {}, {}, {}, {}, {} }); // cancels a decode still running
        return ! sameProfile;
    }

    // A new profile shows the dark well until the worker has decoded it.
    if (! sameProfile)
        builtIn = false;
    // This flag lets swapInLoaded accept the result; adopt clears it.
    loading = true;
    ArtSet::Files files;
    files.key = key;
    for (int n = 0; n < levelCount; ++n)
        files.levels[(size_t) n] = blurFileFor (entry.artFile, n);
    files.frames = entry.frameFiles;
    files.title = entry.titleFile;
    files.lights = entry.lightFiles;
    files.motion = entry.motion;
    loader.request (std::move (files));
    return ! sameProfile;
}

bool KitArtwork::swapInLoaded()
{
    // Only a decode that is awaited is taken: a profile without art, or art
    // adopted directly, leaves any late result unused.
    auto set = loader.take();
    if (! set || ! loading || set->key != key)
        return false;
    adopt (std::move (*set));
    return true;
}

void KitArtwork::adopt (ArtSet set)
{
    // The key is copied before the set is moved from, and the old caches are gone before
    // onArtChanged runs, so the listener sees the new art complete.
    key = set.key;
    builtIn = set.builtIn;
    loading = false;
    dropArt();
    art = std::move (set);
    if (onArtChanged)
        onArtChanged();
}

bool KitArtwork::waitUntilLoaded (int timeoutMs)
{
    // The swap is done here rather than left to the posted message, which then finds nothing
    // awaited.
    const auto idle = loader.waitUntilIdle (timeoutMs);
    swapInLoaded();
    return idle && ! loading;
}

const juce::Image& KitArtwork::getLevel (int level) const
{
    static const juce::Image none;
    return level >= 0 && level < levelCount ? art.levels[(size_t) level] : none;
}

const Lights& KitArtwork::getLights (int frameIndex) const
{
    static const Lights none;
    if (frameIndex < 0 || frameIndex >= (int) art.lights.size() || ! blendedImage.isValid())
        return none;
    return art.lights[(size_t) frameIndex];
}

const juce::Image& KitArtwork::blendedFrame (float position) const
{
    static const juce::Image none;
    const auto n = (int) art.frames.size();
    if (n < 2)
        return none;

    // With four frames, position 0.5 gives p = 1.5, so i = 1 and f = 0.5; 127.5 rounds to 128 and
    // the key is 384. At position 1 the index is held at 2 and the blend is 255, which yields the
    // last frame unchanged.
    const auto p = juce::jlimit (0.0f, 1.0f, position) * (float) (n - 1);
    const auto i = juce::jmin (n - 2, (int) p);
    const auto f = p - (float) i;
    const auto blend = (int) std::nearbyint (255.0f * f); // ties to even
    const auto newKey = i * 256 + blend;
    if (newKey == blendedKey && blendedImage.isValid())
        return blendedImage;

    const auto& a = art.frames[(size_t) i];
    const auto& b = art.frames[(size_t) i + 1];
    if (blendedImage.getBounds() != a.getBounds() || blendedImage.getFormat() != juce::Image::RGB)
        blendedImage = juce::Image (juce::Image::RGB, a.getWidth(), a.getHeight(), false, juce::SoftwareImageType());

    // A byte-wise cross-fade: frames are RGB images of one size.
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (blendedImage, juce::Image::BitmapData::writeOnly);
    const auto w = (unsigned) blend, keep = 255u - w;
    const auto rowBytes = (size_t) out.width * (size_t) out.pixelStride;
    for (int y = 0; y < out.height; ++y)
    {
        // The rows never overlap; saying so lets the compiler vectorise the loop.
        const juce::uint8* __restrict pa = da.getLinePointer (y);
        const juce::uint8* __restrict pb = db.getLinePointer (y);
        juce::uint8* __restrict po = out.getLinePointer (y);
        if (w == 0)
            std::memcpy (po, pa, rowBytes);
        else
            for (size_t x = 0; x < rowBytes; ++x)
            {
                // (v + 128 + ((v + 128) >> 8)) >> 8 is v / 255 rounded, without a division.
                const auto v = (unsigned) pa[x] * keep + (unsigned) pb[x] * w + 128u;
                // v already includes the 128. Bytes 100 and 200 with w = 128 give v = 38428, and
                // (38428 + 150) >> 8 is 150.
                po[x] = (juce::uint8) ((v + (v >> 8)) >> 8);
            }
    }

    // The glow: the lower half's mean colour, moved towards white.
    double r = 0.0, g = 0.0, bl = 0.0;
    // Every sixteenth pixel each way is sampled: a 1256 x 672 frame gives 79 x 21 = 1659 samples.
    int count = 0;
    for (int y = out.height / 2; y < out.height; y += 16)
        for (int x = 0; x < out.width; x += 16)
        {
            const auto c = out.getPixelColour (x, y);
            r += c.getFloatRed();
            g += c.getFloatGreen();
            bl += c.getFloatBlue();
            ++count;
        }
    if (count > 0)
        glowColour = juce::Colour::fromFloatRGBA ((float) (r / count), (float) (g / count), (float) (bl / count), 1.0f)
                         .interpolatedWith (juce::Colours::white, 0.35f);

    blendedKey = newKey;
    return blendedImage;
}

KitArtwork::LevelMix KitArtwork::mixFor (float blurPx)
{
    // The thresholds are levelPx 1 to 6, so lower stays between 0 and 6 and lower + 1 is a valid
    // level. A blur of 5 passes 2 and 4: lower is 2 and the upper opacity is (5 - 4) / (7 - 4) =
    // 0.33. At exactly 4 it is level 1 with level 2 fully over it.
    LevelMix mix;
    for (const auto threshold : { 2.0f, 4.0f, 7.0f, 10.0f, 14.0f, 18.0f })
        if (blurPx > threshold)
            ++mix.lower;
    const auto d = mix.lower;
    mix.upperOpacity = juce::jlimit (0.0f, 1.0f, (blurPx - levelPx[d]) / (levelPx[d + 1] - levelPx[d]));
    return mix;
}

const juce::Image& KitArtwork::shownLevel (int level, juce::Rectangle<int> size) const
{
    auto& shown = shownLevels[(size_t) level];
    const auto& source = art.levels[(size_t) level];
    // The copy is matched by size alone, not by source, so dropArt must clear it when the art
    // changes. For a missing level the null source is returned.
    if (source.isValid() && (shown.getWidth() != size.getWidth() || shown.getHeight() != size.getHeight()))
    {
        shown = juce::Image (source.getFormat(), size.getWidth(), size.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (shown);
        g.drawImage (source, shown.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }
    return source.isValid() ? shown : source;
}

void KitArtwork::drawArtwork (juce::Graphics& g, juce::Rectangle<float> area, float blurPx) const
{
    const auto mix = mixFor (blurPx);
    const auto enlarged = area.withSizeKeepingCentre (area.getWidth() * 1.06f, area.getHeight() * 1.06f);

    // Drawn 1:1, each level is scaled to the screen once and then blitted
    // at the nearest whole pixels.
    const auto blit = FastDraw::drawsOneToOne (g);
    const auto pixels = enlarged.toNearestInt();
    const auto draw = [&] (int level, float opacity) {
        g.setOpacity (opacity);
        if (blit)
        {
            if (const auto& shown = shownLevel (level, pixels); shown.isValid())
                g.drawImageAt (shown, pixels.getX(), pixels.getY());
        }
        else if (const auto& source = art.levels[(size_t) level]; source.isValid())
        {
            g.drawImage (source, enlarged, juce::RectanglePlacement::stretchToFit);
        }
    };

    // The lower level is drawn opaque and the upper one over it, which leaves 1 - upperOpacity of
    // the lower; fading both would let the background through.
    draw (mix.lower, 1.0f);
    if (mix.upperOpacity > 0.0f)
        draw (mix.lower + 1, mix.upperOpacity);
    g.setOpacity (1.0f);
}

void KitArtwork::drawArtTitle (juce::Graphics& g, juce::Rectangle<float> area, float position) const
{
    if (! art.title.isValid())
        return;
    // The ramp runs from 0.12 to 0.57, with its middle at 0.345. The same eased value sets the
    // opacity and how much of the 10 unit rise is left.
    const auto e = smoothstep (juce::jlimit (0.0f, 1.0f, (position - 0.12f) / 0.45f));
    if (e <= 0.001f)
        return;

    const juce::Rectangle<float> target (area.getX() + area.getWidth() * art.titleRect.getX(),
                                         area.getY() + area.getHeight() * art.titleRect.getY() + 10.0f * (1.0f - e),
                                         area.getWidth() * art.titleRect.getWidth(),
                                         area.getHeight() * art.titleRect.getHeight());
    g.setOpacity (e);
    g.drawImage (art.title, target, juce::RectanglePlacement::stretchToFit);
    g.setOpacity (1.0f);
}
