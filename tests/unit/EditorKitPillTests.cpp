// The kit pill names the current kit in the header and never grows past its
// limit; names that fit are shown whole.
#include "EditorFixture.h"

#include <thread>

TEST (EditorKitPill, FittingCutsWithDotsOnlyWhenTheTextIsTooWide)
{
    const VellmoorAudioProcessorEditor::Fonts fonts;
    const auto font = fonts.get (10.0f, true, 0.22f);

    EXPECT_EQ (VellmoorAudioProcessorEditor::fitText ("70s SOUL", font, font.getStringWidthFloat ("70s SOUL")),
               "70s SOUL");

    const juce::String longName ("THE GREAT BIG BOOK OF SEVENTIES SOUL AND FUNK");
    const auto cut = VellmoorAudioProcessorEditor::fitText (longName, font, 120.0f);
    EXPECT_TRUE (cut.endsWith ("...")) << cut;
    EXPECT_LE (font.getStringWidthFloat (cut), 120.0f);
    EXPECT_FALSE (cut.dropLastCharacters (3).endsWithChar (' ')) << "trailing spaces are trimmed before the dots";
    EXPECT_TRUE (longName.startsWith (cut.dropLastCharacters (3)));
}

TEST_F (EditorFixture, PillFitsItsNameAndEndsAtTheHeaderButtons)
{
    auto& ui = openEditor();
    const auto nameFont = ui.fonts.get (10.0f, true, 0.22f);

    // The built-in kit: one profile, its name shown whole.
    EXPECT_FALSE (ui.kitPill.showsProfile);
    EXPECT_EQ (ui.kitPill.getRight(), 691);
    EXPECT_GE (ui.kitPill.nameSpace(), nameFont.getStringWidthFloat (processor->currentLabels.kitName));

    // A very long kit name stops the pill at 306 pixels.
    processor->currentLabels.kitId = "com.example.long";
    processor->currentLabels.kitName = juce::String::repeatedString ("VERY LONG KIT NAME ", 6);
    step();
    EXPECT_EQ (ui.kitPill.getWidth(), 306);
    EXPECT_EQ (ui.kitPill.getRight(), 691);
    EXPECT_EQ (ui.pillKey, "com.example.long/" + processor->currentLabels.profileId);
    EXPECT_TRUE (VellmoorAudioProcessorEditor::fitText (processor->currentLabels.kitName, nameFont,
                                                        ui.kitPill.nameSpace()).endsWith ("..."));
}

// A state restore writes the labels under the processor's nameLock on the
// host's thread: the editor copies them under the same lock, so it waits for
// a restore in progress instead of reading a half-written set.
TEST_F (EditorFixture, LabelsAreReadUnderTheirLock)
{
    openEditor();
    juce::WaitableEvent locked, release;
    std::thread restore ([&] {
        const juce::ScopedLock sl (processor->nameLock);
        locked.signal();
        release.wait (300);
        processor->currentLabels.kitName = "RESTORED";
    });
    ASSERT_TRUE (locked.wait (5000));

    const auto started = juce::Time::getMillisecondCounterHiRes();
    step();
    const auto waited = juce::Time::getMillisecondCounterHiRes() - started;
    restore.join();

    EXPECT_GE (waited, 250.0) << "the labels were read while the restore held their lock";
    EXPECT_EQ (editor->labels.kitName, "RESTORED");
}
