// solivan apply: a saved correction applied to other files (stems, alternate
// mixes) without measuring them, through the same audio path as match.
#include "Commands.h"
#include "CorrectionTool.h"
#include "FileCommandOptions.h"
#include "JobOutput.h"

#include <iomanip>

namespace
{
    bool applyOne (const Correction& correction, const BandLayout& layout, CorrectionTool::Amounts amounts,
                   const FileCommandOptions& options, const FileBatch::Job& job, DecodeMemory& memory)
    {
        // A null reader ends this job alone with false; nothing has been rendered for it yet.
        auto reader = EngineTool::openJob (job, options.depth);
        if (reader == nullptr)
            return false;

        // Taken before the reader is moved into the source below, after which this pointer is
        // null.
        const auto rate = reader->sampleRate;
        const auto style = EngineTool::progressStyle (options.quiet, *reader);
        MatchSource source (job.in, std::move (reader), MatchSource::defaultMemoryBound, &memory);
        if (! source.load (true))
        {
            EngineTool::reportUnreadable (job.in, job.shownIn);
            return false;
        }

        // The jobs share one correction, and resolveForRate overwrites requests, gains and rate in
        // place, so each job solves on a copy of its own.
        auto local = correction;
        CorrectionTool::resolveForRate (layout, rate, local);
        CorrectionTool::Renderer renderer (layout, rate, juce::jmin (2, source.numChannels()), local, amounts);
        if (! EngineTool::render ([&renderer] (juce::AudioBuffer<float>& bus) { renderer.process (bus); }, source, job,
                                  options.depth, style))
            return false;

        JobOutput::out() << std::fixed << std::setprecision (1) << "wrote " << job.shownOut << " from " << job.shownIn
                         << " at tone " << amounts.tone << ", width " << amounts.width;
        // The shared correction still carries the rate it was saved with. The half hertz is the
        // tolerance resolveForRate uses, so the note appears exactly when that call solved again:
        // 44100 Hz against 48000 Hz prints it, equal rates do not.
        if (std::abs (correction.sampleRate - rate) > 0.5)
            JobOutput::out() << " (solved at " << correction.sampleRate << " Hz, solved again for " << rate << " Hz)";
        JobOutput::out() << "; output level match " << renderer.outputGainDb() << " dB\n";
        return true;
    }
}

// Goes from the arguments to the output plan, then to the correction file, and starts the batch
// last, so a wrong argument or an unusable correction ends the command before audio is rendered.
int runApplyCommand (const juce::StringArray& args)
{
    FileCommandOptions options;
    if (const auto code = options.parse (args, CorrectionTool::Command::apply); code != Exit::ok)
        return code;
    // C.json and at least one input, and one place for the output.
    if (options.paths.size() < 2 || options.out.isEmpty() == options.outDir.isEmpty())
    {
        // The two isEmpty() results are equal when both outputs or neither were given. The cases
        // are told apart in order: too few paths first, then no output, and what remains is both
        // at once.
        JobOutput::err() << (options.paths.size() < 2 ? "missing C.json or IN: give C.json IN --out OUT\n"
                             : options.out.isEmpty() ? "missing OUT: give --out OUT (- for standard output) or --out-dir DIR\n"
                                                     : "give --out OUT or --out-dir DIR, not both\n");
        printUsage (JobOutput::err());
        return Exit::usage;
    }

    // The first path is the correction, not audio, so it leaves the list; a single output goes to
    // the plan as the last entry.
    auto inputs = options.paths;
    inputs.remove (0);
    if (options.out.isNotEmpty())
        inputs.add (options.out);
    const auto correctionFile = EngineTool::fileFromArgument (options.paths[0]);
    std::vector<FileBatch::Job> jobs;
    if (const auto code = FileBatch::plan (inputs, options.outDir, jobs, { correctionFile }); code != Exit::ok)
        return code;
    if (jobs.size() == 1 && ! OutputFile::checkAll ({ jobs[0].out }, jobs[0].inputs, { jobs[0].shownOut }))
        return Exit::failed;

    Correction correction;
    juce::String error;
    if (! CorrectionFile::load (correctionFile, correction, error))
    {
        JobOutput::err() << "cannot use correction " << options.paths[0] << ": " << error << "\n";
        return Exit::failed;
    }
    BandLayout layout;
    // The solve needs the band layout as well as the gains, and only the built-in profile's bands
    // supply one here.
    if (! CorrectionTool::layoutFor (correction, layout))
    {
        JobOutput::err() << "cannot use correction " << options.paths[0] << ": it was solved for other bands\n";
        return Exit::failed;
    }

    // The file's amounts, unless the command line says otherwise.
    auto& shares = options.correction;
    // With file values of amount 80, tone 50 and width 100, a command line that sets only a tone
    // share of 30 ends with 80, 30 and 100. An overall amount on the command line skips the block,
    // and the file's shares with it.
    if (! options.hasAmount)
    {
        options.amount = correction.amount;
        if (! shares.hasTone)
            shares.tone = correction.toneAmount;
        if (! shares.hasWidth)
            shares.width = correction.widthAmount;
        // Set for values taken from the file too, so that amounts() below treats them as given
        // shares.
        shares.hasTone = shares.hasWidth = true;
    }
    const auto amounts = shares.amounts (options.amount);

    OutputFile::removeTemporariesOnSignal();
    const auto workers = options.workersFor ((int) jobs.size());
    return FileBatch::run (
        jobs, workers,
        [&] (const FileBatch::Job& job, DecodeMemory& memory) {
            // The captures are references: the jobs read the same correction, layout and amounts,
            // which must stay unchanged while the batch runs.
            return applyOne (correction, layout, amounts, options, job, memory);
        },
        EngineTool::jobCost);
}
