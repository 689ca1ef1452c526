#pragma once

// The options of the commands that turn inputs into outputs (match, apply),
// read by one parser.
#include "CorrectionTool.h"

struct FileCommandOptions
{
    juce::StringArray paths;   // positional arguments, in order
    juce::String out;          // apply's --out
    juce::String outDir;
    juce::String profilePath;  // match's --profile: a file, or with kitId an installed profile's id
    juce::String kitId;        // match's --kit
    juce::String root;         // match's --root: the kit root --kit looks in
    bool hasAmount = false;
    float amount = 100.0f;
    OutputFile::Depth depth = OutputFile::Depth::int24;
    bool quiet = false;
    int jobs = 0;              // --jobs: files at once with --out-dir; 0 is one per core it may run on
    CorrectionTool::Options correction; // tone and width amounts, solve, report, saved correction

    // Exit::ok, or the exit code after saying what is wrong. Options the
    // command does not take are unknown to it.
    int parse (const juce::StringArray& args, CorrectionTool::Command command);

    // How many files run at once for this many jobs on this machine. More
    // than one turns per-file progress off: the reports come whole.
    int workersFor (int jobCount);
};
