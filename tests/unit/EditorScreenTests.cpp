// Which screen the editor shows for a processor state, and the analysis hold
// that keeps the analysing screen up until its steps have been ticked off.
#include "EditorFixture.h"
#include "AudioFileTestSupport.h"

namespace
{
    using Screen = VellmoorAudioProcessorEditor::Screen;

    // One row of the table below. All flags start off, so a row sets only those it is about, and a
    // row for precedence also sets the ones that must lose.
    struct ProcessorState
    {
        // Only the pointer is kept, which is fine for string literals. It names the row when a
        // check fails.
        const char* what;
        bool learning = false;
        bool transport = false;
        float listened = 0.0f;
        bool analysing = false;
        bool profileMissing = false;
        bool dragHover = false;
        bool dropRejected = false;
        bool failed = false;
        bool resultReady = false;
        bool correctionActive = false;
        Screen expected = Screen::idle;
    };

    // Returns a fresh row. Assigning it to s in the test also clears every flag the previous row
    // had set.
    ProcessorState state (const char* what, Screen expected)
    {
        ProcessorState s;
        s.what = what;
        s.expected = expected;
        return s;
    }
}

TEST_F (EditorFixture, ScreenFollowsProcessorStateInOrderOfPrecedence)
{
    std::vector<ProcessorState> table;
    table.push_back (state ("nothing loaded", Screen::idle));

    auto s = state ("learning, host stopped, nothing heard", Screen::waitingForPlay);
    s.learning = true;
    // Just under the limit; the next row has exactly 0.05, which already counts as heard. With the
    // host stopped, that limit alone decides between waiting and paused.
    s.listened = 0.049f;
    table.push_back (s);

    s = state ("learning, host stopped after 0.05 s", Screen::paused);
    s.learning = true;
    s.listened = 0.05f;
    table.push_back (s);

    s = state ("learning while playing beats everything else", Screen::listening);
    // Nearly everything is on at once, so the row fails if any other flag is looked at before
    // learning.
    s.learning = s.transport = s.analysing = s.profileMissing = s.dragHover = s.failed = s.resultReady = true;
    table.push_back (s);

    s = state ("analysing beats a missing kit and a drag", Screen::analysing);
    s.analysing = s.profileMissing = s.dragHover = s.failed = s.resultReady = true;
    table.push_back (s);

    s = state ("missing kit beats a drag", Screen::kitMissing);
    s.profileMissing = s.dragHover = s.resultReady = s.correctionActive = true;
    table.push_back (s);

    s = state ("audio dragged over a loaded source", Screen::dropHover);
    // failed and resultReady are set too, so the drag must win over both the error and a finished
    // result.
    s.dragHover = s.failed = s.resultReady = true;
    table.push_back (s);

    s = state ("failed analysis", Screen::cannotRead);
    s.failed = true;
    s.resultReady = true;
    table.push_back (s);

    s = state ("rejected drop", Screen::cannotRead);
    s.dropRejected = true;
    table.push_back (s);

    s = state ("result ready", Screen::ready);
    s.resultReady = true;
    table.push_back (s);

    s = state ("restored correction playing", Screen::ready);
    s.correctionActive = true;
    table.push_back (s);

    // One editor serves all rows, so each pass has to write every input again; one skipped would
    // carry over from the row before.
    auto& ui = openEditor();
    for (const auto& row : table)
    {
        // The choice itself, with the editor's drag and drop among its inputs.
        ScreenInputs in;
        in.learning = row.learning;
        in.transportRunning = row.transport;
        in.listenSeconds = row.listened;
        // The source's state is one value: the first of the row's flags in
        // the screen's order of precedence.
        in.analysing = row.analysing;
        // A processor has a single source state while a row may set three flags, so only the
        // strongest is passed on. The analysing row also sets failed and resultReady, but here
        // only in.analysing stays true.
        in.failed = ! row.analysing && row.failed;
        in.sourceReady = ! row.analysing && ! row.failed && row.resultReady;
        in.profileMissing = row.profileMissing;
        in.correctionActive = row.correctionActive;
        in.audioDragHover = row.dragHover;
        in.dropRejected = row.dropRejected;
        // First the bare decision, where drag and drop can be set freely; the editor's own reading
        // of the processor follows.
        EXPECT_EQ (screenFor (in), row.expected) << row.what;

        // The editor reads the same inputs from the processor (with no drag
        // or drop of its own) and hands back the seconds listened.
        processor->learnState = row.learning ? LearnState::listening : LearnState::idle;
        processor->transportRunning = row.transport;
        processor->listenSeconds = row.listened;
        // Picks in the same order as the flags above: analysing, failed, ready. If the two orders
        // differed, the function and the editor would be compared on different states.
        processor->sourceState = row.analysing     ? SourceState::analysing
                                 : row.failed      ? SourceState::failed
                                 : row.resultReady ? SourceState::ready
                                                   : SourceState::none;
        processor->profileMissing = row.profileMissing;
        processor->correctionActive = row.correctionActive;
        // The editor has received no drag or drop, so it is compared with screenFor on the reduced
        // inputs and not with row.expected. The dragged row, for instance, turns from dropHover
        // into cannotRead, because its failed flag is still set.
        in.audioDragHover = in.dropRejected = false;

        // No row listens for a negative time, so -1 would show that computeScreen left the value
        // unwritten.
        float listened = -1.0f;
        EXPECT_EQ (ui.computeScreen (listened), screenFor (in)) << row.what;
        EXPECT_EQ (listened, row.listened) << row.what;
    }
}

