/*
 * Turns the moment an analysis ends into a paced row of ticks. update records the start and end,
 * stepDoneAt derives each tick's time from them, and both update and marksAt rely on those times.
 */
#include "editor/AnalysisHold.h"

#include <algorithm>

bool AnalysisHold::update (double t, const Seen& seen)
{
    if (seen.learnGeneration != lastSeenGeneration)
    {
        lastSeenGeneration = seen.learnGeneration;
        active = true;
        start = t;
        end = 0.0;
    }
    else if (! active)
    {
        return false;
    }

    // Only the first step that finds the analysis stopped sets the end, so later steps do not push
    // the ticks back.
    if (end <= 0.0 && ! seen.analysing)
        end = t;

    // Ending here leaves the toast time untouched, so no new toast shows.
    if (seen.failed || seen.listening)
    {
        active = false;
        return false;
    }
    if (end <= 0.0)
        return true;

    if (t >= stepDoneAt (stepCount - 1) + lastTickMs)
    {
        active = false;
        toastEndsAt = t + toastMs;
        return false;
    }
    return true;
}

void AnalysisHold::startForFile (double t, bool analysing)
{
    active = analysing;
    start = t;
    end = 0.0;
}

double AnalysisHold::stepDoneAt (int step) const
{
    if (step == 0)
        return start;
    if (end <= 0.0)
        return 0.0;
    // With a start at 1000 and an end at 1100, the steps tick at 1350, 1700 and 2050, and update
    // ends the hold at 2350.
    return (step - 1) * stepMs + std::max (start + stepMs, end);
}

AnalysisHold::StepMarks AnalysisHold::marksAt (double t) const
{
    StepMarks marks { StepMark::pending, StepMark::pending, StepMark::pending, StepMark::pending };
    marks[0] = t >= start ? StepMark::tick : StepMark::spinner;

    bool spinnerShown = false;
    for (int row = 1; row < stepCount; ++row)
    {
        // Outside a hold (a file being analysed) the times of an earlier
        // hold say nothing about this analysis.
        const auto doneAt = active ? stepDoneAt (row) : 0.0;
        if (doneAt > 0.0 && t >= doneAt)
            marks[(size_t) row] = StepMark::tick;
        else if (! spinnerShown)
        {
            marks[(size_t) row] = StepMark::spinner;
            spinnerShown = true;
        }
    }
    return marks;
}
