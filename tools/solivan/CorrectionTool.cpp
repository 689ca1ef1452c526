#include "CorrectionTool.h"

#include "Commands.h"
#include "ReportRenderer.h"
#include "engine/SolveMatrix.h"

#include <cmath>
#include <iomanip>

namespace CorrectionTool
{
    namespace
    {
        // A processor measuring with p's profile: the same band layout and targets.
        bool measurerLike (const Processor& p, Processor& measurer)
        {
            Processor::ProfileData profile;
            for (int i = 0; i < bands; ++i)
            {
                profile.bandHz[i] = p.bandHz[i];
                profile.targetDb[i] = p.targetDb[i];
                profile.targetWidth[i] = p.targetWidth[i];
            }
            juce::String error;
            return measurer.selectProfile (profile, p.currentLabels, error);
        }

        void addLimited (float* gains, const float* more)
        {
            for (int i = 0; i < bands; ++i)
                gains[i] = SolveMatrix::limitToCorrection (gains[i] + more[i]);
        }

        bool takeAmount (const juce::StringArray& args, int& i, const char* name, bool& has, float& value)
        {
            if (i + 1 >= args.size() || ! EngineTool::parseAmount (args[i + 1], value))
            {
                std::cerr << name << " takes a number from 0 to 100\n";
                return false;
            }
            has = true;
            ++i;
            return true;
        }

        bool takePath (const juce::StringArray& args, int& i, const char* name, juce::String& path)
        {
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
            {
                std::cerr << name << " takes a file name\n";
                return false;
            }
            path = args[++i];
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
                ok = takeAmount (args, i, "--tone-amount", options.hasTone, options.tone);
            else if (shapes && a == "--width-amount")
                ok = takeAmount (args, i, "--width-amount", options.hasWidth, options.width);
            else if (command != Command::apply && a == "--report")
                ok = takePath (args, i, "--report", options.reportPath);
            else if (command == Command::match && a == "--save-correction")
                ok = takePath (args, i, "--save-correction", options.savePath);
            else if (command == Command::match && a == "--solve")
            {
                const auto mode = args[i + 1];
                ok = i + 1 < args.size() && (mode == "standard" || mode == "precise");
                if (ok)
                    options.solve = mode == "precise" ? Correction::Solve::precise : Correction::Solve::standard;
                else
                    std::cerr << "--solve takes standard or precise\n";
                ++i;
            }
            else
                rest.add (a);
            if (! ok)
                return false;
        }
        args = rest;
        return true;
    }

    bool sideFilesAreSafe (const Options& options, const juce::Array<juce::File>& audioFiles)
    {
        for (const auto& path : { options.reportPath, options.savePath })
        {
            if (path.isEmpty())
                continue;
            const auto file = EngineTool::fileFromArgument (path);
            for (const auto& audio : audioFiles)
                if (EngineTool::isSameFile (file, audio))
                {
                    std::cerr << path << " would overwrite " << audio.getFileName() << "\n";
                    return false;
                }
            if (options.reportPath.isNotEmpty() && options.savePath.isNotEmpty()
                && EngineTool::isSameFile (EngineTool::fileFromArgument (options.reportPath),
                                           EngineTool::fileFromArgument (options.savePath)))
            {
                std::cerr << "--report and --save-correction name the same file\n";
                return false;
            }
        }
        return true;
    }

    Correction fromAnalysis (const Processor& p, double sampleRate, float amount, Amounts amounts)
    {
        Correction c;
        c.labels = p.currentLabels;
        c.sampleRate = sampleRate;
        c.amount = amount;
        c.toneAmount = amounts.tone;
        c.widthAmount = amounts.width;
        const auto readout = p.getRequestReadout();
        for (int i = 0; i < bands; ++i)
        {
            c.bandHz[i] = p.bandHz[i];
            c.toneRequest[i] = readout.toneRequest[i];
            c.widthRequest[i] = readout.widthRequest[i];
            c.toneGain[i] = p.toneGain[i];
            c.widthGain[i] = p.widthGain[i];
        }
        return c;
    }

