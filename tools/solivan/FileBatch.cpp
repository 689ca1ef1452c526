/*
 * Turns the paths of a command into jobs and runs them, on one thread or several. Planning settles
 * where each output goes and marks a job that cannot be done with a refusal, so that one bad input
 * does not stop the rest. Running starts the costliest jobs first, yet prints their reports in
 * input order, and the exit code is ok only if every job succeeded. The functions on memory and
 * cores measure what the machine can give to such a run.
 */
#include "FileBatch.h"
#include "Commands.h"
#include "JobOutput.h"
#include "StandardStreams.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <numeric>
#include <sched.h>
#include <set>
#include <thread>
#include <unistd.h>

namespace
{
    juce::File fileFromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }
}

int FileBatch::plan (const juce::StringArray& paths, const juce::String& outDir, std::vector<Job>& jobs,
                     const juce::Array<juce::File>& shared)
{
    jobs.clear();
    // Must run after the last job is added, since every job gets the full list: with one shared
    // profile and three inputs, each job carries four files. A job can then be kept from
    // overwriting another job's input.
    const auto withInputs = [&jobs, &shared]
    {
        auto inputs = shared;
        for (const auto& job : jobs)
            inputs.add (job.in);
        for (auto& job : jobs)
            job.inputs = inputs;
        return Exit::ok;
    };
    if (outDir.isEmpty())
    {
        if (paths.size() != 2)
        {
            std::cerr << (paths.size() > 2   ? "several inputs need --out-dir DIR\n"
                          : paths.size() == 1 ? "missing OUT: give IN OUT (- for standard output), or IN... --out-dir DIR\n"
                                              : "");
            printUsage (std::cerr);
            return Exit::usage;
        }
        // A problem with standard input does not end the planning; it becomes the job's refusal
        // and is reported when the batch runs.
        juce::String problem;
        const auto in = StandardStreams::input (paths[0], problem);
        jobs.push_back ({ in, StandardStreams::output (paths[1]), StandardStreams::shownInput (paths[0]),
                          StandardStreams::shownOutput (paths[1]), problem, {} });
        return withInputs();
    }

    if (paths.isEmpty())
    {
        printUsage (std::cerr);
        return Exit::usage;
    }
    const auto folder = fileFromArgument (outDir);
    if (! folder.isDirectory())
    {
        std::cerr << "cannot write to " << outDir << ": "
                  << (folder.exists() ? "it is not a folder" : "the folder does not exist") << "\n";
        return Exit::failed;
    }

    const auto shownFolder = outDir.endsWithChar ('/') ? outDir : outDir + "/";
    std::set<juce::String> taken;
    for (const auto& path : paths)
    {
        if (StandardStreams::names (path))
        {
            jobs.push_back ({ {}, {}, StandardStreams::shownInput (path), {},
                              "cannot write standard input into " + outDir + ": it has no name; give IN OUT instead", {} });
            continue;
        }
        const auto in = fileFromArgument (path);
        Job job { in, folder.getChildFile (in.getFileName()), path, shownFolder + in.getFileName(), {}, {} };
        // Outputs are compared by full path: a/x.wav and b/x.wav would both become x.wav in the
        // folder, so the first keeps the name and the second is refused.
        if (! taken.insert (job.out.getFullPathName()).second)
            job.refusal = "cannot write " + job.shownOut + ": an earlier input has the same name";
        jobs.push_back (job);
    }
    return withInputs();
}

