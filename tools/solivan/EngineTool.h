#pragma once

// The pieces of `solivan analyse` and `solivan match` that the commands built
// on them (apply, the report, saved corrections) share.
#include "FileBatch.h"
#include "MatchPipeline.h"
#include "OutputFile.h"
#include "Progress.h"

#include "engine/PluginProcessor.h"

namespace EngineTool
{
    using Processor = VellmoorAudioProcessor;

    // Says on stderr why the input could not be read to its end: it ends
    // early or holds samples that are not audio, or else it did not decode.
    void reportUnreadable (const juce::File& file, const juce::String& shownName);

    constexpr int hostBlockSize = 512;
    // A band at or beyond this correction lights CLAMP.
    constexpr float clampThresholdDb = 11.95f;

    juce::File fileFromArgument (const juce::String& path);

    // Prepares the processor for the file's rate and channels, so the
    // correction is solved and rendered exactly as a host at that rate would.
    void prepareFor (Processor& p, const juce::AudioFormatReader& reader);

    // Runs the processor's own analysis of the source. False (with the
    // reason on stderr) when the file gives no result.
    bool analyse (Processor& p, MatchSource& source, const juce::String& shownName, Progress::Style style);

    float rootMeanSquare (const float* values);

    std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& file, const juce::String& shownName);
    Progress::Style progressStyle (bool quiet, const juce::AudioFormatReader& reader);

    // A job's cost for the order in which a batch starts its files: its
    // samples, weighted by what its format costs; 0 when IN cannot be opened.
    double jobCost (const FileBatch::Job& job);

    // The value of --bits at args[index + 1]; false, with a message on stderr,
    // when it is missing or not a depth.
    bool readDepthOption (const juce::StringArray& args, int& index, OutputFile::Depth& depth);

    // The job's input, once OUT is known to be writable for it and is not IN;
    // null (with the reason on stderr) otherwise.
    std::unique_ptr<juce::AudioFormatReader> openJob (const FileBatch::Job& job, OutputFile::Depth depth);

    // What a render does besides writing OUT.
    struct RenderExtras
    {
        // The source, when in memory, ends up holding OUT's samples as the
        // file holds them (bit for bit what decoding it gives).
        bool keepResultInSource = false;
        // Runs on the calling thread while OUT is finished, synced and moved
        // into place on another.
        std::function<void()> whileCommitting;
    };

    // Renders the source through `process` in host-sized blocks into the
    // job's OUT, the encoding on a thread of its own. A failure says which
    // side failed: reading IN or writing OUT.
    bool render (const BlockProcess& process, MatchSource& source, const FileBatch::Job& job, OutputFile::Depth depth,
                 Progress::Style style, const RenderExtras& extras = {});
}
