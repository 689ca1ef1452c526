#include "AudioFileTestSupport.h"
#include "EngineTestSupport.h"
#include "engine/LearnedSourceName.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace AudioFileTestSupport;

namespace
{
    using Processor = VellmoorAudioProcessor;
    constexpr double rate = 48000.0;

    // What a host saving now would keep: a correction or none.
    bool savedStateHasCorrection (Processor& p)
    {
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        const auto* profile = xml != nullptr ? xml->getChildByName ("PROFILE") : nullptr;
        return profile != nullptr && profile->getBoolAttribute ("valid");
    }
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
    ASSERT_EQ (p.learnState.load(), LearnState::listening);
    EXPECT_TRUE (p.isTimerRunning());

    host.play (383999);
    EXPECT_FALSE (p.canFinishLearn());
    EXPECT_LT (p.getListenProgress(), 1.0f);
    p.timerCallback();
    EXPECT_EQ (p.learnState.load(), LearnState::listening);
    EXPECT_FALSE (p.finishLearn());
    EXPECT_EQ (p.learnState.load(), LearnState::listening);

    host.play (1);
    EXPECT_TRUE (p.canFinishLearn());
    EXPECT_EQ (p.getListenProgress(), 1.0f);
    p.timerCallback();
    EXPECT_EQ (p.learnState.load(), LearnState::idle);
    EXPECT_EQ (p.learnGeneration.load(), 1);
    EXPECT_EQ (p.getListenProgress(), 0.0f);
    EXPECT_FALSE (p.isTimerRunning());
    EXPECT_EQ (p.getAnalysedName(), juce::String::fromUTF8 ("Learned from playback \xc2\xb7 0:08"));

    ASSERT_TRUE (waitForAnalysis (p));
    EXPECT_EQ (p.sourceState.load(), SourceState::ready);
    EXPECT_FALSE (p.correctionActive.load());
    const auto report = p.getBandReport();
    for (size_t i = 0; i < (size_t) Processor::numBands; ++i)
        EXPECT_NEAR (report.source.width[i], 0.5f, 0.15f) << i;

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
        EXPECT_EQ (host.p.listenSeconds.load(), c.captures ? (float) (blockSize / rate) : 0.0f);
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
    EXPECT_EQ (p.learnState.load(), LearnState::listening);

    host.head.playing = true;
    host.playSeconds (1.0);
    EXPECT_TRUE (p.transportRunning.load());
    EXPECT_NEAR (p.listenSeconds.load(), 3.0f, 0.022f);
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
        EXPECT_EQ (p.learnState.load(), LearnState::idle);
        EXPECT_EQ (p.listenSeconds.load(), 0.0f);
        EXPECT_FALSE (p.transportRunning.load());
        EXPECT_NE (p.sourceState.load(), SourceState::analysing);
        EXPECT_EQ (p.learnGeneration.load(), 0);
        EXPECT_TRUE (p.getAnalysedName().isEmpty());
    }
    {
        Host host;
        auto& p = host.p;
        p.startLearn();
        host.playSeconds (8.0);
        p.stopLearn();
        EXPECT_EQ (p.learnState.load(), LearnState::idle);
        EXPECT_EQ (p.learnGeneration.load(), 1);
        EXPECT_NE (p.sourceState.load(), SourceState::none);
        EXPECT_TRUE (p.getAnalysedName().endsWith ("0:08"));
        ASSERT_TRUE (waitForAnalysis (p));
        EXPECT_TRUE (p.getBandReport().hasSource);
    }
}

