// WAV, AIFF and FLAC files through the reader the engine analyses with.
#include "FuzzSupport.h"

#include "engine/SourceFileReader.h"

#include <cmath>

// Writes the input to a scratch file, opens it with SourceFileReader and aborts when the result
// breaks the reader's promises. A refusal must give a reason; an accepted file must keep to the
// channel, rate and length limits before any of it is read. A read that fails part way just ends
// the loop and is no finding.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = FuzzSupport::writeInput ("input.audio", data, size);
    juce::String reason;
    auto reader = SourceFileReader::open (file, reason);
    if (reader == nullptr)
    {
        FUZZ_CHECK (reason.isNotEmpty());
        return 0;
    }

    FUZZ_CHECK (reader->numChannels >= 1 && reader->numChannels <= 64);
    FUZZ_CHECK (reader->sampleRate >= SourceFileReader::minSampleRate && reader->sampleRate <= SourceFileReader::maxSampleRate);
    FUZZ_CHECK (reader->lengthInSamples >= 0);

    // Read as the analysis does, a bounded amount; what is read is audio.
    constexpr int blockSamples = 4096;
    juce::AudioBuffer<float> block ((int) reader->numChannels, blockSamples);
    const auto length = juce::jmin (reader->lengthInSamples, (juce::int64) 1 << 20);
    for (juce::int64 position = 0; position < length; position += blockSamples)
    {
        // The last block may be short: a length of 5000 is read as 4096, then 904.
        const auto count = (int) juce::jmin ((juce::int64) blockSamples, length - position);
        if (! reader->read (&block, 0, count, position, true, true))
            break;
        if (reader->usesFloatingPointData)
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                for (int i = 0; i < count; ++i)
                    FUZZ_CHECK (std::isfinite (block.getSample (ch, i)));
    }
    return 0;
}
