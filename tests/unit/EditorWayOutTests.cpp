// Every screen that stops the user has a way on, driven through the window
// as a user drives it: a missing kit heals when the kit arrives and offers
// the kit browser, a file that cannot be read says which and why and offers
// LEARN and another file, a bounce can be loaded from the idle screen, and
// the standalone app's muted input is named while a learn waits for it.
#include "WindowedEditorFixture.h"
#include "AudioFileTestSupport.h"
#include "KitTestSupport.h"
#include "plugin/PluginEntry.h"

#include <cmath>
#include <optional>

namespace
{
    using Screen = VellmoorAudioProcessorEditor::Screen;

    struct WindowedWayOut : WindowedEditorFixture
    {
        WindowedWayOut()
        {
            library->setRoot (root.get());
            processor->profileLookup = KitLibrary::sharedLookup();
        }

        ~WindowedWayOut() override
        {
            if (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->exitModalState (0);
            editor.reset();
            processor.reset();
            library->setRoot (KitLibrary::defaultRoot());
        }

        void clickOn (juce::Component& c)
        {
            ASSERT_TRUE (c.isShowing()) << c.getName();
            clickAt (c);
        }

        // A project saved with kit com.test.heal's profile p2 and a measured
        // bounce, reopened where that kit is not installed.
        void restoreProjectOfMissingKit()
        {
            auto labels = processor->builtInLabels;
            labels.kitId = "com.test.heal";
            labels.kitName = "HEAL KIT";
            labels.kitVersion = "1.0";
            labels.profileId = "p2";
            labels.profileName = "Profile 2";
            juce::String error;
            ASSERT_TRUE (processor->selectProfile (processor->builtInProfile, labels, error)) << error;
            processor->analyseFile (writeBounce ("Final mix.wav", 3.0));
            ASSERT_TRUE (analysisEnds());
            ASSERT_EQ (processor->sourceState.load(), SourceState::ready);

            juce::MemoryBlock saved;
            processor->getStateInformation (saved);
            processor->setStateInformation (saved.getData(), (int) saved.getSize());
        }

        juce::File writeBounce (const juce::String& name, double seconds)
        {
            const auto file = files / name;
            EXPECT_TRUE (AudioFileTestSupport::writeAudio (file, AudioFileTestSupport::noiseWithWidth ((int) (seconds * 44100.0), 0.3f, 0.05f),
                                                    44100.0));
            return file;
        }

        // Installs as the kit browser does: on a worker, then the library
        // rescans and tells its listeners on the message thread.
        KitLibrary::InstallOutcome::Status install (const juce::File& archive)
        {
            std::optional<KitLibrary::InstallOutcome> outcome;
            library->installAsync (archive, false, [&outcome] (const KitLibrary::InstallOutcome& o) { outcome = o; });
            EXPECT_TRUE (KitTest::waitFor ([&outcome] { return outcome.has_value(); }));
            pump();
            return outcome.has_value() ? outcome->status : KitLibrary::InstallOutcome::Status::failed;
        }

        bool analysisEnds()
        {
            return KitTest::waitFor ([this] { return processor->sourceState.load() != SourceState::analysing; });
        }

        juce::SharedResourcePointer<KitLibrary> library;
        KitTest::TempFolder root, files;
    };
}

TEST_F (WindowedWayOut, MissingKitHealsWhenTheKitArrivesAndKeepsTheRestoredCorrection)
{
    restoreProjectOfMissingKit();
    ASSERT_TRUE (processor->profileMissing.load());
    const auto restored = processor->getBandReport().requests;
    step();
    EXPECT_EQ (editor->getScreen(), Screen::kitMissing);

    // The pill keeps naming the saved profile, although its kit is unknown.
    EXPECT_TRUE (editor->kitPill.showsProfile);
    EXPECT_EQ (editor->kitPill.shownNames(), std::make_pair (juce::String ("HEAL KIT"), juce::String ("Profile 2")));

    // The screen's way out opens the kit browser.
    EXPECT_TRUE (editor->browseKitsButton.isVisible());
    EXPECT_FALSE (editor->learnButton.isVisible());
    clickOn (editor->browseKitsButton);
    EXPECT_TRUE (editor->kitBrowser.isVisible());

    // A version of the kit without the saved profile heals nothing.
    const auto early = KitTest::Kit::make ("com.test.heal", "Heal Kit", "1.0", 1).writeArchive (files / "early.vkit");
    ASSERT_EQ (install (early), KitLibrary::InstallOutcome::Status::installed);
    ASSERT_EQ (library->getProfileCount ("com.test.heal"), 1);
    step();
    EXPECT_TRUE (processor->profileMissing.load());
    EXPECT_EQ (editor->getScreen(), Screen::kitMissing);
    EXPECT_EQ (editor->kitPill.shownNames().second, "Profile 2");

    // The version that has it: the profile comes back into use with the
    // installed kit's labels, and the correction stays as it was restored.
    const auto full = KitTest::Kit::make ("com.test.heal", "Heal Kit", "1.1", 3).writeArchive (files / "full.vkit");
    ASSERT_EQ (install (full), KitLibrary::InstallOutcome::Status::updated);
    EXPECT_FALSE (processor->profileMissing.load());
    step();
    EXPECT_NE (editor->getScreen(), Screen::kitMissing);
    const auto labels = processor->getCurrentLabels();
    EXPECT_EQ (labels.kitName, "Heal Kit");
    EXPECT_EQ (labels.kitVersion, "1.1");
    EXPECT_EQ (labels.profileName, "Profile 2");
    EXPECT_EQ (processor->getBandReport().requests.tone, restored.tone);
    EXPECT_EQ (processor->getBandReport().requests.width, restored.width);
    EXPECT_EQ (editor->kitPill.shownNames(), std::make_pair (juce::String ("Heal Kit"), juce::String ("Profile 2")));
    EXPECT_FALSE (editor->browseKitsButton.isVisible());
}

TEST_F (WindowedWayOut, KitInstalledWhileTheWindowWasClosedHealsWhenItOpens)
{
    editor.reset();
    restoreProjectOfMissingKit();
    ASSERT_TRUE (processor->profileMissing.load());
    const auto archive = KitTest::Kit::make ("com.test.heal", "Heal Kit", "1.0", 2).writeArchive (files / "kit.vkit");
    ASSERT_EQ (library->installNow (archive, false).status, KitLibrary::InstallOutcome::Status::installed);
    library->rescan();
    pump();
    ASSERT_TRUE (processor->profileMissing.load()) << "nothing listens while the window is closed";

    openEditor();
    EXPECT_FALSE (processor->profileMissing.load());
    EXPECT_EQ (editor->getScreen(), Screen::ready);
}

TEST_F (WindowedWayOut, CannotReadNamesTheFileAndWhyAndLeavesOnLearnOrAProfileChange)
{
    const auto notAudio = files / "notes for the mix.wav";
    notAudio.replaceWithText ("these are not samples");

    editor->filesDropped ({ notAudio.getFullPathName() }, 500, 300);
    ASSERT_TRUE (analysisEnds());
    step (40.0);
    ASSERT_EQ (editor->getScreen(), Screen::cannotRead);
    EXPECT_EQ (editor->unreadFile(), std::make_pair (juce::String ("notes for the mix.wav"), juce::String ("not a readable audio file")));
    EXPECT_TRUE (editor->learnButton.isVisible());
    EXPECT_TRUE (editor->chooseFileButton.isVisible());
    EXPECT_FALSE (editor->learnButton.getBounds().intersects (editor->chooseFileButton.getBounds()));

    // LEARN leaves the screen, and cancelling the learn does not bring it back.
    clickOn (editor->learnButton);
    EXPECT_EQ (editor->getScreen(), Screen::waitingForPlay);
    clickOn (editor->cancelButton);
    EXPECT_EQ (editor->getScreen(), Screen::idle);

    // Choosing a profile leaves it too.
    editor->filesDropped ({ notAudio.getFullPathName() }, 500, 300);
    ASSERT_TRUE (analysisEnds());
    step (40.0);
    ASSERT_EQ (editor->getScreen(), Screen::cannotRead);
    juce::String error;
    ASSERT_TRUE (processor->selectProfile (processor->builtInProfile, processor->builtInLabels, error)) << error;
    step();
    EXPECT_EQ (editor->getScreen(), Screen::idle);

    // So does a bounce that can be read.
    editor->filesDropped ({ notAudio.getFullPathName() }, 500, 300);
    ASSERT_TRUE (analysisEnds());
    step (40.0);
    ASSERT_EQ (editor->getScreen(), Screen::cannotRead);
    editor->filesDropped ({ writeBounce ("mix.wav", 3.0).getFullPathName() }, 500, 300);
    EXPECT_EQ (editor->getScreen(), Screen::analysing);
    ASSERT_TRUE (analysisEnds());
    step (40.0);
    step (1400.0);
    EXPECT_EQ (editor->getScreen(), Screen::ready);
}

// A dropped file that is not there is named too, and another profile leaves it.
TEST_F (WindowedWayOut, AMissingDroppedFileIsNamedAndAProfileChangeLeavesIt)
{
    const auto gone = files / "moved away.wav";
    editor->filesDropped ({ gone.getFullPathName() }, 500, 300);
    ASSERT_EQ (editor->getScreen(), Screen::cannotRead);
    EXPECT_EQ (editor->unreadFile(), std::make_pair (juce::String ("moved away.wav"), juce::String ("no such file")));

    auto labels = processor->builtInLabels;
    labels.profileId = "another";
    juce::String error;
    ASSERT_TRUE (processor->selectProfile (processor->builtInProfile, labels, error)) << error;
    step();
    EXPECT_EQ (editor->getScreen(), Screen::idle);
}

// The reason the screen gives, for each kind of file that cannot be measured.
TEST_F (WindowedWayOut, FailedFileAnalysisKeepsItsReason)
{
    const auto shortBounce = writeBounce ("short.wav", 1.0);
    const auto text = files / "text.flac";
    text.replaceWithText ("not audio");
    const auto cut = writeBounce ("cut.wav", 3.0);
    {
        // Half the samples go; the header still declares three seconds.
        juce::MemoryBlock bytes;
        ASSERT_TRUE (cut.loadFileAsData (bytes));
        ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize() / 2));
    }

    const struct
    {
        juce::File file;
        const char* reason;
    } table[] = {
        { files / "gone.wav", "no such file" },
        { text, "not a readable audio file" },
        { shortBounce, "the file is shorter than two seconds" },
        { cut, "the file is cut short (its header declares more audio than it holds)" },
    };

    for (const auto& row : table)
    {
        processor->performAnalysis (row.file);
        EXPECT_EQ (processor->sourceState.load(), SourceState::failed) << row.reason;
        EXPECT_EQ (processor->getAnalysisFailure(), row.reason);
    }

    processor->startLearn();
    EXPECT_NE (processor->sourceState.load(), SourceState::failed) << "a new learn leaves the failure behind";
    EXPECT_EQ (processor->getAnalysisFailure(), "");
    processor->cancelLearn();
}

