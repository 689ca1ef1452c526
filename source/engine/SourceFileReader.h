#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// Reads an audio file from outside without trusting its header. JUCE's
// readers believe the length a header declares and turn whatever is missing
// into silence, so a file cut short or a header that lies would be analysed
// (and matched) as if it held that much audio. This reader refuses a
// PCM file whose header claims more frames than the file can hold, and ends
// a read as soon as the decoder asks past the end of the file (a compressed
// file ending early) or meets a sample that is not a finite audio value.
class SourceFileReader : public juce::AudioFormatReader
{
public:
    enum class Problem
    {
        none,
        endedEarly, // the file ends before the audio its header declares
        badSamples  // a sample is NaN, infinite or beyond any audio level
    };

    // Rates outside this range are refused: far below it the solver's band
    // limits cross over, far above it the correction filters no longer hold
    // their shape in single precision (the matched level drifts).
    static constexpr double minSampleRate = 1000.0;
    static constexpr double maxSampleRate = 384000.0;

    // The reader, or nullptr with the reason (a short lower-case phrase).
    static std::unique_ptr<SourceFileReader> open (const juce::File& file, juce::String& reason);

    // Another reader of the same file, for another thread, or nullptr when
    // the file no longer opens as `first` did (format, length, channels, rate).
    static std::unique_ptr<SourceFileReader> openAlike (const juce::File& file, const juce::AudioFormatReader& first);

    // Whether a read from anywhere in the file gives exactly the samples
    // reading through would (raw PCM; FLAC, lossless and seeking to the
    // sample), so that several readers can share the file out between them.
    bool readsExactlyFromAnywhere() const { return exactSeeking; }

    // The problem met by this reader when it is a SourceFileReader.
    static Problem problemOf (const juce::AudioFormatReader& reader);
    static juce::String describe (Problem problem);

    // Reads the whole file; the first problem met, or none.
    static Problem check (const juce::File& file);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    Problem getProblem() const { return problem; }

private:
    class WatchedStream;

    SourceFileReader (std::unique_ptr<juce::AudioFormatReader> decoder, WatchedStream& stream, bool watchEnd, bool exactSeeking);

    std::unique_ptr<juce::AudioFormatReader> inner;
    WatchedStream& watched;
    const bool watchEnd, exactSeeking;
    Problem problem = Problem::none;
};
