/*
 * Carries a band report through to a correction, a rendered result and its figures. In a
 * Correction the requests say how far each band should move, and the gains are the filter settings
 * that achieve it once overlapping bands are allowed for; code that changes one has to keep the
 * other in step. fromAnalysis fills both from the report, solvePrecisely refines them against a
 * rendering of the source, and resolveForRate derives the gains again for another sample rate.
 * Renderer plays the gains scaled by the amounts, the measuring functions compare audio with the
 * report's targets, and finishMatch prints and writes the outcome.
 */
#include "CorrectionTool.h"

#include "CommandLine.h"
#include "Commands.h"
#include "JobOutput.h"
#include "ReportRenderer.h"
#include "engine/BandAnalyser.h"
#include "engine/FileReplacement.h"
#include "engine/ParallelTasks.h"
#include "engine/LoudnessWeighting.h"
#include "engine/TruePeakClip.h"
#include "engine/CorrectionSolver.h"
#include "engine/SolveMatrix.h"

#include <cmath>
#include <iomanip>
#include <vector>

namespace CorrectionTool
{
    namespace
    {
        // A solver with the report's layout and targets, for the requests a
        // measurement makes.
        void takeTargets (const BandReport& report, CorrectionSolver& solver)
        {
            // The targets come from the report itself, so a later measurement is judged against
            // the same goal as the first one.
            ProfileData profile;
            for (size_t i = 0; i < (size_t) bands; ++i)
            {
                profile.bandHz[i] = report.layout.hz[i];
                profile.targetDb[i] = report.targetDb[i];
                profile.targetWidth[i] = report.targetWidth[i];
            }
            solver.setTargets (profile, true);
        }

        // Split amounts are applied here, tone and width each by its own share: a tone gain of 6
        // dB at tone 50 becomes 3 dB. Without a split the gains pass in full, and only the chain's
        // single amount scales them.
        GainSet gainsOf (const Correction& c, Amounts amounts)
        {
            const auto tone = amounts.split() ? amounts.tone * 0.01f : 1.0f;
            const auto width = amounts.split() ? amounts.width * 0.01f : 1.0f;
            GainSet gains;
            for (size_t i = 0; i < (size_t) bands; ++i)
            {
                gains.tone[i] = c.toneGain[i] * tone;
                gains.width[i] = c.widthGain[i] * width;
            }
            return gains;
        }

        // The limit is applied to the sum, not to the addition, so repeated corrections cannot
        // carry a gain beyond it.
        void addLimited (float* gains, const float* more)
        {
            for (int i = 0; i < bands; ++i)
                gains[i] = SolveMatrix::limitToCorrection (gains[i] + more[i]);
        }

        // Leaves i on the value it read. The value and its flag change only on success, so has
        // tells a given amount from a default.
        bool takeAmount (const juce::StringArray& args, int& i, bool& has, float& value)
        {
            double number = 0.0;
            if (! CommandLine::readNumberOption (args, i, 0.0, 100.0, number))
                return false;
            value = (float) number;
            has = true;
            return true;
        }

        // Whole amounts print without decimals, others with one: 50 gives "50" and 62.5 gives
        // "62.5".
        juce::String amountText (float amount)
        {
            return amount == std::round (amount) ? juce::String ((int) amount) : juce::String (amount, 1);
        }

        // With no valid band the distance is 0 instead of a division by zero.
        double rms (double sum, int count) { return count > 0 ? std::sqrt (sum / count) : 0.0; }
    }

