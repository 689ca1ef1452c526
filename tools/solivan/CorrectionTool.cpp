#include "CorrectionTool.h"

#include "CommandLine.h"
#include "Commands.h"
#include "JobOutput.h"
#include "ReportRenderer.h"
#include "engine/BandAnalyser.h"
#include "engine/FileReplacement.h"
#include "engine/CorrectionSolver.h"
#include "engine/SolveMatrix.h"

#include <cmath>
#include <iomanip>

namespace CorrectionTool
{
    namespace
    {
        // A solver with the report's layout and targets, for the requests a
        // measurement makes.
        void takeTargets (const BandReport& report, CorrectionSolver& solver)
        {
            ProfileData profile;
            for (size_t i = 0; i < (size_t) bands; ++i)
            {
                profile.bandHz[i] = report.layout.hz[i];
                profile.targetDb[i] = report.targetDb[i];
                profile.targetWidth[i] = report.targetWidth[i];
            }
            solver.setTargets (profile, true);
        }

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

        void addLimited (float* gains, const float* more)
        {
            for (int i = 0; i < bands; ++i)
                gains[i] = SolveMatrix::limitToCorrection (gains[i] + more[i]);
        }

        bool takeAmount (const juce::StringArray& args, int& i, bool& has, float& value)
        {
            double number = 0.0;
            if (! CommandLine::readNumberOption (args, i, 0.0, 100.0, number))
                return false;
            value = (float) number;
            has = true;
            return true;
        }

        juce::String amountText (float amount)
        {
            return amount == std::round (amount) ? juce::String ((int) amount) : juce::String (amount, 1);
        }