// A full buffer asks the learn service to finish, and capture stops at the end.
TEST (Learning, FullBufferFinishesTheLearn)
{
    Host host;
    auto& p = host.p;
    p.startLearn();
    host.playSeconds (10.0); // no service meanwhile
    EXPECT_EQ (p.listenSeconds.load(), 9.0f);
    EXPECT_TRUE (p.learnStatus().bufferFull.load());

    p.timerCallback();
    EXPECT_EQ (p.learnState.load(), LearnState::idle);
    EXPECT_TRUE (p.getAnalysedName().endsWith ("0:09"));
    ASSERT_TRUE (waitForAnalysis (p));
    EXPECT_EQ (p.sourceState.load(), SourceState::ready);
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
        EXPECT_EQ (p.learnState.load(), c.keeps ? LearnState::listening : LearnState::idle);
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
    p.profileLookup = nullptr;
    EngineTestSupport::editState (p, [] (juce::XmlElement& profile) {
        profile.setAttribute ("kitId", "com.example.gone");
        profile.setAttribute ("profileId", "gone");
        profile.setAttribute ("profileName", "GONE");
    });
    ASSERT_TRUE (p.profileMissing.load());
    p.startLearn();
    EXPECT_EQ (p.learnState.load(), LearnState::idle);
    p.analyseFile (file);
    EXPECT_NE (p.sourceState.load(), SourceState::analysing);
    EXPECT_EQ (p.getAnalysedName(), juce::String());

    p.removeSource();
    EXPECT_FALSE (p.profileMissing.load());
    EXPECT_EQ (p.getCurrentLabels().profileName, p.builtInLabels.profileName);
    p.startLearn();
    EXPECT_EQ (p.learnState.load(), LearnState::listening);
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
    EXPECT_EQ (p.learnState.load(), LearnState::listening);
    ASSERT_TRUE (p.finishLearn());
    p.removeSource(); // analysing: ignored
    ASSERT_TRUE (waitForAnalysis (p));
    EXPECT_TRUE (p.getBandReport().hasSource);
    host.play (blockSize);
    ASSERT_TRUE (p.correctionActive.load());

    p.removeSource();
    const auto report = p.getBandReport();
    EXPECT_FALSE (report.hasSource);
    EXPECT_NE (p.sourceState.load(), SourceState::ready);
    EXPECT_TRUE (p.getAnalysedName().isEmpty());
    for (size_t i = 0; i < (size_t) Processor::numBands; ++i)
    {
        EXPECT_EQ (report.requests.tone[i], 0.0f);
        EXPECT_EQ (report.requests.width[i], 0.0f);
        EXPECT_FALSE (report.source.valid[i]);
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
    EngineTestSupport::setAmount (p, 100.0f);
    p.startLearn();
    host.playSeconds (8.0);
    ASSERT_TRUE (p.finishLearn());
    ASSERT_TRUE (waitForAnalysis (p));
    ASSERT_FALSE (p.correctionActive.load());
    ASSERT_TRUE (savedStateHasCorrection (p)); // handed over, not taken yet

    p.removeSource();
    EXPECT_FALSE (savedStateHasCorrection (p));
    for (int block = 0; block < 3; ++block)
    {
        host.play (blockSize);
        EXPECT_FALSE (p.correctionActive.load()) << block;
    }
    for (size_t i = 0; i < (size_t) Processor::numBands; ++i)
    {
        EXPECT_EQ (p.appliedToneDb[i].load(), 0.0f) << i;
        EXPECT_EQ (p.appliedWidthDb[i].load(), 0.0f) << i;
    }
}

// A host may prepare on a thread of its own at the moment the learn service
// finishes the learn: one of the two ends the learn, neither touches the
// capture the other is moving, and the processor stays usable.
TEST (Learning, PrepareOnTheHostsThreadWhileALearnFinishes)
{
    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE (round);
        Host host;
        auto& p = host.p;
        p.startLearn();
        host.playSeconds (8.0);
        ASSERT_TRUE (p.canFinishLearn());

        std::thread preparing ([&] { p.prepareToPlay (44100.0, blockSize); });
        const bool finished = p.finishLearn();
        preparing.join();

        EXPECT_EQ (p.learnState.load(), LearnState::idle);
        EXPECT_EQ (p.learnGeneration.load(), finished ? 1 : 0);
        if (finished)
        {
            ASSERT_TRUE (waitForAnalysis (p));
            EXPECT_EQ (p.sourceState.load(), SourceState::ready);
        }
        host.play (blockSize);
    }
}
