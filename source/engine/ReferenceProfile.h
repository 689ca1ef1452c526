#pragma once

#include "BandAnalyser.h"
#include "Profile.h"

#include <atomic>
#include <functional>
#include <vector>

// A profile made from reference tracks: each is measured by the engine's own
// band analysis (levels relative to its own mean over 200 Hz to 4 kHz, so
// loud and quiet references count alike), and every band takes the mean over
// the references that measured it. The tool's "profile make" and the
// plug-in's "My profiles" both make their profiles here.
namespace ReferenceProfile
{
    enum class Problem
    {
        unreadable,  // missing, not audio, too short to open
        unmeasurable // read, but shorter than two seconds or silent where levels are referred
    };

    struct Failure
    {
        juce::File file;
        Problem problem = Problem::unreadable;
        juce::String reason; // a lower-case phrase
    };

    // Where a make is: the reference being measured (0-based), how many
    // there are, and how far the current one is. Written by the making thread.
    struct Progress
    {
        std::atomic<int> reference { 0 };
        std::atomic<int> count { 0 };
        std::atomic<float> fraction { 0.0f };

        float overall() const;
    };

    enum class Outcome
    {
        made,
        noneMeasured, // no reference could be measured
        cancelled
    };

    struct Result
    {
        Outcome outcome = Outcome::noneMeasured;
        ProfileData profile;            // id, name, records and targets when made
        std::vector<Failure> failures;  // references that did not count, in the order given
        juce::StringArray notes;        // bands no reference measured, taken from a neighbour
    };

    // True when the making thread should give up; polled between blocks.
    using ShouldStop = std::function<bool()>;

    // Measures one reference. False with the failure filled in.
    bool measure (const juce::File& file, SourceBands& out, Failure& failure, std::atomic<float>& progress,
                  const ShouldStop& shouldStop);

    // Combines measurements into the profile's targets and band layout (the
    // built-in one). False when no band was measured by any of them.
    bool combine (const std::vector<SourceBands>& measurements, ProfileData& profile, juce::StringArray& notes);

    // Measures every reference (a failing one is reported and the others
    // still count) and combines them into a profile named name with id id,
    // its records the number of references that counted.
    Result make (const juce::Array<juce::File>& references, const juce::String& name, const juce::String& id,
                 Progress& progress, const ShouldStop& shouldStop = {});

    // The profile as a profile file (format 1, every array in both forms).
    juce::String toJson (const ProfileData& profile);

    // "Warm Tape 2" -> "warm-tape-2"; empty when the name has no letter or digit.
    juce::String idFromName (const juce::String& name);
}
