#include "AudioFileTestSupport.h"
#include "engine/LearnedSourceName.h"

#include <gtest/gtest.h>

#include <optional>

using namespace AudioFileTestSupport;

namespace
{
    using Processor = VellmoorAudioProcessor;
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    // The host's transport as the processor sees it through its play head.
    struct FakePlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! hasPosition)
                return {};
            PositionInfo info;
            info.setIsPlaying (playing);
            return info;
        }

        bool hasPosition = true;
        bool playing = true;
    };

    // A processor prepared at 48 kHz that the test drives block by block, as
    // a host would, with a transport it controls.
    struct Host
    {
        explicit Host (bool withPlayHead = true)
        {
            if (withPlayHead)
                p.setPlayHead (&head);
            p.prepareToPlay (rate, blockSize);
        }

        ~Host()
        {
            p.setPlayHead (nullptr);
        }

        // Plays `samples` of stereo noise (mid 0.2, side 0.1) or of a constant
        // level, in host blocks.
        void play (juce::int64 samples, float constant = -1.0f)
        {
            juce::AudioBuffer<float> block (2, blockSize);
            while (samples > 0)
            {
                const auto n = (int) juce::jmin ((juce::int64) blockSize, samples);
                block.setSize (2, n, false, false, true);
                if (constant >= 0.0f)
                {
                    for (int ch = 0; ch < 2; ++ch)
                        juce::FloatVectorOperations::fill (block.getWritePointer (ch), constant, n);
                }
                else
                {
                    for (int i = 0; i < n; ++i)
                    {
                        const auto mid = 0.2f * (2.0f * random.nextFloat() - 1.0f);
                        const auto side = 0.1f * (2.0f * random.nextFloat() - 1.0f);
                        block.setSample (0, i, mid + side);
                        block.setSample (1, i, mid - side);
                    }
                }
                p.processBlock (block, midi);
                samples -= n;
            }
        }

        void playSeconds (double seconds) { play ((juce::int64) std::llround (seconds * rate)); }

        FakePlayHead head;
        Processor p;
        juce::MidiBuffer midi;
        juce::Random random { 5 };
    };
}

// At 48 kHz the buffer holds 9 s and the learn needs exactly 384000 captured
// samples; then the learn service hands the capture to the analysis, which
// measures the audio that was played.
TEST (Learning, FortyEightKilohertzNeeds384000CapturedSamples)
{
    Host host;
    auto& p = host.p;
    p.startLearn();
    ASSERT_EQ (p.learnState.load(), 1);
    EXPECT_TRUE (p.isTimerRunning());
    ASSERT_NE (p.learnBuffer, nullptr);
    EXPECT_EQ (p.learnCapacity, 432000);
    EXPECT_EQ (p.learnBuffer->getNumSamples(), 432000);

    host.play (383999);
    EXPECT_EQ (p.learnWritePos.load(), 383999);
    EXPECT_FALSE (p.canFinishLearn());
    EXPECT_LT (p.getListenProgress(), 1.0f);
    p.timerCallback();
    EXPECT_EQ (p.learnState.load(), 1);
    EXPECT_FALSE (p.finishLearn());
    EXPECT_EQ (p.learnState.load(), 1);

    host.play (1);
    EXPECT_TRUE (p.canFinishLearn());
    EXPECT_EQ (p.getListenProgress(), 1.0f);
    p.timerCallback();
    EXPECT_EQ (p.learnState.load(), 0);
    EXPECT_EQ (p.learnGeneration.load(), 1);
    EXPECT_EQ (p.learnBuffer, nullptr);
    EXPECT_EQ (p.getListenProgress(), 0.0f);
    EXPECT_FALSE (p.isTimerRunning());
    EXPECT_EQ (p.getAnalysedName(), juce::String::fromUTF8 ("Learned from playback \xc2\xb7 0:08"));

    ASSERT_TRUE (waitForAnalysis (p));
    EXPECT_FALSE (p.learnAnalysisPending.load());
    EXPECT_FALSE (p.analysisFailed.load());
    EXPECT_TRUE (p.resultReady.load());
    EXPECT_TRUE (p.gainsPending.load());
    for (int i = 0; i < Processor::numBands; ++i)
        EXPECT_NEAR (p.sourceWidth[i], 0.5f, 0.15f) << i;

    // The next block takes the learned correction.
    host.play (blockSize);
    EXPECT_TRUE (p.correctionActive.load());
}

