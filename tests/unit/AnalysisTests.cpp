#include "AudioFileTestSupport.h"
#include "EngineTestSupport.h"
#include "engine/AnalysisThread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace AudioFileTestSupport;

namespace
{
    using Processor = VellmoorAudioProcessor;
    constexpr int bands = Processor::numBands;

    Processor::BandReport report (const Processor& p)
    {
        return p.getBandReport();
    }

    // Gains handed to the audio thread and not taken yet: a state saved now
    // carries them as a correction although none is applied.
    bool gainsWaiting (Processor& p)
    {
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        const auto* profile = xml != nullptr ? xml->getChildByName ("PROFILE") : nullptr;
        return profile != nullptr && profile->getBoolAttribute ("valid") && ! p.correctionActive.load();
    }

    // Runs the processor's analysis of an in-memory stereo or mono buffer on
    // the calling thread.
    void analyseBuffer (Processor& p, const juce::AudioBuffer<float>& audio, double rate, juce::int64 numSamples = -1)
    {
        const auto length = numSamples < 0 ? (juce::int64) audio.getNumSamples() : numSamples;
        p.analyseSource (audio.getNumChannels(), length, rate,
                         [&audio] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
                             for (int ch = 0; ch < block.getNumChannels(); ++ch)
                                 block.copyFrom (ch, 0, audio, juce::jmin (ch, audio.getNumChannels() - 1), (int) position, count);
                             return true;
                         });
    }

    bool analyseThroughProcessor (Processor& p, const juce::File& file)
    {
        p.analyseFile (file);
        return waitForAnalysis (p);
    }

    float expectedRequest (float value)
    {
        return juce::jlimit (-12.0f, 12.0f, value);
    }

    struct Snapshot
    {
        explicit Snapshot (const Processor& p)
        {
            for (int i = 0; i < bands; ++i)
            {
                sourceDb.push_back (report (p).source.db[(size_t) i]);
                sourceWidth.push_back (report (p).source.width[(size_t) i]);
                toneRequest.push_back (report (p).requests.tone[(size_t) i]);
                widthRequest.push_back (report (p).requests.width[(size_t) i]);
                toneGain.push_back (report (p).gains.tone[(size_t) i]);
                widthGain.push_back (report (p).gains.width[(size_t) i]);
            }
        }

        bool operator== (const Snapshot& o) const
        {
            return sourceDb == o.sourceDb && sourceWidth == o.sourceWidth && toneRequest == o.toneRequest
                && widthRequest == o.widthRequest && toneGain == o.toneGain && widthGain == o.widthGain;
        }

        std::vector<float> sourceDb, sourceWidth, toneRequest, widthRequest, toneGain, widthGain;
    };

    class LambdaThread : public juce::Thread
    {
    public:
        explicit LambdaThread (std::function<void()> work) : juce::Thread ("test analysis"), body (std::move (work)) {}
        void run() override { body(); }

    private:
        std::function<void()> body;
    };

    // A WAV header with the given channel count and a data chunk that claims
    // far more audio than follows it.
    void writeWavClaimingChannels (const juce::File& file, int channels)
    {
        juce::MemoryOutputStream out;
        const int bits = 16;
        const auto blockAlign = (channels * bits / 8) & 0xffff;
        const juce::uint32 claimedData = 0x7ffff000;
        out.write ("RIFF", 4);
        out.writeInt ((int) (claimedData + 36));
        out.write ("WAVE", 4);
        out.write ("fmt ", 4);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort ((short) channels);
        out.writeInt (44100);
        out.writeInt ((int) (juce::uint32) (44100u * (juce::uint32) blockAlign)); // wraps as a 32-bit header field does
        out.writeShort ((short) blockAlign);
        out.writeShort ((short) bits);
        out.write ("data", 4);
        out.writeInt ((int) claimedData);
        juce::Random r (3);
        for (int i = 0; i < 65536; ++i)
            out.writeByte ((char) r.nextInt (256));
        file.replaceWithData (out.getData(), out.getDataSize());
    }
}

