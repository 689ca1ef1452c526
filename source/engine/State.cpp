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
    Source values;
    {
        const juce::ScopedLock lock (nameLock);
        name = analysedName;
        labels = currentLabels;
        values = source;
    }

    // Gains still waiting for the audio thread are a correction too: a state
    // saved right after a restore or an analysis must keep it.
    const bool valid = chain.hasPendingGains() || correctionActive.load();

    juce::ValueTree profile (profileType);
    profile.setProperty ("bands", numBands, nullptr);
    profile.setProperty ("valid", valid, nullptr);
    profile.setProperty ("name", name, nullptr);
    for (int i = 0; i < numBands; ++i)
    {
        profile.setProperty (bandProperty ("t", i), (double) values.requests.tone[(size_t) i], nullptr);
        profile.setProperty (bandProperty ("w", i), (double) values.requests.width[(size_t) i], nullptr);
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
        juce::ValueTree sourceTree (sourceType);
        for (int i = 0; i < numBands; ++i)
        {
            sourceTree.setProperty (bandProperty ("a", i), (double) values.bands.db[(size_t) i], nullptr);
            sourceTree.setProperty (bandProperty ("m", i), (double) values.bands.width[(size_t) i], nullptr);
            sourceTree.setProperty (bandProperty ("v", i), values.bands.valid[i], nullptr);
        }
        profile.appendChild (sourceTree, nullptr);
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
    const auto sourceTree = profile.getChildWithName (sourceType);

    // Bands the state does not carry take the values a missing property
    // gives, never what the previous state left behind.
    Requests requests;
    SourceBands bands;
    for (size_t i = 0; i < (size_t) numBands; ++i)
    {
        const bool saved = (int) i < count;
        const auto band = (int) i;
        requests.tone[i] = saved ? readRequest (profile, bandProperty ("t", band)) : 0.0f;
        requests.width[i] = saved ? readRequest (profile, bandProperty ("w", band)) : 0.0f;

        if (sourceTree.isValid())
        {
            bands.db[i] = saved ? readNumber (sourceTree, bandProperty ("a", band), 0.0f) : 0.0f;
            bands.width[i] = saved ? juce::jmax (0.0f, readNumber (sourceTree, bandProperty ("m", band), missingSourceWidth))
                                   : missingSourceWidth;
            bands.valid[i] = saved && (bool) sourceTree.getProperty (bandProperty ("v", band), false);
        }
    }

    {
        // The editor copies the requests under the same lock.
        const juce::ScopedLock lock (nameLock);
        source.requests = requests;
        source.bands = bands;
        analysedName = profile.getProperty ("name").toString();
    }
    // A state without "SOURCE" has no source: the one measured before is gone.
    hasSource.store (sourceTree.isValid() && count > 0);

    if (profile.hasProperty ("profileId"))
        restoreLabels (profile);

    // A state without a correction removes the current one: loading a preset,
    // an undo step or an A/B compare must not keep the old sound.
    const bool valid = count > 0 && (bool) profile.getProperty ("valid", false);

    if (valid)
    {
        // The saved requests are solved with the matrix of the current rate
        // and handed to the audio thread as an analysis hands over its gains.
        solveAndPublishGains();
        sourceState.store (SourceState::ready);
    }
    else
    {
        chain.removeCorrection();
        sourceState.store (SourceState::none);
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

bool VellmoorAudioProcessor::findMissingProfile()
{
    if (! profileMissing.load() || ! profileLookup || isBusy())
        return false;

    const auto saved = getCurrentLabels();
    ProfileData kitProfile;
    ProfileLabels kitLabels;
    if (! profileLookup (saved.kitId, saved.profileId, kitProfile, kitLabels) || ! hasSameBands (kitProfile))
        return false;

    // The targets change, the saved requests and the correction do not: the
    // project goes on sounding as it was saved.
    setTargets (kitProfile, false);
    {
        const juce::ScopedLock lock (nameLock);
        currentLabels = kitLabels;
    }
    profileMissing = false;
    return true;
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

    // A parameter the state does not carry, or carries without a value,
    // takes its default, never what the previous state left behind; an
    // element of another kind that names one of them is dropped (JUCE would
    // take it for the parameter's). Otherwise JUCE makes the entry later and
    // leaves the value out, and a state saved after this restore would not
    // restore to itself.
    for (auto* p : getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr)
            continue;
        const auto id = parameter->getParameterID();
        juce::ValueTree entry;
        for (int i = tree.getNumChildren(); --i >= 0;)
        {
            auto child = tree.getChild (i);
            if (child.getProperty (idProperty).toString() != id)
                continue;
            if (! child.hasType (parameterType))
                tree.removeChild (i, nullptr);
            else if (! entry.isValid())
                entry = child;
        }
        if (! entry.isValid())
        {
            entry = juce::ValueTree (parameterType);
            entry.setProperty (idProperty, id, nullptr);
            tree.appendChild (entry, nullptr);
        }
        if (! entry.hasProperty (valueProperty))
            entry.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
    }
}