// What counts as a running transport: no play head, a play head without a
// position, a playing transport, or offline rendering; a stopped transport
// does not capture.
TEST (Learning, CapturesOnlyWhileTheTransportRuns)
{
    struct Case
    {
        const char* name;
        bool withPlayHead, hasPosition, playing, offline, captures;
    };
    const Case cases[] = {
        { "no play head", false, false, false, false, true },
        { "play head without a position", true, false, false, false, true },
        { "playing", true, true, true, false, true },
        { "stopped", true, true, false, false, false },
        { "stopped while rendering offline", true, true, false, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Host host (c.withPlayHead);
        host.head.hasPosition = c.hasPosition;
        host.head.playing = c.playing;
        host.p.setNonRealtime (c.offline);
        host.p.startLearn();
        host.play (blockSize);
        EXPECT_EQ (host.p.transportRunning.load(), c.captures);
        EXPECT_EQ (host.p.learnWritePos.load(), c.captures ? blockSize : 0);
    }
}

// Stopping the transport pauses the capture; playing again resumes it.
TEST (Learning, StoppingTheTransportPausesTheCapture)
{
    Host host;
    auto& p = host.p;
    p.startLearn();
    host.playSeconds (2.0);
    const auto seconds = p.listenSeconds.load();
    EXPECT_NEAR (seconds, 2.0f, 0.011f);

    host.head.playing = false;
    host.playSeconds (3.0);
    EXPECT_FALSE (p.transportRunning.load());
    EXPECT_EQ (p.listenSeconds.load(), seconds);
    EXPECT_EQ (p.learnState.load(), 1);

    host.head.playing = true;
    host.playSeconds (1.0);
    EXPECT_TRUE (p.transportRunning.load());
    EXPECT_NEAR (p.listenSeconds.load(), 3.0f, 0.022f);
}

// Blocks below -60 dB RMS on every channel are skipped; a block with one
// audible channel is captured whole, at the start of the buffer.
TEST (Learning, SilentIntroIsSkipped)
{
    Host host;
    auto& p = host.p;
    p.startLearn();

    host.play (blockSize * 10, 0.0f);
    host.play (blockSize * 10, 0.00099f); // mean square just under 1e-6
    EXPECT_EQ (p.learnWritePos.load(), 0);
    EXPECT_EQ (p.listenSeconds.load(), 0.0f);

    // Only the right channel at -60 dB RMS.
    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    juce::FloatVectorOperations::fill (block.getWritePointer (1), 0.001f, blockSize);
    p.processBlock (block, host.midi);
    EXPECT_EQ (p.learnWritePos.load(), blockSize);
    EXPECT_EQ (p.learnBuffer->getSample (0, 0), 0.0f);
    EXPECT_EQ (p.learnBuffer->getSample (1, 0), 0.001f);
}

// A mono input fills both channels of the capture.
TEST (Learning, MonoInputFillsBothCaptureChannels)
{
    Processor p;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (p.setBusesLayout (mono));
    p.prepareToPlay (rate, blockSize);
    p.startLearn();

    auto block = monoNoise (blockSize, 0.3f);
    const auto input = block;
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    ASSERT_EQ (p.learnWritePos.load(), blockSize);
    for (int i = 0; i < blockSize; ++i)
    {
        EXPECT_EQ (p.learnBuffer->getSample (0, i), input.getSample (0, i));
        EXPECT_EQ (p.learnBuffer->getSample (1, i), input.getSample (0, i));
    }
}

// stopLearn before 8 s throws the capture away; from 8 s on it analyses.
TEST (Learning, StopLearnCancelsBeforeEightSecondsAndAnalysesAfter)
{
    {
        Host host;
        auto& p = host.p;
        p.startLearn();
        host.playSeconds (5.0);
        p.stopLearn();
        EXPECT_EQ (p.learnState.load(), 0);
        EXPECT_EQ (p.learnBuffer, nullptr);
        EXPECT_EQ (p.listenSeconds.load(), 0.0f);
        EXPECT_FALSE (p.transportRunning.load());
        EXPECT_FALSE (p.analysing.load());
        EXPECT_EQ (p.analysisThread, nullptr);
        EXPECT_EQ (p.learnGeneration.load(), 0);
        EXPECT_TRUE (p.getAnalysedName().isEmpty());
    }
    {
        Host host;
        auto& p = host.p;
        p.startLearn();
        host.playSeconds (8.0);
        p.stopLearn();
        EXPECT_EQ (p.learnState.load(), 0);
        EXPECT_EQ (p.learnGeneration.load(), 1);
        EXPECT_TRUE (p.analysing.load() || p.resultReady.load());
        EXPECT_TRUE (p.getAnalysedName().endsWith ("0:08"));
        ASSERT_TRUE (waitForAnalysis (p));
        EXPECT_TRUE (p.hasSource.load());
    }
}

// A full buffer asks the learn service to finish, and capture stops at the end.
TEST (Learning, FullBufferFinishesTheLearn)
{
    Host host;
    auto& p = host.p;
    p.startLearn();
    host.playSeconds (10.0); // no service meanwhile
    EXPECT_EQ (p.learnWritePos.load(), p.learnCapacity);
    EXPECT_TRUE (p.learnBufferFull.load());
    EXPECT_TRUE (p.learnFinishRequested.load());

    p.timerCallback();
    EXPECT_EQ (p.learnState.load(), 0);
    EXPECT_FALSE (p.learnFinishRequested.load());
    EXPECT_TRUE (p.getAnalysedName().endsWith ("0:09"));
    ASSERT_TRUE (waitForAnalysis (p));
    EXPECT_TRUE (p.resultReady.load());
}

TEST (LearnedSourceName, WholeMinutesAndTwoDigitSeconds)
{
    struct Case
    {
        double seconds;
        const char* tail;
    };
    const Case cases[] = { { 8.0, "0:08" }, { 8.99, "0:08" }, { 59.999, "0:59" }, { 60.0, "1:00" },
                           { 75.0, "1:15" }, { 600.0, "10:00" } };
    for (const auto& c : cases)
        EXPECT_EQ (learnedSourceName (c.seconds), juce::String::fromUTF8 ("Learned from playback \xc2\xb7 ") + c.tail)
            << c.seconds;
}

// A new host rate more than half a hertz away cancels the learn (its audio
// belongs to the old rate); a smaller wobble keeps it.
TEST (Learning, SampleRateChangeBeyondHalfAHertzCancels)
{
    struct Case
    {
        double newRate;
        bool keeps;
    };
    for (const auto c : { Case { 48001.0, false }, Case { 47999.0, false }, Case { 48000.4, true }, Case { 96000.0, false } })
    {
        SCOPED_TRACE (c.newRate);
        Host host;
        auto& p = host.p;
        p.startLearn();
        host.playSeconds (1.0);
        p.prepareToPlay (c.newRate, blockSize);
        EXPECT_EQ (p.learnState.load(), c.keeps ? 1 : 0);
        EXPECT_EQ (p.learnBuffer != nullptr, c.keeps);
        EXPECT_EQ (p.listenSeconds.load() > 0.0f, c.keeps);
        if (! c.keeps)
        {
            EXPECT_FALSE (p.transportRunning.load());
        }
    }
}

// A saved profile that is not installed blocks learning and file analysis;
// removing the source brings the built-in profile back and unblocks them.
TEST (Learning, MissingProfileBlocksLearningUntilTheSourceIsRemoved)
{
    ScratchFolder scratch;
    const auto file = scratch.file ("bounce.wav");
    ASSERT_TRUE (writeAudio (file, noiseWithWidth (3 * 44100, 0.2f, 0.05f), 44100.0));

    Host host;
    auto& p = host.p;
    p.profileMissing = true;
    p.currentLabels.profileName = "GONE";
    p.startLearn();
    EXPECT_EQ (p.learnState.load(), 0);
    p.analyseFile (file);
    EXPECT_FALSE (p.analysing.load());
    EXPECT_EQ (p.analysisThread, nullptr);

    p.removeSource();
    EXPECT_FALSE (p.profileMissing.load());
    EXPECT_EQ (p.currentLabels.profileName, p.builtInLabels.profileName);
    p.startLearn();
    EXPECT_EQ (p.learnState.load(), 1);
}

// Removing the source is refused while listening; afterwards it forgets the
// source and the audio thread drops the correction at its next block.
TEST (Learning, RemoveSourceForgetsTheCorrection)
{
    Host host;
    auto& p = host.p;
    p.startLearn();
    host.playSeconds (8.0);
    p.removeSource(); // listening: ignored
    EXPECT_EQ (p.learnState.load(), 1);
    ASSERT_TRUE (p.finishLearn());
    p.removeSource(); // analysing: ignored
    ASSERT_TRUE (waitForAnalysis (p));
    EXPECT_TRUE (p.hasSource.load());
    host.play (blockSize);
    ASSERT_TRUE (p.correctionActive.load());

    p.removeSource();
    EXPECT_FALSE (p.hasSource.load());
    EXPECT_FALSE (p.resultReady.load());
    EXPECT_TRUE (p.getAnalysedName().isEmpty());
    const auto readout = p.getRequestReadout();
    for (int i = 0; i < Processor::numBands; ++i)
    {
        EXPECT_EQ (readout.toneRequest[i], 0.0f);
        EXPECT_EQ (readout.widthRequest[i], 0.0f);
        EXPECT_FALSE (p.bandValid[i]);
    }
    host.play (blockSize);
    EXPECT_FALSE (p.correctionActive.load());
    for (int i = 0; i < Processor::numBands; ++i)
        EXPECT_EQ (p.appliedToneDb[(size_t) i].load(), 0.0f);
}

// Gains an analysis handed over but no block has taken yet are dropped with
// the source: the next block neither applies them nor keeps them for later.
TEST (Learning, RemoveSourceDropsGainsNoBlockHasTakenYet)
{
    Host host;
    auto& p = host.p;
    p.startLearn();
    host.playSeconds (8.0);
    ASSERT_TRUE (p.finishLearn());
    ASSERT_TRUE (waitForAnalysis (p));
    ASSERT_TRUE (p.gainsPending.load());

    p.removeSource();
    EXPECT_FALSE (p.gainsPending.load());
    for (int block = 0; block < 3; ++block)
    {
        host.play (blockSize);
        EXPECT_FALSE (p.correctionActive.load()) << block;
    }
    for (int i = 0; i < Processor::numBands; ++i)
    {
        EXPECT_EQ (p.appliedToneGain[i], 0.0f) << i;
        EXPECT_EQ (p.appliedWidthGain[i], 0.0f) << i;
    }
}