// White noise is flat per bin, so every band sits at the reference level, and
// every band's width is the side-to-mid ratio it was made with; the requests
// and gains follow from them and are handed to the audio thread.
TEST (Analysis, MeasuresFlatNoiseWithItsWidthAndHandsOverTheCorrection)
{
    Processor p;
    const double rate = 48000.0;
    analyseBuffer (p, noiseWithWidth ((int) (8 * rate), 0.2f, 0.05f), rate);

    ASSERT_NE (p.sourceState.load(), SourceState::failed);
    EXPECT_TRUE (report (p).hasSource);
    EXPECT_EQ (p.sourceState.load(), SourceState::ready);
    EXPECT_TRUE (gainsWaiting (p));
    EXPECT_NE (p.sourceState.load(), SourceState::analysing);
    EXPECT_EQ (p.analysisProgress.load(), 1.0f);

    CorrectionSolver solver;
    solver.setTargets (p.builtInProfile, true);
    solver.buildInteractionMatrix (44100.0); // the processor's rate until a host prepares one
    float gains[Processor::maxBands] {};
    solver.solveForGains (report (p).requests.tone.data(), gains);
    for (int i = 0; i < bands; ++i)
    {
        SCOPED_TRACE (i);
        ASSERT_TRUE (report (p).source.valid[i]);
        EXPECT_NEAR (report (p).source.db[(size_t) i], 0.0f, 1.5f);
        EXPECT_NEAR (report (p).source.width[(size_t) i], 0.25f, 0.04f);
        EXPECT_FLOAT_EQ (report (p).requests.tone[(size_t) i], expectedRequest (report (p).targetDb[(size_t) i] - report (p).source.db[(size_t) i]));
        EXPECT_FLOAT_EQ (report (p).requests.width[(size_t) i], expectedRequest (20.0f * std::log10 (report (p).targetWidth[(size_t) i] / report (p).source.width[(size_t) i])));
        EXPECT_EQ (report (p).gains.tone[(size_t) i], gains[i]);
    }
}

// The analysis runs mid and side through one complex transform; the plain
// way (JUCE's Hann window and a frequency-only transform for each, 8192
// points, hop 4096) must give the same bands within float rounding.
TEST (Analysis, MatchesSeparateTransformsOfMidAndSide)
{
    const double rate = 44100.0;
    auto audio = noiseWithWidth ((int) (4 * rate), 0.2f, 0.02f, 9);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const auto tone = 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / rate);
        audio.addSample (0, i, tone);
        audio.addSample (1, i, 0.5f * tone);
    }

    Processor p;
    analyseBuffer (p, audio, rate);
    ASSERT_NE (p.sourceState.load(), SourceState::failed);

    const int size = 8192;
    juce::dsp::FFT fft (13);
    juce::dsp::WindowingFunction<float> window ((size_t) size, juce::dsp::WindowingFunction<float>::hann, true);
    std::vector<double> midPower (size / 2 + 1), sidePower (size / 2 + 1);
    std::vector<float> work (2 * size);
    double frames = 0.0;
    for (int start = 0; start + size <= audio.getNumSamples(); start += size / 2)
    {
        for (int pass = 0; pass < 2; ++pass)
        {
            std::fill (work.begin(), work.end(), 0.0f);
            for (int i = 0; i < size; ++i)
            {
                const auto l = audio.getSample (0, start + i), r = audio.getSample (1, start + i);
                work[(size_t) i] = pass == 0 ? (l + r) * 0.5f : (l - r) * 0.5f;
            }
            window.multiplyWithWindowingTable (work.data(), (size_t) size);
            fft.performFrequencyOnlyForwardTransform (work.data(), true);
            auto& power = pass == 0 ? midPower : sidePower;
            for (int k = 0; k <= size / 2; ++k)
                power[(size_t) k] += (double) work[(size_t) k] * work[(size_t) k];
        }
        frames += 1.0;
    }

    double level[bands] {}, width[bands] {};
    double reference = 0.0;
    int referenceBands = 0;
    for (int b = 0; b < bands; ++b)
    {
        double m = 0.0, sd = 0.0;
        int n = 0;
        for (int k = 1; k <= size / 2; ++k)
        {
            const auto hz = k * rate / size;
            if (hz >= report (p).layout.hz[(size_t) b] / 1.122462 && hz < report (p).layout.hz[(size_t) b] * 1.122462)
            {
                m += midPower[(size_t) k];
                sd += sidePower[(size_t) k];
                ++n;
            }
        }
        ASSERT_GT (n, 0);
        level[b] = 10.0 * std::log10 (m / (n * frames) + 1.0e-20);
        width[b] = std::sqrt (sd / m);
        if (report (p).layout.hz[(size_t) b] >= 200.0f && report (p).layout.hz[(size_t) b] <= 4000.0f)
        {
            reference += level[b];
            ++referenceBands;
        }
    }
    for (int b = 0; b < bands; ++b)
    {
        SCOPED_TRACE (b);
        EXPECT_NEAR (report (p).source.db[(size_t) b], level[b] - reference / referenceBands, 1.0e-3);
        EXPECT_NEAR (report (p).source.width[(size_t) b], width[b], 1.0e-4 * width[b] + 1.0e-6);
    }
}

