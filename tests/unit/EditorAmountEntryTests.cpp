// The amount entry driven as a user drives it, through the window's own
// mouse and key handling (a real window under the display), and drawn.
#include "EditorFixture.h"
#include "WindowedEditorFixture.h"

namespace
{
    // Counts a parameter's gestures and notices nested ones.
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        explicit Gestures (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~Gestures() override { parameter.removeListener (this); }
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override
        {
            nested = nested || (starting && open);
            open = starting;
        }
        juce::AudioProcessorParameter& parameter;
        bool open = false, nested = false;
    };

    struct WindowedEditor : WindowedEditorFixture
    {
        bool entryOpen() const { return editor->amountEntry.isVisible(); }

        void openEntry()
        {
            doubleClick ({ 136.0f, 362.0f });
            ASSERT_TRUE (entryOpen());
            ASSERT_TRUE (editor->amountEntry.hasKeyboardFocus (true)) << "focused at once, ready to type";
        }

        const juce::Point<float> knobTop { 136.0f, 200.0f };
        const juce::Point<float> emptyBody { 140.0f, 470.0f }; // the light body under the knob
    };
}

// The knob's disc reaches down to y 344, into the value's region (y 336 to
// 388): there a double-click opens the entry and leaves AMOUNT alone.
TEST_F (WindowedEditor, DoubleClickOnTheValueOpensTheEntryEvenWhereTheDiscReaches)
{
    setAmount (42.0f);
    step();
    for (const auto& p : { juce::Point<float> (136.0f, 337.0f), juce::Point<float> (120.0f, 343.0f),
                           juce::Point<float> (160.0f, 340.0f), juce::Point<float> (136.0f, 370.0f),
                           juce::Point<float> (80.0f, 386.0f) })
    {
        SCOPED_TRACE (p.toString());
        doubleClick (p);
        EXPECT_TRUE (entryOpen());
        EXPECT_TRUE (editor->amountEntry.hasKeyboardFocus (true));
        EXPECT_EQ (editor->amountEntry.getText(), "42");
        EXPECT_FLOAT_EQ (rawAmount(), 42.0f) << "not reset";
        key (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_FALSE (entryOpen());
    }

    // Above the region the disc still resets.
    doubleClick ({ 136.0f, 330.0f });
    EXPECT_FALSE (entryOpen());
    EXPECT_FLOAT_EQ (rawAmount(), 0.0f);
}

TEST_F (WindowedEditor, ReturnCommitsEscapeCancelsAndLeavingCommits)
{
    Gestures gestures (*processor->parameters.getParameter ("amount"));
    setAmount (30.0f);
    step();

    openEntry();
    type ("75");
    key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FALSE (entryOpen());
    EXPECT_FLOAT_EQ (rawAmount(), 75.0f);

    openEntry();
    type ("40");
    key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (entryOpen());
    EXPECT_FLOAT_EQ (rawAmount(), 75.0f) << "Escape cancels";

    openEntry();
    type ("20");
    click (emptyBody);
    EXPECT_FALSE (entryOpen()) << "a click elsewhere closes it";
    EXPECT_FLOAT_EQ (rawAmount(), 20.0f) << "and commits";

    openEntry();
    type ("60");
    peer().handleFocusLoss();
    pump();
    EXPECT_FALSE (entryOpen()) << "focus leaving the window closes it";
    EXPECT_FLOAT_EQ (rawAmount(), 60.0f) << "and commits";

    EXPECT_FALSE (gestures.nested);
    EXPECT_FALSE (gestures.open);
}

// A drag of the knob while the entry is open: the press commits what was
// typed and closes the entry, and the drag goes on from the typed value.
// An entry that was never typed in commits nothing, so its stale text can
// never undo the drag.
TEST_F (WindowedEditor, ADragOfTheKnobStartsFromTheTypedValueAndNeverFromTheOldOne)
{
    Gestures gestures (*processor->parameters.getParameter ("amount"));
    setAmount (50.0f);
    step();

    openEntry();
    type ("15");
    drag (knobTop, -20.0f); // 20 pixels up: +10
    EXPECT_FALSE (entryOpen());
    EXPECT_FLOAT_EQ (rawAmount(), 25.0f);
    key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FLOAT_EQ (rawAmount(), 25.0f);

    openEntry(); // shows 25, untouched
    drag (knobTop, -40.0f);
    EXPECT_FLOAT_EQ (rawAmount(), 45.0f);
    key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FLOAT_EQ (rawAmount(), 45.0f) << "the old text is not committed over the drag";

    EXPECT_FALSE (gestures.nested) << "the commit is its own gesture, before the drag's";
    EXPECT_FALSE (gestures.open);
}

namespace
{
    struct Ink
    {
        juce::Rectangle<float> bounds;
        bool found = false;
    };

    // The bounds of the dark pixels in an area.
    Ink inkIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        int left = area.getRight(), right = area.getX() - 1, top = area.getBottom(), bottom = area.getY() - 1;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getPerceivedBrightness() < 0.5f)
                {
                    left = std::min (left, x);
                    right = std::max (right, x);
                    top = std::min (top, y);
                    bottom = std::max (bottom, y);
                }
        if (right < left)
            return {};
        return { juce::Rectangle<float> ((float) left, (float) top, (float) (right - left + 1), (float) (bottom - top + 1)), true };
    }
}