TEST_F (EditorFixture, ShortAnalysisIsHeldUntilItsStepsHaveBeenShown)
{
    auto& ui = openEditor();
    // All times below count from this reading of the test clock. step() without an argument does
    // not move the clock, so the first step still happens at start.
    const auto start = nowMs;

    // finishLearn hands a capture to analysis; the analysis takes 100 ms.
    processor->sourceState = SourceState::analysing;
    // The new generation is what starts a hold; an analysis without one is shown only for as long
    // as it runs.
    processor->learnGeneration = 1;
    step();
    EXPECT_EQ (ui.getScreen(), Screen::analysing);
    EXPECT_EQ (ui.analysisHold().stepDoneAt (0), start);
    // Zero stands for a time not yet known, since the later steps are planned only when the
    // analysis has ended.
    EXPECT_EQ (ui.analysisHold().stepDoneAt (1), 0.0) << "no step is done before the analysis ends";

    processor->sourceState = SourceState::ready;
    // The result is there after 100 ms, but the ticks are spaced 350 ms apart from the start, so
    // the last falls at 1050.
    step (100.0);
    EXPECT_EQ (ui.getScreen(), Screen::analysing);
    EXPECT_EQ (ui.analysisHold().stepDoneAt (1), start + 350.0);
    EXPECT_EQ (ui.analysisHold().stepDoneAt (2), start + 700.0);
    EXPECT_EQ (ui.analysisHold().stepDoneAt (3), start + 1050.0);

    // Brings the clock to 1349 ms after the start, the last millisecond of the hold. No toast may
    // be timed before the hold is over.
    step (1349.0 - 100.0);
    EXPECT_EQ (ui.getScreen(), Screen::analysing);
    EXPECT_EQ (ui.analysisHold().toastEnd(), 0.0);

    // At 1350, which is 300 ms after the last tick, the result appears, and the toast runs 2600 ms
    // from this moment.
    step (1.0);
    EXPECT_EQ (ui.getScreen(), Screen::ready);
    EXPECT_FALSE (ui.analysisHold().isActive());
    EXPECT_EQ (ui.analysisHold().toastEnd(), start + 1350.0 + 2600.0);
}

