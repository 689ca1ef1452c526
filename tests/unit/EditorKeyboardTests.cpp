// The window driven from the keyboard, through its own window's key handling:
// Tab walks the controls in reading order, the knob answers the arrow and
// paging keys, focus always shows, and a click leaves no button to a Return.
#include "WindowedEditorFixture.h"

namespace
{
    // Counts begins and ends without watching their order. It must be destroyed before the
    // parameter it listens to.
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        explicit Gestures (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~Gestures() override { parameter.removeListener (this); }
        void parameterValueChanged (int, float) override {}
        // The conditional yields the counter itself, not a copy, so the increment lands in begins
        // or ends.
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
        juce::AudioProcessorParameter& parameter;
        int begins = 0, ends = 0;
    };

    // Paints the component by itself into an image and counts pixels in the ring's colour. More
    // than 10 are required, so a few stray blended pixels are not taken for a ring.
    bool showsFocusRing (juce::Component& c)
    {
        const auto image = c.createComponentSnapshot (c.getLocalBounds(), false, 1.0f);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        int ringPixels = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = pixels.getPixelColour (x, y);
                // Strong green with little red passes, for example (90, 200, 130); white fails on
                // its red and blue. The alpha test leaves out pixels the control barely covers.
                ringPixels += p.getAlpha() > 200 && p.getGreen() > 150 && p.getRed() < 110 && p.getBlue() < 160 ? 1 : 0;
            }
        return ringPixels > 10;
    }

    using WindowedKeyboard = WindowedEditorFixture;
}

TEST_F (WindowedKeyboard, TabWalksTheControlsInReadingOrder)
{
    step();
    // A host hands the keyboard to a plug-in's window when it is clicked.
    click ({ 140.0f, 470.0f });
    // With the focus on the window and on no control, the first Tab must reach the first entry of
    // the list.
    EXPECT_TRUE (editor->hasKeyboardFocus (false)) << "the window itself, no control";
    const auto tab = juce::KeyPress (juce::KeyPress::tabKey);
    const std::vector<juce::Component*> expected { &editor->kitPill, &editor->bypassButton, &editor->kitsButton,
                                                   &editor->knob, &editor->learnButton, &editor->loadButton };
    for (auto* control : expected)
    {
        auto* focused = key (tab);
        EXPECT_EQ (focused, control) << control->getName() << " next, not "
                                     << (focused != nullptr ? focused->getName() : juce::String ("nothing"));
    }
    // The loop ended on the last entry, loadButton, so one step back is learnButton. The Return
    // below relies on the focus being left there.
    EXPECT_EQ (key (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0)), &editor->learnButton);

    // Return presses the button Tab went to.
    key (juce::KeyPress (juce::KeyPress::returnKey));
    step();
    EXPECT_EQ (processor->learnState.load(), LearnState::listening);
    // Ends the learn that Return started, so the test does not finish with one running.
    processor->cancelLearn();
}

TEST_F (WindowedKeyboard, KnobAnswersArrowsPagesHomeAndEndInOneGestureEach)
{
    setAmount (50.0f);
    step();
    editor->knob.grabKeyboardFocus();
    ASSERT_TRUE (editor->knob.hasKeyboardFocus (false));
    // Created after the value is set and the focus taken, so it counts nothing but the key
    // presses.
    Gestures gestures (*processor->parameters.getParameter ("amount"));

    // Each row starts from the value the row before it left, so the order matters. Arrows move by
    // 1 and pages by 10: 50, 51, 52, 51, 50, 60, 50. The keys after End and Home press against a
    // limit and change nothing.
    const struct
    {
        int key;
        float expected;
    } table[] = {
        { juce::KeyPress::upKey, 51.0f },     { juce::KeyPress::rightKey, 52.0f },  { juce::KeyPress::downKey, 51.0f },
        { juce::KeyPress::leftKey, 50.0f },   { juce::KeyPress::pageUpKey, 60.0f }, { juce::KeyPress::pageDownKey, 50.0f },
        { juce::KeyPress::endKey, 100.0f },   { juce::KeyPress::upKey, 100.0f },    { juce::KeyPress::homeKey, 0.0f },
        { juce::KeyPress::pageDownKey, 0.0f },
    };
    int presses = 0;
    for (const auto& row : table)
    {
        key (juce::KeyPress (row.key));
        ++presses;
        EXPECT_FLOAT_EQ (rawAmount(), row.expected) << "after key " << row.key;
    }
    // Presses at a limit count as well, so the ten rows make ten pairs.
    EXPECT_EQ (gestures.begins, presses);
    EXPECT_EQ (gestures.ends, presses);

    // A key the knob has no use for goes on to the host.
    EXPECT_FALSE (editor->knob.keyPressed (juce::KeyPress ('x')));
}

