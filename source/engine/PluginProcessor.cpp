#include "PluginProcessor.h"
#include "kits/KitLibrary.h"

#include "AnalysisThread.h"

#include <BinaryData.h>

const juce::String VellmoorAudioProcessor::builtInKitId = "com.orvantis.solivan.soul-vol-1";

juce::AudioProcessorValueTreeState::ParameterLayout VellmoorAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "amount", 1 }, "Amount",
                                                             juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f, 1.0f),
                                                             0.0f));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false));
    return layout;
}

VellmoorAudioProcessor::VellmoorAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    // Every tone filter set gets a coefficients object of its own, so that
    // writing one band's coefficients never touches another band.
    for (auto& f : toneFilters)
        f.state = new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    for (auto& f : widthFilters)
        f.coefficients = new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);

    bypassParam = dynamic_cast<juce::AudioParameterBool*> (parameters.getParameter ("bypass"));

    int size = 0;
    if (auto* json = BinaryData::getNamedResource ("profile_70s_soul_json", size))
    {
        juce::String error;
        builtInParsed = parseProfile (juce::String::fromUTF8 (json, size), builtInProfile, error);
        if (! builtInParsed)
            builtInProfile = {}; // never targets from a half-read record
        jassert (builtInParsed);
    }

    setTargets (builtInProfile, true);

    profileLookup = [this] (const juce::String& kitId, const juce::String& profileId, ProfileData& profile,
                            ProfileLabels& labels)
    {
        return kitLibrary->findProfile (kitId, profileId, profile, labels);
    };

    for (int i = 0; i < maxBands; ++i)
    {
        appliedToneDb[(size_t) i].store (0.0f);
        appliedWidthDb[(size_t) i].store (0.0f);
    }

    builtInLabels.kitId = builtInKitId;
    builtInLabels.kitName = "70s SOUL";
    builtInLabels.kitVersion = "1.0.0";
    builtInLabels.profileId = builtInProfile.id;
    builtInLabels.profileName = builtInProfile.name;
    builtInLabels.records = builtInProfile.records;
    currentLabels = builtInLabels;

    // Until the host prepares a rate, the solver works at the initial 44100 Hz.
    buildInteractionMatrix();
}

// The learn service and the analysis thread use the members, so both end
// before any member is released.
VellmoorAudioProcessor::~VellmoorAudioProcessor()
{
    stopTimer();
    stopAnalysisThread();
}

const juce::String VellmoorAudioProcessor::getName() const
{
    return "SOLIVAN";
}

// Validators reject programs without a name, so the single program has one.
const juce::String VellmoorAudioProcessor::getProgramName (int)
{
    return "Default";
}

bool VellmoorAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

void VellmoorAudioProcessor::releaseResources() {}

juce::AudioProcessorEditor* VellmoorAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

// The JUCE plug-in wrappers create the processor through this factory.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VellmoorAudioProcessor();
}