TEST_F (EditorFixture, LongAnalysisTicksItsLastStepsAfterItEnds)
{
    auto& ui = openEditor();
    const auto start = nowMs;
    processor->sourceState = SourceState::analysing;
    processor->learnGeneration = 1;
    step();
    // Far beyond the 1350 ms of a short analysis: the hold has no time limit of its own while the
    // work goes on.
    step (5000.0);
    EXPECT_EQ (ui.getScreen(), Screen::analysing);

    processor->sourceState = SourceState::ready;
    step (10.0);
    // The first 350 ms are long past, so this step is ticked as soon as the end is seen, at 5010.
    // Two more gaps of 350 and the final 300 put the ready screen at 6010, which the 999 and 1
    // below meet exactly.
    EXPECT_EQ (ui.analysisHold().stepDoneAt (1), start + 5010.0);
    step (999.0);
    EXPECT_EQ (ui.getScreen(), Screen::analysing);
    step (1.0);
    EXPECT_EQ (ui.getScreen(), Screen::ready);
}

TEST_F (EditorFixture, FailedAnalysisOrNewLearnEndsTheHoldAtOnce)
{
    {
        auto& ui = openEditor();
        processor->sourceState = SourceState::analysing;
        processor->learnGeneration = 1;
        step();
        // Only 20 ms pass before the check, so the error must cut the hold short and not wait for
        // the remaining ticks.
        processor->sourceState = SourceState::failed;
        step (20.0);
        EXPECT_FALSE (ui.analysisHold().isActive());
        EXPECT_EQ (ui.getScreen(), Screen::cannotRead);
    }
    {
        // Removes the failure of the first half before a new editor is opened.
        processor->sourceState = SourceState::none;
        auto& ui = openEditor();
        processor->sourceState = SourceState::analysing;
        // A higher number than in the first half, so that this analysis counts as a new one and
        // starts a hold.
        processor->learnGeneration = 2;
        step();
        processor->sourceState = SourceState::none;
        // Learning again drops the hold as well. With the transport stopped and nothing heard, the
        // screen to expect is waitingForPlay.
        processor->learnState = LearnState::listening;
        step (20.0);
        EXPECT_FALSE (ui.analysisHold().isActive());
        EXPECT_EQ (ui.getScreen(), Screen::waitingForPlay);
    }
}

TEST_F (EditorFixture, EditorOpenedAfterALearnShowsTheStepsOnceMore)
{
    // Set before the editor exists, so it meets a generation it has not shown yet and starts the
    // hold on opening, although the analysis is already over.
    processor->learnGeneration = 3;
    processor->sourceState = SourceState::ready;

    auto& ui = openEditor();
    EXPECT_EQ (ui.getScreen(), Screen::analysing);
    step (1349.0);
    EXPECT_EQ (ui.getScreen(), Screen::analysing);
    step (1.0);
    EXPECT_EQ (ui.getScreen(), Screen::ready);

    // The same generation does not start another hold.
    step (5000.0);
    // The editor remembers the generation it has shown; otherwise the steps would return again and
    // again on the ready screen.
    EXPECT_EQ (ui.getScreen(), Screen::ready);
    EXPECT_FALSE (ui.analysisHold().isActive());
}

TEST (EditorScreenLayout, LinesAreCentredOnTheScreenWithTwelvePixelsBetween)
{
    const auto lines = VellmoorAudioProcessorEditor::linesFor (Screen::idle);
    // An ASSERT, because the tops are indexed up to 3 below.
    ASSERT_EQ (lines.size(), 4u);
    const auto tops = VellmoorAudioProcessorEditor::layOut (lines);
    // total = 38 + 19.52 + 38 + 10.98 + 3 x 12 = 142.5; centre 306.
    EXPECT_FLOAT_EQ (tops[0], 306.0f - 71.25f);
    EXPECT_FLOAT_EQ (tops[1], tops[0] + 34.0f + 4.0f + 12.0f);
    // The button row is 38 high: 6 of space and then 32 of button. Its top already includes the 6,
    // so it is where the button itself starts.
    EXPECT_FLOAT_EQ (tops[2], tops[1] + 19.52f + 12.0f + 6.0f);
    EXPECT_FLOAT_EQ (tops[3], tops[2] + 32.0f + 12.0f);
    // The ready screen has no centred lines to lay out.
    EXPECT_TRUE (VellmoorAudioProcessorEditor::linesFor (Screen::ready).empty());
}

