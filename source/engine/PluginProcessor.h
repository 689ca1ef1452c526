#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "PeakCascade.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class KitLibrary;
class AnalysisThread;

// The SOLIVAN audio processor: parameters, profile and targets, the measured
// source, the correction and the filter banks that apply it.
class VellmoorAudioProcessor : public juce::AudioProcessor,
                               public juce::Timer
{
public:
    static constexpr int numBands = 28;
    static constexpr int maxBands = 40;
    static constexpr float correctionLimitDb = 12.0f;

    // One profile's content: the band layout and its targets.
    struct ProfileData
    {
        juce::String id;
        juce::String name;
        int records = 0;
        float bandHz[maxBands] {};
        float targetDb[maxBands] {};
        float targetWidth[maxBands] {};
    };

    // Where a profile comes from and what to call it.
    struct ProfileLabels
    {
        juce::String kitId;
        juce::String kitName;
        juce::String kitVersion;
        juce::String profileId;
        juce::String profileName;
        int records = 0;
    };

    using ProfileLookup = std::function<bool (const juce::String& kitId, const juce::String& profileId,
                                              ProfileData& profile, ProfileLabels& labels)>;

    VellmoorAudioProcessor();
    ~VellmoorAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    // Host-facing operations
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParam; }

    //==============================================================================
    // Profiles
    static bool parseProfile (const juce::String& json, ProfileData& out, juce::String& error);
    bool hasSameBands (const ProfileData& profile) const;
    bool selectProfile (const ProfileData& profile, const ProfileLabels& labels, juce::String& error);

    //==============================================================================
    // Correction solver
    void setTargets (const ProfileData& profile, bool withBands);
    void buildInteractionMatrix();
    void solveForGains (const float* request, float* gains) const; // numBands floats each
    void computeRequestFromSource();
    void resolveAllGains();

    //==============================================================================
    // Real-time processing
    void applyBandCoefficients();

    //==============================================================================
    // Band analysis. The reader fills `block` with `count` samples from `position`.
    using BlockReader = std::function<bool (juce::AudioBuffer<float>& block, juce::int64 position, int count)>;
    void analyseSource (int numChannels, juce::int64 numSamples, double sampleRate, const BlockReader& reader);
    void performAnalysis (const juce::File& file);
    void performLearnedAnalysis (const juce::AudioBuffer<float>& audio, juce::int64 numSamples, double sampleRate);

    // Opens an audio file the analysis can read (WAV, AIFF, FLAC and the other
    // basic formats), or gives a short reason why not.
    static std::unique_ptr<juce::AudioFormatReader> openSourceFile (const juce::File& file, juce::String& reason);

    // The requests as the last finished analysis left them, copied under
    // nameLock: never a half-written set while the analysis thread writes.
    struct RequestReadout
    {
        float toneRequest[numBands] {};
        float widthRequest[numBands] {};
    };
    RequestReadout getRequestReadout() const;

    //==============================================================================
    // Source acquisition: file analysis and learning
    void analyseFile (const juce::File& file);
    void startLearn();
    void captureForLearn (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);
    float getListenProgress() const;
    bool canFinishLearn() const;
    bool finishLearn();
    void stopLearn();
    void cancelLearn();
    void stopCaptureAndWait();
    void removeSource();
    juce::String getAnalysedName() const;
    // The learn service: 15 Hz while a learn is in progress.
    void timerCallback() override;

    // Name of the built-in kit, shared by its labels and the saved state.
    static const juce::String builtInKitId;

    //==============================================================================
    // Members, grouped by role. Band arrays hold maxBands entries, of which the
    // first numBands are used.

    // 1. Parameter state
    juce::AudioProcessorValueTreeState parameters;

    // 2. Profile lookup for kit profiles; empty when no kit library is bound.
    ProfileLookup profileLookup;

    // 3. Status shared with the editor
    std::atomic<bool> analysing { false };
    std::atomic<bool> analysisFailed { false };
    std::atomic<bool> correctionActive { false };
    std::atomic<bool> resultReady { false };
    std::atomic<float> analysisProgress { 0.0f };
    std::atomic<float> outputGainDb { 0.0f };
    std::array<std::atomic<float>, maxBands> appliedToneDb {};
    std::array<std::atomic<float>, maxBands> appliedWidthDb {};
    std::atomic<bool> profileMissing { false };
    std::atomic<int> learnGeneration { 0 };

    // 4. Learn capture
    std::atomic<float> listenSeconds { 0.0f };
    std::atomic<bool> transportRunning { false };
    std::atomic<bool> learnBufferFull { false };
    std::atomic<bool> learnOutOfMemory { false };
    std::atomic<bool> learnAnalysisPending { false };
    std::atomic<int> learnState { 0 }; // 0 idle, 1 listening
    std::atomic<bool> capturing { false };
    std::atomic<bool> learnFinishRequested { false };
    std::atomic<juce::int64> learnWritePos { 0 };
    std::unique_ptr<juce::AudioBuffer<float>> learnBuffer;
    juce::int64 learnCapacity = 0;
    double learnSampleRate = 44100.0;
    std::unique_ptr<AnalysisThread> analysisThread;

    // 5. Filter banks
    using ToneFilter = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>,
                                                      juce::dsp::IIR::Coefficients<float>>;
    std::array<ToneFilter, maxBands> toneFilters;
    std::array<juce::dsp::IIR::Filter<float>, maxBands> widthFilters;
    // The JUCE filters above hold the band coefficients; these run them (with
    // their state) over the audio: the tone bank on both channels in one pass,
    // the width bank on the side signal.
    PeakCascade toneCascade;
    PeakCascade widthCascade;

    // 6. Band data
    float bandHz[maxBands] {};
    float bandQ = 4.318f;
    float targetDb[maxBands] {};
    float targetWidth[maxBands] {};
    float toneRequest[maxBands] {};
    float widthRequest[maxBands] {};
    float toneGain[maxBands] {};
    float widthGain[maxBands] {};
    std::atomic<bool> gainsPending { false };
    float sourceDb[maxBands] {};
    float sourceWidth[maxBands] {};
    bool bandValid[maxBands] {};
    std::atomic<bool> hasSource { false };

    // 7. Labels and profiles
    ProfileLabels currentLabels;
    bool builtInParsed = false;
    ProfileData builtInProfile;
    juce::SharedResourcePointer<KitLibrary> kitLibrary;
    ProfileLabels builtInLabels;

    // 8. Audio-thread correction
    float appliedToneGain[maxBands] {};
    float appliedWidthGain[maxBands] {};
    float solveMatrix[numBands][maxBands] {};
    bool solveMatrixValid = false;
    // Guards the solve matrix and the solved gains against two non-audio
    // threads at once; the audio thread never takes it.
    mutable juce::CriticalSection solveLock;

    // 9. Source name
    juce::CriticalSection nameLock;
    juce::String analysedName;

    // 10. Level match
    float inputPower = 0.0f;
    float outputPower = 0.0f;
    float peakHold = 0.0f;
    float outputGain = 1.0f;

    // 11. Audio-thread housekeeping
    std::atomic<bool> resetRequested { false };
    juce::AudioParameterBool* bypassParam = nullptr;
    juce::AudioBuffer<float> dryBuffer;
    float bypassMix = 0.0f;
    bool coefficientsDirty = true;
    float lastAppliedAmount = -1.0f;
    bool prepared = false;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> amountSmoother;
    double currentSampleRate = 44100.0;
    std::atomic<float>* amountValue = nullptr;

private:
    // Ends the capture of a learn and forgets what it captured.
    void cancelCapture (bool clearTransport);
    // Signals the analysis thread to stop, waits until it has ended, deletes it.
    void stopAnalysisThread();
    // Hands an analysis to a new thread; the caller has raised `analysing`.
    void startAnalysisThread (std::unique_ptr<AnalysisThread> thread);

    // Solves both requests into toneGain and widthGain and hands them to the
    // audio thread.
    void solveAndPublishGains();

    // Saved state, read back in parts
    void restoreProfile (const juce::ValueTree& profile);
    void restoreLabels (const juce::ValueTree& profile);
    void sanitiseParameterValues (juce::ValueTree& tree) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellmoorAudioProcessor)
};
