/*
 * Turns the command line of match or apply into fields, and settles how many files run at once.
 * parse lets CorrectionTool take its own options first, then walks what is left, sending each
 * argument to a field, to the positional paths or to the unknown-option error. workersFor reads
 * the jobs value that parse stored, so it has to come after parse.
 */
#include "FileCommandOptions.h"

#include "CommandLine.h"
#include "Commands.h"

#include <cmath>

int FileCommandOptions::parse (const juce::StringArray& args, CorrectionTool::Command command)
{
    auto rest = args;
    if (! CorrectionTool::takeOptions (rest, correction, command))
        return Exit::usage;

    const bool isMatch = command == CorrectionTool::Command::match;
    for (int i = 0; i < rest.size(); ++i)
    {
        const auto& arg = rest[i];
        bool ok = true;
        if (arg == "--amount")
        {
            double value = 0.0;
            ok = CommandLine::readNumberOption (rest, i, 0.0, 100.0, value);
            amount = (float) value;
            hasAmount = true;
        }
        else if (arg == "--jobs")
        {
            double value = 0.0;
            // The range alone would let 2.5 through; it differs from its floor, 2, so it is
            // refused.
            ok = CommandLine::readNumberOption (rest, i, 1.0, FileBatch::maxWorkers, value) && value == std::floor (value);
            if (! ok && value != 0.0)
                std::cerr << "--jobs takes a whole number from 1 to " << FileBatch::maxWorkers << "\n";
            jobs = (int) value;
        }
        else if (isMatch && arg == "--profile")
            ok = CommandLine::readTextOption (rest, i, profilePath);
        else if (isMatch && arg == "--kit")
            ok = CommandLine::readTextOption (rest, i, kitId);
        else if (isMatch && arg == "--root")
            ok = CommandLine::readTextOption (rest, i, root);
        else if (! isMatch && arg == "--out")
            ok = CommandLine::readTextOption (rest, i, out);
        else if (arg == "--out-dir")
            ok = CommandLine::readTextOption (rest, i, outDir);
        else if (arg == "--bits")
            ok = EngineTool::readDepthOption (rest, i, depth);
        else if (CommandLine::isQuiet (arg))
            quiet = true;
        else if (arg.startsWith ("--"))
        {
            std::cerr << "unknown option: " << arg << "\n";
            printUsage (std::cerr);
            return Exit::usage;
        }
        else
            paths.add (arg);
        if (! ok)
            return Exit::usage;
    }
    // For apply these three strings stay empty, since the loop takes their options only for match,
    // so the test cannot fail there.
    if ((kitId.isNotEmpty() && profilePath.isEmpty()) || (root.isNotEmpty() && kitId.isEmpty()))
    {
        std::cerr << "--kit ID takes --profile ID (and --root DIR needs --kit)\n";
        return Exit::usage;
    }
    return Exit::ok;
}

int FileCommandOptions::workersFor (int jobCount)
{
    const auto workers = FileBatch::workersFor (jobs, jobCount, FileBatch::availableCores(), FileBatch::availableMemory());
    // Decided from the final count, not from --jobs: --jobs 8 with one file gives one worker and
    // keeps its progress.
    if (workers > 1)
        quiet = true;
    return workers;
}
