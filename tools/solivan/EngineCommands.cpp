// solivan analyse / solivan match: the engine's main job on files, through
// the processor's own file analysis and the audio path its processBlock runs.
#include "Commands.h"
#include "CorrectionTool.h"
#include "EngineTool.h"

#include "CommandLine.h"
#include "FileBatch.h"
#include "FileCommandOptions.h"
#include "JobOutput.h"
#include "MatchPipeline.h"
#include "OutputFile.h"
#include "Progress.h"
#include "InputText.h"
#include "StandardStreams.h"

#include "engine/PluginProcessor.h"
#include "engine/ParallelTasks.h"
#include "engine/SourceFileReader.h"
#include "kits/KitFiles.h"
#include "kits/KitLibrary.h"

#include <cmath>
#include <iomanip>
#include <thread>

namespace EngineTool
{
    // The reason is worked out after the fact: the file is checked again once a read has failed.
    // When that check finds no problem of its own, the message falls back to saying that the audio
    // could not be decoded.
    void reportUnreadable (const juce::File& file, const juce::String& shownName)
    {
        const auto problem = SourceFileReader::check (file);
        JobOutput::err() << "cannot read " << shownName << ": "
                         << (problem != SourceFileReader::Problem::none ? SourceFileReader::describe (problem)
                                                                        : juce::String ("the audio could not be decoded"))
                         << "\n";
    }

    constexpr double progressAfterSeconds = 10.0; // shorter files finish before progress would help
    constexpr juce::int64 analysisFrameSamples = 8192; // the shortest measurement; two seconds below 4096 Hz are less

    // A relative path is resolved against the working directory, while an absolute one is returned
    // as it stands, which is how getChildFile treats absolute paths.
    juce::File fileFromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // Prepares the processor for the file's rate and channels, so the
    // correction is solved and rendered exactly as a host at that rate would.
    void prepareFor (Processor& p, const juce::AudioFormatReader& reader)
    {
        // Only mono changes the bus layout; any other channel count keeps the layout the processor
        // starts with. The layout has to be set before prepareToPlay, which prepares the processor
        // for the buses it has at that moment.
        if (reader.numChannels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            p.setBusesLayout (mono);
        }
        p.prepareToPlay (reader.sampleRate, hostBlockSize);
    }

    // Runs the processor's own analysis of the source. False (with the
    // reason on stderr) when the file gives no result.
    bool analyse (Processor& p, MatchSource& source, const juce::String& shownName, Progress::Style style)
    {
        // Returns the result of analyseSource, then sorts a failure into one of three messages: a
        // read error first, since a file cut short says nothing about its content, then a source
        // below 8192 samples, and otherwise silence. The progress display is finished before any
        // of them is printed.
        Progress progress ("analysing", style);
        const bool ok = analyseSource (p, source, [&progress] (float done) { progress.update (done); });
        progress.finish (ok);

        if (! ok && source.hadReadError())
        {
            reportUnreadable (source.getFile(), shownName);
            return false;
        }

        // At this point the read itself was good, so only the length decides the wording: 8191
        // samples are reported as too short, 8192 or more as silent.
        if (! ok)
        {
            JobOutput::err() << "cannot analyse " << shownName << ": "
                             << (source.length() < analysisFrameSamples
                                     ? "the file is shorter than one analysis frame (8192 samples)"
                                     : "the file is silent (nothing to measure between 200 Hz and 4 kHz)")
                             << "\n";
            return false;
        }
        return true;
    }

    // Expects numBands readable values and weighs each band alike, whether or not it was valid in
    // the source. The sum is kept in double and narrowed only at the end. If half the bands are at
    // 4 dB and the rest at 0, the result is about 2.83 dB.
    float rootMeanSquare (const float* values)
    {
        double sum = 0.0;
        for (int i = 0; i < Processor::numBands; ++i)
            sum += (double) values[i] * (double) values[i];
        return (float) std::sqrt (sum / Processor::numBands);
    }