// A sine lifts its own band far above its neighbours two bands away.
TEST (Analysis, ASineLandsInItsOwnBand)
{
    Processor p;
    const double rate = 44100.0;
    auto audio = noiseWithWidth ((int) (3 * rate), 0.01f, 0.0f);
    const int band = 16; // 1007.94 Hz
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            audio.addSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * report (p).layout.hz[(size_t) band] * i / rate));

    analyseBuffer (p, audio, rate);
    ASSERT_NE (p.sourceState.load(), SourceState::failed);
    EXPECT_GT (report (p).source.db[(size_t) band] - report (p).source.db[(size_t) (band - 2)], 30.0f);
    EXPECT_GT (report (p).source.db[(size_t) band] - report (p).source.db[(size_t) (band + 2)], 30.0f);
}

// WAV, AIFF and FLAC files of the same audio, analysed on the processor's
// thread, measure what the audio measures from memory (24-bit rounding apart).
TEST (Analysis, ReadsWavAiffAndFlacFilesLikeTheAudioItself)
{
    ScratchFolder scratch;
    const double rate = 44100.0;
    const auto audio = noiseWithWidth ((int) (3 * rate), 0.25f, 0.1f);

    Processor reference;
    analyseBuffer (reference, audio, rate);
    ASSERT_NE (reference.sourceState.load(), SourceState::failed);

    for (const auto* name : { "source.wav", "source.aiff", "source.flac" })
    {
        SCOPED_TRACE (name);
        const auto file = scratch.file (name);
        ASSERT_TRUE (writeAudio (file, audio, rate));

        Processor p;
        ASSERT_TRUE (analyseThroughProcessor (p, file));
        ASSERT_NE (p.sourceState.load(), SourceState::failed);
        EXPECT_EQ (p.sourceState.load(), SourceState::ready);
        EXPECT_EQ (p.getAnalysedName(), juce::String (name));
        for (int i = 0; i < bands; ++i)
        {
            EXPECT_NEAR (report (p).source.db[(size_t) i], report (reference).source.db[(size_t) i], 0.01f);
            EXPECT_NEAR (report (p).source.width[(size_t) i], report (reference).source.width[(size_t) i], 0.001f);
        }
    }
}