    bool solvePrecisely (const Processor& p, juce::AudioFormatReader& reader, Correction& c)
    {
        SolveMatrix::Matrix s {};
        const bool valid = SolveMatrix::build (SolveMatrix::overBands (p.bandHz, p.bandQ, reader.sampleRate), s);
        SolveMatrix::solve (s, valid, c.toneRequest, c.toneGain);
        SolveMatrix::solve (s, valid, c.widthRequest, c.widthGain);
        c.solve = Correction::Solve::precise;

        // The source rendered with these gains in full, measured as it plays.
        Processor renderer, measurer;
        if (! measurerLike (p, measurer))
            return false;
        EngineTool::setAmount (renderer, 100.0f);
        EngineTool::prepareFor (renderer, reader);
        useGains (renderer, c, {});

        const auto channels = juce::jmin (2, (int) reader.numChannels);
        juce::AudioBuffer<float> piece (channels, EngineTool::hostBlockSize);
        juce::MidiBuffer midi;
        bool readOk = true;
        measurer.analyseSource (channels, reader.lengthInSamples, reader.sampleRate,
                                [&] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
                                    // Host-sized blocks from the start, as the render runs them.
                                    for (int done = 0; done < count; done += EngineTool::hostBlockSize)
                                    {
                                        const auto n = juce::jmin (EngineTool::hostBlockSize, count - done);
                                        piece.setSize (channels, n, false, false, true);
                                        readOk = reader.read (piece.getArrayOfWritePointers(), channels, position + done, n) && readOk;
                                        renderer.processBlock (piece, midi);
                                        for (int ch = 0; ch < block.getNumChannels(); ++ch)
                                            block.copyFrom (ch, done, piece, juce::jmin (ch, channels - 1), 0, n);
                                    }
                                });
        if (! readOk || measurer.analysisFailed.load() || ! measurer.resultReady.load())
            return false;