    // The band the correction drives to the limit at these amounts (as
    // fractions), or -1: what the CLAMP light shows.
    int firstClampedBand (const Processor::BandReport& r, float tone, float width)
    {
        // The amounts scale the gains before the comparison, so a band can leave the clamp when
        // AMOUNT is lowered: a gain of 12 dB at 1.0 is over the 11.95 dB threshold, but at 0.9 it
        // is 10.8 dB and is not. The lowest such band is returned, and tone or width alone is
        // enough.
        for (size_t i = 0; i < (size_t) Processor::numBands; ++i)
            if (std::abs (r.gains.tone[i] * tone) >= clampThresholdDb || std::abs (r.gains.width[i] * width) >= clampThresholdDb)
                return (int) i;
        return -1;
    }

    // Bands whose request was cut to the limit, whatever gain the solver then
    // reached for them.
    int limitedRequests (const Processor::BandReport& r)
    {
        // The margin of 0.001 dB lets a request that was cut to the limit still count after float
        // rounding. A band with both tone and width at the limit counts once.
        constexpr float atLimit = Bands::correctionLimitDb - 1.0e-3f;
        int count = 0;
        for (size_t i = 0; i < (size_t) Processor::numBands; ++i)
            if (std::abs (r.requests.tone[i]) >= atLimit || std::abs (r.requests.width[i]) >= atLimit)
                ++count;
        return count;
    }

    // The table, then the readouts at the amounts the audio is rendered with
    // (the table's gains are those of AMOUNT 100).
    void printTable (const Processor::BandReport& r, const CorrectionTool::Amounts& amounts = {})
    {
        // The column widths in this heading match the setw values of the rows below, so a change
        // to one needs the same change in the other.
        JobOutput::out() << "band       Hz  source dB  width  valid  target dB  tone req  width req  tone gain  width gain\n";
        for (size_t i = 0; i < (size_t) Processor::numBands; ++i)
        {
            JobOutput::out() << std::fixed << std::setw (4) << i << std::setw (9) << std::setprecision (1) << r.layout.hz[i]
                             << std::setprecision (2) << std::setw (11) << r.source.db[i] << std::setw (7) << r.source.width[i]
                             << std::setw (7) << (r.source.valid[i] ? "yes" : "no") << std::setw (11) << r.targetDb[i]
                             << std::setw (10) << r.requests.tone[i] << std::setw (11) << r.requests.width[i]
                             << std::setw (11) << r.gains.tone[i] << std::setw (12) << r.gains.width[i] << "\n";
        }

        // Amounts are percentages here and fractions in firstClampedBand. The readouts scale the
        // RMS of the requests, not of the gains: requests with an RMS of 4 dB at AMOUNT 50 print
        // as 2.0 dB. The count of limited bands ignores the amounts, because requests are cut
        // before any amount applies.
        const auto tone = amounts.tone * 0.01f, width = amounts.width * 0.01f;
        const auto clamped = firstClampedBand (r, tone, width);
        const auto limited = limitedRequests (r);
        // Only the precision is set again; the fixed notation is still in force from the rows
        // above.
        JobOutput::out() << std::setprecision (1) << "TONE " << tone * rootMeanSquare (r.requests.tone.data()) << " dB, WIDTH "
                         << width * rootMeanSquare (r.requests.width.data()) << " dB at AMOUNT "
                         << (amounts.split() ? "tone " + juce::String (amounts.tone, 1) + ", width " + juce::String (amounts.width, 1)
                                             : juce::String (amounts.tone, 1))
                         << "; CLAMP "
                         << (clamped < 0 ? juce::String ("off") : "on (band " + juce::String (clamped) + " reaches 12 dB)")
                         << "; " << limited << (limited == 1 ? " band" : " bands") << " limited to 12 dB\n";
    }