// WAV, AIFF and FLAC files are read in parts, each by a thread with a reader
// of its own: the result is, to the bit, the one reading the file through
// gives (mono and stereo); a sample that is not audio fails the analysis
// wherever it lies (in a middle part, in the last samples past a whole
// frame), and so does a file cut short.
TEST (Analysis, FilesReadInPartsMeasureAsReadThrough)
{
    ScratchFolder scratch;
    const double rate = 44100.0;
    const auto length = (int) (20 * rate); // 214 frames and 1360 samples past the last
    for (const auto* name : { "parts.wav", "parts.aiff", "parts.flac", "mono.wav", "mono.aiff", "mono.flac" })
    {
        SCOPED_TRACE (name);
        const auto file = scratch.file (name);
        const bool mono = juce::String (name).startsWith ("mono");
        ASSERT_TRUE (writeAudio (file, mono ? monoNoise (length, 0.3f) : noiseWithWidth (length, 0.25f, 0.1f), rate));

        juce::String reason;
        const auto reader = Processor::openSourceFile (file, reason);
        ASSERT_NE (reader, nullptr) << reason;
        ASSERT_TRUE (BandAnalyser::moreReadersOf (file, *reader) != nullptr);
        Processor through;
        through.analyseSource ((int) reader->numChannels, reader->lengthInSamples, reader->sampleRate,
                               BandAnalyser::blocksOf (*reader));
        ASSERT_EQ (through.sourceState.load(), SourceState::ready);

        Processor inParts;
        inParts.performAnalysis (file);
        ASSERT_EQ (inParts.sourceState.load(), SourceState::ready);
        EXPECT_EQ (inParts.analysisProgress.load(), 1.0f);
        EXPECT_TRUE (Snapshot (inParts) == Snapshot (through));
    }

    for (const auto badAt : { 500000, length - 100 })
    {
        SCOPED_TRACE (badAt);
        auto audio = noiseWithWidth (length, 0.25f, 0.1f);
        audio.setSample (1, badAt, std::numeric_limits<float>::quiet_NaN());
        const auto file = scratch.file ("float.wav");
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), rate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, length));
        writer.reset();

        Processor p;
        p.performAnalysis (file);
        EXPECT_EQ (p.sourceState.load(), SourceState::failed);
        EXPECT_NE (p.sourceState.load(), SourceState::ready);
        EXPECT_NE (p.sourceState.load(), SourceState::analysing);
    }

    {
        const auto cut = scratch.file ("cut.flac");
        ASSERT_TRUE (writeAudio (cut, noiseWithWidth (length, 0.25f, 0.1f), rate));
        juce::MemoryBlock bytes;
        ASSERT_TRUE (cut.loadFileAsData (bytes));
        ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize() * 2 / 3));
        Processor p;
        p.performAnalysis (cut);
        EXPECT_EQ (p.sourceState.load(), SourceState::failed);
        EXPECT_NE (p.sourceState.load(), SourceState::ready);
    }

    // A lossy file may decode otherwise from a seek point: read through on
    // one thread.
    const auto ogg = scratch.file ("through.ogg");
    {
        auto stream = std::make_unique<juce::FileOutputStream> (ogg);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::OggVorbisAudioFormat().createWriterFor (stream.get(), rate, 2, 16, {}, 5));
        ASSERT_NE (writer, nullptr);
        stream.release();
        const auto audio = noiseWithWidth (3 * (int) rate, 0.25f, 0.1f);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }
    juce::String reason;
    const auto reader = Processor::openSourceFile (ogg, reason);
    ASSERT_NE (reader, nullptr) << reason;
    EXPECT_TRUE (BandAnalyser::moreReadersOf (ogg, *reader) == nullptr);
}