        // What is left to correct, solved and added; the requests become
        // what the final gains answer.
        const auto residual = measurer.getRequestReadout();
        float toneMore[bands], widthMore[bands];
        SolveMatrix::solve (s, valid, residual.toneRequest, toneMore);
        SolveMatrix::solve (s, valid, residual.widthRequest, widthMore);
        addLimited (c.toneGain, toneMore);
        addLimited (c.widthGain, widthMore);
        addLimited (c.toneRequest, residual.toneRequest);
        addLimited (c.widthRequest, residual.widthRequest);
        return true;
    }

    void resolveForRate (const Processor& p, Correction& c)
    {
        if (std::abs (c.sampleRate - p.currentSampleRate) <= 0.5)
            return;
        if (c.solve == Correction::Solve::precise)
        {
            SolveMatrix::Matrix s {};
            const bool valid = SolveMatrix::build (SolveMatrix::overBands (p.bandHz, p.bandQ, p.currentSampleRate), s);
            SolveMatrix::solve (s, valid, c.toneRequest, c.toneGain);
            SolveMatrix::solve (s, valid, c.widthRequest, c.widthGain);
        }
        else
        {
            p.solveForGains (c.toneRequest, c.toneGain);
            p.solveForGains (c.widthRequest, c.widthGain);
        }
        c.sampleRate = p.currentSampleRate;
    }

    void useGains (Processor& p, const Correction& c, Amounts amounts)
    {
        const auto tone = amounts.split() ? amounts.tone * 0.01f : 1.0f;
        const auto width = amounts.split() ? amounts.width * 0.01f : 1.0f;
        for (int i = 0; i < bands; ++i)
        {
            p.toneGain[i] = c.toneGain[i] * tone;
            p.widthGain[i] = c.widthGain[i] * width;
        }
        p.gainsPending.store (true, std::memory_order_release);
    }

    bool measureFile (const Processor& p, const juce::File& file, Measurement& out)
    {
        Processor measurer;
        juce::String reason;
        auto reader = Processor::openSourceFile (file, reason);
        if (reader == nullptr || ! measurerLike (p, measurer))
            return false;

        float peak = 0.0f;
        measurer.analyseSource ((int) reader->numChannels, reader->lengthInSamples, reader->sampleRate,
                                [&] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
                                    reader->read (&block, 0, count, position, true, true);
                                    peak = juce::jmax (peak, block.getMagnitude (0, count));
                                });
        if (measurer.analysisFailed.load() || ! measurer.resultReady.load())
            return false;

        double toneSum = 0.0, widthSum = 0.0;
        int count = 0;
        for (int i = 0; i < bands; ++i)
        {
            out.levelDb[i] = measurer.sourceDb[i];
            out.width[i] = measurer.sourceWidth[i];
            out.valid[i] = measurer.bandValid[i];
            if (! out.valid[i])
                continue;
            const auto tone = (double) measurer.sourceDb[i] - (double) p.targetDb[i];
            const auto width = ReportRenderer::widthToDb (measurer.sourceWidth[i]) - ReportRenderer::widthToDb (p.targetWidth[i]);
            toneSum += tone * tone;
            widthSum += width * width;
            ++count;
        }
        out.peak = peak;
        out.toneDistanceDb = rms (toneSum, count);
        out.widthDistanceDb = rms (widthSum, count);
        return true;
    }

    bool writeReport (const Processor& p, const Correction& c, Amounts amounts, const Measurement* result,
                      const juce::String& sourceName, const juce::File& png, const juce::String& shownPng)
    {
        ReportRenderer::Data d;
        const auto dot = juce::String::fromUTF8 ("  \xc2\xb7  ");
        const auto& labels = p.currentLabels;
        d.title = labels.kitName.isNotEmpty() && labels.kitName != labels.profileName
                      ? labels.kitName + dot + labels.profileName
                      : labels.profileName;
        d.subtitle = sourceName + dot + juce::String (c.sampleRate / 1000.0, 1) + " kHz" + dot
                     + CorrectionFile::solveName (c.solve) + " solve" + dot + "tone " + amountText (amounts.tone)
                     + ", width " + amountText (amounts.width) + " of 100";
        d.sampleRate = c.sampleRate;
        d.bandQ = p.bandQ;
        for (int i = 0; i < bands; ++i)
        {
            d.bandHz[i] = p.bandHz[i];
            d.valid[i] = p.bandValid[i];
            d.sourceDb[i] = p.sourceDb[i];
            d.targetDb[i] = p.targetDb[i];
            d.sourceWidth[i] = p.sourceWidth[i];
            d.targetWidth[i] = p.targetWidth[i];
            d.toneDb[i] = c.toneGain[i] * amounts.tone * 0.01f;
            d.widthDb[i] = c.widthGain[i] * amounts.width * 0.01f;
            d.toneClamped[i] = std::abs (d.toneDb[i]) >= EngineTool::clampThresholdDb;
            d.widthClamped[i] = std::abs (d.widthDb[i]) >= EngineTool::clampThresholdDb;
            if (result != nullptr)
            {
                d.resultValid[i] = result->valid[i];
                d.resultDb[i] = result->levelDb[i];
                d.resultWidth[i] = result->width[i];
            }
        }
        d.hasResult = result != nullptr;

        juce::TemporaryFile temp (png);
        if (! writePng (ReportRenderer (d).render(), temp.getFile()) || ! temp.overwriteTargetFileWithTemporary())
        {
            std::cerr << "cannot write " << shownPng << "\n";
            return false;
        }
        return true;
    }

    bool writeTextFile (const juce::String& text, const juce::File& file, const juce::String& shownName)
    {
        juce::TemporaryFile temp (file);
        if (! temp.getFile().replaceWithText (text, false, false, "\n") || ! temp.overwriteTargetFileWithTemporary())
        {
            std::cerr << "cannot write " << shownName << "\n";
            return false;
        }
        return true;
    }

    bool finishMatch (const Processor& p, const Correction& c, Amounts amounts, const Options& options,
                      const juce::File& in, const juce::File& out)
    {
        Measurement result;
        const bool measured = measureFile (p, out, result);
        if (measured)
            std::cout << std::fixed << std::setprecision (2) << "result: " << result.toneDistanceDb
                      << " dB from the profile's tone, " << result.widthDistanceDb << " dB from its width; peak "
                      << juce::Decibels::gainToDecibels (result.peak, -100.0f) << " dBFS\n";

        if (options.reportPath.isNotEmpty()
            && ! writeReport (p, c, amounts, measured ? &result : nullptr, in.getFileName(),
                              EngineTool::fileFromArgument (options.reportPath), options.reportPath))
            return false;

        if (options.savePath.isNotEmpty()
            && ! writeTextFile (CorrectionFile::toJson (c), EngineTool::fileFromArgument (options.savePath), options.savePath))
            return false;

        return true;
    }
}
