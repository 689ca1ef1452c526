#pragma once

#include "DecodeMemory.h"

#include <juce_core/juce_core.h>

#include <algorithm>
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

    // The most files a batch runs at once.
    constexpr int maxWorkers = 64;
    // What one file may take in memory: its decode (MatchSource's bound).
    constexpr long long bytesPerWorker = 512LL << 20;

    // How many files run at once: as asked (0: one per core), no more than
    // there are jobs, and no more than the memory available holds at
    // bytesPerWorker each; at least one.
    inline int workersFor (int requested, int jobs, int cores, long long availableBytes)
    {
        auto workers = std::min ({ requested > 0 ? requested : cores, jobs, maxWorkers });
        if (availableBytes >= 0)
            workers = (int) std::min<long long> (workers, availableBytes / bytesPerWorker);
        return std::max (1, workers);
    }

    // Memory the system could give now (Linux's estimate of what is
    // available without swapping), or -1 when unknown.
    long long availableMemory();

    // The cores this process may run on (fewer than the machine's when it
    // is pinned to some), at least one.
    int availableCores();

    // Works one job through: prints its report (through JobOutput) and says
    // whether the file succeeded. `memory` is the worker's own, kept from
    // one of its files to the next.
    using Work = std::function<bool (const Job& job, DecodeMemory& memory)>;
    // What a job will cost, in any unit the same for every job; the dearest
    // start first.
    using Cost = std::function<double (const Job& job)>;

    // The order in which workers take the jobs: the dearest first (a long
    // file started last would end the batch on its own), equal costs in
    // input order.
    std::vector<size_t> startOrder (const std::vector<double>& costs);

    // Runs work on each job, on `workers` threads at once, a refused job
    // printing its refusal instead. Several workers start the jobs in
    // startOrder of their costs (when given); the reports appear in input
    // order all the same, each once the files before it are done. Several
    // jobs end with a count of the files done. Returns Exit::ok when every
    // job succeeded, else Exit::failed.
    int run (const std::vector<Job>& jobs, int workers, const Work& work, const Cost& cost = {});
}
