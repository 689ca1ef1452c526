#include "solivan/MatchPipeline.h"
#include "solivan/FileBatch.h"

#include "unit/AudioFileTestSupport.h"
#include "unit/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <sched.h>

using namespace AudioFileTestSupport;

namespace
{
    StretchWriter writeTo (juce::AudioFormatWriter& writer)
    {
        return [&writer] (const juce::AudioBuffer<float>& audio, int count) { return writer.writeFromAudioSampleBuffer (audio, 0, count); };
    }

    constexpr double rate = 44100.0;
    constexpr int hostBlock = 512;

    std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
    }

    // Three channels, an odd length: segments, the bus and the passed-through
    // channel all have edges that do not fall on a block.
    juce::AudioBuffer<float> threeChannels (int length)
    {
        auto audio = noiseWithWidth (length, 0.2f, 0.05f, 4);
        audio.setSize (3, length, true);
        juce::Random r (8);
        for (int i = 0; i < length; ++i)
            audio.setSample (2, i, 0.1f * (r.nextFloat() - 0.5f));
        return audio;
    }

    juce::AudioBuffer<float> readAll (MatchSource& source)
    {
        juce::AudioBuffer<float> all (source.numChannels(), (int) source.length());
        juce::AudioBuffer<float> block (source.numChannels(), 10000);
        for (juce::int64 p = 0; p < source.length(); p += 10000)
        {
            const auto count = (int) juce::jmin ((juce::int64) 10000, source.length() - p);
            EXPECT_TRUE (source.read (block, source.numChannels(), p, count));
            for (int ch = 0; ch < source.numChannels(); ++ch)
                all.copyFrom (ch, (int) p, block, ch, 0, count);
        }
        return all;
    }

    bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    }

    // Analyses and renders the file as `solivan match` does, into WAV bytes.
    juce::MemoryBlock match (const juce::File& file, juce::int64 memoryBound, bool& inMemory)
    {
        auto reader = openReader (file);
        VellmoorAudioProcessor p;
        EngineTestSupport::setAmount (p, 100.0f);
        p.prepareToPlay (reader->sampleRate, hostBlock);
        MatchSource source (file, std::move (reader), memoryBound);
        EXPECT_TRUE (source.load (true));
        inMemory = source.isInMemory();
        EXPECT_TRUE (analyseSource (p, source, [] (float) {}));

        juce::MemoryBlock bytes;
        {
            auto* stream = new juce::MemoryOutputStream (bytes, false);
            std::unique_ptr<juce::AudioFormatWriter> writer (
                juce::WavAudioFormat().createWriterFor (stream, source.sampleRate(), (unsigned int) source.numChannels(), 32, {}, 0));
            EXPECT_TRUE (renderSource (p, source, hostBlock, writeTo (*writer), [] (float) {}));
        }
        return bytes;
    }
}

// Decoded once in parallel segments or read from the file each time, the
// source gives the file's samples exactly, in every format.
TEST (MatchPipeline, InMemoryAndStreamedReadTheFilesSamples)
{
    ScratchFolder scratch;
    const auto audio = threeChannels (5 * (int) rate + 37);
    for (const auto* name : { "in.wav", "in.aiff", "in.flac" })
    {
        SCOPED_TRACE (name);
        const auto file = scratch.file (name);
        ASSERT_TRUE (writeAudio (file, audio, rate));
        const auto expected = readAudio (file);

        MatchSource decoded (file, openReader (file));
        ASSERT_TRUE (decoded.load (true));
        EXPECT_TRUE (decoded.isInMemory());
        EXPECT_TRUE (sameSamples (readAll (decoded), expected));

        MatchSource streamed (file, openReader (file), 0);
        ASSERT_TRUE (streamed.load (true));
        EXPECT_FALSE (streamed.isInMemory());
        EXPECT_TRUE (sameSamples (readAll (streamed), expected));
    }
}

