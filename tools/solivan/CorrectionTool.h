#pragma once

// What `solivan match` and `solivan apply` share beyond the plain match: a
// correction in the terms of a correction file, the precise solve, tone and
// width amounts apart, the render of a correction through the engine's audio
// path, the measurement of a rendered file and the report.
#include "EngineTool.h"
#include "engine/CorrectionChain.h"
#include "engine/CorrectionFile.h"

#include <functional>
#include <optional>

namespace CorrectionTool
{
    using Processor = VellmoorAudioProcessor;
    using BandReport = VellmoorAudioProcessor::BandReport;
    constexpr int bands = Bands::count;

    // How much of the tone and of the width correction is applied, 0 to 100.
    struct Amounts
    {
        float tone = 100.0f;
        float width = 100.0f;

        bool split() const { return tone != width; }
        // The AMOUNT the audio path runs at: the common amount, or 100 with
        // the shares already in the gains when they differ.
        float parameter() const { return split() ? 100.0f : tone; }
    };

    // Options of analyse, match and apply besides their own.
    struct Options
    {
        bool hasTone = false, hasWidth = false;
        float tone = 100.0f, width = 100.0f;
        Correction::Solve solve = Correction::Solve::standard;
        juce::String reportPath;
        juce::String savePath;

        // --tone-amount and --width-amount default to the given amount.
        Amounts amounts (float amount) const { return { hasTone ? tone : amount, hasWidth ? width : amount }; }
    };

    enum class Command
    {
        analyse,
        match,
        apply
    };

    // Takes this command's options out of args, leaving the rest to the
    // command. False (with the reason on stderr) on a bad value.
    bool takeOptions (juce::StringArray& args, Options& options, Command command);

    // Checks every output of the command before its work starts: the audio
    // outputs given, the report and the saved correction. False (with the
    // reason on stderr) when one cannot be written or would replace an input
    // or another output.
    bool checkOutputs (const Options& options, const juce::Array<juce::File>& inputs,
                       const juce::Array<juce::File>& audioOutputs = {}, const juce::StringArray& shownAudioOutputs = {});

    // The correction an analysis solved (the standard solve), in a file's terms.
    Correction fromAnalysis (const BandReport& report, const ProfileLabels& labels, double sampleRate, float amount,
                             Amounts amounts);

    // The precise solve of an analysed source: the band-averaged matrix, then
    // one pass that renders the source, measures the result and adds the
    // solved residual to the gains. Replaces the correction's gains and
    // requests (the requests become those the final gains answer).
    bool solvePrecisely (const BandReport& report, MatchSource& source, Correction& c, Progress::Style style);

    // The engine's band layout, when the correction was solved for it.
    bool layoutFor (const Correction& c, BandLayout& layout);

    // For audio at another rate than the correction was solved at: the
    // gains solved again from its requests with the filters at this rate,
    // as the processor does when a host prepares it at a new rate.
    void resolveForRate (const BandLayout& layout, double sampleRate, Correction& c);

    // A correction run over host-sized blocks by the engine's audio path (the
    // chain the processor's processBlock runs), with the amounts applied.
    class Renderer
    {
    public:
        Renderer (const BandLayout& layout, double sampleRate, int channels, const Correction& c, Amounts amounts);
        void process (juce::AudioBuffer<float>& block);
        float outputGainDb() const { return chain.meters().outputGainDb.load(); }

    private:
        CorrectionChain chain;
        float amount;
    };

    // The levels a meter reads of a whole file: sample peak, true peak (4x
    // oversampled, as ITU-R BS.1770 defines it) and integrated loudness
    // (BS.1770 K-weighting, 400 ms blocks, gated at -70 LUFS and 10 LU below).
    struct Levels
    {
        float samplePeak = 0.0f;
        float truePeak = 0.0f;
        double loudnessLufs = -100.0; // -100 for silence or audio shorter than a block
    };
    using SampleReader = std::function<bool (juce::AudioBuffer<float>& block, juce::int64 position, int count)>;
    // Reads channels 0 .. channels - 1 of [0, length) in order through `read`.
    bool measureLevels (int channels, juce::int64 length, double sampleRate, const SampleReader& read, Levels& out);
    // The same of a source's first two channels.
    bool measureLevels (MatchSource& source, Levels& out);

    // A rendered file measured with the engine's band analysis against the
    // report's targets.
    struct Measurement
    {
        SourceBands bands;
        Levels levels;
        double toneDistanceDb = 0.0;  // rms over valid bands of level - target
        double widthDistanceDb = 0.0; // rms over valid bands of 20 log10 (width / target)
    };
    bool measureFile (const BandReport& report, const juce::File& file, Measurement& out);
    // The same of a source's audio (in memory: read in parts on every core).
    bool measureSource (const BandReport& report, MatchSource& source, Measurement& out);

    // What a match did, in the figures the tool prints: the input's levels
    // and the level match's gain, when they were measured.
    struct MatchFigures
    {
        std::optional<Levels> input;
        std::optional<float> levelMatchDb;
    };

    // What the report says in figures: the distances to the profile before
    // and (with a result) after the match, the level match, and the sample
    // peak, true peak and loudness in and out.
    juce::String reportFigures (const BandReport& report, const Measurement* result, const MatchFigures& figures = {});

    // The picture of the correction; `result` is null when nothing was rendered.
    bool writeReport (const BandReport& report, const Correction& c, Amounts amounts, const Measurement* result,
                      const juce::String& sourceName, const juce::File& png, const juce::String& shownPng,
                      const MatchFigures& figures = {});

    // Writes the text beside the file and moves it into place.
    bool writeTextFile (const juce::String& text, const juce::File& file, const juce::String& shownName);

    // The result line (when there is a result), the report and the saved
    // correction of a finished match.
    bool finishMatch (const BandReport& report, const Correction& c, Amounts amounts, const Options& options,
                      const juce::File& in, const Measurement* result, const MatchFigures& figures = {});
}