TEST_F (WindowedWayOut, LoadSourceOnTheIdleScreenOpensAFileChooser)
{
    step();
    ASSERT_EQ (editor->getScreen(), Screen::idle);
    EXPECT_TRUE (editor->loadButton.isVisible());
    EXPECT_TRUE (editor->loadButton.isEnabled());
    EXPECT_EQ (editor->loadButton.getTooltip(), "Load a bounce of your track");
    EXPECT_TRUE (Geo::screen.contains (editor->loadButton.getBounds().toFloat()));

    clickOn (editor->loadButton);
    pump (100);
    // Without a desktop's own dialog, JUCE's chooser opens as a modal window.
    auto* modal = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (modal, nullptr);
    EXPECT_NE (dynamic_cast<juce::FileChooserDialogBox*> (modal), nullptr);
    modal->exitModalState (0);
    pump();

    processor->learnState = LearnState::listening;
    step();
    EXPECT_FALSE (editor->loadButton.isVisible());
    processor->learnState = LearnState::idle;
}

// A dropped bounce is shown as a learn is: the steps tick off one by one,
// then the ready screen with its toast.
TEST_F (WindowedWayOut, DroppedBounceShowsTheAnalysisStepsAndTheToast)
{
    using Mark = VellmoorAudioProcessorEditor::StepMark;
    const auto start = nowMs;
    editor->filesDropped ({ writeBounce ("mix.wav", 3.0).getFullPathName() }, 500, 300);
    EXPECT_EQ (editor->getScreen(), Screen::analysing);
    ASSERT_TRUE (analysisEnds());

    step (100.0);
    EXPECT_EQ (editor->getScreen(), Screen::analysing);
    EXPECT_EQ (editor->stepMarks()[0], Mark::tick);
    EXPECT_FALSE (editor->showsSource()) << "the result waits for its steps";

    nowMs = start + 1349.0;
    step();
    EXPECT_EQ (editor->getScreen(), Screen::analysing);
    EXPECT_EQ (editor->stepMarks()[3], Mark::tick);

    step (1.0);
    EXPECT_EQ (editor->getScreen(), Screen::ready);
    EXPECT_TRUE (editor->showsSource());
    EXPECT_EQ (editor->analysisHold().toastEnd(), nowMs + 2600.0) << "the toast shows";
}