// A batch's worker decodes file after file into one memory: a shorter file
// into the pages already mapped (what the longer file left past its end is
// never read), a longer one into new pages; each reads exactly its samples.
TEST (MatchPipeline, OneMemoryDecodesFileAfterFile)
{
    ScratchFolder scratch;
    struct Input
    {
        const char* name;
        int length, channels;
    };
    const Input inputs[] = {
        { "long.wav", 4 * (int) rate + 11, 3 },
        { "shorter.flac", 2 * (int) rate + 3, 2 },
        { "mono.aiff", (int) rate + 7, 1 },
        { "longest.wav", 6 * (int) rate, 2 },
    };
    DecodeMemory memory;
    const float* firstPages = nullptr;
    for (const auto& input : inputs)
    {
        SCOPED_TRACE (input.name);
        auto audio = threeChannels (input.length);
        audio.setSize (input.channels, input.length, true);
        const auto file = scratch.file (input.name);
        ASSERT_TRUE (writeAudio (file, audio, rate));

        MatchSource source (file, openReader (file), MatchSource::defaultMemoryBound, &memory);
        ASSERT_TRUE (source.load (true));
        ASSERT_TRUE (source.isInMemory());
        const float* pages = source.memoryForWriting()[0];
        if (firstPages == nullptr)
            firstPages = pages;
        else if (input.length < inputs[0].length)
        {
            EXPECT_EQ (pages, firstPages) << "a shorter file reuses the pages";
        }
        EXPECT_TRUE (sameSamples (readAll (source), readAudio (file)));
    }
}

// The render is the processor's, block by block, whichever way the source is
// held; the channel past the bus passes unchanged.
TEST (MatchPipeline, RenderIsTheSameFromMemoryAndFromTheFile)
{
    ScratchFolder scratch;
    const auto file = scratch.file ("in.wav");
    const auto audio = threeChannels (3 * (int) rate + 5);
    ASSERT_TRUE (writeAudio (file, audio, rate));

    bool inMemory = false, streamedInMemory = true;
    const auto fromMemory = match (file, MatchSource::defaultMemoryBound, inMemory);
    const auto fromFile = match (file, 0, streamedInMemory);
    ASSERT_TRUE (inMemory);
    ASSERT_FALSE (streamedInMemory);
    EXPECT_TRUE (fromMemory == fromFile);

    // Against processBlock run directly over the decoded file.
    auto expected = readAudio (file);
    {
        VellmoorAudioProcessor p;
        EngineTestSupport::setAmount (p, 100.0f);
        p.prepareToPlay (rate, hostBlock);
        MatchSource source (file, openReader (file));
        ASSERT_TRUE (analyseSource (p, source, [] (float) {}));
        juce::MidiBuffer midi;
        for (int pos = 0; pos < expected.getNumSamples(); pos += hostBlock)
        {
            const auto n = juce::jmin (hostBlock, expected.getNumSamples() - pos);
            float* bus[] = { expected.getWritePointer (0, pos), expected.getWritePointer (1, pos) };
            juce::AudioBuffer<float> block (bus, 2, n);
            p.processBlock (block, midi);
        }
    }
    auto rendered = std::unique_ptr<juce::AudioFormatReader> (
        juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (fromMemory, false), true));
    ASSERT_NE (rendered, nullptr);
    juce::AudioBuffer<float> got (3, (int) rendered->lengthInSamples);
    rendered->read (&got, 0, got.getNumSamples(), 0, true, true);
    EXPECT_TRUE (sameSamples (got, expected));
    EXPECT_FALSE (sameSamples (got, readAudio (file))); // the correction did something
}

namespace
{
    // Accepts the first `limit` bytes, then fails every write.
    class FailingStream : public juce::OutputStream
    {
    public:
        explicit FailingStream (size_t limit) : room (limit) {}
        void flush() override {}
        bool setPosition (juce::int64) override { return true; }
        juce::int64 getPosition() override { return (juce::int64) written; }
        bool write (const void*, size_t n) override
        {
            if (written + n > room)
                return false;
            written += n;
            return true;
        }