TEST (EditorScreenLayout, CountdownNeverShowsZero)
{
    // The values fit 8 seconds times the share still to go, rounded up: at 0.75 that is 2, at 0.9
    // it is 0.8 and shows 1. At 1.0 nothing is left, and the count stays at 1.
    EXPECT_EQ (ScreenOverlay::countdownFor (0.0f), 8);
    EXPECT_EQ (ScreenOverlay::countdownFor (0.75f), 2);
    EXPECT_EQ (ScreenOverlay::countdownFor (0.9f), 1);
    EXPECT_EQ (ScreenOverlay::countdownFor (0.999f), 1);
    EXPECT_EQ (ScreenOverlay::countdownFor (1.0f), 1);
}

TEST_F (EditorFixture, ScreenButtonsFollowTheScreen)
{
    auto& ui = openEditor();
    EXPECT_TRUE (ui.learnButton.isVisible());
    EXPECT_FALSE (ui.cancelButton.isVisible());
    EXPECT_FALSE (ui.learnAgainPill.isVisible());
    // LEARN and the round Load source button share the idle screen's
    // button row, 10 pixels apart and centred together.
    const auto tops = VellmoorAudioProcessorEditor::layOut (VellmoorAudioProcessorEditor::linesFor (Screen::idle));
    // Component bounds are whole pixels, so the computed top of about 322.27 becomes 322. The
    // tolerances below allow for the same rounding.
    EXPECT_EQ (ui.learnButton.getY(), (int) tops[2]);
    EXPECT_TRUE (ui.loadButton.isVisible());
    EXPECT_NEAR ((float) ui.loadButton.getX() - (float) ui.learnButton.getRight(), 10.0f, 1.0f);
    EXPECT_NEAR ((float) ui.loadButton.getBounds().getCentreY(), (float) ui.learnButton.getBounds().getCentreY(), 0.5f);
    EXPECT_NEAR ((float) (ui.learnButton.getX() + ui.loadButton.getRight()) * 0.5f, Geo::screen.getCentreX(), 1.0f);

    processor->learnState = LearnState::listening;
    step();
    EXPECT_FALSE (ui.learnButton.isVisible());
    EXPECT_FALSE (ui.loadButton.isVisible());
    EXPECT_TRUE (ui.cancelButton.isVisible());
    // Nothing has been heard yet, so there is no capture to stop; only cancelling is offered.
    EXPECT_FALSE (ui.stopButton.isVisible());

    processor->learnState = LearnState::idle;
    // The generation is left alone, so no hold starts and the ready screen is there at the next
    // step.
    processor->sourceState = SourceState::ready;
    step();
    EXPECT_TRUE (ui.learnAgainPill.isVisible());
    EXPECT_FALSE (ui.learnButton.isVisible());
    // It ends 8 pixels left of the CLAMP pill.
    const auto clampWidth = ui.fonts.get (8.5f, true, 0.22f).getStringWidthFloat ("CLAMP") + 31.0f;
    // The CLAMP pill ends at 892, so taking off its width gives its left edge, and 8 more the gap.
    EXPECT_NEAR ((float) ui.learnAgainPill.getRight(), 892.0f - clampWidth - 8.0f, 1.0f);

    // A missing kit outranks the ready source, so the pill has to go with the ready screen.
    processor->profileMissing = true;
    step();
    EXPECT_FALSE (ui.learnAgainPill.isVisible());
}

TEST_F (EditorFixture, DisplaySignatureRepaintsOnlyWhenTheDisplayChanges)
{
    setAmount (40.0f);
    openEditor();
    step();
    // Read after a step has settled the display, so repaints due to opening are not counted.
    const auto before = editor->fullRepaintCount();

    step (33.0);
    step (33.0);
    EXPECT_EQ (editor->fullRepaintCount(), before) << "nothing changed";

    // The smallest change of AMOUNT must cause a repaint, and exactly one.
    setAmount (40.1f);
    step (33.0);
    EXPECT_EQ (editor->fullRepaintCount(), before + 1) << "AMOUNT moved by one step";

    processor->learnState = LearnState::listening;
    step (33.0);
    EXPECT_EQ (editor->fullRepaintCount(), before + 2) << "the screen changed";
}

