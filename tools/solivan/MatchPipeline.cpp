#include "MatchPipeline.h"

#include "engine/HandOffQueue.h"
#include "engine/ParallelTasks.h"
#include "engine/SourceFileReader.h"

#include <limits>
#include <new>
#include <thread>
#include <vector>

namespace
{
    constexpr int decodeBlockSamples = 65536;
    constexpr int renderStretchSamples = 16384; // what the writer thread takes at a time
    constexpr int renderStretches = 4;

    // Reads [start, end) of the file with a reader of its own into the
    // channels. The segments' threads share only these pointers, taken once
    // beforehand: asking the buffer for a write pointer also marks it as not
    // clear, a write that must not happen on several threads at once.
    bool decodeSegment (juce::AudioFormatReader& reader, float* const* audio, int channels, juce::int64 start, juce::int64 end)
    {
        std::vector<float*> destination ((size_t) channels);
        for (auto position = start; position < end; position += decodeBlockSamples)
        {
            const auto count = (int) juce::jmin ((juce::int64) decodeBlockSamples, end - position);
            for (int ch = 0; ch < channels; ++ch)
                destination[(size_t) ch] = audio[ch] + position;
            if (! reader.read (destination.data(), channels, position, count))
                return false;
        }
        return true;
    }
}

MatchSource::MatchSource (const juce::File& f, std::unique_ptr<juce::AudioFormatReader> r, juce::int64 memoryBound,
                          DecodeMemory* decodeMemory)
    : file (f), reader (std::move (r)), bound (memoryBound), memory (decodeMemory != nullptr ? *decodeMemory : ownMemory)
{
}

bool MatchSource::load (bool keepInMemory)
{
    const auto bytes = (double) length() * numChannels() * (double) sizeof (float);
    if (! keepInMemory || bytes > (double) bound || length() > std::numeric_limits<int>::max())
        return true;

    // Each channel starts on a cache line. The decode writes every sample
    // the source reads, so what the memory held before does not matter.
    const auto stride = ((size_t) length() + 15) & ~(size_t) 15;
    auto* samples = static_cast<float*> (memory.reserve (stride * (size_t) numChannels() * sizeof (float)));
    if (samples == nullptr)
        return true; // streamed instead
    try
    {
        std::vector<float*> channels ((size_t) numChannels());
        for (size_t ch = 0; ch < channels.size(); ++ch)
            channels[ch] = samples + ch * stride;
        decoded = std::make_unique<juce::AudioBuffer<float>> (channels.data(), numChannels(), (int) length());
    }
    catch (const std::bad_alloc&)
    {
        decoded.reset();
        return true;
    }
    if (! decodeInSegments())
    {
        decoded.reset();
        return false;
    }
    return true;
}

bool MatchSource::decodeInSegments()
{
    float* const* audio = decoded->getArrayOfWritePointers();
    const auto channels = decoded->getNumChannels();
    const auto total = length();
    const auto segments = (int) juce::jlimit ((juce::int64) 1, (juce::int64) decodeThreads,
                                              total / decodeBlockSamples + 1);

    // The reader already open and, as far as the file gives them, one more
    // for each other thread: the same checked reader as the analysis, where a
    // read fails when the file ends early or holds samples that are not audio.
    std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
    for (int s = 1; s < segments; ++s)
    {
        auto extra = SourceFileReader::openAlike (file, *reader);
        if (extra == nullptr)
            break;
        readers.push_back (std::move (extra));
    }
    const auto used = 1 + (int) readers.size();
    const auto usedLength = (total + used - 1) / used;

    ParallelTasks tasks (used);
    tasks.run (used, [&] (int worker) {
        auto& segmentReader = worker == 0 ? *reader : *readers[(size_t) worker - 1];
        for (auto s = tasks.take(); s >= 0; s = tasks.take())
        {
            const auto start = s * usedLength;
            if (! decodeSegment (segmentReader, audio, channels, start, juce::jmin (total, start + usedLength)))
            {
                tasks.stop();
                return;
            }
        }
    });
    return tasks.completed();
}

