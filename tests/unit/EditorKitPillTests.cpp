// The kit pill names the current kit in the header and never grows past its
// limit; names that fit are shown whole.
#include "EditorFixture.h"
#include "EngineTestSupport.h"

#include <atomic>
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
    EXPECT_GE (ui.kitPill.nameSpace(), nameFont.getStringWidthFloat (processor->getCurrentLabels().kitName));

    // A very long kit name stops the pill at 306 pixels.
    EngineTestSupport::editLabels (*processor, [] (auto& labels) {
        labels.kitId = "com.example.long";
        labels.kitName = juce::String::repeatedString ("VERY LONG KIT NAME ", 6);
    });
    step();
    EXPECT_EQ (ui.kitPill.getWidth(), 306);
    EXPECT_EQ (ui.kitPill.getRight(), 691);
    EXPECT_EQ (ui.getPillKey(), "com.example.long/" + processor->getCurrentLabels().profileId);
    EXPECT_TRUE (VellmoorAudioProcessorEditor::fitText (processor->getCurrentLabels().kitName, nameFont,
                                                        ui.kitPill.nameSpace()).endsWith ("..."));
}

// A state restore writes the labels on the host's thread while the editor
// reads them on the message thread: every set the editor sees is whole, one
// saved set or the other, never half of each (ThreadSanitizer also checks
// that every read takes the labels' lock).
TEST_F (EditorFixture, LabelsAreNeverSeenHalfRestored)
{
    openEditor();
    const auto stateWith = [this] (const juce::String& kit, const juce::String& profile)
    {
        auto labels = processor->getCurrentLabels();
        labels.kitName = kit;
        labels.profileName = profile;
        juce::String error;
        EXPECT_TRUE (processor->selectProfile (processor->builtInProfile, labels, error)) << error;
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        return state;
    };
    const auto first = stateWith ("FIRST KIT", "FIRST PROFILE");
    const auto second = stateWith ("SECOND KIT", "SECOND PROFILE");

    std::atomic<bool> done { false };
    std::thread restorer ([&] {
        for (int i = 0; i < 400; ++i)
        {
            const auto& state = (i % 2 == 0) ? first : second;
            processor->setStateInformation (state.getData(), (int) state.getSize());
        }
        done = true;
    });

    int seen = 0;
    while (! done.load() || seen == 0)
    {
        step();
        const auto& labels = editor->getLabels();
        const auto firstSet = labels.kitName == "FIRST KIT" && labels.profileName == "FIRST PROFILE";
        const auto secondSet = labels.kitName == "SECOND KIT" && labels.profileName == "SECOND PROFILE";
        ASSERT_TRUE (firstSet || secondSet) << labels.kitName << " / " << labels.profileName;
        ++seen;
    }
    restorer.join();
}
