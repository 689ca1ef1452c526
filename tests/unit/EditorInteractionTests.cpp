// Mouse, wheel and keyboard edits of AMOUNT, each one host gesture; the
// tooltips by region; and dragging files onto the window.
#include "EditorFixture.h"

namespace
{
    using Screen = VellmoorAudioProcessorEditor::Screen;

    // Counts the host gestures of a parameter and notices nested ones.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        // The parameter keeps a plain pointer to its listener, so the counter registers for
        // exactly its own lifetime and must be destroyed before the parameter it refers to.
        explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~GestureCounter() override { parameter.removeListener (this); }

        void parameterValueChanged (int, float) override {}
        // Equal totals alone would let begin, begin, end, end pass, so the order is checked too: a
        // begin while one is open sets nested, an end with none open sets unbalanced.
        void parameterGestureChanged (int, bool starting) override
        {
            if (starting)
            {
                ++begins;
                // Reads open before the next line sets it; swapped, every begin would count as
                // nested. The flag stays set once raised, so a late check still sees an early
                // slip.
                nested = nested || open;
                open = true;
            }
            else
            {
                ++ends;
                unbalanced = unbalanced || ! open;
                open = false;
            }
        }

        juce::AudioProcessorParameter& parameter;
        int begins = 0, ends = 0;
        bool open = false, nested = false, unbalanced = false;
    };

    // Builds the event a component would get from JUCE, with both positions in the coordinates of
    // c. The last argument marks it as dragged as soon as pos differs from downPos.
    juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos,
                              juce::ModifierKeys mods = {}, int clicks = 1)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 0.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &c, &c, juce::Time::getCurrentTime(), downPos, juce::Time::getCurrentTime(),
                                 clicks, pos != downPos);
    }

    juce::MouseWheelDetails wheel (float deltaY, bool smooth)
    {
        // The JUCE struct has no default values, so each field is set here; one left out would
        // hold garbage.
        juce::MouseWheelDetails w;
        w.deltaX = 0.0f;
        w.deltaY = deltaY;
        w.isReversed = false;
        w.isSmooth = smooth;
        w.isInertial = false;
        return w;
    }

    struct InteractionFixture : EditorFixture
    {
        InteractionFixture()
        {
            openEditor();
            // Attached once the editor is open, so nothing that opening does to the parameter is
            // counted.
            gestures = std::make_unique<GestureCounter> (*processor->parameters.getParameter ("amount"));
        }

        // Detaches the counter while the processor, which belongs to the base fixture, still
        // exists.
        ~InteractionFixture() override { gestures.reset(); }

        // A negative dy drags upwards. The way is covered in two moves measured from the same
        // press, so a knob that added the whole distance at every move would overshoot: for -40 it
        // would apply 20 and then 40 pixels.
        void drag (float dy, juce::ModifierKeys mods = {})
        {
            auto& knob = editor->knob;
            const juce::Point<float> down (118.0f, 118.0f);
            knob.mouseDown (mouseAt (knob, down, down, mods));
            knob.mouseDrag (mouseAt (knob, down.translated (0.0f, dy * 0.5f), down, mods));
            knob.mouseDrag (mouseAt (knob, down.translated (0.0f, dy), down, mods));
            knob.mouseUp (mouseAt (knob, down.translated (0.0f, dy), down, mods));
        }

        // Opens the entry, fills it without a change message and closes it; commit false stands
        // for giving up. A failing ASSERT in here leaves only this helper, not the test that
        // called it.
        void type (const juce::String& text, bool commit = true)
        {
            editor->openAmountEntry();
            ASSERT_TRUE (editor->amountEntry.isVisible());
            editor->amountEntry.setText (text, false);
            editor->closeAmountEntry (commit);
            EXPECT_FALSE (editor->amountEntry.isVisible());
        }

        // Counts run from the start of the test, not from the previous call, so callers pass the
        // running total.
        void expectPairs (int pairs)
        {
            EXPECT_EQ (gestures->begins, pairs);
            EXPECT_EQ (gestures->ends, pairs);
            EXPECT_FALSE (gestures->nested);
            EXPECT_FALSE (gestures->unbalanced);
            EXPECT_FALSE (gestures->open);
        }

        std::unique_ptr<GestureCounter> gestures;
    };
}

