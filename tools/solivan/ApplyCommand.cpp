// solivan apply: a saved correction applied to other files (stems, alternate
// mixes) without measuring them, through the same audio path as match.
#include "CommandLine.h"
#include "Commands.h"
#include "CorrectionTool.h"

#include <iomanip>

namespace
{
    struct ApplyOptions
    {
        juce::StringArray paths; // C.json, then the inputs
        juce::String out, outDir;
        bool hasAmount = false;
        float amount = 100.0f;
        OutputFile::Depth depth = OutputFile::Depth::int24;
        bool quiet = false;
        CorrectionTool::Options shares; // --tone-amount, --width-amount
    };

    // Exit::ok, or the exit code after saying what is wrong.
    int parseApplyOptions (const juce::StringArray& args, ApplyOptions& options)
    {
        auto rest = args;
        if (! CorrectionTool::takeOptions (rest, options.shares, CorrectionTool::Command::apply))
            return Exit::usage;

        for (int i = 0; i < rest.size(); ++i)
        {
            const auto& arg = rest[i];
            bool ok = true;
            if (arg == "--amount")
            {
                double value = 0.0;
                ok = CommandLine::readNumberOption (rest, i, 0.0, 100.0, value);
                options.amount = (float) value;
                options.hasAmount = true;
            }
            else if (arg == "--out")
                ok = CommandLine::readTextOption (rest, i, options.out);
            else if (arg == "--out-dir")
                ok = CommandLine::readTextOption (rest, i, options.outDir);
            else if (arg == "--bits")
                ok = EngineTool::readDepthOption (rest, i, options.depth);
            else if (CommandLine::isQuiet (arg))
                options.quiet = true;
            else if (arg.startsWith ("--"))
            {
                std::cerr << "unknown option: " << arg << "\n";
                printUsage (std::cerr);
                return Exit::usage;
            }
            else
                options.paths.add (arg);
            if (! ok)
                return Exit::usage;
        }

        // C.json and at least one input, and one place for the output.
        if (options.paths.size() < 2 || options.out.isEmpty() == options.outDir.isEmpty())
        {
            std::cerr << (options.paths.size() < 2 ? "missing C.json or IN: give C.json IN --out OUT\n"
                          : options.out.isEmpty() ? "missing OUT: give --out OUT (- for standard output) or --out-dir DIR\n"
                                                  : "give --out OUT or --out-dir DIR, not both\n");
            printUsage (std::cerr);
            return Exit::usage;
        }
        return Exit::ok;
    }

    bool applyOne (const Correction& correction, const BandLayout& layout, CorrectionTool::Amounts amounts,
                   const ApplyOptions& options, const FileBatch::Job& job)
    {
        auto reader = EngineTool::openJob (job, options.depth);
        if (reader == nullptr)
            return false;

        const auto rate = reader->sampleRate;
        const auto style = EngineTool::progressStyle (options.quiet, *reader);
        MatchSource source (job.in, std::move (reader));
        if (! source.load (true))
        {
            EngineTool::reportUnreadable (job.in, job.shownIn);
            return false;
        }

        auto local = correction;
        CorrectionTool::resolveForRate (layout, rate, local);
        CorrectionTool::Renderer renderer (layout, rate, juce::jmin (2, source.numChannels()), local, amounts);
        if (! EngineTool::render ([&renderer] (juce::AudioBuffer<float>& bus) { renderer.process (bus); }, source, job,
                                  options.depth, style))
            return false;

        std::cout << std::fixed << std::setprecision (1) << "wrote " << job.shownOut << " from " << job.shownIn
                  << " at tone " << amounts.tone << ", width " << amounts.width;
        if (std::abs (correction.sampleRate - rate) > 0.5)
            std::cout << " (solved at " << correction.sampleRate << " Hz, solved again for " << rate << " Hz)";
        std::cout << "; output level match " << renderer.outputGainDb() << " dB\n";
        return true;
    }
}

int runApplyCommand (const juce::StringArray& args)
{
    ApplyOptions options;
    if (const auto code = parseApplyOptions (args, options); code != Exit::ok)
        return code;

    auto inputs = options.paths;
    inputs.remove (0);
    if (options.out.isNotEmpty())
        inputs.add (options.out);
    std::vector<FileBatch::Job> jobs;
    if (const auto code = FileBatch::plan (inputs, options.outDir, jobs); code != Exit::ok)
        return code;

    Correction correction;
    juce::String error;
    if (! CorrectionFile::load (EngineTool::fileFromArgument (options.paths[0]), correction, error))
    {
        std::cerr << "cannot use correction " << options.paths[0] << ": " << error << "\n";
        return Exit::failed;
    }
    BandLayout layout;
    if (! CorrectionTool::layoutFor (correction, layout))
    {
        std::cerr << "cannot use correction " << options.paths[0] << ": it was solved for other bands\n";
        return Exit::failed;
    }

    // The file's amounts, unless the command line says otherwise.
    auto& shares = options.shares;
    if (! options.hasAmount)
    {
        options.amount = correction.amount;
        if (! shares.hasTone)
            shares.tone = correction.toneAmount;
        if (! shares.hasWidth)
            shares.width = correction.widthAmount;
        shares.hasTone = shares.hasWidth = true;
    }
    const auto amounts = shares.amounts (options.amount);

    OutputFile::removeTemporariesOnSignal();
    return FileBatch::run (jobs, [&] (const FileBatch::Job& job) { return applyOne (correction, layout, amounts, options, job); });
}