    // Builds the same figures as the table for a program to read, all at AMOUNT 100. The three
    // level fields are left out altogether when levels is null, so a reader must not expect them
    // to be present.
    juce::String toJson (const Processor& p, const juce::String& fileName, double sampleRate,
                         const CorrectionTool::Levels* levels)
    {
        const auto r = p.getBandReport();
        juce::Array<juce::var> bands;
        for (size_t i = 0; i < (size_t) Processor::numBands; ++i)
        {
            // DynamicObject is reference counted: the var made from the pointer at the end of the
            // loop takes it over, so nothing here deletes it. The root object is handled the same
            // way.
            auto* band = new juce::DynamicObject();
            band->setProperty ("hz", r.layout.hz[i]);
            band->setProperty ("sourceDb", r.source.db[i]);
            band->setProperty ("sourceWidth", r.source.width[i]);
            band->setProperty ("valid", r.source.valid[i]);
            band->setProperty ("targetDb", r.targetDb[i]);
            band->setProperty ("toneRequest", r.requests.tone[i]);
            band->setProperty ("widthRequest", r.requests.width[i]);
            band->setProperty ("toneGain", r.gains.tone[i]);
            band->setProperty ("widthGain", r.gains.width[i]);
            bands.add (juce::var (band));
        }

        auto* root = new juce::DynamicObject();
        root->setProperty ("file", fileName);
        root->setProperty ("sampleRate", sampleRate);
        root->setProperty ("profile", p.getCurrentLabels().profileName);
        root->setProperty ("bands", bands);
        root->setProperty ("tone", rootMeanSquare (r.requests.tone.data()));
        root->setProperty ("width", rootMeanSquare (r.requests.width.data()));
        root->setProperty ("clamp", firstClampedBand (r, 1.0f, 1.0f) >= 0);
        root->setProperty ("limitedBands", limitedRequests (r));
        if (levels != nullptr)
        {
            // The floor of -100 dB gives a silent file a finite number, where a plain logarithm of
            // zero would be minus infinity.
            root->setProperty ("samplePeakDb", juce::Decibels::gainToDecibels (levels->samplePeak, -100.0f));
            root->setProperty ("truePeakDb", juce::Decibels::gainToDecibels (levels->truePeak, -100.0f));
            root->setProperty ("loudnessLufs", levels->loudnessLufs);
        }
        return juce::JSON::toString (juce::var (root));
    }