TEST_F (WindowedKeyboard, EveryControlTabReachesShowsItsFocus)
{
    processor->sourceState = SourceState::ready; // the ready screen: LEARN AGAIN shows
    step();
    std::vector<juce::Component*> controls { &editor->kitPill, &editor->bypassButton, &editor->kitsButton, &editor->knob,
                                             &editor->learnAgainPill };
    for (auto* control : controls)
    {
        ASSERT_TRUE (control->isShowing()) << control->getName();
        // Checked before the focus arrives, so a control whose own colours resemble the ring
        // cannot pass by accident. The focus moves on with each grab, which leaves the next
        // control without it.
        EXPECT_FALSE (showsFocusRing (*control)) << control->getName();
        control->grabKeyboardFocus();
        EXPECT_TRUE (showsFocusRing (*control)) << control->getName();
    }

    // LEARN is hidden on the ready screen, so the source is taken away to bring back the idle one.
    processor->sourceState = SourceState::none;
    step();
    for (auto* control : std::initializer_list<juce::Component*> { &editor->learnButton, &editor->loadButton })
    {
        control->grabKeyboardFocus();
        EXPECT_TRUE (showsFocusRing (*control)) << control->getName();
    }
}

TEST_F (WindowedKeyboard, AClickedButtonTakesNoReturnTheUserDidNotAim)
{
    step();
    clickAt (editor->kitsButton);
    EXPECT_TRUE (editor->kitBrowser.isVisible());
    // The click works the button without giving it the focus; otherwise the Return sent later
    // would press it again.
    EXPECT_FALSE (editor->kitsButton.hasKeyboardFocus (false));
    editor->kitBrowser.close();
    step();
    EXPECT_TRUE (editor->hasKeyboardFocus (false)) << "the closed browser leaves the keyboard to the window, no control";

    key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FALSE (editor->kitBrowser.isVisible()) << "Return reopened the browser";

    clickAt (editor->bypassButton);
    // Read after the click, so the comparison is with the state the click left, and a second
    // toggle by Return would show.
    const auto bypassed = processor->getBypassParameter()->getValue();
    key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (processor->getBypassParameter()->getValue(), bypassed);
}

// The open kit browser covers the screen's buttons: Tab passes them over.
TEST_F (WindowedKeyboard, TabPassesOverWhatTheKitBrowserCovers)
{
    step();
    click ({ 140.0f, 470.0f });
    editor->kitBrowser.open();
    // These two checks keep the test meaningful: were the button hidden or not under the browser,
    // Tab would miss it for another reason.
    ASSERT_TRUE (editor->learnButton.isVisible());
    ASSERT_TRUE (editor->kitBrowser.getBounds().intersects (editor->learnButton.getBounds()));
    // Twelve presses are twice the six controls of the plain Tab walk, enough to come round to the
    // covered buttons if they were still in the order.
    for (int i = 0; i < 12; ++i)
    {
        auto* focused = key (juce::KeyPress (juce::KeyPress::tabKey));
        EXPECT_NE (focused, &editor->learnButton);
        EXPECT_NE (focused, &editor->loadButton);
    }
    editor->kitBrowser.close();
    step();
    bool reached = false;
    // Where the focus stands after the browser closes is left open, so the loop presses Tab until
    // LEARN turns up, at most twelve times.
    for (int i = 0; i < 12 && ! reached; ++i)
        reached = key (juce::KeyPress (juce::KeyPress::tabKey)) == &editor->learnButton;
    EXPECT_TRUE (reached) << "with the browser closed, LEARN is reached again";
}
