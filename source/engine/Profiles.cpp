/*
 * Reads a profile's JSON into the processor's profile type and makes a given profile the current
 * target. The parser checks the header fields, then the band arrays, then the ranges. Selecting a
 * profile is a separate step that first makes sure nothing is being learned or analysed and that
 * the bands match. It then replaces targets and labels and, if a source has been measured, works
 * out new gains for it.
 */
#include "PluginProcessor.h"
#include "JsonLimits.h"

#include <cmath>
#include <cstring>

namespace
{
    // Copies the bits without a numeric conversion: 1069547520 (0x3fc00000) becomes 1.5, where a
    // cast would give about 1.07 billion.
    float floatFromBits (juce::int64 value)
    {
        const auto bits = (juce::uint32) (value & 0xffffffff);
        float f;
        std::memcpy (&f, &bits, sizeof (f));
        return f;
    }

    // Reads one band array, preferring the exact bit patterns of "<key>Bits".
    bool readBandArray (const juce::var& root, const char* key, float* out)
    {
        const auto bits = root.getProperty (juce::Identifier (juce::String (key) + "Bits"), {});
        if (const auto* list = bits.getArray())
        {
            if (list->size() != VellmoorAudioProcessor::numBands)
                return false;
            for (int i = 0; i < VellmoorAudioProcessor::numBands; ++i)
                out[i] = floatFromBits ((juce::int64) list->getReference (i));
            return true;
        }

        const auto plain = root.getProperty (juce::Identifier (key), {});
        const auto* list = plain.getArray();
        if (list == nullptr || list->size() != VellmoorAudioProcessor::numBands)
            return false;
        for (int i = 0; i < VellmoorAudioProcessor::numBands; ++i)
            out[i] = (float) (double) list->getReference (i);
        return true;
    }

    bool valuesInRange (const VellmoorAudioProcessor::ProfileData& p)
    {
        for (int i = 0; i < VellmoorAudioProcessor::numBands; ++i)
        {
            if (! std::isfinite (p.bandHz[i]) || ! std::isfinite (p.targetDb[i]) || ! std::isfinite (p.targetWidth[i]))
                return false;
            if (! (p.bandHz[i] > 0.0f))
                return false;
            if (i > 0 && ! (p.bandHz[i] > p.bandHz[i - 1]))
                return false;
        }
        return true;
    }
}

// The arrays are read straight into `out`, so after a false return it may hold a mix of old and
// new values. Use it only when this returns true.
bool VellmoorAudioProcessor::parseProfile (const juce::String& json, ProfileData& out, juce::String& error)
{
    const auto root = JsonLimits::parseBounded (json);
    if (root.getDynamicObject() == nullptr)
    {
        error = "not a profile file";
        return false;
    }

    // A missing field reads as 0, so a file without a format is refused here, and one without a
    // band count by the next check.
    if ((int) root.getProperty ("format", 0) != 1)
    {
        error = "unsupported profile format";
        return false;
    }

    if ((int) root.getProperty ("bands", 0) != numBands)
    {
        error = "a profile needs 28 bands";
        return false;
    }

    if (! readBandArray (root, "bandHz", out.bandHz)
        || ! readBandArray (root, "targetDb", out.targetDb)
        || ! readBandArray (root, "targetWidth", out.targetWidth))
    {
        error = "a profile array is missing or the wrong length";
        return false;
    }

    if (! valuesInRange (out))
    {
        error = "a profile value is out of range";
        return false;
    }

    // These three are optional: a missing id or name becomes an empty string, a missing record
    // count 0.
    out.id = root.getProperty ("id", {}).toString();
    out.name = root.getProperty ("name", {}).toString();
    out.records = (int) root.getProperty ("records", 0);
    return true;
}

bool VellmoorAudioProcessor::hasSameBands (const ProfileData& profile) const
{
    // An exact comparison of bits. A centre frequency that was rounded to a few decimals can fail
    // it, which is why the exact patterns matter when a profile is read.
    return std::memcmp (profile.bandHz, bandHz, sizeof (float) * numBands) == 0;
}

bool VellmoorAudioProcessor::selectProfile (const ProfileData& profile, const ProfileLabels& labels, juce::String& error)
{
    // Both refusals come before the first change, so a false return leaves the current targets and
    // labels in place.
    if (learnState.load() == 1 || analysing.load())
    {
        error = "busy learning or analyzing";
        return false;
    }

    if (! hasSameBands (profile))
    {
        error = "this profile uses different bands";
        return false;
    }

    // The targets must be in place before the request is computed below, because the request
    // depends on them.
    setTargets (profile, false);
    profileMissing = false;

    // A host may save the state on its own thread meanwhile: it copies the
    // labels and the requests under nameLock, so they change only under it.
    const bool remeasure = hasSource.load();
    {
        const juce::ScopedLock sl (nameLock);
        currentLabels = labels;
        // The new targets change what the measured source asks for.
        if (remeasure)
            computeRequestFromSource();
    }
    // Solving waits until nameLock is released, so a host saving its state is not held up by it.
    // Without a measured source there is nothing to solve, and the new targets and labels are the
    // only change.
    if (remeasure)
        solveAndPublishGains();
    return true;
}