// The standalone app mutes its input until the user unmutes it: meanwhile
// the waiting screen says so and where to unmute it, instead of asking for
// a track it cannot hear.
TEST_F (EditorFixture, WaitingScreenSaysWhileTheAppMutesItsInput)
{
    auto& ui = openEditor();
    bool muted = true;
    ui.inputMuted = [&muted] { return muted; };
    ui.learnButton.onClick();
    ASSERT_EQ (ui.getScreen(), Screen::waitingForPlay);
    EXPECT_TRUE (ui.showsInputMuted());
    const auto mutedLook = render();

    muted = false;
    const auto repaints = ui.fullRepaintCount();
    step (40.0);
    EXPECT_FALSE (ui.showsInputMuted());
    EXPECT_GT (ui.fullRepaintCount(), repaints) << "unmuting repaints the screen";
    const auto unmutedLook = render();

    // The title and caption rows differ; the level bars above them are left out.
    const auto tops = VellmoorAudioProcessorEditor::layOut (VellmoorAudioProcessorEditor::linesFor (Screen::waitingForPlay));
    int differing = 0;
    for (int y = (int) tops[1]; y < (int) (tops[2] + 11.0f); ++y)
        for (int x = 300; x < 870; ++x)
            differing += mutedLook.getPixelAt (x, y) != unmutedLook.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 200);

    // Not learning, nothing is said about the input.
    muted = true;
    processor->cancelLearn();
    step (40.0);
    EXPECT_FALSE (ui.showsInputMuted());
}

