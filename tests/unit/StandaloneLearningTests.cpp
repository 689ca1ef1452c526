// The standalone app plays its input through juce::AudioProcessorPlayer, whose
// play head reports a position that is never playing. The app learns from
// that input all the same; a plug-in behind the same play head does not.
#include "AudioFileTestSupport.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 512;

    // A processor made as JUCE's wrapper of the given type makes it.
    std::unique_ptr<VellmoorAudioProcessor> makeProcessorFor (juce::AudioProcessor::WrapperType type)
    {
        // JUCE's AudioProcessor constructor copies this setting into wrapperType, so it has to be
        // set before the processor is made; setting it afterwards would not change an existing
        // one.
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        auto processor = std::make_unique<VellmoorAudioProcessor>();
        // Put back to undefined so that processors made later do not inherit this case's wrapper
        // type.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return processor;
    }

    // The smallest audio device the player accepts: stereo in and out.
    struct StereoDevice : juce::AudioIODevice
    {
        StereoDevice() : juce::AudioIODevice ("test", "test") {}
        juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
        juce::StringArray getInputChannelNames() override { return { "L", "R" }; }
        juce::Array<double> getAvailableSampleRates() override { return { rate }; }
        juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
        int getDefaultBufferSize() override { return blockSize; }
        // An empty string is JUCE's way of reporting that the device opened without error.
        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
        void close() override {}
        bool isOpen() override { return true; }
        void start (juce::AudioIODeviceCallback*) override {}
        void stop() override {}
        bool isPlaying() override { return true; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return blockSize; }
        double getCurrentSampleRate() override { return rate; }
        int getCurrentBitDepth() override { return 32; }
        // A bit mask, not a count: 3 is binary 11, which marks channels 0 and 1 as active.
        juce::BigInteger getActiveOutputChannels() const override { return 3; }
        juce::BigInteger getActiveInputChannels() const override { return 3; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }
    };

    // Plays `seconds` of a stereo tone as the device's input through the player.
    void playInput (juce::AudioProcessorPlayer& player, double seconds)
    {
        juce::AudioBuffer<float> input (2, blockSize), output (2, blockSize);
        const float* inputs[] = { input.getReadPointer (0), input.getReadPointer (1) };
        float* outputs[] = { output.getWritePointer (0), output.getWritePointer (1) };
        // Whole blocks only, so the length rounds up: 8.2 s is 361620 samples, which takes 707
        // blocks or 361984 samples.
        for (juce::int64 start = 0; start < (juce::int64) (seconds * rate); start += blockSize)
        {
            // The phase runs on from start + i, so the tone has no jump at block edges; adding ch
            // shifts the second channel by one radian, so the two channels differ.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    input.setSample (ch, i, 0.3f * (float) std::sin (0.03 * (double) (start + i) + ch));
            player.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, blockSize, {});
        }
    }
}

// Both cases go through the same player, device and input, so the wrapper type alone decides the
// outcome.
TEST (StandaloneLearning, TheAppLearnsFromItsInputWhereAStoppedHostDoesNot)
{
    struct Case
    {
        const char* name;
        juce::AudioProcessor::WrapperType wrapper;
        bool learns;
    };
    const Case cases[] = {
        { "standalone app", juce::AudioProcessor::wrapperType_Standalone, true },
        { "VST3 with a stopped transport", juce::AudioProcessor::wrapperType_VST3, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeProcessorFor (c.wrapper);
        // Without the right type both cases would test the same kind of processor, so stop here if
        // it did not take.
        ASSERT_EQ (processor->wrapperType, c.wrapper);
        StereoDevice device;
        juce::AudioProcessorPlayer player;
        // The player does not own the processor. It is declared after it and so destroyed first,
        // even when an ASSERT leaves the test early.
        player.setProcessor (processor.get());
        // Passes the device's rate and block size to the player, which prepares the processor with
        // them; this must come before any block is played.
        player.audioDeviceAboutToStart (&device);

        processor->startLearn();
        playInput (player, 8.2);
        // One check covers both cases: the app must reach 8 s, the plug-in must stay below it.
        EXPECT_EQ (processor->listenSeconds.load() >= 8.0f, c.learns);

        // The learn service finishes the learn on the message thread.
        processor->timerCallback();
        if (c.learns)
        {
            EXPECT_EQ (processor->learnState.load(), LearnState::idle);
            // The learn state is already idle here, but the analysis may still be running, so wait
            // for it before reading its outcome.
            ASSERT_TRUE (AudioFileTestSupport::waitForAnalysis (*processor));
            EXPECT_EQ (processor->sourceState.load(), SourceState::ready);
            EXPECT_NE (processor->sourceState.load(), SourceState::failed);
        }
        else
        {
            EXPECT_EQ (processor->learnState.load(), LearnState::listening) << "still waiting for the transport";
            processor->stopLearn();
        }

        // Stop playback and detach the processor while it still exists; it is freed at the end of
        // this pass.
        player.audioDeviceStopped();
        player.setProcessor (nullptr);
    }
}
