#include "PluginProcessor.h"

#include "AnalysisThread.h"

const juce::String VellmoorAudioProcessor::builtInKitId = BuiltInProfile::kitId;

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
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout()),
      correctionActive (chain.meters().active),
      outputGainDb (chain.meters().outputGainDb),
      appliedToneDb (chain.meters().toneDb),
      appliedWidthDb (chain.meters().widthDb),
      learnState (learner.status().state),
      listenSeconds (learner.status().listenSeconds),
      transportRunning (learner.status().transportRunning),
      builtInProfile (BuiltInProfile::data()),
      builtInLabels (BuiltInProfile::labels())
{
    bypassParam = dynamic_cast<juce::AudioParameterBool*> (parameters.getParameter ("bypass"));
    amountValue = parameters.getRawParameterValue ("amount");

    // The built-in profile's bands become the layout.
    setTargets (builtInProfile, true);
    currentLabels = builtInLabels;

    // Until the host prepares a rate, the solver works at the initial 44100 Hz.
    solver.buildInteractionMatrix (currentSampleRate);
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

// The targets are read under nameLock too (by the analysis, a readout, a
// profile choice), so a restore on a host's thread never changes them under
// a reader.
void VellmoorAudioProcessor::setTargets (const ProfileData& profile, bool withBands)
{
    const juce::ScopedLock sl (nameLock);
    solver.setTargets (profile, withBands);
    if (withBands)
        chain.setLayout (solver.layout());
}

// Writers are ordered by nameLock, so the set handed over last is the one
// solved from the latest requests.
void VellmoorAudioProcessor::solveAndPublishGains()
{
    const juce::ScopedLock sl (nameLock);
    source.solved = solver.solve (source.requests);
    chain.setGains (source.solved);
}

VellmoorAudioProcessor::ProfileLabels VellmoorAudioProcessor::getCurrentLabels() const
{
    const juce::ScopedLock sl (nameLock);
    return currentLabels;
}

VellmoorAudioProcessor::BandReport VellmoorAudioProcessor::getBandReport() const
{
    BandReport report;
    report.hasSource = hasSource.load();

    const juce::ScopedLock sl (nameLock);
    report.layout = solver.layout();
    for (int i = 0; i < numBands; ++i)
    {
        report.targetDb[(size_t) i] = solver.targetDb (i);
        report.targetWidth[(size_t) i] = solver.targetWidth (i);
    }
    report.source = source.bands;
    report.requests = source.requests;
    report.gains = source.solved;
    return report;
}

bool VellmoorAudioProcessor::selectProfile (const ProfileData& profile, const ProfileLabels& labels, juce::String& error)
{
    if (isBusy())
    {
        error = "busy learning or analyzing";
        return false;
    }

    if (! hasSameBands (profile))
    {
        error = "this profile uses different bands";
        return false;
    }

    setTargets (profile, false);
    profileMissing = false;
    // Choosing a profile leaves a failed file behind.
    leaveFailure();

    // A host may save the state on its own thread meanwhile: it copies the
    // labels and the requests under nameLock, so they change only under it.
    const bool remeasure = hasSource.load();
    {
        const juce::ScopedLock sl (nameLock);
        currentLabels = labels;
        // The new targets change what the measured source asks for.
        if (remeasure)
            source.requests = solver.requestsFor (source.bands);
    }
    if (remeasure)
        solveAndPublishGains();
    return true;
}

void VellmoorAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // A learn captured at another rate cannot be finished at this one.
    learner.cancelIfRateDiffers (sampleRate);

    currentSampleRate = sampleRate;
    solver.buildInteractionMatrix (sampleRate);

    // The kept requests are solved again for the new rate: the correction in
    // use, and gains that the audio thread has not taken yet.
    if (correctionActive.load())
    {
        const juce::ScopedLock sl (nameLock);
        chain.replaceActiveGains (solver.solve (source.requests));
    }
    if (chain.hasPendingGains())
        solveAndPublishGains();

    const auto outputs = juce::jmax (1, getTotalNumOutputChannels());
    chain.prepare (sampleRate, maximumBlockSize, outputs, amountValue->load() * 0.01f, bypassParam->get());
}

namespace
{
    bool hostIsPlaying (juce::AudioPlayHead* playHead)
    {
        if (playHead == nullptr)
            return true;
        const auto position = playHead->getPosition();
        return ! position.hasValue() || position->getIsPlaying();
    }
}

void VellmoorAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto bufferChannels = buffer.getNumChannels();
    for (int ch = getTotalNumInputChannels(); ch < bufferChannels; ++ch)
        buffer.clear (ch, 0, numSamples);

    const auto n = juce::jmin (getTotalNumInputChannels(), getTotalNumOutputChannels(), bufferChannels);
    if (n <= 0 || numSamples <= 0 || ! chain.isPrepared())
        return;

    // The learn hears the input before any processing. The standalone app
    // has no transport: its input is live whenever audio runs, although its
    // player's play head reports a stopped one.
    if (learner.isListening())
        learner.capture (buffer, n, numSamples, isNonRealtime() || wrapperType == wrapperType_Standalone
                                                    || hostIsPlaying (getPlayHead()));

    chain.process (buffer, n, amountValue->load() * 0.01f, bypassParam->get());
}