// The entry looks like the value it covers: the same font and size, the
// text centred both ways in its field, rounded corners that show the window
// beneath and no hard square outline.
TEST_F (EditorFixture, AmountEntryLooksLikeTheValueItCovers)
{
    auto& ui = openEditor();
    setAmount (88.0f);
    step();
    const auto withoutEntry = ui.createComponentSnapshot (ui.getLocalBounds(), true, 1.0f);
    ui.openAmountEntry();
    ui.amountEntry.setHighlightedRegion ({}); // the selection would tint the field
    const auto withEntry = ui.createComponentSnapshot (ui.getLocalBounds(), true, 1.0f);

    const auto field = ui.amountEntry.getBounds();
    ASSERT_EQ (field, juce::Rectangle<int> (86, 340, 100, 46));

    // Corners: the window beneath, not the field's fill or a square outline.
    for (const auto& corner : { field.getTopLeft(), field.getTopRight().translated (-1, 0),
                                field.getBottomLeft().translated (0, -1), field.getBottomRight().translated (-1, -1) })
    {
        const auto below = withoutEntry.getPixelAt (corner.x, corner.y);
        const auto shown = withEntry.getPixelAt (corner.x, corner.y);
        EXPECT_NEAR (shown.getPerceivedBrightness(), below.getPerceivedBrightness(), 0.02f) << corner.toString();
    }
    // The outline along the middle of each side is soft, not black.
    for (const auto& edge : { juce::Point<int> (field.getX(), field.getCentreY()), juce::Point<int> (field.getCentreX(), field.getY()) })
        EXPECT_GT (withEntry.getPixelAt (edge.x, edge.y).getPerceivedBrightness(), 0.55f) << edge.toString();

    // The text: the value's font, centred in the field as drawText centres it.
    juce::Image reference (juce::Image::ARGB, 940, 600, true);
    {
        juce::Graphics g (reference);
        g.fillAll (juce::Colour (0xFFF4F4F5));
        VellmoorAudioProcessorEditor::drawText (g, "88", ui.fonts.get (40.0f, true, -0.02f), Col::ink, field.toFloat(),
                                                juce::Justification::centred);
    }
    const auto typed = inkIn (withEntry, field.reduced (2));
    const auto expected = inkIn (reference, field.reduced (2));
    ASSERT_TRUE (typed.found && expected.found);
    EXPECT_NEAR (typed.bounds.getCentreY(), expected.bounds.getCentreY(), 0.6f) << "centred vertically";
    EXPECT_NEAR (typed.bounds.getCentreX(), expected.bounds.getCentreX(), 1.0f) << "centred horizontally";
    EXPECT_NEAR (typed.bounds.getHeight(), expected.bounds.getHeight(), 1.0f) << "the value's size";
    EXPECT_NEAR (typed.bounds.getWidth(), expected.bounds.getWidth(), 1.5f) << "the value's font";
    ui.closeAmountEntry (false);
}
