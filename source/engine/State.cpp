#include "PluginProcessor.h"
#include "StateXml.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// The saved state: the parameter tree with one added "PROFILE" child that
// holds the correction as requests (so it can be solved again at any rate),
// the source name, the profile's labels and, when present, a "SOURCE" child
// with the measured bands. A state comes from a host, a project file or a
// preset, so everything read back is checked before it is used.

namespace
{
    const juce::Identifier profileType { "PROFILE" };
    const juce::Identifier sourceType { "SOURCE" };
    const juce::Identifier parameterType { "PARAM" };

    constexpr int stateVersion = 2;
    constexpr float missingSourceWidth = 1.0f;

    juce::Identifier bandProperty (const char* prefix, int band)
    {
        return juce::String (prefix) + juce::String (band);
    }

    // A number from the state, or the fallback when it is missing or is not a
    // finite float. JUCE reads "nan" and "inf" as such, and a finite double
    // beyond the float range (1e39) becomes infinite when narrowed.
    float readNumber (const juce::ValueTree& tree, const juce::Identifier& id, float fallback)
    {
        const auto* value = tree.getPropertyPointer (id);
        if (value == nullptr)
            return fallback;
        const auto number = (float) (double) *value;
        return std::isfinite (number) ? number : fallback;
    }

    // The per-band values the state carries, copied in one go under the lock
    // that guards them.
    struct BandValues
    {
        float tone[VellmoorAudioProcessor::maxBands] {};
        float width[VellmoorAudioProcessor::maxBands] {};
        float sourceDb[VellmoorAudioProcessor::maxBands] {};
        float sourceWidth[VellmoorAudioProcessor::maxBands] {};
        bool bandValid[VellmoorAudioProcessor::maxBands] {};

        void copyFrom (const VellmoorAudioProcessor& p)
        {
            std::copy (std::begin (p.toneRequest), std::end (p.toneRequest), tone);
            std::copy (std::begin (p.widthRequest), std::end (p.widthRequest), width);
            std::copy (std::begin (p.sourceDb), std::end (p.sourceDb), sourceDb);
            std::copy (std::begin (p.sourceWidth), std::end (p.sourceWidth), sourceWidth);
            std::copy (std::begin (p.bandValid), std::end (p.bandValid), bandValid);
        }

        void copyTo (VellmoorAudioProcessor& p) const
        {
            std::copy (std::begin (tone), std::end (tone), p.toneRequest);
            std::copy (std::begin (width), std::end (width), p.widthRequest);
            std::copy (std::begin (sourceDb), std::end (sourceDb), p.sourceDb);
            std::copy (std::begin (sourceWidth), std::end (sourceWidth), p.sourceWidth);
            std::copy (std::begin (bandValid), std::end (bandValid), p.bandValid);
        }
    };

    float readRequest (const juce::ValueTree& tree, const juce::Identifier& id)
    {
        const auto limit = VellmoorAudioProcessor::correctionLimitDb;
        return juce::jlimit (-limit, limit, readNumber (tree, id, 0.0f));
    }
}

void VellmoorAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    for (auto old = state.getChildWithName (profileType); old.isValid(); old = state.getChildWithName (profileType))
        state.removeChild (old, nullptr);

    // The analysis thread writes the requests and the source under nameLock,
    // so one copy taken under it is a complete set.
    juce::String name;
    ProfileLabels labels;
    BandValues values;
    {
        const juce::ScopedLock lock (nameLock);
        name = analysedName;
        labels = currentLabels;
        values.copyFrom (*this);
    }

    // Gains still waiting for the audio thread are a correction too: a state
    // saved right after a restore or an analysis must keep it.
    const bool valid = gainsPending.load() || correctionActive.load();

    juce::ValueTree profile (profileType);
    profile.setProperty ("bands", numBands, nullptr);
    profile.setProperty ("valid", valid, nullptr);
    profile.setProperty ("name", name, nullptr);
    for (int i = 0; i < numBands; ++i)
    {
        profile.setProperty (bandProperty ("t", i), (double) values.tone[i], nullptr);
        profile.setProperty (bandProperty ("w", i), (double) values.width[i], nullptr);
    }
    profile.setProperty ("stateVersion", stateVersion, nullptr);
    profile.setProperty ("kitId", labels.kitId, nullptr);
    profile.setProperty ("kitName", labels.kitName, nullptr);
    profile.setProperty ("kitVersion", labels.kitVersion, nullptr);
    profile.setProperty ("profileId", labels.profileId, nullptr);
    profile.setProperty ("profileName", labels.profileName, nullptr);
    profile.setProperty ("records", labels.records, nullptr);

    if (hasSource.load())
    {
        juce::ValueTree source (sourceType);
        for (int i = 0; i < numBands; ++i)
        {
            source.setProperty (bandProperty ("a", i), (double) values.sourceDb[i], nullptr);
            source.setProperty (bandProperty ("m", i), (double) values.sourceWidth[i], nullptr);
            source.setProperty (bandProperty ("v", i), values.bandValid[i], nullptr);
        }
        profile.appendChild (source, nullptr);
    }

    state.appendChild (profile, nullptr);
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VellmoorAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Anything that is not one of our states leaves everything as it is.
    // (XmlElement::hasTagName ignores case; the tree's type must match exactly.)
    const auto xml = StateXml::read (data, sizeInBytes);
    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid() || tree.getType() != parameters.state.getType())
        return;

    // A restore replaces the source and the correction: a learn or an
    // analysis still running would overwrite them afterwards.
    cancelLearn();
    stopAnalysisThread();

    const auto profile = tree.getChildWithName (profileType);
    if (profile.isValid())
        restoreProfile (profile);

    for (auto old = tree.getChildWithName (profileType); old.isValid(); old = tree.getChildWithName (profileType))
        tree.removeChild (old, nullptr);

    sanitiseParameterValues (tree);
    parameters.replaceState (tree);
}