TEST_F (EditorFixture, AnalysisStepsTickThreeHundredFiftyMillisecondsApart)
{
    using Mark = VellmoorAudioProcessorEditor::StepMark;
    using Marks = std::array<Mark, 4>;
    auto& ui = openEditor();

    processor->sourceState = SourceState::analysing;
    processor->learnGeneration = 1;
    step();
    // The first step is the capture itself, which is finished when analysis begins, so it is
    // ticked from the start.
    EXPECT_EQ (ui.stepMarks(), (Marks { Mark::tick, Mark::spinner, Mark::pending, Mark::pending }));

    processor->sourceState = SourceState::ready;
    step (100.0);
    // 100 + 249 = 349 ms, one short of the first planned tick; the single millisecond below
    // crosses it.
    step (249.0);
    EXPECT_EQ (ui.stepMarks(), (Marks { Mark::tick, Mark::spinner, Mark::pending, Mark::pending })) << "349 ms";
    step (1.0);
    EXPECT_EQ (ui.stepMarks(), (Marks { Mark::tick, Mark::tick, Mark::spinner, Mark::pending })) << "350 ms";
    step (350.0);
    EXPECT_EQ (ui.stepMarks(), (Marks { Mark::tick, Mark::tick, Mark::tick, Mark::spinner })) << "700 ms";
    step (350.0);
    EXPECT_EQ (ui.stepMarks(), (Marks { Mark::tick, Mark::tick, Mark::tick, Mark::tick })) << "1050 ms";
    EXPECT_EQ (ui.getScreen(), Screen::analysing) << "all ticked, still shown until 1350 ms";

    // A bounce analysed later shows its own progress, not the old hold's ticks.
    step (5000.0);
    ASSERT_EQ (ui.getScreen(), Screen::ready);
    // The generation does not change here, so no hold starts and the marks come from the running
    // analysis.
    processor->sourceState = SourceState::analysing;
    step (33.0);
    ASSERT_EQ (ui.getScreen(), Screen::analysing);
    EXPECT_EQ (ui.stepMarks(), (Marks { Mark::tick, Mark::spinner, Mark::pending, Mark::pending }));

    // While learning the later steps wait; paused shows no spinner at all.
    processor->sourceState = SourceState::ready;
    processor->learnState = LearnState::listening;
    // With the transport stopped, 2 seconds heard mean paused and not waiting. Starting the
    // transport below is enough to bring the spinner back.
    processor->listenSeconds = 2.0f;
    step (33.0);
    ASSERT_EQ (ui.getScreen(), Screen::paused);
    EXPECT_EQ (ui.stepMarks(), (Marks { Mark::pending, Mark::pending, Mark::pending, Mark::pending }));
    processor->transportRunning = true;
    step (33.0);
    EXPECT_EQ (ui.stepMarks(), (Marks { Mark::spinner, Mark::pending, Mark::pending, Mark::pending }));
}

