#include "FileBatch.h"
#include "Commands.h"
#include "StandardStreams.h"

#include <set>

namespace
{
    juce::File fileFromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }
}

int FileBatch::plan (const juce::StringArray& paths, const juce::String& outDir, std::vector<Job>& jobs)
{
    jobs.clear();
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
        juce::String problem;
        const auto in = StandardStreams::input (paths[0], problem);
        jobs.push_back ({ in, StandardStreams::output (paths[1]), StandardStreams::shownInput (paths[0]),
                          StandardStreams::shownOutput (paths[1]), problem });
        return Exit::ok;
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
                              "cannot write standard input into " + outDir + ": it has no name; give IN OUT instead" });
            continue;
        }
        const auto in = fileFromArgument (path);
        Job job { in, folder.getChildFile (in.getFileName()), path, shownFolder + in.getFileName(), {} };
        if (! taken.insert (job.out.getFullPathName()).second)
            job.refusal = "cannot write " + job.shownOut + ": an earlier input has the same name";
        jobs.push_back (job);
    }
    return Exit::ok;
}

int FileBatch::run (const std::vector<Job>& jobs, const std::function<bool (const Job&)>& work)
{
    int succeeded = 0;
    for (const auto& job : jobs)
    {
        if (job.refusal.isNotEmpty())
            std::cerr << job.refusal << "\n";
        else if (work (job))
            ++succeeded;
    }

    const auto total = (int) jobs.size();
    if (total > 1)
        std::cout << succeeded << " of " << total << " files done" << (succeeded < total ? ", the others failed" : "")
                  << "\n";
    return succeeded == total ? Exit::ok : Exit::failed;
}