        double rms (double sum, int count) { return count > 0 ? std::sqrt (sum / count) : 0.0; }
    }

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
                outputs.add (EngineTool::fileFromArgument (path));
                shown.add (path);
            }
        return OutputFile::checkAll (outputs, inputs, shown);
    }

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

    bool solvePrecisely (const BandReport& report, MatchSource& source, Correction& c, Progress::Style style)
    {
        const auto& layout = report.layout;
        SolveMatrix::Matrix s {};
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
                piece.setSize (channels, n, false, false, true);
                readOk = source.read (piece, channels, position + done, n) && readOk;
                renderer.process (piece);
                for (int ch = 0; ch < block.getNumChannels(); ++ch)
                    block.copyFrom (ch, done, piece, juce::jmin (ch, channels - 1), 0, n);
            }
        };
        BandAnalyser analyser (layout);
        std::atomic<float> done { 0.0f };
        Progress progress ("refining", style);
        const auto measured = analyser.measure (channels, source.length(), source.sampleRate(),
                                                [&] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
                                                    renderBlock (block, position, count);
                                                    progress.update (done.load());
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
        SolveMatrix::solve (s, valid, residual.tone.data(), toneMore);
        SolveMatrix::solve (s, valid, residual.width.data(), widthMore);
        addLimited (c.toneGain, toneMore);
        addLimited (c.widthGain, widthMore);
        addLimited (c.toneRequest, residual.tone.data());
        addLimited (c.widthRequest, residual.width.data());
        return true;
    }

    bool layoutFor (const Correction& c, BandLayout& layout)
    {
        if (! BuiltInProfile::isValid() || ! BuiltInProfile::data().hasBands (c.bandHz))
            return false;
        CorrectionSolver solver;
        solver.setTargets (BuiltInProfile::data(), true);
        layout = solver.layout();
        return true;
    }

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

        const auto responses = c.solve == Correction::Solve::precise
                                   ? SolveMatrix::overBands (layout.hz.data(), layout.q, sampleRate)
                                   : SolveMatrix::atCentres (layout.hz.data(), layout.q, sampleRate);
        SolveMatrix::Matrix s {};
        const bool valid = SolveMatrix::build (responses, s);
        SolveMatrix::solve (s, valid, c.toneRequest, c.toneGain);
        SolveMatrix::solve (s, valid, c.widthRequest, c.widthGain);
        c.sampleRate = sampleRate;
    }

    Renderer::Renderer (const BandLayout& layout, double sampleRate, int channels, const Correction& c, Amounts amounts)
        : amount (amounts.parameter() * 0.01f)
    {
        chain.setLayout (layout);
        chain.prepare (sampleRate, EngineTool::hostBlockSize, channels, amount, false);
        chain.setGains (gainsOf (c, amounts));
    }

    void Renderer::process (juce::AudioBuffer<float>& block)
    {
        juce::ScopedNoDenormals noDenormals;
        chain.process (block, block.getNumChannels(), amount, false);
    }

    namespace
    {
        // The distances of a measurement from the report's targets.
        void finishMeasurement (const BandReport& report, const SourceBands& bands, float peak, Measurement& out)
        {
            out.bands = bands;
            double toneSum = 0.0, widthSum = 0.0;
            int count = 0;
            for (size_t i = 0; i < (size_t) CorrectionTool::bands; ++i)
            {
                if (! out.bands.valid[i])
                    continue;
                const auto tone = (double) out.bands.db[i] - (double) report.targetDb[i];
                const auto width = ReportRenderer::widthToDb (out.bands.width[i]) - ReportRenderer::widthToDb (report.targetWidth[i]);
                toneSum += tone * tone;
                widthSum += width * width;
                ++count;
            }
            out.peak = peak;
            out.toneDistanceDb = rms (toneSum, count);
            out.widthDistanceDb = rms (widthSum, count);
        }
    }

    bool measureFile (const BandReport& report, const juce::File& file, Measurement& out)
    {
        juce::String reason;
        auto reader = BandAnalyser::openSourceFile (file, reason);
        if (reader == nullptr)
            return false;

        float peak = 0.0f;
        BandAnalyser analyser (report.layout);
        std::atomic<float> progress { 0.0f };
        const auto outcome = analyser.measure ((int) reader->numChannels, reader->lengthInSamples, reader->sampleRate,
                                               [&] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
                                                   const auto ok = reader->read (&block, 0, count, position, true, true);
                                                   peak = juce::jmax (peak, block.getMagnitude (0, count));
                                                   return ok;
                                               },
                                               progress);
        if (outcome != BandAnalyser::Outcome::measured)
            return false;
        finishMeasurement (report, analyser.result(), peak, out);
        return true;
    }

    bool measureSource (const BandReport& report, MatchSource& source, Measurement& out)
    {
        // The channels a file's measurement reads: one, or the first two.
        const auto measuredChannels = juce::jmin (2, source.numChannels());
        if (! source.isInMemory() || source.length() <= 0)
            return false;

        const auto readBlock = [&source] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
            return source.read (block, block.getNumChannels(), position, count);
        };
        BandAnalyser analyser (report.layout);
        std::atomic<float> progress { 0.0f };
        const auto outcome = analyser.measure (source.numChannels(), source.length(), source.sampleRate(), readBlock, progress,
                                               [&readBlock] { return BandAnalyser::BlockReader (readBlock); });
        if (outcome != BandAnalyser::Outcome::measured)
            return false;
        finishMeasurement (report, analyser.result(), source.peak (measuredChannels), out);
        return true;
    }

    juce::String reportFigures (const BandReport& report, const Measurement* result)
    {
        Measurement before;
        finishMeasurement (report, report.source, 0.0f, before);
        auto twoPlaces = [] (double v) { return juce::String (v, 2); };
        if (result == nullptr)
            return "tone " + twoPlaces (before.toneDistanceDb) + " dB, width " + twoPlaces (before.widthDistanceDb)
                   + " dB from the profile";
        return "tone " + twoPlaces (before.toneDistanceDb) + " to " + twoPlaces (result->toneDistanceDb) + " dB, width "
               + twoPlaces (before.widthDistanceDb) + " to " + twoPlaces (result->widthDistanceDb)
               + " dB from the profile; peak " + twoPlaces (juce::Decibels::gainToDecibels (result->peak, -100.0f)) + " dBFS";
    }

    bool writeReport (const BandReport& report, const Correction& c, Amounts amounts, const Measurement* result,
                      const juce::String& sourceName, const juce::File& png, const juce::String& shownPng)
    {
        ReportRenderer::Data d;
        const auto dot = juce::String::fromUTF8 ("  \xc2\xb7  ");
        const auto& labels = c.labels;
        d.title = labels.kitName.isNotEmpty() && labels.kitName != labels.profileName
                      ? labels.kitName + dot + labels.profileName
                      : labels.profileName;
        d.subtitle = sourceName + dot + juce::String (c.sampleRate / 1000.0, 1) + " kHz" + dot
                     + CorrectionFile::solveName (c.solve) + " solve" + dot + "tone " + amountText (amounts.tone)
                     + ", width " + amountText (amounts.width) + " of 100" + dot + reportFigures (report, result);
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
            d.toneDb[i] = c.toneGain[i] * amounts.tone * 0.01f;
            d.widthDb[i] = c.widthGain[i] * amounts.width * 0.01f;
            d.toneClamped[i] = std::abs (d.toneDb[i]) >= EngineTool::clampThresholdDb;
            d.widthClamped[i] = std::abs (d.widthDb[i]) >= EngineTool::clampThresholdDb;
            d.toneLimited[i] = std::abs (report.requests.tone[i]) >= Bands::correctionLimitDb - 1.0e-3f;
            d.widthLimited[i] = std::abs (report.requests.width[i]) >= Bands::correctionLimitDb - 1.0e-3f;
            if (result != nullptr)
            {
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
        const auto bytes = text.replace ("\r\n", "\n");
        if (! FileReplacement::write (file, bytes.toRawUTF8(), bytes.getNumBytesAsUTF8(), reason))
        {
            JobOutput::err() << "cannot write " << shownName << ": " << reason << "\n";
            return false;
        }
        return true;
    }

    bool finishMatch (const BandReport& report, const Correction& c, Amounts amounts, const Options& options,
                      const juce::File& in, const Measurement* result)
    {
        if (result != nullptr)
            JobOutput::out() << std::fixed << std::setprecision (2) << "result: " << result->toneDistanceDb
                             << " dB from the profile's tone, " << result->widthDistanceDb << " dB from its width; peak "
                             << juce::Decibels::gainToDecibels (result->peak, -100.0f) << " dBFS\n";

        if (options.reportPath.isNotEmpty()
            && ! writeReport (report, c, amounts, result, in.getFileName(),
                              EngineTool::fileFromArgument (options.reportPath), options.reportPath))
            return false;

        if (options.savePath.isNotEmpty()
            && ! writeTextFile (CorrectionFile::toJson (c), EngineTool::fileFromArgument (options.savePath), options.savePath))
            return false;

        return true;
    }
}