    std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& file, const juce::String& shownName)
    {
        juce::String reason;
        auto reader = Processor::openSourceFile (file, reason);
        if (reader == nullptr)
            JobOutput::err() << "cannot read " << shownName << ": " << reason << "\n";
        return reader;
    }

    bool isLong (const juce::AudioFormatReader& reader)
    {
        // The comparison is strict: at 48000 Hz a file of 480000 samples is not long, and one more
        // sample makes it so. Sample rates are doubles, hence the cast of the length.
        return (double) reader.lengthInSamples > progressAfterSeconds * reader.sampleRate;
    }

    bool readDepthOption (const juce::StringArray& args, int& index, OutputFile::Depth& depth)
    {
        // The index is passed on by reference so that the caller's loop can continue after the
        // value. The caller's depth is meant to be used only when this returns true.
        juce::String text;
        if (! CommandLine::readTextOption (args, index, text))
            return false;
        if (! OutputFile::parseDepth (text, depth))
        {
            JobOutput::err() << "--bits takes 16, 24 or 32f, not '" << text << "'\n";
            return false;
        }
        return true;
    }

    std::unique_ptr<juce::AudioFormatReader> openJob (const FileBatch::Job& job, OutputFile::Depth depth)
    {
        // This comes before anything is opened, so a command that names one file twice ends before
        // its input could be touched.
        if (OutputFile::isSameFile (job.in, job.out))
        {
            JobOutput::err() << "OUT must not be IN: " << job.shownOut << " would overwrite " << job.shownIn << "\n";
            return nullptr;
        }

        auto reader = openInput (job.in, job.shownIn);
        if (reader == nullptr)
            return nullptr;

        // The input has to be open by now, because whether OUT can be written depends on the
        // sample rate and channel count as well as the depth. All inputs of the run are passed,
        // not just this job's own.
        juce::String reason;
        if (! OutputFile::check (job.out, job.inputs, reader->sampleRate, (int) reader->numChannels, depth, reason))
        {
            JobOutput::err() << "cannot write " << job.shownOut << ": " << reason << "\n";
            return nullptr;
        }
        return reader;
    }

    double jobCost (const FileBatch::Job& job)
    {
        // The reason is dropped on purpose: an input that cannot be opened costs 0 and sorts
        // towards the end, and the job itself reports the error when it runs. As an example, four
        // minutes of 48000 Hz stereo cost 23,040,000 as WAV and 46,080,000 as FLAC.
        juce::String reason;
        const auto reader = Processor::openSourceFile (job.in, reason);
        if (reader == nullptr)
            return 0.0;
        // A batch's output has its input's format; decoding and encoding
        // FLAC make its samples about twice as dear as those of WAV or AIFF
        // (measured on four-minute 24-bit stereo files).
        const auto compressed = job.out.hasFileExtension (".flac");
        return (double) reader->lengthInSamples * (double) reader->numChannels * (compressed ? 2.0 : 1.0);
    }

    Progress::Style progressStyle (bool quiet, const juce::AudioFormatReader& reader)
    {
        return Progress::styleFor (quiet, isLong (reader));
    }

    bool render (const BlockProcess& process, MatchSource& source, const FileBatch::Job& job, OutputFile::Depth depth,
                 Progress::Style style, const RenderExtras& extras)
    {
        // Works in three stages: open the output, stream the rendered blocks into it, then commit
        // it. Each stage has its own message, and only a commit that succeeds makes the function
        // return true.
        OutputFile out (job.out);
        juce::String reason;
        if (! out.open (source.sampleRate(), source.numChannels(), depth, reason))
        {
            JobOutput::err() << "cannot write " << job.shownOut << ": " << reason << "\n";
            return false;
        }

        // Stretches reach the writer in order, so the running position says
        // where each one's result goes in the source.
        float* const* result = extras.keepResultInSource ? source.memoryForWriting() : nullptr;
        // One pointer per channel, refilled for each stretch. The vector lives outside the lambda
        // so that it is allocated once for the whole render.
        std::vector<float*> asRead ((size_t) source.numChannels());
        juce::int64 written = 0;
        const auto write = [&] (const juce::AudioBuffer<float>& audio, int count) {
            for (size_t ch = 0; result != nullptr && ch < asRead.size(); ++ch)
                asRead[ch] = result[ch] + written;
            // The position moves on only after the pointers were set from it. With stretches of
            // 512 samples, the first lands at 0 and the second at 512; advancing earlier would
            // shift the whole result by one stretch.
            written += count;
            return out.write (audio, count, result != nullptr ? asRead.data() : nullptr);
        };

        Progress progress ("rendering", style);
        const bool ok = renderSource (process, source, hostBlockSize, write, [&progress] (float done) { progress.update (done); });
        progress.finish (ok);

        // A false result can come from either side. The source remembers whether reading failed,
        // so this test must come first; what remains is then put down to writing.
        if (! ok && source.hadReadError())
        {
            reportUnreadable (job.in, job.shownIn);
            return false;
        }
        if (! ok)
        {
            JobOutput::err() << "cannot write " << job.shownOut << ": the file could not be written (is the disk full?)\n";
            return false;
        }

        bool committed = false;
        if (extras.whileCommitting)
        {
            // The committing thread sets both committed and reason, and neither is read here until
            // join has returned. The callback must therefore leave them alone, and it may read the
            // source but not change it while commit is under way.
            std::thread committer ([&] { committed = out.commit (source.length(), reason); });
            extras.whileCommitting();
            committer.join();
        }
        else
            committed = out.commit (source.length(), reason);
        if (! committed)
        {
            JobOutput::err() << "cannot write " << job.shownOut << ": " << reason << "\n";
            return false;
        }
        return true;
    }

    // Reads a profile file once for every input of a run.
    bool readProfile (const juce::String& path, Processor::ProfileData& profile, Processor::ProfileLabels& labels)
    {
        // Reads the text under a size limit, parses it, and fills the labels only once both have
        // worked, so a caller that gets false must not use either output.
        const auto file = fileFromArgument (path);
        juce::String text, error;
        if (! readInputText (file, KitFiles::maxKitFileBytes, text, error))
        {
            JobOutput::err() << "cannot read profile " << path << ": " << error << "\n";
            return false;
        }

        if (! Processor::parseProfile (text, profile, error))
        {
            JobOutput::err() << "cannot use profile " << path << ": " << error << "\n";
            return false;
        }

        // A loose file belongs to no kit, so its own name stands in for the kit's: a profile read
        // from warm.json gets the kit name "warm".
        labels.kitName = file.getFileNameWithoutExtension();
        labels.profileId = profile.id;
        labels.profileName = profile.name;
        labels.records = profile.records;
        return true;
    }
}

using namespace EngineTool;