// Only the standalone app's editor asks the app about its input.
TEST (EditorInputMute, OnlyTheStandaloneEditorWatchesTheInput)
{
    for (const auto wrapper : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone })
    {
        // As each wrapper creates its processor.
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        auto* ui = dynamic_cast<VellmoorAudioProcessorEditor*> (editor.get());
        ASSERT_NE (ui, nullptr);
        EXPECT_EQ ((bool) ui->inputMuted, wrapper == juce::AudioProcessor::wrapperType_Standalone);
        if (ui->inputMuted)
        {
            EXPECT_FALSE (ui->inputMuted()) << "no app window: nothing is muted";
        }
    }
}

// A bundled kit installed in the background is announced in the window once.
TEST_F (WindowedWayOut, TheFirstBundledKitIsAnnouncedOnce)
{
    KitTest::TempFolder bundled;
    KitTest::Kit::make ("com.test.bundled", "Bundled Kit", "1.0").writeArchive (bundled / "kit.vkit");
    KitLibrary::setBundledKitsDir (bundled.get());
    ASSERT_EQ (library->installBundledKitsNow(), 1);
    library->rescan(); // as the background installation ends: the library tells its listeners
    pump();
    KitLibrary::setBundledKitsDir ({});

    EXPECT_TRUE (editor->getArrivalText().startsWith ("Bundled Kit is installed")) << editor->getArrivalText();
    EXPECT_GT (editor->getArrivalEnd(), nowMs);
    const auto shown = render();
    step (5000.0);
    const auto gone = render();
    // The toast's dark pill near the screen's bottom, then the screen as it was.
    const juce::Point<int> inPill ((int) Geo::screen.getCentreX() + 100, (int) Geo::screen.getBottom() - 52); // above its text
    EXPECT_LT (shown.getPixelAt (inPill.x - 100, inPill.y).getBrightness() + 0.05f,
               gone.getPixelAt (inPill.x - 100, inPill.y).getBrightness());

    library->rescan();
    pump();
    EXPECT_LE (editor->getArrivalEnd(), nowMs) << "not announced again";
}