    private:
        size_t room, written = 0;
    };
}

// A failing disk ends the render with a failure, without hanging the threads.
TEST (MatchPipeline, AWriteFailureEndsTheRender)
{
    ScratchFolder scratch;
    const auto file = scratch.file ("in.wav");
    ASSERT_TRUE (writeAudio (file, noiseWithWidth (20 * (int) rate, 0.2f, 0.05f), rate));
    for (const auto bound : { MatchSource::defaultMemoryBound, (juce::int64) 0 })
    {
        VellmoorAudioProcessor p;
        p.prepareToPlay (rate, hostBlock);
        MatchSource source (file, openReader (file), bound);
        ASSERT_TRUE (source.load (true));
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (new FailingStream (200000), rate, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        EXPECT_FALSE (renderSource (p, source, hostBlock, writeTo (*writer), [] (float) {}));
    }
}

// How many files of a batch run at once: as asked, else one per core; never
// more than there are files, nor than memory holds at one decode each.
TEST (FileBatch, WorkersAreBoundByTheFilesTheCoresAndTheMemory)
{
    constexpr long long gib = 1LL << 30;
    struct Case
    {
        int requested, jobs, cores;
        long long memory;
        int workers;
    };
    const Case cases[] = {
        { 0, 8, 12, 64 * gib, 8 },  // one per core, but only 8 files
        { 0, 20, 12, 64 * gib, 12 }, // one per core
        { 3, 20, 12, 64 * gib, 3 },  // as asked
        { 16, 20, 4, 64 * gib, 16 }, // asked for more than the cores
        { 0, 20, 12, 2 * gib, 4 },   // 512 MiB each
        { 0, 20, 12, gib / 4, 1 },   // short of memory: still one
        { 0, 20, 12, -1, 12 },       // memory unknown
        { 0, 500, 200, 1000 * gib, FileBatch::maxWorkers },
        { 0, 1, 12, 64 * gib, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FileBatch::workersFor (c.requested, c.jobs, c.cores, c.memory), c.workers)
            << c.requested << " asked, " << c.jobs << " files, " << c.cores << " cores, " << c.memory << " bytes";
}

// A batch starts its dearest files first, equal costs in input order.
TEST (FileBatch, StartsTheDearestFilesFirst)
{
    struct Case
    {
        std::vector<double> costs;
        std::vector<size_t> order;
    };
    const Case cases[] = {
        { {}, {} },
        { { 1.0 }, { 0 } },
        { { 1.0, 3.0, 2.0 }, { 1, 2, 0 } },
        { { 2.0, 5.0, 2.0, 5.0 }, { 1, 3, 0, 2 } },
        { { 0.0, 0.0, 0.0 }, { 0, 1, 2 } },
        { { 0.0, 4.0, 0.0, 1.0 }, { 1, 3, 0, 2 } }, // 0: a file that cannot be opened
    };
    for (const auto& c : cases)
        EXPECT_EQ (FileBatch::startOrder (c.costs), c.order) << c.costs.size() << " files";
}

// One file per core means per core this process may use: pinned to one,
// it has one.
TEST (FileBatch, CountsTheCoresTheProcessMayUse)
{
    cpu_set_t all;
    ASSERT_EQ (::sched_getaffinity (0, sizeof (all), &all), 0);
    EXPECT_EQ (FileBatch::availableCores(), CPU_COUNT (&all));

    int first = 0;
    while (! CPU_ISSET (first, &all))
        ++first;
    cpu_set_t one;
    CPU_ZERO (&one);
    CPU_SET (first, &one);
    ASSERT_EQ (::sched_setaffinity (0, sizeof (one), &one), 0);
    const auto pinned = FileBatch::availableCores();
    ASSERT_EQ (::sched_setaffinity (0, sizeof (all), &all), 0);
    EXPECT_EQ (pinned, 1);
}
