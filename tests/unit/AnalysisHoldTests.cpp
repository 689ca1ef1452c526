// The analysis hold on a clock of the test's own: when each step ticks, when
// the hold lets the ready screen through and when the toast shows.
#include "editor/AnalysisHold.h"

#include <gtest/gtest.h>

namespace
{
    using Mark = AnalysisHold::StepMark;
    using Marks = AnalysisHold::StepMarks;

    // A hold with its clock: each step() is one timer step at the clock's time.
    struct HoldClock
    {
        AnalysisHold hold;
        AnalysisHold::Seen seen;
        double nowMs = 50000.0;

        bool step (double advanceMs = 0.0)
        {
            nowMs += advanceMs;
            return hold.update (nowMs, seen);
        }

        // A learn hands its capture to analysis.
        void learnHandedOver()
        {
            ++seen.learnGeneration;
            seen.analysing = true;
        }
    };
}

TEST (AnalysisHold, StepsTickAtTheirShortestTimesAfterAShortAnalysis)
{
    HoldClock c;
    const auto start = c.nowMs;
    c.learnHandedOver();
    EXPECT_TRUE (c.step());
    EXPECT_EQ (c.hold.stepDoneAt (0), start);
    EXPECT_EQ (c.hold.stepDoneAt (1), 0.0) << "no later step is done while the analysis runs";
    EXPECT_EQ (c.hold.marksAt (c.nowMs), (Marks { Mark::tick, Mark::spinner, Mark::pending, Mark::pending }));

    c.seen.analysing = false;
    EXPECT_TRUE (c.step (100.0));
    for (int row = 1; row < AnalysisHold::stepCount; ++row)
        EXPECT_EQ (c.hold.stepDoneAt (row), start + AnalysisHold::stepMs * row) << row;

    // The marks move on at each step's time, not a millisecond before.
    const struct { double at; Marks marks; } table[] = {
        { 349.0, { Mark::tick, Mark::spinner, Mark::pending, Mark::pending } },
        { 350.0, { Mark::tick, Mark::tick, Mark::spinner, Mark::pending } },
        { 699.0, { Mark::tick, Mark::tick, Mark::spinner, Mark::pending } },
        { 700.0, { Mark::tick, Mark::tick, Mark::tick, Mark::spinner } },
        { 1050.0, { Mark::tick, Mark::tick, Mark::tick, Mark::tick } },
    };
    for (const auto& row : table)
        EXPECT_EQ (c.hold.marksAt (start + row.at), row.marks) << row.at << " ms";

    // The last tick shows for its own while before the hold lets go.
    c.nowMs = start + 1050.0 + AnalysisHold::lastTickMs - 1.0;
    EXPECT_TRUE (c.step());
    EXPECT_EQ (c.hold.toastEnd(), 0.0);
    EXPECT_FALSE (c.step (1.0));
    EXPECT_FALSE (c.hold.isActive());
    EXPECT_EQ (c.hold.toastEnd(), start + 1350.0 + AnalysisHold::toastMs);

    // The toast repaints until its fade's tail has passed, then the screen is still.
    EXPECT_TRUE (c.hold.toastMoving (c.hold.toastEnd() + AnalysisHold::fadeTailMs - 1.0));
    EXPECT_FALSE (c.hold.toastMoving (c.hold.toastEnd() + AnalysisHold::fadeTailMs));

    // The same generation starts no second hold.
    EXPECT_FALSE (c.step (10000.0));
    EXPECT_FALSE (c.hold.isActive());
}

TEST (AnalysisHold, ALongAnalysisTicksItsLaterStepsFromItsEnd)
{
    HoldClock c;
    const auto start = c.nowMs;
    c.learnHandedOver();
    c.step();
    EXPECT_TRUE (c.step (5000.0));
    EXPECT_EQ (c.hold.marksAt (c.nowMs)[1], Mark::spinner) << "no tick before the analysis ends";

    c.seen.analysing = false;
    EXPECT_TRUE (c.step (10.0));
    EXPECT_EQ (c.hold.stepDoneAt (1), start + 5010.0);
    EXPECT_EQ (c.hold.stepDoneAt (3), start + 5010.0 + 2.0 * AnalysisHold::stepMs);
    EXPECT_TRUE (c.step (999.0));
    EXPECT_FALSE (c.step (1.0));
}

TEST (AnalysisHold, AFailureOrANewLearnEndsItAtOnceWithoutAToast)
{
    for (const bool failed : { true, false })
    {
        HoldClock c;
        c.learnHandedOver();
        c.step();
        c.seen.analysing = false;
        c.seen.failed = failed;
        c.seen.listening = ! failed;
        EXPECT_FALSE (c.step (20.0)) << failed;
        EXPECT_FALSE (c.hold.isActive()) << failed;
        EXPECT_EQ (c.hold.toastEnd(), 0.0) << failed;
    }
}

TEST (AnalysisHold, ABounceShowsItsStepsAsALearnDoesUnlessItHasAlreadyStopped)
{
    HoldClock c;
    c.hold.startForFile (c.nowMs, true);
    c.seen.analysing = true;
    EXPECT_TRUE (c.hold.isActive());
    EXPECT_TRUE (c.step (33.0));
    c.seen.analysing = false;
    EXPECT_TRUE (c.step (33.0));
    c.nowMs += 1350.0;
    EXPECT_FALSE (c.step());
    EXPECT_GT (c.hold.toastEnd(), c.nowMs);

    // A file that could not be opened stops its analysis before the first step.
    HoldClock unread;
    unread.hold.startForFile (unread.nowMs, false);
    EXPECT_FALSE (unread.hold.isActive());
    EXPECT_FALSE (unread.step (33.0));

    // Outside a hold the step list shows this analysis's progress alone: the
    // ticks an earlier hold would have reached stay unticked.
    c.hold.startForFile (c.nowMs + 10000.0, false);
    EXPECT_EQ (c.hold.marksAt (c.nowMs + 20000.0), (Marks { Mark::tick, Mark::spinner, Mark::pending, Mark::pending }));
}