int runAnalyseCommand (const juce::StringArray& analyseArgs)
{
    // The copy is needed because takeOptions works on the list itself. The loop below refuses any
    // option it does not know, so it relies on the correction options having been taken out first.
    auto args = analyseArgs;
    CorrectionTool::Options extra;
    if (! CorrectionTool::takeOptions (args, extra, CorrectionTool::Command::analyse))
        return Exit::usage;

    bool json = false, quiet = false;
    juce::String profilePath;
    juce::StringArray rest;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (arg == "--json")
            json = true;
        else if (CommandLine::isQuiet (arg))
            quiet = true;
        else if (arg == "--profile")
        {
            // The loop's own index is handed over, so that the value after --profile is consumed
            // with it and not taken for the input file.
            if (! CommandLine::readTextOption (args, i, profilePath))
                return Exit::usage;
        }
        else if (arg.startsWith ("--"))
        {
            JobOutput::err() << "unknown option: " << arg << "\n";
            printUsage (JobOutput::err());
            return Exit::usage;
        }
        else
            rest.add (arg);
    }
    // A single dash does not begin with two, so it reaches this list as a path and can name
    // standard input.
    if (rest.size() != 1)
    {
        printUsage (JobOutput::err());
        return Exit::usage;
    }

    juce::String problem;
    const auto file = StandardStreams::input (rest[0], problem);
    const auto shownName = StandardStreams::shownInput (rest[0]);
    const auto fileName = StandardStreams::names (rest[0]) ? shownName : file.getFileName();
    if (problem.isNotEmpty())
    {
        JobOutput::err() << problem << "\n";
        return Exit::failed;
    }
    // The profile counts as an input too, so that the outputs are checked against both files
    // before any work begins.
    juce::Array<juce::File> inputs { file };
    if (profilePath.isNotEmpty())
        inputs.add (fileFromArgument (profilePath));
    if (! CorrectionTool::checkOutputs (extra, inputs))
        return Exit::failed;
    auto reader = openInput (file, shownName);
    if (reader == nullptr)
        return Exit::failed;

    Processor p;
    if (profilePath.isNotEmpty())
    {
        Processor::ProfileData profile;
        Processor::ProfileLabels labels;
        juce::String error;
        if (! readProfile (profilePath, profile, labels))
            return Exit::failed;
        // The profile has to be in place before the analysis, since the requests and gains in the
        // band report depend on its target.
        if (! p.selectProfile (profile, labels, error))
        {
            JobOutput::err() << "cannot use profile " << profilePath << ": " << error << "\n";
            return Exit::failed;
        }
    }
    prepareFor (p, *reader);
    // The rate and the progress style are taken now because the next statement but one moves the
    // reader into the source, after which the pointer here is null.
    const auto sampleRate = reader->sampleRate;
    const auto style = progressStyle (quiet, *reader);
    MatchSource source (file, std::move (reader));
    if (! analyse (p, source, shownName, style))
        return Exit::failed;

    const auto report = p.getBandReport();
    CorrectionTool::MatchFigures figures;
    // Levels are an extra: if they cannot be measured, figures.input stays empty, the JSON omits
    // its level fields, the table prints no input line, and the command still succeeds.
    if (CorrectionTool::Levels levels; CorrectionTool::measureLevels (source, levels))
        figures.input = levels;
    if (json)
        JobOutput::out() << toJson (p, fileName, sampleRate, figures.input.has_value() ? &*figures.input : nullptr) << "\n";
    else
    {
        printTable (report);
        if (figures.input.has_value())
            JobOutput::out() << std::fixed << std::setprecision (2) << "input: peak "
                             << juce::Decibels::gainToDecibels (figures.input->samplePeak, -100.0f) << " dBFS, true peak "
                             << juce::Decibels::gainToDecibels (figures.input->truePeak, -100.0f) << " dBTP; loudness "
                             << figures.input->loudnessLufs << " LUFS\n";
    }

    // The report is written only when a path was given, and always for AMOUNT 100 because analysis
    // has no amount of its own. The results go to standard output first, so they are there even if
    // writing the report fails.
    if (extra.reportPath.isNotEmpty()
        && ! CorrectionTool::writeReport (report, CorrectionTool::fromAnalysis (report, p.getCurrentLabels(), sampleRate, 100.0f, {}),
                                          {}, nullptr, fileName, fileFromArgument (extra.reportPath),
                                          extra.reportPath, figures))
        return Exit::failed;
    return Exit::ok;
}

