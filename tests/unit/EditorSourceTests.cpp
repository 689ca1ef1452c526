// The editor driving the engine: a bounce dropped on the window is analysed,
// an unusable file says so, and the learn, cancel, remove and bypass controls
// reach the processor.
#include "EditorFixture.h"

#include <cmath>

namespace
{
    using Screen = VellmoorAudioProcessorEditor::Screen;

    // Drives the editor against a real processor: a test writes a bounce into the fixture's own
    // folder, drops it on the window, waits for the analysis to end and then compares the
    // processor's state with the screen shown. Clicks are made by calling a button's onClick
    // directly, so no mouse position is involved. Time in the editor moves through step(), while
    // the analysis takes real time, which is why waiting for it has its own method.
    struct SourceFixture : EditorFixture
    {
        SourceFixture() { folder.createDirectory(); }
        ~SourceFixture() override
        {
            // The editor goes first because it refers to the processor. Both are gone before the
            // folder is deleted, so neither is still at work on a file in it.
            editor.reset();
            processor.reset();
            folder.deleteRecursively();
        }

        // Writes a 16-bit stereo file at 44100 Hz; 3.0 seconds make 132300 samples per channel.
        // Both channels share a tone of about 140 Hz and each adds noise of its own, so the file
        // has content common to both sides as well as a difference between them. The peak stays
        // near 0.35, well below clipping.
        juce::File writeBounce (const juce::String& name, double seconds)
        {
            const auto file = folder.getChildFile (name);
            juce::WavAudioFormat wav;
            // The writer takes over the stream made here and deletes it. It is itself destroyed as
            // the method returns, which completes the file before the caller uses it.
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 16, {}, 0));
            EXPECT_NE (writer, nullptr);
            juce::AudioBuffer<float> buffer (2, (int) (seconds * 44100.0));
            // The fixed seed gives the same noise on every run.
            juce::Random random (7);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto tone = 0.3f * (float) std::sin (0.02 * i);
                buffer.setSample (0, i, tone + 0.1f * (random.nextFloat() - 0.5f));
                buffer.setSample (1, i, tone + 0.1f * (random.nextFloat() - 0.5f));
            }
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
            return file;
        }

        // Lets the analysis thread finish and its results reach the editor.
        bool waitForAnalysis()
        {
            // Up to 1000 turns of 10 ms, about ten seconds, before the wait gives up and returns
            // false.
            for (int i = 0; i < 1000; ++i)
            {
                // The state is read once per turn, so both comparisons see the same value. A
                // failure ends the wait too, so true means only that the analysis is over and the
                // caller still has to check how.
                if (const auto s = processor->sourceState.load(); s == SourceState::ready || s == SourceState::failed)
                {
                    step (40.0);
                    return true;
                }
                // Messages are dispatched while waiting, so anything posted to the message thread
                // can arrive; a plain sleep would hold it up.
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            }
            return false;
        }

        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("solivan-editor-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    };
}

TEST_F (SourceFixture, DroppedBounceIsAnalysedAndCanBeRemovedAgain)
{
    auto& ui = openEditor();
    const auto bounce = writeBounce ("Mix v3.wav", 3.0);

    ui.fileDragEnter ({ bounce.getFullPathName() }, 500, 300);
    ASSERT_EQ (ui.getScreen(), Screen::dropHover);
    ui.filesDropped ({ bounce.getFullPathName() }, 500, 300);
    ASSERT_TRUE (waitForAnalysis());
    step (1400.0); // past the analysis steps a bounce shows as a learn does

    EXPECT_EQ (processor->sourceState.load(), SourceState::ready);
    EXPECT_EQ (ui.getScreen(), Screen::ready);
    EXPECT_EQ (ui.getSourceName(), "Mix v3.wav");
    EXPECT_TRUE (ui.removeButton.isVisible());
    EXPECT_GT (ui.removeButton.getX(), 100) << "after the source name";

    setAmount (100.0f);
    step (40.0);
    EXPECT_TRUE (ui.readoutTexts()[0].endsWith (" dB"));
    EXPECT_NE (ui.readoutTexts()[0], "0.0 dB") << "a full correction of a measured source";

    // No time is stepped between the two clicks, so the question raised by the first is still open
    // when the second answers it.
    ui.removeButton.onClick();
    EXPECT_EQ (ui.getScreen(), Screen::ready) << "the first click asks";
    ui.removeButton.onClick();
    EXPECT_EQ (ui.getScreen(), Screen::idle);
    EXPECT_FALSE (ui.removeButton.isVisible());
    EXPECT_EQ (ui.readoutTexts()[0], juce::String::fromUTF8 ("\xe2\x80\x94"));
}

TEST_F (SourceFixture, UnusableBounceShowsCannotReadUntilTheNextLearn)
{
    auto& ui = openEditor();
    // The file exists and has an audio file's extension, so only its content can make the analysis
    // fail.
    const auto notAudio = folder.getChildFile ("notes.wav");
    notAudio.replaceWithText ("these are not samples");

    ui.filesDropped ({ notAudio.getFullPathName() }, 500, 300);
    ASSERT_TRUE (waitForAnalysis());
    EXPECT_EQ (processor->sourceState.load(), SourceState::failed);
    EXPECT_EQ (ui.getScreen(), Screen::cannotRead);

    ui.learnButton.onClick();
    EXPECT_EQ (ui.getScreen(), Screen::waitingForPlay);
    ui.cancelButton.onClick();
    EXPECT_NE (ui.getScreen(), Screen::waitingForPlay);
    EXPECT_EQ (processor->learnState.load(), LearnState::idle);
}

TEST_F (SourceFixture, LearnAndCancelFollowTheProcessor)
{
    auto& ui = openEditor();
    ui.learnButton.onClick();
    EXPECT_EQ (processor->learnState.load(), LearnState::listening);
    EXPECT_EQ (ui.getScreen(), Screen::waitingForPlay);
    EXPECT_TRUE (ui.cancelButton.isVisible());
    EXPECT_FALSE (ui.stopButton.isEnabled()) << "nothing heard yet";

    ui.cancelButton.onClick();
    EXPECT_EQ (processor->learnState.load(), LearnState::idle);
    EXPECT_EQ (ui.getScreen(), Screen::idle);
    EXPECT_TRUE (ui.learnButton.isVisible());
}

TEST_F (SourceFixture, BypassButtonTogglesTheHostParameterInOneGesture)
{
    auto& ui = openEditor();
    auto* bypass = processor->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    // Counts gestures and ignores values. A host relies on each begin having its end, so the two
    // are counted apart.
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
        int begins = 0, ends = 0;
    } counter;
    bypass->addListener (&counter);

    ui.bypassButton.onClick();
    EXPECT_GE (bypass->getValue(), 0.5f);
    EXPECT_TRUE (ui.showsBypassed());
    EXPECT_TRUE (ui.bypassButton.on);

    ui.bypassButton.onClick();
    EXPECT_LT (bypass->getValue(), 0.5f);
    EXPECT_FALSE (ui.bypassButton.on);

    // The counter is a local and the processor outlives it, so it has to be taken off before the
    // test returns.
    bypass->removeListener (&counter);
    // Two clicks, one on and one off, give two begins and two ends: each click is one whole
    // gesture.
    EXPECT_EQ (counter.begins, 2);
    EXPECT_EQ (counter.ends, 2);
}
