// Small faults a user meets in the window: the value AMOUNT shows, readouts
// while bypassed, and where the kit file chooser opens.
#include "WindowedEditorFixture.h"
#include "AudioFileTestSupport.h"

namespace
{
    // The darkest pixel of an area: the ink of the text drawn there.
    float darkestIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        float darkest = 1.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                darkest = juce::jmin (darkest, image.getPixelAt (x, y).getBrightness());
        return darkest;
    }

    juce::FileBrowserComponent* findBrowserIn (juce::Component& c)
    {
        if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (&c))
            return b;
        for (auto* child : c.getChildren())
            if (auto* b = findBrowserIn (*child))
                return b;
        return nullptr;
    }

    struct WindowedSmallFaults : WindowedEditorFixture {};
}

// The knob's text and the typed entry show what AMOUNT is, halves rounded
// away from zero, as a user reads a value.
TEST (EditorAmountText, ShowsTheNearestWholeValueHalvesAwayFromZero)
{
    const struct
    {
        float raw;
        int shown;
    } table[] = { { 73.5f, 74 }, { 72.5f, 73 }, { 0.5f, 1 }, { 0.49f, 0 }, { 0.4f, 0 },
                  { 99.5f, 100 }, { 100.0f, 100 }, { 60.0f, 60 }, { 73.4f, 73 } };
    for (const auto& row : table)
    {
        EXPECT_EQ (VellmoorAudioProcessorEditor::shownAmount (row.raw), row.shown) << row.raw;
        // As the knob draws it, from the fraction the editor keeps.
        EXPECT_EQ (VellmoorAudioProcessorEditor::shownAmount (row.raw * 0.01f * 100.0f), row.shown) << row.raw;
    }
}

TEST_F (WindowedSmallFaults, TypedHalfShowsWhatItSet)
{
    setAmount (73.5f);
    step();
    editor->openAmountEntry();
    EXPECT_EQ (editor->amountEntry.getText(), "74");
    editor->closeAmountEntry (false);
}

// Bypassed, the correction is not heard, so its readouts dim.
TEST_F (WindowedSmallFaults, ReadoutsDimWhileBypassed)
{
    processor->sourceState = SourceState::ready;
    setAmount (50.0f);
    step();
    const juce::Rectangle<int> toneValue (300, 520, 60, 24);
    const auto heard = darkestIn (render(), toneValue);

    processor->getBypassParameter()->setValueNotifyingHost (1.0f);
    step();
    ASSERT_TRUE (editor->showsBypassed());
    const auto bypassed = darkestIn (render(), toneValue);
    EXPECT_LT (heard, 0.3f) << "the value in full ink";
    EXPECT_GT (bypassed, heard + 0.3f) << "dimmed";
}

// Without a Downloads folder the kit chooser opens in the home folder, with
// no file name typed in for the user to clear.
TEST_F (WindowedSmallFaults, KitChooserOpensWhereThereIsAFolder)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    ASSERT_FALSE (home.getChildFile ("Downloads").exists()) << "the tests' own home folder";
    editor->kitBrowser.open();
    editor->kitBrowser.clickAt ({ 300.0f, 430.0f }); // the drop zone
    pump (100);
    auto* modal = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (modal, nullptr);
    auto* browser = findBrowserIn (*modal);
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getRoot(), home);
    EXPECT_NE (browser->getSelectedFile (0), home.getChildFile ("Downloads"));
    modal->exitModalState (0);
    pump();
}

// A learned source cannot be had back, so the footer's cross asks first:
// a second click within three seconds removes it, a late one only asks again.
TEST_F (WindowedSmallFaults, RemovingTheSourceAsksFirst)
{
    const juce::File bounce (juce::File::createTempFile (".wav"));
    ASSERT_TRUE (AudioFileTestSupport::writeAudio (bounce, AudioFileTestSupport::noiseWithWidth (3 * 44100, 0.3f, 0.05f), 44100.0));
    processor->analyseFile (bounce);
    ASSERT_TRUE (AudioFileTestSupport::waitForAnalysis (*processor));
    bounce.deleteFile();
    step();
    ASSERT_TRUE (editor->removeButton.isVisible()) << "a source with a name";
    const auto cross = editor->removeButton.getBounds();

    clickAt (editor->removeButton);
    EXPECT_EQ (processor->sourceState.load(), SourceState::ready) << "one click only asks";
    EXPECT_TRUE (editor->removeButton.asking);
    EXPECT_GT (editor->removeButton.getWidth(), cross.getWidth()) << "the question is written out";
    EXPECT_EQ (editor->removeButton.getX(), cross.getX());

    step (VellmoorAudioProcessorEditor::RemoveButton::askMs + 1.0);
    EXPECT_FALSE (editor->removeButton.asking) << "the question lapses";
    EXPECT_EQ (editor->removeButton.getBounds(), cross);
    clickAt (editor->removeButton);
    EXPECT_EQ (processor->sourceState.load(), SourceState::ready);

    step (500.0);
    clickAt (editor->removeButton);
    EXPECT_EQ (processor->sourceState.load(), SourceState::none) << "the second click removes";
    EXPECT_EQ (editor->getScreen(), VellmoorAudioProcessorEditor::Screen::idle);
}