    // Picks out the options this command knows and leaves the other arguments, in their order, for
    // the caller. An option that belongs to another command is not an error here: for apply,
    // "--report" simply stays among the arguments.
    bool takeOptions (juce::StringArray& args, Options& options, Command command)
    {
        const bool shapes = command != Command::analyse;
        juce::StringArray rest;
        for (int i = 0; i < args.size(); ++i)
        {
            const auto& a = args[i];
            bool ok = true;
            if (shapes && a == "--tone-amount")
                ok = takeAmount (args, i, options.hasTone, options.tone);
            else if (shapes && a == "--width-amount")
                ok = takeAmount (args, i, options.hasWidth, options.width);
            else if (command != Command::apply && a == "--report")
                ok = CommandLine::readTextOption (args, i, options.reportPath);
            else if (command == Command::match && a == "--save-correction")
                ok = CommandLine::readTextOption (args, i, options.savePath);
            else if (command == Command::match && a == "--solve")
            {
                juce::String mode;
                ok = CommandLine::readTextOption (args, i, mode);
                // The test of ok keeps a missing value from printing a second message about an
                // empty mode.
                if (ok && mode != "standard" && mode != "precise")
                {
                    JobOutput::err() << "--solve takes standard or precise, not '" << mode << "'\n";
                    ok = false;
                }
                if (ok)
                    options.solve = mode == "precise" ? Correction::Solve::precise : Correction::Solve::standard;
            }
            else
                rest.add (a);
            if (! ok)
                return false;
        }
        // Replaced only once the whole list has been read; after a failure args is as the caller
        // passed it, though options may already hold earlier values.
        args = rest;
        return true;
    }

    bool checkOutputs (const Options& options, const juce::Array<juce::File>& inputs,
                       const juce::Array<juce::File>& audioOutputs, const juce::StringArray& shownAudioOutputs)
    {
        auto outputs = audioOutputs;
        auto shown = shownAudioOutputs;
        for (const auto& path : { options.reportPath, options.savePath })
            if (path.isNotEmpty())
            {
                // The two lists run in parallel, a file and the name it is shown by, so they must
                // grow together.
                outputs.add (EngineTool::fileFromArgument (path));
                shown.add (path);
            }
        return OutputFile::checkAll (outputs, inputs, shown);
    }

    // Copies the analysis without solving anything. The solve field keeps its default until
    // solvePrecisely changes it.
    Correction fromAnalysis (const BandReport& report, const ProfileLabels& labels, double sampleRate, float amount,
                             Amounts amounts)
    {
        Correction c;
        c.labels = labels;
        c.sampleRate = sampleRate;
        c.amount = amount;
        c.toneAmount = amounts.tone;
        c.widthAmount = amounts.width;
        for (size_t i = 0; i < (size_t) bands; ++i)
        {
            c.bandHz[i] = report.layout.hz[i];
            c.toneRequest[i] = report.requests.tone[i];
            c.widthRequest[i] = report.requests.width[i];
            c.toneGain[i] = report.gains.tone[i];
            c.widthGain[i] = report.gains.width[i];
        }
        return c;
    }