bool MatchSource::read (juce::AudioBuffer<float>& destination, int channels, juce::int64 position, int count)
{
    if (decoded != nullptr)
    {
        for (int ch = 0; ch < channels; ++ch)
            destination.copyFrom (ch, 0, *decoded, juce::jmin (ch, numChannels() - 1), (int) position, count);
        return true;
    }
    const auto ok = reader->read (destination.getArrayOfWritePointers(), channels, position, count);
    readError = readError || ! ok;
    return ok;
}

float MatchSource::peak (int channels) const
{
    float largest = 0.0f;
    for (int ch = 0; decoded != nullptr && ch < juce::jmin (channels, numChannels()); ++ch)
        largest = juce::jmax (largest, decoded->getMagnitude (ch, 0, decoded->getNumSamples()));
    return largest;
}

bool analyseSource (VellmoorAudioProcessor& p, MatchSource& source, const ProgressCallback& progress)
{
    bool readOk = true;
    p.analyseSource (source.numChannels(), source.length(), source.sampleRate(),
                     [&] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
                         readOk = source.read (block, block.getNumChannels(), position, count) && readOk;
                         progress ((float) ((double) position / (double) source.length()));
                         return readOk; // a source that gives out ends the analysis
                     });
    return readOk && p.sourceState.load() == SourceState::ready;
}

namespace
{
    // A stretch of rendered audio on its way to the writer thread.
    struct Stretch
    {
        explicit Stretch (int channels) : audio (channels, renderStretchSamples) {}
        juce::AudioBuffer<float> audio;
        int count = 0;
    };
}

bool renderSource (VellmoorAudioProcessor& p, MatchSource& source, int hostBlockSize, const StretchWriter& write,
                   const ProgressCallback& progress)
{
    juce::MidiBuffer midi;
    return renderSource ([&p, &midi] (juce::AudioBuffer<float>& block) { p.processBlock (block, midi); }, source,
                         hostBlockSize, write, progress);
}

bool renderSource (const BlockProcess& process, MatchSource& source, int hostBlockSize, const StretchWriter& write,
                   const ProgressCallback& progress)
{
    const auto channels = source.numChannels();
    const auto busChannels = juce::jmin (channels, 2);
    const auto length = source.length();
    HandOffQueue<Stretch> queue;
    for (int i = 0; i < renderStretches; ++i)
        queue.addSpare (std::make_unique<Stretch> (channels));

    // Stretches are written in the order rendered; a failed write stops the render.
    bool written = true;
    std::thread encoder ([&] {
        while (auto s = queue.takeFilled())
        {
            if (! write (s->audio, s->count))
            {
                written = false;
                queue.stop();
                return;
            }
            queue.giveBack (std::move (s));
        }
    });

    std::vector<float*> bus ((size_t) busChannels);
    bool ok = true;
    for (juce::int64 position = 0; position < length && ok;)
    {
        auto stretch = queue.takeSpare();
        if (stretch == nullptr)
        {
            ok = false; // the writer failed
            break;
        }

        const auto count = (int) juce::jmin ((juce::int64) renderStretchSamples, length - position);
        ok = source.read (stretch->audio, channels, position, count);

        // The processor has one mono or stereo bus, run in host-sized blocks.
        for (int offset = 0; offset < count && ok; offset += hostBlockSize)
        {
            const auto n = juce::jmin (hostBlockSize, count - offset);
            for (int ch = 0; ch < busChannels; ++ch)
                bus[(size_t) ch] = stretch->audio.getWritePointer (ch, offset);
            juce::AudioBuffer<float> block (bus.data(), busChannels, n);
            process (block);
        }

        stretch->count = count;
        queue.submit (std::move (stretch));
        position += count;
        progress ((float) ((double) position / (double) length));
    }

    queue.close();
    encoder.join();
    return ok && written;
}