namespace
{
    // A profile of an installed kit, or of My profiles, as the plug-in finds it.
    bool readKitProfile (const FileCommandOptions& options, Processor::ProfileData& profile, Processor::ProfileLabels& labels)
    {
        // The shared pointer gives the one KitLibrary of the process, creating it if nobody holds
        // it yet. The profile and labels are filled into the caller's objects, so they can be used
        // after this pointer is gone.
        juce::SharedResourcePointer<KitLibrary> library;
        if (options.root.isNotEmpty())
            library->setRoot (fileFromArgument (options.root));
        if (! library->findProfile (options.kitId, options.profilePath, profile, labels))
        {
            std::cerr << "no installed profile " << options.kitId << "/" << options.profilePath << " (see solivan kit list)\n";
            return false;
        }
        return true;
    }

    // One input through analysis and render into its output.
    bool matchOne (const FileCommandOptions& options, const Processor::ProfileData* profile,
                   const Processor::ProfileLabels& labels, const FileBatch::Job& job, DecodeMemory& memory, bool report)
    {
        // Takes one job from its checks through analysis, solving, rendering and measuring to the
        // final report. Each job has its own Processor, so jobs on different workers share only
        // the options, the profile and its labels, all of them const. Any step that fails ends
        // this job alone.
        auto reader = openJob (job, options.depth);
        if (reader == nullptr)
            return false;

        juce::String reason;
        Processor p;
        // A null profile leaves the processor with whatever target it starts with.
        if (profile != nullptr && ! p.selectProfile (*profile, labels, reason))
        {
            JobOutput::err() << "cannot use profile " << options.profilePath << ": " << reason << "\n";
            return false;
        }

        prepareFor (p, *reader);
        const auto style = progressStyle (options.quiet, *reader);
        // The reader is moved away here, which is why the preparation and the progress style come
        // first. The decode memory belongs to the worker and is lent to one source after another.
        MatchSource source (job.in, std::move (reader), MatchSource::defaultMemoryBound, &memory);
        if (! source.load (true))
        {
            reportUnreadable (job.in, job.shownIn);
            return false;
        }
        // The input's levels, read before a render in memory replaces them:
        // beside the analysis when the source is in memory, which both may
        // read at once.
        CorrectionTool::MatchFigures figures;
        // Called at exactly one of two places, depending on where the source is held. A failed
        // measurement leaves the figures empty and does not fail the job.
        const auto measureInput = [&source, &figures] {
            if (CorrectionTool::Levels input; CorrectionTool::measureLevels (source, input))
                figures.input = input;
        };
        bool analysed = false;
        const auto analyseInput = [&] { analysed = analyse (p, source, job.shownIn, style); };
        // The two tasks write to separate variables, analysed and figures.input, so they need no
        // lock. A streamed source has to be read one pass at a time, so its levels wait until the
        // correction is solved.
        if (source.isInMemory())
            ParallelTasks::sideBySide (analyseInput, measureInput);
        else
            analyseInput();
        if (! analysed)
            return false;

        const auto& extra = options.correction;
        const auto amounts = extra.amounts (options.amount);
        // This copy is not const because its gains are overwritten further down with those of the
        // final correction.
        auto bandReport = p.getBandReport();
        auto correction = CorrectionTool::fromAnalysis (bandReport, p.getCurrentLabels(), source.sampleRate(), options.amount, amounts);
        // The precise solve runs only on request, and its failure ends the job before OUT is
        // opened for writing.
        if (extra.solve == Correction::Solve::precise && ! CorrectionTool::solvePrecisely (bandReport, source, correction, style))
        {
            JobOutput::err() << "cannot refine the correction of " << job.shownIn << ": its render could not be measured\n";
            return false;
        }

        if (! source.isInMemory())
            measureInput();
        // The renderer gets at most two channels: a mono source gives 1, stereo gives 2, and so
        // would anything wider.
        CorrectionTool::Renderer renderer (bandReport.layout, source.sampleRate(), juce::jmin (2, source.numChannels()),
                                           correction, amounts);
        // The result is measured from the rendered samples, as OUT holds
        // them, while OUT is synced; a streamed source leaves it to OUT.
        CorrectionTool::Measurement result;
        bool measured = false;
        RenderExtras extras;
        extras.keepResultInSource = source.isInMemory();
        // Works only together with keepResultInSource: by the time the callback runs, the source
        // holds the rendered samples, so measuring it measures the result and not the input.
        if (source.isInMemory())
            extras.whileCommitting = [&] { measured = CorrectionTool::measureSource (bandReport, source, result); };
        if (! render ([&renderer] (juce::AudioBuffer<float>& bus) { renderer.process (bus); }, source, job, options.depth,
                      style, extras))
            return false;
        // For a streamed source OUT is read back, which has to wait until render has returned true
        // and the file is in place.
        if (! source.isInMemory())
            measured = CorrectionTool::measureFile (bandReport, job.out, result);

        // The table shows the gains the correction uses at AMOUNT 100.
        std::copy (correction.toneGain, correction.toneGain + Processor::numBands, bandReport.gains.tone.begin());
        std::copy (correction.widthGain, correction.widthGain + Processor::numBands, bandReport.gains.width.begin());
        if (report)
            printTable (bandReport, amounts);
        figures.levelMatchDb = renderer.outputGainDb();
        // A result that could not be measured is passed as null, and the match goes on without it.
        if (! CorrectionTool::finishMatch (bandReport, correction, amounts, extra, job.in, measured ? &result : nullptr, figures))
            return false;

        JobOutput::out() << std::fixed << std::setprecision (1) << "wrote " << job.shownOut << " at AMOUNT " << options.amount
                         << (amounts.split() ? " (tone " + juce::String (amounts.tone, 1) + ", width " + juce::String (amounts.width, 1) + ")" : "")
                         << " with " << CommandLine::printable (p.getCurrentLabels().profileName) << "; output level match " << renderer.outputGainDb() << " dB\n";
        return true;
    }
}