// The transform is 8192 points up to 48 kHz and doubles with the rate (so the
// low bands keep bins), capped for absurd header rates: one sample short of a
// frame fails, a whole frame is analysed.
TEST (Analysis, TransformGrowsWithTheRate)
{
    struct Case
    {
        double rate;
        int frame;
    };
    const Case cases[] = { { 44100.0, 8192 }, { 48000.0, 8192 }, { 48001.0, 16384 }, { 96000.0, 16384 },
                           { 192000.0, 32768 }, { 1.0e8, 131072 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        const auto audio = noiseWithWidth (c.frame, 0.3f, 0.1f);

        Processor shortOfAFrame;
        analyseBuffer (shortOfAFrame, audio, c.rate, c.frame - 1);
        EXPECT_EQ (shortOfAFrame.sourceState.load(), SourceState::failed);
        EXPECT_FALSE (report (shortOfAFrame).hasSource);

        Processor wholeFrame;
        analyseBuffer (wholeFrame, audio, c.rate, c.frame);
        EXPECT_NE (wholeFrame.sourceState.load(), SourceState::failed);
        EXPECT_TRUE (report (wholeFrame).hasSource);
    }
}

// At high rates every band (all are below Nyquist) has bins and is valid; an
// 8192-point transform would leave the lowest bands without any.
TEST (Analysis, HighRateFilesKeepEveryBandValid)
{
    ScratchFolder scratch;
    for (const double rate : { 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        const auto file = scratch.file ("high.wav");
        ASSERT_TRUE (writeAudio (file, noiseWithWidth ((int) (2.5 * rate), 0.2f, 0.1f), rate));

        Processor p;
        ASSERT_TRUE (analyseThroughProcessor (p, file));
        ASSERT_NE (p.sourceState.load(), SourceState::failed);
        for (int i = 0; i < bands; ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_TRUE (report (p).source.valid[i]);
            EXPECT_NEAR (report (p).source.db[(size_t) i], 0.0f, 3.0f);
            EXPECT_NEAR (report (p).source.width[(size_t) i], 0.5f, 0.25f);
        }
    }
}

// Bands whose whole sixth-octave span lies above Nyquist have no bins: not
// valid, zero requests (so zero correction there), the others are measured.
TEST (Analysis, BandsAboveNyquistAreInvalidWithZeroRequests)
{
    struct Case
    {
        double rate;
        int firstInvalid;
    };
    for (const auto c : { Case { 22050.0, 27 }, Case { 16000.0, 26 } })
    {
        SCOPED_TRACE (c.rate);
        Processor p;
        analyseBuffer (p, noiseWithWidth ((int) (3 * c.rate), 0.2f, 0.05f), c.rate);
        ASSERT_NE (p.sourceState.load(), SourceState::failed);
        for (int i = 0; i < bands; ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (report (p).source.valid[i], i < c.firstInvalid);
            if (i >= c.firstInvalid)
            {
                EXPECT_EQ (report (p).source.db[(size_t) i], 0.0f);
                EXPECT_EQ (report (p).requests.tone[(size_t) i], 0.0f);
                EXPECT_EQ (report (p).requests.width[(size_t) i], 0.0f);
            }
            else
            {
                EXPECT_NE (report (p).requests.tone[(size_t) i], 0.0f);
            }
        }
    }
}

// A mono file has no side signal: width 0 in every band and the width
// requests at the +12 dB limit.
TEST (Analysis, MonoFileHasNoWidth)
{
    ScratchFolder scratch;
    const auto file = scratch.file ("mono.wav");
    ASSERT_TRUE (writeAudio (file, monoNoise (3 * 44100, 0.3f), 44100.0));

    Processor p;
    ASSERT_TRUE (analyseThroughProcessor (p, file));
    ASSERT_NE (p.sourceState.load(), SourceState::failed);
    for (int i = 0; i < bands; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_TRUE (report (p).source.valid[i]);
        EXPECT_EQ (report (p).source.width[(size_t) i], 0.0f);
        EXPECT_EQ (report (p).requests.width[(size_t) i], 12.0f);
    }
}

// Two seconds is the shortest file: 88200 samples at 44.1 kHz are analysed,
// 88199 are refused without a result.
TEST (Analysis, TwoSecondsIsTheShortestFile)
{
    ScratchFolder scratch;
    const auto audio = noiseWithWidth (88200, 0.2f, 0.05f);
    for (const int length : { 88200, 88199 })
    {
        SCOPED_TRACE (length);
        juce::AudioBuffer<float> part (2, length);
        for (int ch = 0; ch < 2; ++ch)
            part.copyFrom (ch, 0, audio, ch, 0, length);
        const auto file = scratch.file ("two-seconds.flac");
        ASSERT_TRUE (writeAudio (file, part, 44100.0));

        Processor p;
        ASSERT_TRUE (analyseThroughProcessor (p, file));
        const bool accepted = length >= 88200;
        EXPECT_EQ (p.sourceState.load() == SourceState::failed, ! accepted);
        EXPECT_EQ (p.sourceState.load() == SourceState::ready, accepted);
        EXPECT_EQ (report (p).hasSource, accepted);
        EXPECT_EQ (gainsWaiting (p), accepted);
    }
}

// Digital silence, a file that is no audio, and a missing file all fail, and
// the correction already in place stays as it was.
TEST (Analysis, UnusableFilesFailAndKeepTheCorrection)
{
    ScratchFolder scratch;
    const auto good = scratch.file ("good.wav");
    ASSERT_TRUE (writeAudio (good, noiseWithWidth (3 * 44100, 0.2f, 0.05f), 44100.0));
    const auto silent = scratch.file ("silent.aiff");
    juce::AudioBuffer<float> zeros (2, 3 * 44100);
    zeros.clear();
    ASSERT_TRUE (writeAudio (silent, zeros, 44100.0));
    const auto text = scratch.file ("notes.wav");
    text.replaceWithText ("these are not audio samples, only words in a file with an audio name\n");

    for (const auto& file : { silent, text, scratch.file ("missing.flac") })
    {
        SCOPED_TRACE (file.getFileName());
        Processor p;
        ASSERT_TRUE (analyseThroughProcessor (p, good));
        // The audio thread takes the good result.
        p.prepareToPlay (44100.0, 512);
        EngineTestSupport::playSilentBlock (p);
        ASSERT_TRUE (p.correctionActive.load());
        const Snapshot before (p);

        ASSERT_TRUE (analyseThroughProcessor (p, file));
        EXPECT_EQ (p.sourceState.load(), SourceState::failed);
        EXPECT_NE (p.sourceState.load(), SourceState::ready);
        EXPECT_FALSE (gainsWaiting (p));
        EXPECT_TRUE (report (p).hasSource);
        EXPECT_TRUE (Snapshot (p) == before);
    }
}

// A header claiming thousands of channels must not make the reader loop
// forever or size a buffer: the analysis fails in good time.
TEST (Analysis, HeaderClaimingThousandsOfChannelsFailsCleanly)
{
    ScratchFolder scratch;
    for (const int channels : { 3000, 65535 })
    {
        SCOPED_TRACE (channels);
        const auto file = scratch.file ("many-channels.wav");
        writeWavClaimingChannels (file, channels);

        auto p = std::make_unique<Processor>();
        p->analyseFile (file);
        if (! waitForAnalysis (*p, 10000))
        {
            p.release(); // its thread is stuck in the reader; deleting would wait forever
            FAIL() << "the analysis did not end";
        }
        EXPECT_EQ (p->sourceState.load(), SourceState::failed);
        EXPECT_FALSE (report (*p).hasSource);
    }
}

// Asked to exit between blocks, the analysis stops reading at once and leaves
// the previous source, requests and gains in place, with no failure.
TEST (Analysis, CancellingMidwayKeepsThePreviousResult)
{
    const double rate = 44100.0;
    Processor p;
    analyseBuffer (p, noiseWithWidth ((int) (3 * rate), 0.2f, 0.05f), rate);
    ASSERT_TRUE (report (p).hasSource);
    const Snapshot before (p);

    const auto other = monoNoise ((int) (20 * rate), 0.3f);
    int blocksRead = 0;
    LambdaThread thread ([&] {
        p.analyseSource (1, other.getNumSamples(), rate,
                         [&] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
                             block.copyFrom (0, 0, other, 0, (int) position, count);
                             if (++blocksRead == 3)
                                 juce::Thread::getCurrentThread()->signalThreadShouldExit();
                             return true;
                         });
    });
    p.sourceState = SourceState::analysing;
    thread.startThread();
    ASSERT_TRUE (thread.waitForThreadToExit (10000));

    EXPECT_EQ (blocksRead, 3);
    EXPECT_EQ (p.sourceState.load(), SourceState::none) << "cancelled: neither failed nor a new result";
    EXPECT_TRUE (report (p).hasSource);
    EXPECT_LT (p.analysisProgress.load(), 1.0f);
    EXPECT_TRUE (Snapshot (p) == before);
}

// `analysing` is up as soon as analyseFile returns, so removing the source or
// choosing a profile cannot slip in before the thread runs; a second file
// replaces a running analysis and only its result arrives.
TEST (Analysis, AnalyseFileIsBusyAtOnceAndANewFileReplacesTheRunningOne)
{
    ScratchFolder scratch;
    const auto first = scratch.file ("first.wav");
    const auto second = scratch.file ("second.wav");
    ASSERT_TRUE (writeAudio (first, noiseWithWidth (30 * 44100, 0.2f, 0.05f), 44100.0));
    ASSERT_TRUE (writeAudio (second, monoNoise (3 * 44100, 0.2f), 44100.0));

    Processor p;
    p.analyseFile (first);
    EXPECT_EQ (p.sourceState.load(), SourceState::analysing);
    p.removeSource();
    juce::String error;
    EXPECT_FALSE (p.selectProfile (p.builtInProfile, p.builtInLabels, error));
    EXPECT_EQ (error, "busy learning or analyzing");

    p.analyseFile (second);
    EXPECT_EQ (p.sourceState.load(), SourceState::analysing);
    ASSERT_TRUE (waitForAnalysis (p));
    EXPECT_TRUE (report (p).hasSource);
    EXPECT_EQ (p.getAnalysedName(), "second.wav");
    EXPECT_EQ (report (p).source.width[(size_t) 12], 0.0f); // the mono second file, not the wide first one
}
