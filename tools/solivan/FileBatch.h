#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// The tool's file-in, file-out loop: "IN OUT", or "IN... --out-dir DIR",
// where each input is written to DIR under its own name (and so in its own
// format). One failing file does not stop the others.
namespace FileBatch
{
    struct Job
    {
        juce::File in, out;
        juce::String shownIn, shownOut; // as the user typed them
        juce::String refusal;           // set when the job must not run
        // Every file the command reads: each job's IN and the files it reads
        // for all of them (a profile, a correction). No OUT may be one.
        juce::Array<juce::File> inputs;
    };

    // Pairs the positional arguments with their outputs; `shared` are the
    // files the command reads for every job. Returns Exit::ok, or the exit
    // code after printing why the arguments make no batch.
    int plan (const juce::StringArray& paths, const juce::String& outDir, std::vector<Job>& jobs,
              const juce::Array<juce::File>& shared = {});

    // Runs work on each job in turn; work prints its own report and says
    // whether the file succeeded. A refused job prints its refusal instead.
    // Several jobs end with a count of the files done. Returns Exit::ok when
    // every job succeeded, else Exit::failed.
    int run (const std::vector<Job>& jobs, const std::function<bool (const Job&)>& work);
}