    // Solves the requests, renders the source with the gains found, measures that rendering and
    // adds one further solve for what still differs from the targets. A false return comes after c
    // has taken the first solve and the precise mark, so the caller must not treat c as unchanged.
    bool solvePrecisely (const BandReport& report, MatchSource& source, Correction& c, Progress::Style style)
    {
        const auto& layout = report.layout;
        SolveMatrix::Matrix s {};
        // The validity of the matrix goes into each solve below, in this first round and in the
        // residual one, which both use the same matrix.
        const bool valid = SolveMatrix::build (SolveMatrix::overBands (layout.hz.data(), layout.q, source.sampleRate()), s);
        SolveMatrix::solve (s, valid, c.toneRequest, c.toneGain);
        SolveMatrix::solve (s, valid, c.widthRequest, c.widthGain);
        c.solve = Correction::Solve::precise;

        // The source rendered with these gains in full, measured as it plays:
        // host-sized blocks from the start, as the render runs them.
        const auto channels = juce::jmin (2, source.numChannels());
        Renderer renderer (layout, source.sampleRate(), channels, c, {});
        juce::AudioBuffer<float> piece (channels, EngineTool::hostBlockSize);
        bool readOk = true;
        const auto renderBlock = [&] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
            for (int done = 0; done < count; done += EngineTool::hostBlockSize)
            {
                const auto n = juce::jmin (EngineTool::hostBlockSize, count - done);
                // The last piece may be shorter than a host block; resizing without reallocation
                // keeps the buffer's memory. With host blocks of 512, a request for 1200 samples
                // runs as 512, 512 and 176.
                piece.setSize (channels, n, false, false, true);
                // The read stands before the && so that it still runs after an earlier failure,
                // while one failed read keeps readOk false to the end.
                readOk = source.read (piece, channels, position + done, n) && readOk;
                renderer.process (piece);
                for (int ch = 0; ch < block.getNumChannels(); ++ch)
                    block.copyFrom (ch, done, piece, juce::jmin (ch, channels - 1), 0, n);
            }
        };
        BandAnalyser analyser (layout);
        std::atomic<float> done { 0.0f };
        Progress progress ("refining", style);
        // One renderer serves the whole pass, and its filters carry state from block to block, so
        // the blocks have to arrive in order. That is why no factory for further readers is
        // passed, as measureSource does.
        const auto measured = analyser.measure (channels, source.length(), source.sampleRate(),
                                                [&] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
                                                    renderBlock (block, position, count);
                                                    progress.update (done.load());
                                                    // Read failures do not stop the pass; they are kept
                                                    // in readOk and turned into a failure after it.
                                                    return true;
                                                },
                                                done);
        progress.finish (measured == BandAnalyser::Outcome::measured);
        if (measured != BandAnalyser::Outcome::measured || ! readOk)
            return false;

        // What is left to correct, solved and added; the requests become
        // what the final gains answer.
        CorrectionSolver solver;
        takeTargets (report, solver);
        const auto residual = solver.requestsFor (analyser.result());
        float toneMore[bands], widthMore[bands];
        // The residual requests go through the same matrix as the first ones, because a filter
        // that fills a remaining gap spills into its neighbours just as before.
        SolveMatrix::solve (s, valid, residual.tone.data(), toneMore);
        SolveMatrix::solve (s, valid, residual.width.data(), widthMore);
        addLimited (c.toneGain, toneMore);
        addLimited (c.widthGain, widthMore);
        // The requests take the residual as well, since resolveForRate works from them alone: a
        // request of 4 dB with 0.5 dB left over is kept as 4.5 dB, and a file at another rate
        // inherits the refinement.
        addLimited (c.toneRequest, residual.tone.data());
        addLimited (c.widthRequest, residual.width.data());
        return true;
    }

    // A Correction stores band frequencies but no complete layout, so the layout is rebuilt from
    // the built-in profile, provided its bands match. On false, layout is left untouched.
    bool layoutFor (const Correction& c, BandLayout& layout)
    {
        if (! BuiltInProfile::isValid() || ! BuiltInProfile::data().hasBands (c.bandHz))
            return false;
        CorrectionSolver solver;
        solver.setTargets (BuiltInProfile::data(), true);
        layout = solver.layout();
        return true;
    }

    // Filter responses, and with them the overlap between bands, depend on the sample rate, so
    // gains solved at one rate do not suit another. The requests are what carries over, and the
    // gains are solved from them afresh. Rates within half a hertz count as equal and leave c
    // alone.
    void resolveForRate (const BandLayout& layout, double sampleRate, Correction& c)
    {
        if (std::abs (c.sampleRate - sampleRate) <= 0.5)
            return;

        // A band that lies wholly above Nyquist at this rate has nothing to
        // correct: an analysis at this rate leaves it out, and its filter,
        // held below Nyquist, would stack onto its neighbours' (at 1 kHz
        // the upper half of the bands would all boost the same frequency).
        for (size_t i = 0; i < (size_t) bands; ++i)
            if ((double) layout.hz[i] / SolveMatrix::bandEdgeRatio >= 0.5 * sampleRate)
                c.toneRequest[i] = c.widthRequest[i] = 0.0f;

        // Keeps to the kind of solve the correction was made with: responses taken over whole
        // bands for precise, at the band centres for standard.
        const auto responses = c.solve == Correction::Solve::precise
                                   ? SolveMatrix::overBands (layout.hz.data(), layout.q, sampleRate)
                                   : SolveMatrix::atCentres (layout.hz.data(), layout.q, sampleRate);
        SolveMatrix::Matrix s {};
        const bool valid = SolveMatrix::build (responses, s);
        SolveMatrix::solve (s, valid, c.toneRequest, c.toneGain);
        SolveMatrix::solve (s, valid, c.widthRequest, c.widthGain);
        // Marks the gains as belonging to this rate, so another call with the same rate returns at
        // the top.
        c.sampleRate = sampleRate;
    }

    Renderer::Renderer (const BandLayout& layout, double sampleRate, int channels, const Correction& c, Amounts amounts)
        : amount (amounts.parameter() * 0.01f)
    {
        // The chain is prepared for blocks of hostBlockSize, the size solvePrecisely cuts its
        // pieces to, and with the same amount that process passes later.
        chain.setLayout (layout);
        chain.prepare (sampleRate, EngineTool::hostBlockSize, channels, amount, false);
        chain.setGains (gainsOf (c, amounts));
    }

    void Renderer::process (juce::AudioBuffer<float>& block)
    {
        // Filter tails fading into silence reach denormal numbers, which are slow to compute on
        // many processors; they are flushed to zero for the length of this call.
        juce::ScopedNoDenormals noDenormals;
        chain.process (block, block.getNumChannels(), amount, false);
    }

    // Measures sample peak, true peak and gated loudness in a single pass. The weighting and the
    // peak meter carry state, so read is called for consecutive blocks from position 0. After a
    // failed read, out holds only the peaks found so far.
    bool measureLevels (int channels, juce::int64 length, double sampleRate, const SampleReader& read, Levels& out)
    {
        // 100 ms steps: a gating block is four of them, 75 % overlapping
        // the next.
        const auto step = juce::jmax (1, (int) std::lround (0.1 * sampleRate));
        juce::AudioBuffer<float> block (channels, step);
        LoudnessWeighting weighting;
        weighting.prepare (sampleRate);
        TruePeakClip meter;
        meter.prepare (sampleRate, step);
        std::vector<double> steps; // the sum over channels of each step's mean square
        steps.reserve ((size_t) (length / step + 1));
        out = {};
        for (juce::int64 position = 0; position < length; position += step)
        {
            const auto n = (int) juce::jmin ((juce::int64) step, length - position);
            block.setSize (channels, n, false, false, true);
            if (! read (block, position, n))
                return false;
            // Taken over the channels together, so the louder one decides.
            out.samplePeak = juce::jmax (out.samplePeak, block.getMagnitude (0, n));
            out.truePeak = juce::jmax (out.truePeak, meter.measure (block.getArrayOfReadPointers(), channels, n));
            // Keeps the block's last samples for the points across the next block's start.
            meter.applyLevelOnly (block.getArrayOfWritePointers(), channels, n, 1.0f, 0.0f);
            const auto meanSquare = weighting.meanSquare (LoudnessWeighting::Meter::input, block.getArrayOfReadPointers(), channels, n);
            // A shorter last step counts for the peaks but not for the loudness, whose blocks are
            // made of whole steps: 10000 samples at 4800 a step give two steps, and the last 400
            // samples are left out.
            if (n == step)
                steps.push_back (meanSquare * channels);
        }
        // The true peak is an estimate between samples and must not come out below the samples
        // themselves.
        out.truePeak = juce::jmax (out.truePeak, out.samplePeak);

        // A power of 1.0 gives -0.691 LUFS, and a tenth of it gives -10.691.
        const auto lufs = [] (double power) { return -0.691 + 10.0 * std::log10 (power); };
        std::vector<double> blocks;
        // The first block is complete at the fourth step, and each later step ends one more: ten
        // steps give seven blocks, and fewer than four give none.
        for (size_t i = 3; i < steps.size(); ++i)
        {
            const auto power = 0.25 * (steps[i - 3] + steps[i - 2] + steps[i - 1] + steps[i]);
            // The test for power above zero comes first, so the logarithm is not taken of silence.
            // What passes is the absolute gate at -70 LUFS.
            if (power > 0.0 && lufs (power) > -70.0)
                blocks.push_back (power);
        }
        const auto gatedMean = [&blocks] (double floor) {
            double sum = 0.0;
            int count = 0;
            for (const auto power : blocks)
                if (power > floor)
                {
                    sum += power;
                    ++count;
                }
            return count > 0 ? sum / count : 0.0;
        };
        const auto absoluteGated = gatedMean (0.0);
        // The second gate lies 10 dB below the mean of the first, a factor of 0.1 in power. For
        // powers 1.0, 1.0 and 0.01 the mean is 0.67 and the floor 0.067; the quiet block drops out
        // and the result is -0.691 LUFS. If no block passed the first gate, the loudness keeps the
        // default set by the reset above.
        if (absoluteGated > 0.0)
            out.loudnessLufs = juce::jmax (-100.0, lufs (gatedMean (absoluteGated * std::pow (10.0, -1.0))));
        return true;
    }

    bool measureLevels (MatchSource& source, Levels& out)
    {
        const auto channels = juce::jmin (2, source.numChannels());
        return measureLevels (channels, source.length(), source.sampleRate(),
                              [&] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
                                  return source.read (block, channels, position, count);
                              },
                              out);
    }

    namespace
    {
        // The distances of a measurement from the report's targets.
        void finishMeasurement (const BandReport& report, const SourceBands& bands, Measurement& out)
        {
            // The parameter hides the band count of the same name, which is why the loop spells
            // out CorrectionTool::bands.
            out.bands = bands;
            double toneSum = 0.0, widthSum = 0.0;
            int count = 0;
            for (size_t i = 0; i < (size_t) CorrectionTool::bands; ++i)
            {
                // A band without a valid measurement is left out of both the sum and the count, so
                // it does not pass for a perfect match.
                if (! out.bands.valid[i])
                    continue;
                const auto tone = (double) out.bands.db[i] - (double) report.targetDb[i];
                // Widths are converted to decibels first, so that both distances are in the same
                // unit.
                const auto width = ReportRenderer::widthToDb (out.bands.width[i]) - ReportRenderer::widthToDb (report.targetWidth[i]);
                toneSum += tone * tone;
                widthSum += width * width;
                ++count;
            }
            // Root mean square over the valid bands: two bands off by 3 and 4 dB give the root of
            // 25 / 2, about 3.54 dB.
            out.toneDistanceDb = rms (toneSum, count);
            out.widthDistanceDb = rms (widthSum, count);
        }
    }

    // Runs through the file twice with the same reader, once for the bands and once for the
    // levels. The distances are filled in last, so out is complete only when this returns true.
    bool measureFile (const BandReport& report, const juce::File& file, Measurement& out)
    {
        juce::String reason;
        auto reader = BandAnalyser::openSourceFile (file, reason);
        if (reader == nullptr)
            return false;

        BandAnalyser analyser (report.layout);
        std::atomic<float> progress { 0.0f };
        const auto outcome = analyser.measure ((int) reader->numChannels, reader->lengthInSamples, reader->sampleRate,
                                               [&] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
                                                   return reader->read (&block, 0, count, position, true, true);
                                               },
                                               progress);
        if (outcome != BandAnalyser::Outcome::measured)
            return false;
        const auto channels = juce::jmin (2, (int) reader->numChannels);
        if (! measureLevels (channels, reader->lengthInSamples, reader->sampleRate,
                             [&] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
                                 return reader->read (&block, 0, count, position, true, true);
                             },
                             out.levels))
            return false;
        finishMeasurement (report, analyser.result(), out);
        return true;
    }

    bool measureSource (const BandReport& report, MatchSource& source, Measurement& out)
    {
        // Two tasks read the source at the same time below, so it has to be held in memory; an
        // empty source has nothing to measure.
        if (! source.isInMemory() || source.length() <= 0)
            return false;

        const auto readBlock = [&source] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
            return source.read (block, block.getNumChannels(), position, count);
        };
        BandAnalyser analyser (report.layout);
        std::atomic<float> progress { 0.0f };
        // Each task writes only its own results: outcome and progress in one, levelsMeasured and
        // out.levels in the other. They are read together only after sideBySide has returned.
        auto outcome = BandAnalyser::Outcome::cancelled;
        bool levelsMeasured = false;
        // The bands and the levels side by side: both only read the samples.
        ParallelTasks::sideBySide (
            [&] {
                // The last argument lets the analyser make further readers; each is a copy of
                // readBlock, which holds just a reference to the source.
                outcome = analyser.measure (source.numChannels(), source.length(), source.sampleRate(), readBlock, progress,
                                            [&readBlock] { return BandAnalyser::BlockReader (readBlock); });
            },
            [&] { levelsMeasured = measureLevels (source, out.levels); });
        if (outcome != BandAnalyser::Outcome::measured || ! levelsMeasured)
            return false;
        finishMeasurement (report, analyser.result(), out);
        return true;
    }

    // Builds the line of figures from whatever is known: the distances before, those after if
    // there is a result, and the levels of input and result where measured.
    juce::String reportFigures (const BandReport& report, const Measurement* result, const MatchFigures& figures)
    {
        // The distances before the correction are computed from the bands the report already
        // holds, by the same function as those after it.
        Measurement before;
        finishMeasurement (report, report.source, before);
        auto twoPlaces = [] (double v) { return juce::String (v, 2); };
        // Silence shows as -100 dB instead of minus infinity; a gain of 0.5 shows as -6.02.
        auto peakDb = [] (float gain) { return (double) juce::Decibels::gainToDecibels (gain, -100.0f); };
        // Both values give "3.54 to 0.42 dB", and one alone gives "3.54 dB". At least one must be
        // present, or only the unit is left.
        auto inAndOut = [&] (std::optional<double> in, std::optional<double> out, const char* unit) {
            return (in.has_value() ? twoPlaces (*in) + (out.has_value() ? " to " : "") : juce::String())
                   + (out.has_value() ? twoPlaces (*out) : juce::String()) + " " + unit;
        };
        std::optional<double> toneAfter, widthAfter;
        if (result != nullptr)
        {
            toneAfter = result->toneDistanceDb;
            widthAfter = result->widthDistanceDb;
        }
        auto text = "tone " + inAndOut (before.toneDistanceDb, toneAfter, "dB") + ", width "
                    + inAndOut (before.widthDistanceDb, widthAfter, "dB") + " from the profile";
        if (figures.levelMatchDb.has_value())
            text << "; level match " << twoPlaces (*figures.levelMatchDb) << " dB";
        // With neither input levels nor a result, the peak and loudness parts would be units
        // without numbers, so the text ends here.
        if (! figures.input.has_value() && result == nullptr)
            return text;

        std::optional<double> samplePeak[2], truePeak[2], loudness[2];
        // Index 0 is the input and index 1 the result, in the order inAndOut takes them; a null
        // entry leaves its values unset.
        const Levels* levels[2] = { figures.input.has_value() ? &*figures.input : nullptr,
                                    result != nullptr ? &result->levels : nullptr };
        for (int i = 0; i < 2; ++i)
            if (levels[i] != nullptr)
            {
                samplePeak[i] = peakDb (levels[i]->samplePeak);
                truePeak[i] = peakDb (levels[i]->truePeak);
                loudness[i] = levels[i]->loudnessLufs;
            }
        return text + "; peak " + inAndOut (samplePeak[0], samplePeak[1], "dBFS") + ", true peak "
               + inAndOut (truePeak[0], truePeak[1], "dBTP") + "; loudness " + inAndOut (loudness[0], loudness[1], "LUFS");
    }

    bool writeReport (const BandReport& report, const Correction& c, Amounts amounts, const Measurement* result,
                      const juce::String& sourceName, const juce::File& png, const juce::String& shownPng,
                      const MatchFigures& figures)
    {
        ReportRenderer::Data d;
        const auto dot = juce::String::fromUTF8 ("  \xc2\xb7  ");
        const auto& labels = c.labels;
        // The kit's name goes in front only when it adds something, not when it is empty or the
        // same as the profile's.
        d.title = labels.kitName.isNotEmpty() && labels.kitName != labels.profileName
                      ? labels.kitName + dot + labels.profileName
                      : labels.profileName;
        d.subtitle = sourceName + dot + juce::String (c.sampleRate / 1000.0, 1) + " kHz" + dot
                     + CorrectionFile::solveName (c.solve) + " solve" + dot + "tone " + amountText (amounts.tone)
                     + ", width " + amountText (amounts.width) + " of 100";
        d.figures = reportFigures (report, result, figures);
        d.sampleRate = c.sampleRate;
        d.bandQ = report.layout.q;
        for (size_t i = 0; i < (size_t) bands; ++i)
        {
            d.bandHz[i] = report.layout.hz[i];
            d.valid[i] = report.source.valid[i];
            d.sourceDb[i] = report.source.db[i];
            d.targetDb[i] = report.targetDb[i];
            d.sourceWidth[i] = report.source.width[i];
            d.targetWidth[i] = report.targetWidth[i];
            // The report shows the gains at the chosen amounts, not in full: 6 dB at tone 50 is
            // drawn as 3 dB.
            d.toneDb[i] = c.toneGain[i] * amounts.tone * 0.01f;
            d.widthDb[i] = c.widthGain[i] * amounts.width * 0.01f;
            // Judged on the scaled gain, so a lower amount can clear the mark.
            d.toneClamped[i] = std::abs (d.toneDb[i]) >= EngineTool::clampThresholdDb;
            d.widthClamped[i] = std::abs (d.widthDb[i]) >= EngineTool::clampThresholdDb;
            // Judged on the report's unscaled request, so the amount does not affect it. The small
            // margin still counts a request that rounding left just under the limit.
            d.toneLimited[i] = std::abs (report.requests.tone[i]) >= Bands::correctionLimitDb - 1.0e-3f;
            d.widthLimited[i] = std::abs (report.requests.width[i]) >= Bands::correctionLimitDb - 1.0e-3f;
            if (result != nullptr)
            {
                // Filled only when there is a result; hasResult below tells the renderer whether
                // these arrays mean anything.
                d.resultValid[i] = result->bands.valid[i];
                d.resultDb[i] = result->bands.db[i];
                d.resultWidth[i] = result->bands.width[i];
            }
        }
        d.hasResult = result != nullptr;

        if (! writePng (ReportRenderer (d).render(), png))
        {
            JobOutput::err() << "cannot write " << shownPng << "\n";
            return false;
        }
        return true;
    }

    bool writeTextFile (const juce::String& text, const juce::File& file, const juce::String& shownName)
    {
        juce::String reason;
        // Line ends are reduced to a bare line feed, so the same text gives the same bytes on each
        // platform. The length passed on counts UTF-8 bytes, not characters.
        const auto bytes = text.replace ("\r\n", "\n");
        if (! FileReplacement::write (file, bytes.toRawUTF8(), bytes.getNumBytesAsUTF8(), reason))
        {
            JobOutput::err() << "cannot write " << shownName << ": " << reason << "\n";
            return false;
        }
        return true;
    }

    // Prints the result first, then writes the report, then the correction. An empty path means
    // the option was not given. The first failure returns at once, so a report that cannot be
    // written also leaves the correction unsaved.
    bool finishMatch (const BandReport& report, const Correction& c, Amounts amounts, const Options& options,
                      const juce::File& in, const Measurement* result, const MatchFigures& figures)
    {
        if (result != nullptr)
        {
            const auto& out = result->levels;
            JobOutput::out() << std::fixed << std::setprecision (2) << "result: " << result->toneDistanceDb
                             << " dB from the profile's tone, " << result->widthDistanceDb << " dB from its width; peak "
                             << juce::Decibels::gainToDecibels (out.samplePeak, -100.0f) << " dBFS, true peak "
                             << juce::Decibels::gainToDecibels (out.truePeak, -100.0f) << " dBTP; loudness "
                             << out.loudnessLufs << " LUFS";
            // The input's levels are printed only as a comparison beside a result, not by
            // themselves.
            if (figures.input.has_value())
                JobOutput::out() << " (input " << juce::Decibels::gainToDecibels (figures.input->truePeak, -100.0f)
                                 << " dBTP, " << figures.input->loudnessLufs << " LUFS)";
            JobOutput::out() << "\n";
        }

        if (options.reportPath.isNotEmpty()
            && ! writeReport (report, c, amounts, result, in.getFileName(),
                              EngineTool::fileFromArgument (options.reportPath), options.reportPath, figures))
            return false;

        if (options.savePath.isNotEmpty()
            && ! writeTextFile (CorrectionFile::toJson (c), EngineTool::fileFromArgument (options.savePath), options.savePath))
            return false;

        return true;
    }
}