// The level bars and the spinners move on their own: every 30 Hz step
// while they show repaints the screen area (and only it), with nothing else
// changing; a still screen is not repainted.
TEST_F (EditorFixture, LevelBarsAndSpinnersRepaintTheScreenAreaAtTheTimerRate)
{
    auto& ui = openEditor();
    // Returns how many screen repaints the given number of timer steps caused, whatever had been
    // counted before.
    const auto countOver = [this, &ui] (int steps) {
        const auto before = ui.screenRepaintCount();
        for (int i = 0; i < steps; ++i)
            step (1000.0 / 30.0);
        return ui.screenRepaintCount() - before;
    };

    processor->learnState = LearnState::listening;
    step();
    ASSERT_EQ (ui.getScreen(), Screen::waitingForPlay);
    const auto fullBefore = ui.fullRepaintCount();
    // Two fewer than 30 are allowed, as 1000 / 30 is not a whole number of milliseconds and a step
    // may fall just short of a repaint.
    EXPECT_GE (countOver (30), 28) << "about 30 screen repaints a second";
    EXPECT_EQ (ui.fullRepaintCount(), fullBefore) << "the rest of the window stays as it was";

    // What the repaints show: the bars at two moments differ.
    const auto bars = juce::Rectangle<int> (556, 180, 60, 80);
    // A clipped image shares its pixels with the image it was cut from; the copy keeps this moment
    // apart from the later render.
    const auto first = render().getClippedImage (bars).createCopy();
    step (150.0);
    const auto second = render().getClippedImage (bars).createCopy();
    int differing = 0;
    for (int y = 0; y < bars.getHeight(); ++y)
        for (int x = 0; x < bars.getWidth(); ++x)
            differing += first.getPixelAt (x, y) != second.getPixelAt (x, y) ? 1 : 0;
    // Of the 4800 pixels compared, more than 20 must differ, so a repaint that draws the same bars
    // again does not pass.
    EXPECT_GT (differing, 20);

    processor->transportRunning = true;
    step();
    ASSERT_EQ (ui.getScreen(), Screen::listening);
    EXPECT_GE (countOver (30), 28) << "the spinner turns while listening";

    processor->learnState = LearnState::idle;
    processor->transportRunning = false;
    step (5000.0);
    ASSERT_EQ (ui.getScreen(), Screen::idle);
    EXPECT_EQ (countOver (30), 0) << "nothing moves on the idle screen";
}

// The reveal: while the steps still tick, the finished analysis's readouts,
// clamp and remove button wait; they appear with the ready screen.
TEST_F (EditorFixture, ReadoutsAndRemoveButtonWaitForTheAnalysisSteps)
{
    // A measured source with a name, its correction at the limit.
    AudioFileTestSupport::ScratchFolder scratch;
    const auto bounce = scratch.file ("Track.wav");
    ASSERT_TRUE (AudioFileTestSupport::writeAudio (bounce, AudioFileTestSupport::noiseWithWidth (3 * 44100, 0.2f, 0.05f), 44100.0));
    processor->analyseFile (bounce);
    ASSERT_TRUE (AudioFileTestSupport::waitForAnalysis (*processor));
    // Confirms a real result to begin with, so that what is hidden later is hidden by the hold and
    // not for want of data.
    ASSERT_EQ (processor->sourceState.load(), SourceState::ready);
    // Puts the gains at the 12 dB limit, so the clamp light has a reason to be on and its staying
    // dark during the hold means something.
    for (auto& gain : processor->appliedToneDb)
        gain = 12.0f;

    // A learn is handed to analysis: the hold shows its steps, then the result.
    auto& ui = openEditor();
    processor->sourceState = SourceState::analysing;
    // Counts on from the present value, so it is new to the editor whatever the number was before.
    processor->learnGeneration = processor->learnGeneration.load() + 1;
    step();
    processor->sourceState = SourceState::ready;
    step (100.0);
    // t is the time since the start after each step. The last pass is at 1300, 50 ms before the
    // hold ends.
    for (int t = 200; t <= 1300; t += 100) // the hold ends 1350 ms after the start
    {
        step (100.0);
        ASSERT_EQ (ui.getScreen(), Screen::analysing);
        EXPECT_EQ (ui.readoutTexts()[0], juce::String::fromUTF8 ("\xe2\x80\x94")) << t;
        EXPECT_FALSE (ui.getReadouts().isClampLit()) << t;
        EXPECT_FALSE (ui.removeButton.isVisible()) << t;
    }

    // The clock is now at 1400, past the end of the hold, so everything that waited must appear
    // with this one step.
    step (100.0);
    ASSERT_EQ (ui.getScreen(), Screen::ready);
    EXPECT_NE (ui.readoutTexts()[0], juce::String::fromUTF8 ("\xe2\x80\x94"));
    EXPECT_TRUE (ui.getReadouts().isClampLit());
    EXPECT_TRUE (ui.removeButton.isVisible());
}
