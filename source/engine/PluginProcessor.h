#pragma once

#include "BandAnalyser.h"
#include "Bands.h"
#include "CorrectionChain.h"
#include "CorrectionSolver.h"
#include "Profile.h"
#include "ProfileLookup.h"
#include "SourceLearner.h"
#include "SourceState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

class AnalysisThread;

// The SOLIVAN audio processor: the face the host and the editor see. It holds
// the parts that do the work (the solver, the correction chain, the learner
// and the analysis thread) and the measured source, and forwards to them.
class VellmoorAudioProcessor : public juce::AudioProcessor,
                               public juce::Timer
{
    // The parts come first: the public members below refer into them.
    CorrectionSolver solver;
    CorrectionChain chain;
    SourceLearner learner;

public:
    static constexpr int numBands = Bands::count;
    static constexpr int maxBands = Bands::maxEntries;
    static constexpr float correctionLimitDb = Bands::correctionLimitDb;

    using ProfileData = ::ProfileData;
    using ProfileLabels = ::ProfileLabels;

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

    // Defined where the editor is known (the plug-in's entry point).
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
    // Profiles (message thread)
    static bool parseProfile (const juce::String& json, ProfileData& out, juce::String& error)
    {
        return ProfileData::parse (json, out, error);
    }
    bool hasSameBands (const ProfileData& profile) const { return solver.hasSameBands (profile); }
    bool selectProfile (const ProfileData& profile, const ProfileLabels& labels, juce::String& error);
    // Looks a saved profile that was missing up again (after kits were
    // installed): found with the same bands, it is taken back into use with
    // its labels and the restored correction stays as it is. True when found.
    bool findMissingProfile();

    //==============================================================================
    // Source acquisition: file analysis and learning (message thread)
    void analyseFile (const juce::File& file);
    void startLearn();
    float getListenProgress() const { return learner.getProgress(); }
    bool canFinishLearn() const { return learner.canFinish(); }
    bool finishLearn();
    void stopLearn();
    void cancelLearn();
    void removeSource();
    juce::String getAnalysedName() const;
    // Why the last analysis failed, a short lower-case phrase ("the file is
    // cut short ..."); empty unless the source state is failed.
    juce::String getAnalysisFailure() const;
    // A learn listens or an analysis runs: the source cannot change hands.
    bool isBusy() const { return learner.isListening() || sourceState.load() == SourceState::analysing; }
    // What the learner publishes beyond the members below (buffer full, out of memory).
    const SourceLearner::Status& learnStatus() const noexcept { return learner.status(); }
    // The learn service: 15 Hz while a learn is in progress.
    void timerCallback() override;

    static std::unique_ptr<juce::AudioFormatReader> openSourceFile (const juce::File& file, juce::String& reason)
    {
        return BandAnalyser::openSourceFile (file, reason);
    }

    //==============================================================================
    // Band analysis (the analysis thread). The reader fills `block` with
    // `count` samples from `position`; `moreReaders`, when given, makes
    // readers for other threads to read parts of the source at once.
    using BlockReader = BandAnalyser::BlockReader;
    void analyseSource (int numChannels, juce::int64 numSamples, double sampleRate, const BlockReader& reader,
                        const BandAnalyser::ReaderMaker& moreReaders = {});
    void performAnalysis (const juce::File& file);
    void performLearnedAnalysis (const juce::AudioBuffer<float>& audio, juce::int64 numSamples, double sampleRate);

    //==============================================================================
    // The current labels, copied under the lock a restore or a profile change
    // writes them under (readers on other threads must use this).
    ProfileLabels getCurrentLabels() const;

    // Everything known per band: the layout, the targets, the measured
    // source, its requests and the gains last solved from them. Copied under
    // one lock: never a half-written set while an analysis or a restore writes.
    struct BandReport
    {
        BandLayout layout;
        BandValues targetDb {};
        BandValues targetWidth {};
        bool hasSource = false;
        SourceBands source;
        Requests requests;
        GainSet gains;
    };
    BandReport getBandReport() const;

    // Name of the built-in kit, shared by its labels and the saved state.
    static const juce::String builtInKitId;

    //==============================================================================
    // What the editor and hosts read. Band arrays hold maxBands entries, of
    // which the first numBands are used.

    juce::AudioProcessorValueTreeState parameters;

    // Finds kit profiles; empty when no kit library is bound (only the
    // built-in profile is then available).
    ProfileLookup profileLookup;

    // Written only by the processor and its analysis thread.
    std::atomic<SourceState> sourceState { SourceState::none };
    std::atomic<bool>& correctionActive;     // the audio thread applies a correction
    std::atomic<float> analysisProgress { 0.0f };
    std::atomic<float>& outputGainDb;        // the level match, in dB
    std::array<std::atomic<float>, maxBands>& appliedToneDb; // band gain times AMOUNT
    std::array<std::atomic<float>, maxBands>& appliedWidthDb;
    std::atomic<bool> profileMissing { false };
    std::atomic<int> learnGeneration { 0 };  // one more for every learn handed to analysis

    std::atomic<LearnState>& learnState;
    std::atomic<float>& listenSeconds;
    std::atomic<bool>& transportRunning;

    const ProfileData& builtInProfile;
    const ProfileLabels& builtInLabels;

private:
    // The measured source and what it asks for, guarded by nameLock together
    // with the source's name and the labels.
    struct Source
    {
        SourceBands bands;
        Requests requests;
        GainSet solved; // the gains last handed to the audio thread
    };

    void setTargets (const ProfileData& profile, bool withBands);
    // Solves the requests and hands the gains to the audio thread.
    void solveAndPublishGains();
    // Signals the analysis thread to stop, waits until it has ended, deletes it.
    void stopAnalysisThread();
    // Hands an analysis to a new thread; the caller has published `analysing`.
    void startAnalysisThread (std::unique_ptr<AnalysisThread> thread);
    void cancelLearnAndTransport();
    // Ends an analysis that could not measure its source, with the reason.
    void failAnalysis (const juce::String& reason);
    // A new learn or another profile leaves a failed analysis behind: the
    // source is again what it was before it.
    void leaveFailure();

    // Saved state, read back in parts
    void restoreProfile (const juce::ValueTree& profile);
    void restoreLabels (const juce::ValueTree& profile);
    void sanitiseParameterValues (juce::ValueTree& tree) const;

    std::unique_ptr<AnalysisThread> analysisThread;

    juce::CriticalSection nameLock;
    juce::String analysedName;
    juce::String analysisFailure;
    ProfileLabels currentLabels;
    Source source;
    std::atomic<bool> hasSource { false };

    juce::AudioParameterBool* bypassParam = nullptr;
    std::atomic<float>* amountValue = nullptr;
    std::atomic<double> currentSampleRate { 44100.0 }; // the preparing thread writes it, the message thread reads it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellmoorAudioProcessor)
};
