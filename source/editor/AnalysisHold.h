#pragma once

#include <array>

// Keeps the analysing screen up after a learn (or a loaded bounce) until its
// four steps have been seen to tick off, however fast the analysis was, and
// then opens the window in which the "Learned" toast shows. Times are
// milliseconds on the caller's clock, so a test steps through the hold with
// a clock of its own.
class AnalysisHold
{
public:
    // The shortest time each step after the first turns its spinner before
    // its tick: the second step ticks this long after the start at the
    // earliest, the third and fourth as long after the one before.
    static constexpr double stepMs = 350.0;
    // How long the last tick stays before the ready screen replaces it.
    static constexpr double lastTickMs = 300.0;
    // How long the toast shows once the hold has ended.
    static constexpr double toastMs = 2600.0;
    // How long after a toast's end the screen still repaints, so that its
    // fade is drawn to the end however late the timer steps.
    static constexpr double fadeTailMs = 500.0;

    static constexpr int stepCount = 4;
    enum class StepMark { tick, spinner, pending };
    using StepMarks = std::array<StepMark, stepCount>;

    // What the hold reads of the processor on each timer step.
    struct Seen
    {
        int learnGeneration = 0; // moves on each time a learn hands its capture to analysis
        bool analysing = false;
        bool failed = false;
        bool listening = false; // a new learn is under way
    };

    // One timer step at time t; true while the hold keeps the analysing
    // screen up. A new learn generation starts a hold; a failed analysis or
    // a new learn ends it at once.
    bool update (double t, const Seen& seen);

    // A bounce's analysis was started at t: its steps are shown as a
    // learn's are, unless it has already stopped (analysing is false).
    void startForFile (double t, bool analysing);

    bool isActive() const { return active; }

    // When a step of the analysis list was (or will be) ticked: step 0 at
    // the hold's start, the others only once the analysis has ended; 0 for
    // a step whose time is not known yet.
    double stepDoneAt (int step) const;

    // The analysing screen's step marks at t.
    StepMarks marksAt (double t) const;

    // When the toast of the last hold stops showing (0 before any hold ended).
    double toastEnd() const { return toastEndsAt; }

    // True while the toast shows or fades at t, so the screen repaints.
    bool toastMoving (double t) const { return toastEndsAt > t - fadeTailMs; }

private:
    int lastSeenGeneration = 0;
    bool active = false;
    double start = 0.0;
    double end = 0.0; // when the analysis ended; 0 while it runs
    double toastEndsAt = 0.0;
};