long long FileBatch::availableMemory()
{
    std::ifstream info ("/proc/meminfo");
    std::string key;
    long long value = 0;
    std::string unit;
    // The file gives kilobytes, so 2048 becomes 2097152 bytes. If the key is not found, the count
    // of free pages is used instead, and -1 means that neither source gave an answer.
    while (info >> key >> value >> unit)
        if (key == "MemAvailable:")
            return value * 1024;
    const auto pages = ::sysconf (_SC_AVPHYS_PAGES), pageSize = ::sysconf (_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? (long long) pages * pageSize : -1;
}

int FileBatch::availableCores()
{
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO (&set);
    // The affinity mask counts only the cores this process may run on, which can be fewer than the
    // machine has. The fallback is held to at least 1 because hardware_concurrency may return 0.
    if (::sched_getaffinity (0, sizeof (set), &set) == 0 && CPU_COUNT (&set) > 0)
        return CPU_COUNT (&set);
#endif
    return std::max (1, (int) std::thread::hardware_concurrency());
}

std::vector<size_t> FileBatch::startOrder (const std::vector<double>& costs)
{
    std::vector<size_t> order (costs.size());
    std::iota (order.begin(), order.end(), (size_t) 0);
    // Sorts indices, not costs, and keeps equal costs in input order: costs 5, 9, 5 give the order
    // 1, 0, 2.
    std::stable_sort (order.begin(), order.end(), [&costs] (size_t a, size_t b) { return costs[a] > costs[b]; });
    return order;
}

int FileBatch::run (const std::vector<Job>& jobs, int workers, const Work& work, const Cost& cost)
{
    const auto total = (int) jobs.size();
    const auto runOne = [&work] (const Job& job, DecodeMemory& memory) {
        if (job.refusal.isNotEmpty())
        {
            JobOutput::err() << job.refusal << "\n";
            return false;
        }
        return work (job, memory);
    };

    int succeeded = 0;
    if (workers <= 1 || total <= 1)
    {
        DecodeMemory memory;
        for (const auto& job : jobs)
            succeeded += runOne (job, memory) ? 1 : 0;
    }
    else
    {
        // Each file's report is captured on its worker and printed here, in
        // input order, as soon as the files before it are done.
        struct Outcome
        {
            std::unique_ptr<JobOutput::Capture> report;
            bool succeeded = false;
            bool done = false;
        };
        std::vector<Outcome> outcomes ((size_t) total);
        std::mutex lock;
        std::condition_variable finished;
        std::atomic<int> next { 0 };

        std::vector<double> costs ((size_t) total, 0.0);
        // Without a cost function all costs stay 0, and the stable sort then leaves the jobs in
        // input order.
        for (size_t i = 0; cost && i < jobs.size(); ++i)
            costs[i] = jobs[i].refusal.isEmpty() ? cost (jobs[i]) : 0.0;
        const auto order = startOrder (costs);

        std::vector<std::thread> threads;
        for (int w = 0; w < std::min (workers, total); ++w)
            threads.emplace_back ([&] {
                DecodeMemory memory;
                // The atomic counter hands each place in the order to exactly one worker, and a
                // worker ends when it draws a number past the last job.
                for (int taken = next++; taken < total; taken = next++)
                {
                    const auto i = order[(size_t) taken];
                    auto report = std::make_unique<JobOutput::Capture>();
                    const bool ok = runOne (jobs[i], memory);
                    report->stop();
                    // The outcome is stored under the lock, and done is set together with the
                    // report, so the printing thread cannot see one without the other.
                    const std::lock_guard<std::mutex> hold (lock);
                    outcomes[i] = { std::move (report), ok, true };
                    finished.notify_all();
                }
            });

        for (auto& outcome : outcomes)
        {
            std::unique_lock<std::mutex> hold (lock);
            finished.wait (hold, [&outcome] { return outcome.done; });
            // The lock is released before printing so that workers can store their results
            // meanwhile. This outcome is finished and no worker writes to it again.
            hold.unlock();
            outcome.report->print();
            succeeded += outcome.succeeded ? 1 : 0;
            outcome.report.reset();
        }
        for (auto& t : threads)
            t.join();
    }

    if (total > 1)
        JobOutput::out() << succeeded << " of " << total << " files done"
                         << (succeeded < total ? ", the others failed" : "") << "\n";
    return succeeded == total ? Exit::ok : Exit::failed;
}