int runMatchCommand (const juce::StringArray& matchArgs)
{
    FileCommandOptions options;
    if (const auto code = options.parse (matchArgs, CorrectionTool::Command::match); code != Exit::ok)
        return code;

    juce::Array<juce::File> shared; // the profile file; a kit's profile is named, not a file
    if (options.profilePath.isNotEmpty() && options.kitId.isEmpty())
        shared.add (fileFromArgument (options.profilePath));
    std::vector<FileBatch::Job> jobs;
    if (const auto code = FileBatch::plan (options.paths, options.outDir, jobs, shared); code != Exit::ok)
        return code;

    // A report or a saved correction belongs to one input.
    const auto& extra = options.correction;
    if ((extra.reportPath.isNotEmpty() || extra.savePath.isNotEmpty()) && options.outDir.isNotEmpty())
    {
        JobOutput::err() << "--report and --save-correction take one input and OUT, not --out-dir\n";
        return Exit::usage;
    }
    // Several jobs arise only with --out-dir, and the test above has already refused a report or
    // saved correction there. One job is thus the only case with extra outputs to check against
    // the input, the profile and OUT.
    if (jobs.size() == 1 && ! CorrectionTool::checkOutputs (extra, jobs[0].inputs, { jobs[0].out }, { jobs[0].shownOut }))
        return Exit::failed;

    // One profile for every file, read once.
    Processor::ProfileData profile;
    Processor::ProfileLabels labels;
    if (options.kitId.isNotEmpty() ? ! readKitProfile (options, profile, labels)
                                   : options.profilePath.isNotEmpty() && ! readProfile (options.profilePath, profile, labels))
        return Exit::failed;
    // The pointer refers to a local of this function, which stays valid because the batch is
    // finished before the function returns.
    const auto* chosen = options.profilePath.isNotEmpty() ? &profile : nullptr; // a file's or a kit's

    // Set up before the batch starts, so that it is in force when the first output is opened.
    OutputFile::removeTemporariesOnSignal();
    const bool single = options.outDir.isEmpty();
    const auto workers = options.workersFor ((int) jobs.size());
    // The lambda captures by reference and may run on several threads at once. That works because
    // run joins its workers before it returns and matchOne takes the shared objects as const. The
    // table is printed only for a single IN OUT pair.
    return FileBatch::run (
        jobs, workers,
        [&] (const FileBatch::Job& job, DecodeMemory& memory) { return matchOne (options, chosen, labels, job, memory, single); },
        jobCost);
}
