#pragma once

// The audio side of `solivan match`: the input decoded once, the processor's
// own analysis of it, and the render through processBlock with the encoding
// on a thread of its own. Every wait is on an event, none on a timer.
#include "DecodeMemory.h"
#include "engine/PluginProcessor.h"

#include <functional>
#include <memory>

// The input file's audio. Up to a bound it is decoded once into memory, in
// parallel segments (every basic format can seek); above it, analysis and
// render each read the file.
class MatchSource
{
public:
    // 512 MiB of float samples: about 25 minutes of 96 kHz stereo.
    static constexpr juce::int64 defaultMemoryBound = (juce::int64) 512 << 20;
    static constexpr int decodeThreads = 4;

    // The audio is decoded into `memory` (which must outlive the source), or
    // without one into memory of its own.
    MatchSource (const juce::File& file, std::unique_ptr<juce::AudioFormatReader> reader,
                 juce::int64 memoryBound = defaultMemoryBound, DecodeMemory* memory = nullptr);

    // Decodes the whole file into memory when it fits and memory can be had
    // (keepInMemory false: never). False if decoding failed.
    bool load (bool keepInMemory);

    bool isInMemory() const noexcept { return decoded != nullptr; }
    int numChannels() const noexcept { return (int) reader->numChannels; }
    juce::int64 length() const noexcept { return reader->lengthInSamples; }
    double sampleRate() const noexcept { return reader->sampleRate; }

    // Channels 0 .. channels - 1 of samples [position, position + count)
    // into the start of `destination`. False if the file could not be read.
    bool read (juce::AudioBuffer<float>& destination, int channels, juce::int64 position, int count);

    // The in-memory channels (null when streamed), for a render that puts
    // its result in place of the audio it has read: a stretch once rendered
    // is not read again.
    float* const* memoryForWriting() noexcept { return decoded != nullptr ? decoded->getArrayOfWritePointers() : nullptr; }

    // The largest magnitude in the first `channels` channels (in memory only).
    float peak (int channels) const;

    // Whether any read so far failed.
    bool hadReadError() const noexcept { return readError; }
    const juce::File& getFile() const noexcept { return file; }

private:
    bool decodeInSegments();

    juce::File file;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 bound;
    DecodeMemory ownMemory;
    DecodeMemory& memory;
    std::unique_ptr<juce::AudioBuffer<float>> decoded; // refers to memory
    bool readError = false;
};

using ProgressCallback = std::function<void (float fraction)>;

// The processor's band analysis of the source, on the calling thread (its
// transforms on worker threads). True when it gave a result.
bool analyseSource (VellmoorAudioProcessor& processor, MatchSource& source, const ProgressCallback& progress);

// Takes `count` rendered frames of every channel; false when writing failed.
using StretchWriter = std::function<bool (const juce::AudioBuffer<float>& audio, int count)>;

// Runs one host-sized block (one or two channels) through the audio path.
using BlockProcess = std::function<void (juce::AudioBuffer<float>& block)>;

// Runs the source through `process` in host-sized blocks (channels past the
// bus pass unchanged) while `write` encodes finished stretches on a thread
// of its own. False when reading or writing failed.
bool renderSource (const BlockProcess& process, MatchSource& source, int hostBlockSize, const StretchWriter& write,
                   const ProgressCallback& progress);

// The same through the processor's processBlock.
bool renderSource (VellmoorAudioProcessor& processor, MatchSource& source, int hostBlockSize,
                   const StretchWriter& write, const ProgressCallback& progress);