TEST_F (InteractionFixture, DragMovesHalfAUnitPerPixelOrATenthWithShiftInOneGesture)
{
    // Setting the value this way makes no gesture of its own, which is why one drag later the
    // total is 1.
    setAmount (30.0f);
    drag (-40.0f);
    EXPECT_FLOAT_EQ (rawAmount(), 50.0f) << "dragging up raises the value";
    expectPairs (1);

    // With shift, 50 pixels at a tenth of a unit give 5, so 50 becomes 55. The comparison has a
    // tolerance because a tenth has no exact float value.
    drag (-50.0f, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (rawAmount(), 55.0f, 1.0e-4f);
    expectPairs (2);

    // From 55, 300 pixels down ask for -95 and then 500 up ask for 250. Both drags stop at the
    // limits, and each still counts as a full gesture.
    drag (300.0f);
    EXPECT_FLOAT_EQ (rawAmount(), 0.0f) << "clamped at the bottom";
    drag (-500.0f);
    EXPECT_FLOAT_EQ (rawAmount(), 100.0f) << "clamped at the top";
    expectPairs (4);
}

TEST_F (InteractionFixture, WindowClosedDuringADragEndsItsGesture)
{
    auto& knob = editor->knob;
    const juce::Point<float> down (118.0f, 118.0f);
    knob.mouseDown (mouseAt (knob, down, down));
    knob.mouseDrag (mouseAt (knob, down.translated (0.0f, -20.0f), down));
    ASSERT_TRUE (gestures->open);

    // No mouseUp was sent, so the closing editor has to end the gesture itself. The counter
    // listens to the processor's parameter and can still be read afterwards, but the knob
    // reference is dead from here on.
    editor.reset();
    expectPairs (1);
}

TEST_F (InteractionFixture, EveryWheelStepIsOneGesture)
{
    setAmount (50.0f);
    auto& knob = editor->knob;
    const auto e = mouseAt (knob, { 118.0f, 118.0f }, { 118.0f, 118.0f });

    // For a wheel with notches only the direction counts: 0.1 moves up by 2 and -0.7 moves down by
    // 2.
    knob.mouseWheelMove (e, wheel (0.1f, false));
    EXPECT_FLOAT_EQ (rawAmount(), 52.0f);
    knob.mouseWheelMove (e, wheel (-0.7f, false));
    EXPECT_FLOAT_EQ (rawAmount(), 50.0f);
    // A smooth wheel moves by the size of its delta instead; 0.25 gives 4 units.
    knob.mouseWheelMove (e, wheel (0.25f, true));
    EXPECT_FLOAT_EQ (rawAmount(), 54.0f);
    expectPairs (3);

    // Too small a delta to change the value, so it must not open a gesture either: the total stays
    // at 3.
    knob.mouseWheelMove (e, wheel (1.0e-7f, true));
    EXPECT_FLOAT_EQ (rawAmount(), 54.0f);
    expectPairs (3);
}

TEST_F (InteractionFixture, DoubleClickResetsToZeroInAGestureOfItsOwn)
{
    setAmount (64.0f);
    auto& knob = editor->knob;
    const juce::Point<float> at (118.0f, 118.0f);

    // As JUCE delivers a double-click: press, release, press, double-click, release.
    knob.mouseDown (mouseAt (knob, at, at));
    knob.mouseUp (mouseAt (knob, at, at));
    knob.mouseDown (mouseAt (knob, at, at, {}, 2));
    knob.mouseDoubleClick (mouseAt (knob, at, at, {}, 2));
    knob.mouseUp (mouseAt (knob, at, at, {}, 2));

    EXPECT_FLOAT_EQ (rawAmount(), 0.0f);
    // Two presses and the reset make three pairs. As none may be nested, the reset cannot begin
    // while the second press still holds its gesture open, and the last release must not end one
    // that is already closed.
    expectPairs (3);
}

TEST_F (InteractionFixture, TypedValuesAreClampedAndTextsWithoutDigitsCommitNothing)
{
    setAmount (20.0f);

    type ("150");
    EXPECT_FLOAT_EQ (rawAmount(), 100.0f);
    expectPairs (1);

    type ("7.5");
    EXPECT_FLOAT_EQ (rawAmount(), 7.5f);
    expectPairs (2);

    // These three are committed like the numbers above, yet hold no digit. They must neither read
    // as 0 nor leave an empty gesture in the host's undo history.
    type (".");
    type ("");
    type ("  ");
    EXPECT_FLOAT_EQ (rawAmount(), 7.5f);
    expectPairs (2);

    type ("60", false); // Escape
    EXPECT_FLOAT_EQ (rawAmount(), 7.5f);
    expectPairs (2);
}

TEST_F (InteractionFixture, AmountEntryOpensWithTheRoundedValueOnDoubleClickOfTheText)
{
    // A half shows which way the entry rounds: 7.5 is offered as 8. Closing without a commit at
    // the end keeps the parameter at 7.5.
    setAmount (7.5f);
    step();
    editor->mouseDoubleClick (mouseAt (*editor, { 100.0f, 300.0f }, { 100.0f, 300.0f }, {}, 2));
    EXPECT_FALSE (editor->amountEntry.isVisible()) << "outside the value text";

    editor->mouseDoubleClick (mouseAt (*editor, { 136.0f, 360.0f }, { 136.0f, 360.0f }, {}, 2));
    EXPECT_TRUE (editor->amountEntry.isVisible());
    EXPECT_EQ (editor->amountEntry.getText(), "8");
    editor->closeAmountEntry (false);
}

TEST_F (InteractionFixture, OnlyTheKnobsDiscTakesTheMouse)
{
    auto& knob = editor->knob;
    // The disc's centre is (118, 118) and its edge lies 108 pixels out, so y = 10 is the last row
    // that hits. The two corners below are more than 160 pixels away.
    EXPECT_TRUE (knob.hitTest (118, 10)) << "108 pixels above the centre";
    EXPECT_FALSE (knob.hitTest (118, 9));
    EXPECT_FALSE (knob.hitTest (2, 2));
    EXPECT_FALSE (knob.hitTest (233, 233));

    // In the window, a click in a corner of the knob's square goes past it.
    EXPECT_EQ (editor->getComponentAt (136, 236), &knob);
    // This point and the next lie over 160 pixels from (136, 236). getComponentAt asks hitTest on
    // its way down, so whatever is beneath the knob may answer; the test only rules out the knob.
    EXPECT_NE (editor->getComponentAt (21, 121), &knob);
    EXPECT_NE (editor->getComponentAt (250, 350), &knob);
}

TEST (EditorTooltips, TextByRegion)
{
    // Several rows sit on both sides of an edge, such as x = 195 and 196 or y = 555 and 556, so a
    // region that grows or shrinks by one pixel fails. An empty text means no tooltip.
    const std::pair<juce::Point<int>, const char*> cases[] = {
        { { 76, 336 }, "Double-click to type a value" },
        { { 195, 387 }, "Double-click to type a value" },
        { { 196, 350 }, "" },
        { { 818, 108 }, "Lights when a band reaches the 12 dB correction limit" },
        { { 893, 129 }, "Lights when a band reaches the 12 dB correction limit" },
        { { 894, 120 }, "" },
        { { 262, 508 }, "Average tone correction at this AMOUNT" },
        { { 460, 555 }, "Average tone correction at this AMOUNT" },
        { { 360, 556 }, "" },
        { { 486, 530 }, "Average stereo-width correction at this AMOUNT" },
        { { 684, 530 }, "Average stereo-width correction at this AMOUNT" },
        { { 700, 530 }, "" },
        { { 710, 530 }, "Level match being applied to the output" },
        { { 910, 530 }, "" },
        { { 500, 300 }, "" },
    };
    for (const auto& [p, text] : cases)
        EXPECT_EQ (VellmoorAudioProcessorEditor::tooltipAt (p), juce::String (text)) << p.x << "," << p.y;
}

TEST (EditorTooltips, OpenBelowTheMouseOrThirtyEightPixelsAboveNearTheBottom)
{
    const VellmoorAudioProcessorEditor::Fonts fonts;
    VellmoorAudioProcessorEditor::TooltipLook look (fonts);
    const juce::Rectangle<int> area (0, 0, 940, 600);
    const juce::String text ("Bypass");
    // The text width is rounded up before 22 pixels of padding are added, so the font given here
    // has to match the one the look measures with.
    const auto w = (int) std::ceil (fonts.get (8.5f, true, 0.06f).getStringWidthFloat (text)) + 22;

    // Centred on the mouse at x = 400, with the top 18 pixels below it at 118.
    EXPECT_EQ (look.getTooltipBounds (text, { 400, 100 }, area), juce::Rectangle<int> (400 - w / 2, 118, w, 26));
    // Below, the tip would end at 570 + 18 + 26 = 614, past 600, so it goes to 570 - 38 = 532. At
    // 555 it ends at 599 and may stay below.
    EXPECT_EQ (look.getTooltipBounds (text, { 400, 570 }, area).getY(), 532) << "18 + 26 would pass the bottom";
    EXPECT_EQ (look.getTooltipBounds (text, { 400, 555 }, area).getY(), 573) << "still fits below";
    // Centred on x = 2 or x = 938 the tip would stick out at the side; it is pushed back inside
    // instead of being made narrower.
    EXPECT_EQ (look.getTooltipBounds (text, { 2, 100 }, area).getX(), 0);
    EXPECT_EQ (look.getTooltipBounds (text, { 938, 100 }, area).getRight(), 940);

    const auto wide = look.getTooltipBounds (juce::String::repeatedString ("WIDE TEXT ", 40), { 400, 100 }, area);
    EXPECT_EQ (wide.getWidth(), 940) << "cut to the window";
    EXPECT_EQ (wide.getX(), 0);
}

TEST_F (EditorFixture, TooltipCornersShowTheWindowBeneath)
{
    auto& ui = openEditor();
    const juce::Point<int> mouse (150, 430); // over the light body, left of the frame
    // displayTip expects a screen position, whereas the bounds read next are relative to the
    // editor and so match the snapshot's pixels.
    ui.tooltipWindow.displayTip (ui.localPointToGlobal (mouse), "Double-click to type a value");
    const auto tip = ui.tooltipWindow.getBounds();
    ASSERT_TRUE (ui.tooltipWindow.isVisible());
    ASSERT_EQ (tip.getY(), mouse.y + 18);

    const auto image = ui.createComponentSnapshot (ui.getLocalBounds(), true, 1.0f);
    const auto corner = image.getPixelAt (tip.getX(), tip.getY());
    // Taken 3 pixels left of the tip in the same row, so it shows the bare window that the rounded
    // corner must match.
    const auto body = image.getPixelAt (tip.getX() - 3, tip.getY());
    EXPECT_EQ (corner.getAlpha(), 255) << "the window is painted under the rounded corner";
    EXPECT_NEAR (corner.getPerceivedBrightness(), body.getPerceivedBrightness(), 0.05f);
    EXPECT_LT (image.getPixelAt (tip.getCentreX(), tip.getY() + 3).getPerceivedBrightness(), 0.3f) << "the dark tip";
    ui.tooltipWindow.hideTip();
}

TEST_F (EditorFixture, AudioFilesAreAcceptedAndShowTheDropScreenWhileOverTheWindow)
{
    auto& ui = openEditor();
    // Upper case is accepted and only the last extension counts, so "j.wav.txt" is refused, as is
    // an empty list.
    const std::pair<juce::StringArray, bool> cases[] = {
        { { "/tmp/a.wav" }, true },   { { "/tmp/b.AIFF" }, true },  { { "/tmp/c.aif" }, true },
        { { "/tmp/d.flac" }, true },  { { "/tmp/e.vkit" }, true },  { { "/tmp/f.mp3" }, false },
        { { "/tmp/g" }, false },      { {}, false },                { { "/tmp/h.mp3", "/tmp/i.wav" }, false },
        { { "/tmp/j.wav.txt" }, false },
    };
    for (const auto& [files, accepted] : cases)
        EXPECT_EQ (ui.isInterestedInFileDrag (files), accepted) << files.joinIntoString (" ");

    ui.fileDragEnter ({ "/tmp/a.wav" }, 500, 300);
    EXPECT_EQ (ui.getScreen(), Screen::dropHover);
    ui.fileDragExit ({ "/tmp/a.wav" });
    EXPECT_EQ (ui.getScreen(), Screen::idle);

    // The kit passes the check above, but the drop screen is kept for audio, so the hover changes
    // nothing.
    ui.fileDragEnter ({ "/tmp/e.vkit" }, 500, 300);
    EXPECT_EQ (ui.getScreen(), Screen::idle) << "a kit is no bounce";
}

TEST_F (EditorFixture, DroppingAFileThatDoesNotExistShowsCannotRead)
{
    auto& ui = openEditor();
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("solivan-missing.wav");
    // A file left behind by another run would make the drop readable.
    missing.deleteFile();

    ui.fileDragEnter ({ missing.getFullPathName() }, 500, 300);
    // No fileDragExit comes before the drop, so filesDropped has to end the hover itself.
    ui.filesDropped ({ missing.getFullPathName() }, 500, 300);
    EXPECT_FALSE (ui.showsDragHover());
    EXPECT_EQ (ui.getScreen(), Screen::cannotRead);

    // LEARN clears it again.
    ui.learnButton.triggerClick();
    // triggerClick only posts the click; it reaches the button once the message loop has run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (ui.showsDropRejected());
}
