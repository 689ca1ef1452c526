#pragma once

// What `solivan match` and `solivan apply` share beyond the plain match: a
// correction in the terms of a correction file, the precise solve, tone and
// width amounts apart, the measurement of a rendered file and the report.
#include "EngineTool.h"
#include "engine/CorrectionFile.h"

namespace CorrectionTool
{
    using Processor = VellmoorAudioProcessor;
    constexpr int bands = VellmoorAudioProcessor::numBands;

    // How much of the tone and of the width correction is applied, 0 to 100.
    struct Amounts
    {
        float tone = 100.0f;
        float width = 100.0f;

        bool split() const { return tone != width; }
        // The AMOUNT parameter the processor runs at: the common amount, or
        // 100 with the shares already in the gains when they differ.
        float parameter() const { return split() ? 100.0f : tone; }
    };

    // Options of match and apply besides their own.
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

    // False (with the reason on stderr) when the report or the saved
    // correction would overwrite one of the given audio files.
    bool sideFilesAreSafe (const Options& options, const juce::Array<juce::File>& audioFiles);

    // The correction the processor's last analysis solved (standard solve).
    Correction fromAnalysis (const Processor& p, double sampleRate, float amount, Amounts amounts);

    // The precise solve of an analysed source: the band-averaged matrix, then
    // one pass that renders the source, measures the result and adds the
    // solved residual to the gains. Replaces the correction's gains and
    // requests (the requests become those the final gains answer).
    bool solvePrecisely (const Processor& p, juce::AudioFormatReader& reader, Correction& c);

    // For a processor prepared at another rate than the correction was
    // solved at: the gains solved again from its requests for this rate.
    void resolveForRate (const Processor& p, Correction& c);

    // Hands the correction to a prepared processor: its next block takes
    // the gains, shaped by the amounts (the processor runs at parameter()).
    void useGains (Processor& p, const Correction& c, Amounts amounts);

    // A rendered file measured with the processor's band analysis against
    // p's profile.
    struct Measurement
    {
        float levelDb[bands] {};
        float width[bands] {};
        bool valid[bands] {};
        float peak = 0.0f;
        double toneDistanceDb = 0.0;  // rms over valid bands of level - target
        double widthDistanceDb = 0.0; // rms over valid bands of 20 log10 (width / target)
    };
    bool measureFile (const Processor& p, const juce::File& file, Measurement& out);

    // The picture of the correction; `result` is null when nothing was rendered.
    bool writeReport (const Processor& p, const Correction& c, Amounts amounts, const Measurement* result,
                      const juce::String& sourceName, const juce::File& png, const juce::String& shownPng);

    // Writes the text beside the file and moves it into place.
    bool writeTextFile (const juce::String& text, const juce::File& file, const juce::String& shownName);

    // The report and saved correction of a finished match, and its result line.
    bool finishMatch (const Processor& p, const Correction& c, Amounts amounts, const Options& options,
                      const juce::File& in, const juce::File& out);
}