void VellmoorAudioProcessor::restoreProfile (const juce::ValueTree& profile)
{
    const int savedBands = profile.getProperty ("bands", 0);
    const int count = juce::jlimit (0, numBands, savedBands);
    const auto source = profile.getChildWithName (sourceType);

    // Bands the state does not carry take the values a missing property
    // gives, never what the previous state left behind.
    BandValues values;
    for (int i = 0; i < numBands; ++i)
    {
        const bool saved = i < count;
        values.tone[i] = saved ? readRequest (profile, bandProperty ("t", i)) : 0.0f;
        values.width[i] = saved ? readRequest (profile, bandProperty ("w", i)) : 0.0f;

        if (source.isValid())
        {
            values.sourceDb[i] = saved ? readNumber (source, bandProperty ("a", i), 0.0f) : 0.0f;
            values.sourceWidth[i] = saved ? juce::jmax (0.0f, readNumber (source, bandProperty ("m", i), missingSourceWidth))
                                          : missingSourceWidth;
            values.bandValid[i] = saved && (bool) source.getProperty (bandProperty ("v", i), false);
        }
    }

    {
        // The editor copies the requests under the same lock.
        const juce::ScopedLock lock (nameLock);
        values.copyTo (*this);
        analysedName = profile.getProperty ("name").toString();
    }
    // A state without "SOURCE" has no source: the one measured before is gone.
    hasSource.store (source.isValid() && count > 0);

    if (profile.hasProperty ("profileId"))
        restoreLabels (profile);

    // A state without a correction removes the current one: loading a preset,
    // an undo step or an A/B compare must not keep the old sound.
    const bool valid = count > 0 && (bool) profile.getProperty ("valid", false);
    analysisFailed.store (false);

    if (valid)
    {
        // The saved requests are solved with the matrix of the current rate
        // and handed to the audio thread as an analysis hands over its gains.
        solveAndPublishGains();
        resultReady.store (true);
    }
    else
    {
        gainsPending.store (false);
        correctionActive.store (false);
        resultReady.store (false);
        resetRequested.store (true);
    }
}

void VellmoorAudioProcessor::restoreLabels (const juce::ValueTree& profile)
{
    ProfileLabels saved;
    saved.kitId = profile.getProperty ("kitId").toString();
    saved.kitName = profile.getProperty ("kitName").toString();
    saved.kitVersion = profile.getProperty ("kitVersion").toString();
    saved.profileId = profile.getProperty ("profileId").toString();
    saved.profileName = profile.getProperty ("profileName").toString();
    saved.records = profile.getProperty ("records", 0);

    bool found = false;
    if (saved.kitId == builtInLabels.kitId && saved.profileId == builtInLabels.profileId)
    {
        setTargets (builtInProfile, false);
        found = true;
    }
    else if (profileLookup)
    {
        ProfileData kitProfile;
        ProfileLabels kitLabels;
        if (profileLookup (saved.kitId, saved.profileId, kitProfile, kitLabels) && hasSameBands (kitProfile))
        {
            setTargets (kitProfile, false);
            found = true;
        }
    }

    // The labels shown are always the saved ones, also when the profile was
    // found; a missing profile keeps the current targets.
    {
        const juce::ScopedLock lock (nameLock);
        currentLabels = saved;
    }
    profileMissing.store (! found);
}

// A parameter value the state cannot express as a finite number takes the
// parameter's default: the value tree would hand NaN straight to the
// parameter, and from there to the AMOUNT smoother and the filters.
void VellmoorAudioProcessor::sanitiseParameterValues (juce::ValueTree& tree) const
{
    static const juce::Identifier idProperty { "id" };
    static const juce::Identifier valueProperty { "value" };

    for (auto child : tree)
    {
        if (! child.hasType (parameterType) || ! child.hasProperty (valueProperty))
            continue;

        auto* parameter = parameters.getParameter (child.getProperty (idProperty).toString());
        if (parameter == nullptr)
            continue;

        const auto value = (float) (double) child.getProperty (valueProperty);
        if (! std::isfinite (value))
            child.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
    }
}
