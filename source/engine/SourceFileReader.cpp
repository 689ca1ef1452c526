#include "SourceFileReader.h"

#include "InputFile.h"

#include <cmath>

namespace
{
    // +60 dBFS: far beyond any real level, yet well inside the range where
    // squares and sums of squares stay finite.
    constexpr float maxSampleMagnitude = 1000.0f;

    // The format readers step through a file in chunks of a few kilobytes and
    // cannot move on when one sample frame is larger than that, so a header
    // claiming thousands of channels would never finish reading.
    constexpr unsigned int maxFileChannels = 64;

    bool isPcmFormat (const juce::String& formatName)
    {
        return formatName == "WAV file" || formatName == "AIFF file";
    }

    // Formats whose decoder reads only the audio the header declares, so a
    // read that finds nothing left means the file ended early.
    bool readsOnlyDeclaredAudio (const juce::String& formatName)
    {
        return isPcmFormat (formatName) || formatName == "FLAC file";
    }

    // Formats read to the sample from any position (a lossy decoder primed
    // at a seek point may give other samples than reading through).
    bool seeksExactly (const juce::String& formatName)
    {
        return isPcmFormat (formatName) || formatName == "FLAC file";
    }
}

// The file's bytes, noting when a reader asks for bytes past the end.
class SourceFileReader::WatchedStream : public juce::InputStream
{
public:
    explicit WatchedStream (const juce::File& file) : in (file) {}

    bool openedOk() const { return in.openedOk(); }
    const juce::Result& getStatus() const { return in.getStatus(); }
    bool ranOut() const { return askedPastEnd; }

    juce::int64 getTotalLength() override { return in.getTotalLength(); }

    // libFLAC asks whether the stream is over before each read it needs, and
    // on a yes stops decoding without reading: that also counts as running out.
    bool isExhausted() override
    {
        const auto exhausted = in.isExhausted();
        askedPastEnd = askedPastEnd || exhausted;
        return exhausted;
    }
    juce::int64 getPosition() override { return in.getPosition(); }
    bool setPosition (juce::int64 pos) override { return in.setPosition (pos); }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        const auto got = in.read (destBuffer, maxBytesToRead);
        if (maxBytesToRead > 0 && got <= 0)
            askedPastEnd = true;
        return got;
    }

private:
    juce::FileInputStream in;
    bool askedPastEnd = false;
};

std::unique_ptr<SourceFileReader> SourceFileReader::open (const juce::File& file, juce::String& reason)
{
    if (! file.exists())
    {
        reason = "no such file";
        return nullptr;
    }
    if (! InputFile::isRegularFile (file))
    {
        reason = "not a regular file";
        return nullptr;
    }

    auto stream = std::make_unique<WatchedStream> (file);
    if (! stream->openedOk())
    {
        reason = "the file cannot be opened (" + stream->getStatus().getErrorMessage().toLowerCase() + ")";
        return nullptr;
    }

    auto& watched = *stream;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> decoder (formats.createReaderFor (std::move (stream)));
    if (decoder == nullptr)
    {
        reason = "not a readable audio file";
        return nullptr;
    }
    if (decoder->numChannels < 1 || decoder->numChannels > maxFileChannels)
    {
        reason = "the file has an unsupported number of channels";
        return nullptr;
    }
    const auto rate = decoder->sampleRate;
    if (! std::isfinite (rate) || rate < minSampleRate || rate > maxSampleRate)
    {
        reason = "the file's sample rate (" + juce::String (rate, 0) + " Hz) is outside the 1 kHz to 384 kHz SOLIVAN works at";
        return nullptr;
    }
    if (decoder->lengthInSamples < 0)
    {
        reason = "not a readable audio file";
        return nullptr;
    }

    // Raw frames: the file cannot hold more of them than its size allows.
    const auto format = decoder->getFormatName();
    if (isPcmFormat (format))
    {
        const auto frameBytes = (juce::int64) decoder->numChannels * (juce::int64) juce::jmax (1u, decoder->bitsPerSample / 8);
        if (decoder->lengthInSamples > file.getSize() / frameBytes)
        {
            reason = "the file is cut short (its header declares more audio than it holds)";
            return nullptr;
        }
    }

    return std::unique_ptr<SourceFileReader> (
        new SourceFileReader (std::move (decoder), watched, readsOnlyDeclaredAudio (format), seeksExactly (format)));
}

std::unique_ptr<SourceFileReader> SourceFileReader::openAlike (const juce::File& file, const juce::AudioFormatReader& first)
{
    juce::String reason;
    auto reader = open (file, reason);
    if (reader == nullptr || reader->getFormatName() != first.getFormatName()
        || reader->lengthInSamples != first.lengthInSamples || reader->numChannels != first.numChannels
        || reader->sampleRate != first.sampleRate || reader->bitsPerSample != first.bitsPerSample
        || reader->usesFloatingPointData != first.usesFloatingPointData)
        return nullptr;
    return reader;
}

SourceFileReader::SourceFileReader (std::unique_ptr<juce::AudioFormatReader> decoder, WatchedStream& stream,
                                    bool watchTheEnd, bool exact)
    : juce::AudioFormatReader (nullptr, decoder->getFormatName()),
      inner (std::move (decoder)),
      watched (stream),
      watchEnd (watchTheEnd),
      exactSeeking (exact)
{
    sampleRate = inner->sampleRate;
    bitsPerSample = inner->bitsPerSample;
    lengthInSamples = inner->lengthInSamples;
    numChannels = inner->numChannels;
    usesFloatingPointData = inner->usesFloatingPointData;
    metadataValues = inner->metadataValues;
}

bool SourceFileReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                    juce::int64 startSampleInFile, int numSamples)
{
    if (problem != Problem::none)
        return false;

    if (! inner->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples))
        return false;

    if (watchEnd && watched.ranOut())
    {
        problem = Problem::endedEarly;
        return false;
    }

    if (usesFloatingPointData)
    {
        for (int ch = 0; ch < numDestChannels; ++ch)
        {
            if (destChannels[ch] == nullptr)
                continue;
            const auto* samples = reinterpret_cast<const float*> (destChannels[ch]) + startOffsetInDestBuffer;
            for (int i = 0; i < numSamples; ++i)
            {
                // Also false for NaN.
                if (! (std::abs (samples[i]) <= maxSampleMagnitude))
                {
                    problem = Problem::badSamples;
                    return false;
                }
            }
        }
    }
    return true;
}

SourceFileReader::Problem SourceFileReader::problemOf (const juce::AudioFormatReader& reader)
{
    if (const auto* source = dynamic_cast<const SourceFileReader*> (&reader))
        return source->getProblem();
    return Problem::none;
}

juce::String SourceFileReader::describe (Problem p)
{
    switch (p)
    {
        case Problem::endedEarly: return "the file ends before the audio its header declares (it is cut short or damaged)";
        case Problem::badSamples: return "the file holds samples that are not finite audio values (NaN, infinity or beyond +60 dBFS)";
        case Problem::none: break;
    }
    return {};
}

SourceFileReader::Problem SourceFileReader::check (const juce::File& file)
{
    juce::String reason;
    auto reader = open (file, reason);
    if (reader == nullptr)
        return Problem::none;

    constexpr int blockSamples = 65536;
    juce::AudioBuffer<float> block ((int) reader->numChannels, blockSamples);
    for (juce::int64 position = 0; position < reader->lengthInSamples; position += blockSamples)
    {
        const auto count = (int) juce::jmin ((juce::int64) blockSamples, reader->lengthInSamples - position);
        if (! reader->read (&block, 0, count, position, true, true))
            break;
    }
    return reader->getProblem();
}
