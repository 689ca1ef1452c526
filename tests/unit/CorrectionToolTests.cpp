// Saved corrections, tone and width apart, and the precise solve, judged on
// the files `solivan match` and `solivan apply` write.
#include "ToolRunner.h"
#include "AudioFileTestSupport.h"
#include "engine/CorrectionChain.h"
#include "engine/CorrectionFile.h"
#include "engine/CorrectionSolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace AudioFileTestSupport;

namespace
{
    using ToolRunner::runTool;
    using Processor = VellmoorAudioProcessor;
    constexpr int bands = Processor::numBands;

    // Pink noise (Kellet's filter) on two partly correlated channels, band
    // limited like a master and shaped by the given filters.
    juce::AudioBuffer<float> pinkMix (double rate, double seconds,
                                      const juce::Array<juce::dsp::IIR::Coefficients<float>::Ptr>& shape, int seed)
    {
        // The product is truncated to whole samples: 10 s is 441000 samples at 44.1 kHz and 480000
        // at 48 kHz.
        const auto n = (int) (rate * seconds);
        juce::AudioBuffer<float> audio (2, n);
        // A fixed seed makes the noise repeat on each run. It also means the same seed at another
        // rate starts from the same white samples, so darkMix at 44.1 and at 48 kHz differs in
        // length and shaping filters, not in its random draws.
        juce::Random random (seed);
        // Filter memory for each channel, zeroed here and kept across the whole sample loop;
        // clearing it inside the loop would turn the pink noise back into scaled white noise.
        float b[2][7] {};
        for (int i = 0; i < n; ++i)
        {
            float pink[2];
            for (int c = 0; c < 2; ++c)
            {
                // nextFloat gives 0 up to but not including 1, so white runs from -1 to just below
                // 1. One draw per channel per frame keeps the two pink signals independent before
                // they are mixed.
                const auto white = 2.0f * random.nextFloat() - 1.0f;
                auto* s = b[c];
                s[0] = 0.99886f * s[0] + white * 0.0555179f;
                s[1] = 0.99332f * s[1] + white * 0.0750759f;
                s[2] = 0.96900f * s[2] + white * 0.1538520f;
                s[3] = 0.86650f * s[3] + white * 0.3104856f;
                s[4] = 0.55000f * s[4] + white * 0.5329522f;
                s[5] = -0.7616f * s[5] - white * 0.0168980f;
                // s[6] is read here before the next line replaces it, so it adds the previous
                // sample's white noise. Swapping the two lines would remove that one-sample delay
                // and change the spectrum.
                pink[c] = s[0] + s[1] + s[2] + s[3] + s[4] + s[5] + s[6] + white * 0.5362f;
                s[6] = white * 0.115926f;
            }
            // The cross-mix sets the stereo width. Left plus right is pink[0] + pink[1], left
            // minus right is 0.6 * (pink[0] - pink[1]), so with independent channels of equal
            // power the side-to-mid ratio is about 0.6 before any correction.
            audio.setSample (0, i, 0.8f * pink[0] + 0.2f * pink[1]);
            audio.setSample (1, i, 0.2f * pink[0] + 0.8f * pink[1]);
        }
        for (int c = 0; c < 2; ++c)
            for (const auto& coefficients : shape)
            {
                // A new filter for each channel and each set of coefficients starts from silence,
                // so no state leaks from left to right. The filters run in series, each on the
                // output of the one before, and both channels get the same set, which leaves the
                // side-to-mid ratio as mixed.
                juce::dsp::IIR::Filter<float> filter (coefficients);
                auto* x = audio.getWritePointer (c);
                for (int i = 0; i < n; ++i)
                    x[i] = filter.processSample (x[i]);
            }
        // One gain for both channels brings the louder peak to 0.5, about -6 dBFS, without
        // shifting the balance between them.
        audio.applyGain (0.5f / audio.getMagnitude (0, n));
        return audio;
    }

    using IIR = juce::dsp::IIR::Coefficients<float>;

    // Less bass and more treble than plain pink noise: shelf gains are linear factors, so 0.63 is
    // about -4 dB below 200 Hz and 1.58 about +4 dB above 2500 Hz. Each pass filter is listed
    // twice because one is second order; the pair falls at 24 dB per octave.
    juce::AudioBuffer<float> brightMix (double rate)
    {
        return pinkMix (rate, 10.0,
                        { IIR::makeHighPass (rate, 45.0), IIR::makeHighPass (rate, 45.0), IIR::makeLowPass (rate, 8000.0),
                          IIR::makeLowPass (rate, 8000.0), IIR::makeLowShelf (rate, 200.0, 0.5f, 0.63f),
                          IIR::makeHighShelf (rate, 2500.0, 0.5f, 1.58f) },
                        21);
    }

    // The opposite tilt: 1.41 lifts the bass by about 3 dB, and a single low-pass at 5 kHz takes
    // the treble down at 12 dB per octave. Its own seed keeps its noise different from
    // brightMix's.
    juce::AudioBuffer<float> darkMix (double rate)
    {
        return pinkMix (rate, 10.0,
                        { IIR::makeHighPass (rate, 40.0), IIR::makeHighPass (rate, 40.0), IIR::makeLowPass (rate, 5000.0),
                          IIR::makeLowShelf (rate, 150.0, 0.5f, 1.41f) },
                        22);
    }

    // The processor's own band analysis of a file, against the built-in profile.
    struct Measured
    {
        float levelDb[bands] {};
        float width[bands] {};
        // Bands that are false here are left out by toneDistance and largestChange, so their
        // levels and widths never enter a verdict.
        bool valid[bands] {};
        float targetDb[bands] {};
        float hz[bands] {};
    };

    // Each call uses a fresh processor, so no earlier file or setting affects the figures. The
    // state is read straight after performAnalysis, which relies on the analysis being finished
    // when that call returns. A failed analysis is recorded with EXPECT, since ASSERT cannot be
    // used in a function that returns a value, and the report is copied all the same.
    Measured analyse (const juce::File& file)
    {
        Processor p;
        p.performAnalysis (file);
        EXPECT_EQ (p.sourceState.load(), SourceState::ready) << file.getFileName();
        const auto report = p.getBandReport();
        Measured b;
        for (size_t i = 0; i < (size_t) bands; ++i)
        {
            b.levelDb[i] = report.source.db[i];
            b.width[i] = report.source.width[i];
            b.valid[i] = report.source.valid[i];
            b.targetDb[i] = report.targetDb[i];
            b.hz[i] = report.layout.hz[i];
        }
        return b;
    }

    // Root mean square of level minus target over the valid bands, in dB. Two valid bands that are
    // 3 and 4 dB off give sqrt (25 / 2), about 3.5 dB. With no valid band the result is 0 / 0, a
    // NaN, and the comparisons made with it then fail.
    double toneDistance (const Measured& b)
    {
        double sum = 0.0;
        int n = 0;
        for (int i = 0; i < bands; ++i)
            if (b.valid[i])
            {
                sum += std::pow (b.levelDb[i] - b.targetDb[i], 2.0);
                ++n;
            }
        return std::sqrt (sum / n);
    }

    // The largest absolute difference between samples at the same position, as linear amplitude:
    // 1.0e-6 is -120 dB relative to full scale. No alignment is attempted, so a shift of one
    // sample shows up as a difference. Unequal sizes fail the test, and the jmin limits keep the
    // loop inside both buffers while it compares the part they share.
    float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        EXPECT_EQ (a.getNumChannels(), b.getNumChannels());
        EXPECT_EQ (a.getNumSamples(), b.getNumSamples());
        float largest = 0.0f;
        for (int c = 0; c < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++c)
            for (int i = 0; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
                largest = juce::jmax (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));
        return largest;
    }

    juce::String path (const juce::File& f) { return f.getFullPathName(); }

    // A failed load marks the test as failed but still returns c as the loader left it, so the
    // caller carries on.
    Correction loadCorrection (const juce::File& file)
    {
        Correction c;
        juce::String error;
        EXPECT_TRUE (CorrectionFile::load (file, c, error)) << error;
        return c;
    }
}

// The correction saved by a match, applied to the same input, gives the
// match's output: plain, at a lower AMOUNT, with tone and width apart, and
// with the precise solve.
TEST (SavedCorrection, ApplyingItToTheMatchedInputGivesTheMatchOutput)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("mix.wav");
    ASSERT_TRUE (writeAudio (in, brightMix (44100.0), 44100.0));

    // The empty first entry runs the match with the tool's default amounts and solve.
    const juce::StringArray variants[] = {
        {},
        { "--amount", "60" },
        { "--tone-amount", "25", "--width-amount", "90" },
        { "--solve", "precise", "--amount", "80" },
    };
    for (const auto& options : variants)
    {
        SCOPED_TRACE (options.joinIntoString (" "));
        const auto matched = scratch.file ("matched.wav"), applied = scratch.file ("applied.wav");
        const auto saved = scratch.file ("c.json");
        // The output names are the same for each variant, so each run replaces the files of the
        // one before. The exit code assertions below keep a failed run from being judged on
        // leftovers.
        auto matchArgs = juce::StringArray { "match", path (in), path (matched), "--save-correction", path (saved) };
        matchArgs.addArray (options);
        const auto match = runTool (matchArgs);
        ASSERT_EQ (match.exitCode, 0) << match.output;

        // None of the variant's options are passed here: the amounts and the solve's outcome have
        // to come out of the saved file, or the two outputs would differ.
        const auto apply = runTool ({ "apply", path (saved), path (in), "--out", path (applied) });
        ASSERT_EQ (apply.exitCode, 0) << apply.output;

        const auto a = readAudio (matched), b = readAudio (applied);
        // Two silent files would also be equal, so the match output must first hold a real signal;
        // the input peaks at 0.5.
        ASSERT_GT (a.getMagnitude (0, a.getNumSamples()), 0.1f);
        EXPECT_LE (largestDifference (a, b), 1.0e-6f);
        // The correction changed the sound, so equality means something.
        EXPECT_GT (largestDifference (a, readAudio (in)), 0.01f);
    }
}

// A correction solved at 44.1 kHz applied to a 48 kHz file is solved again
// from its requests with the 48 kHz filters, as the processor does when a
// host prepares it at a new rate.
TEST (SavedCorrection, IsSolvedAgainForAnotherSampleRate)
{
    ScratchFolder scratch;
    const auto in44 = scratch.file ("mix44.wav"), in48 = scratch.file ("mix48.flac");
    const auto saved = scratch.file ("c.json"), out = scratch.file ("applied.wav");
    ASSERT_TRUE (writeAudio (in44, darkMix (44100.0), 44100.0));
    const auto source48 = darkMix (48000.0);
    ASSERT_TRUE (writeAudio (in48, source48, 48000.0));

    ASSERT_EQ (runTool ({ "match", path (in44), path (scratch.file ("m.wav")), "--save-correction", path (saved) }).exitCode, 0);
    const auto apply = runTool ({ "apply", path (saved), path (in48), "--out", path (out) });
    ASSERT_EQ (apply.exitCode, 0) << apply.output;
    // The message shows that the tool noticed the change of rate; the sample comparison below
    // shows that it acted on it.
    EXPECT_TRUE (apply.output.contains ("solved again for 48000")) << apply.output;
    const auto correction = loadCorrection (saved);

    // The same through the engine's parts: the solver at 48 kHz solving the
    // saved requests (what the processor's prepareToPlay does with the
    // requests it keeps), the chain running the gains in host-sized blocks.
    const auto render = [&] (bool solveAgain) {
        // Both variants need the solver, because the chain takes its band layout from it. They
        // differ only in the gains: solved here at 48 kHz from the saved requests, or copied as
        // saved from the 44.1 kHz match.
        CorrectionSolver solver;
        solver.setTargets (BuiltInProfile::data(), true);
        solver.buildInteractionMatrix (48000.0);
        GainSet gains;
        if (solveAgain)
        {
            Requests requests;
            std::copy (correction.toneRequest, correction.toneRequest + bands, requests.tone.begin());
            std::copy (correction.widthRequest, correction.widthRequest + bands, requests.width.begin());
            gains = solver.solve (requests);
        }
        else
        {
            std::copy (correction.toneGain, correction.toneGain + bands, gains.tone.begin());
            std::copy (correction.widthGain, correction.widthGain + bands, gains.width.begin());
        }
        CorrectionChain chain;
        chain.setLayout (solver.layout());
        // The saved amount is in percent and the chain takes a fraction, so 100 becomes 1.0.
        // prepare and process get the same value, so the amount does not change during the run.
        chain.prepare (48000.0, 512, 2, correction.amount * 0.01f, false);
        chain.setGains (gains);
        // The samples are read back from the FLAC file rather than taken from source48, so the
        // chain starts from the same rounded values as the tool.
        auto audio = readAudio (in48);
        for (int start = 0; start < audio.getNumSamples(); start += 512)
        {
            // The block is a view into audio's own memory, so process changes audio in place and
            // nothing is copied back. The length limit matters at the end: 480000 samples make 937
            // full blocks and a last one of 256.
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start,
                                            juce::jmin (512, audio.getNumSamples() - start));
            chain.process (block, 2, correction.amount * 0.01f, false);
        }
        return audio;
    };

    const auto written = readAudio (out);
    EXPECT_LE (largestDifference (written, render (true)), 1.0e-6f);
    // Keeping the 44.1 kHz gains would have sounded different.
    EXPECT_GT (largestDifference (written, render (false)), 1.0e-4f);
}

// Width alone leaves the mid spectrum's shape where it was; tone alone leaves
// every band's side-to-mid ratio where it was. (The tone filters run on both
// channels, so the side signal takes the tone correction with the mid.)
TEST (SavedCorrection, ToneAndWidthAmountsActApart)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("mix.wav");
    // Brighter and far wider than the profile: both corrections are large.
    ASSERT_TRUE (writeAudio (in, noiseWithWidth (44100 * 6, 0.3f, 0.25f), 44100.0));
    const auto before = analyse (in);

    const auto run = [&] (const juce::StringArray& options) {
        // The options' hash gives each run its own file name. The file is analysed before the next
        // run starts, so even a name used twice would do no harm.
        const auto out = scratch.file ("out-" + juce::String (options.joinIntoString ("").hashCode()) + ".wav");
        auto args = juce::StringArray { "match", path (in), path (out) };
        args.addArray (options);
        const auto result = runTool (args);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        return analyse (out);
    };

    // From 50 Hz up: the lowest bands hold one or two analysis bins, where
    // the random mid and side spectra weigh a steep correction differently.
    const auto largestChange = [&] (const Measured& after, bool widths) {
        // Levels are already in dB and are subtracted; widths are ratios, so their change is
        // turned into dB first: from 0.3 to 0.6 is about 6 dB. Both are compared with the input's
        // analysis, not with the target, and the largest change in either direction counts.
        double largest = 0.0;
        for (int i = 0; i < bands; ++i)
            if (before.valid[i] && before.hz[i] >= 50.0f)
                largest = juce::jmax (largest, std::abs (widths ? 20.0 * std::log10 (after.width[i] / before.width[i])
                                                                : (double) (after.levelDb[i] - before.levelDb[i])));
        return largest;
    };

    // The checks come in pairs: the amount set to 0 must leave its own measure within 0.25 dB,
    // while the other measure must move by more than 6 dB. Without the second check, a match that
    // did nothing at all would pass.
    const auto widthOnly = run ({ "--tone-amount", "0" });
    EXPECT_LT (largestChange (widthOnly, false), 0.25);
    EXPECT_GT (largestChange (widthOnly, true), 6.0);

    const auto toneOnly = run ({ "--width-amount", "0" });
    EXPECT_LT (largestChange (toneOnly, true), 0.25);
    EXPECT_GT (largestChange (toneOnly, false), 6.0);

    // Half of each is less than all of each.
    const auto half = run ({ "--amount", "100", "--tone-amount", "50", "--width-amount", "50" });
    const auto full = run ({});
    // The limit is three quarters rather than exactly half, to leave room for measurement: if the
    // full correction moves a band by 8 dB at most, the half one must stay below 6 dB.
    EXPECT_LT (largestChange (half, false), 0.75 * largestChange (full, false));
    EXPECT_LT (largestChange (half, true), 0.75 * largestChange (full, true));
}

// The precise solve brings a bright and a dark mix at least 20 % closer to
// the profile than the standard solve, measured by the same band analysis,
// with the output's peaks still below the soft clipper's ceiling.
TEST (PreciseSolve, IsAtLeastTwentyPercentCloserOnBrightAndDarkMixes)
{
    ScratchFolder scratch;
    const std::pair<const char*, juce::AudioBuffer<float>> fixtures[] = { { "bright", brightMix (44100.0) },
                                                                          { "dark", darkMix (44100.0) } };
    for (const auto& [name, audio] : fixtures)
    {
        SCOPED_TRACE (name);
        const auto in = scratch.file (juce::String (name) + ".wav");
        ASSERT_TRUE (writeAudio (in, audio, 44100.0));
        // Indexed by the loop variable: 0 holds the standard solve's distance, 1 the precise
        // one's.
        double distance[2] {};
        for (int precise = 0; precise < 2; ++precise)
        {
            const auto out = scratch.file (juce::String (name) + "-" + juce::String (precise) + ".wav");
            const auto result = runTool ({ "match", path (in), path (out), "--solve", precise ? "precise" : "standard" });
            ASSERT_EQ (result.exitCode, 0) << result.output;
            distance[precise] = toneDistance (analyse (out));
            const auto written = readAudio (out);
            // 0.9887 is about -0.1 dBFS.
            EXPECT_LT (written.getMagnitude (0, written.getNumSamples()), 0.9887f);
        }
        // The input must be more than twice as far from the profile as the standard result, so the
        // precise solve is compared with a match that works. If the standard solve ends 2.0 dB
        // away, the input must have been over 4.0 dB away and the precise solve may be at most 1.6
        // dB away.
        EXPECT_GT (toneDistance (analyse (in)), 2.0 * distance[0]) << "the standard match does its part";
        EXPECT_LE (distance[1], 0.8 * distance[0]) << distance[0] << " -> " << distance[1];
    }
}

// Builds a table of command lines that must be refused and checks the exit code and part of the
// message for each, so a refusal for the wrong reason fails too.
TEST (SavedCorrection, ApplyRefusesWhatItCannotUse)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("mix.wav");
    ASSERT_TRUE (writeAudio (in, darkMix (44100.0), 44100.0));
    const auto saved = scratch.file ("c.json");
    ASSERT_EQ (runTool ({ "match", path (in), path (scratch.file ("m.wav")), "--save-correction", path (saved) }).exitCode, 0);

    auto later = juce::JSON::parse (saved);
    // Only the format number changes, and the rest stays as the match wrote it, so the refusal can
    // come only from that number. getDynamicObject returns a pointer into the parsed value, so
    // later itself is changed.
    later.getDynamicObject()->setProperty ("format", 2);
    const auto laterFile = scratch.file ("later.json");
    ASSERT_TRUE (laterFile.replaceWithText (juce::JSON::toString (later)));

    struct Case
    {
        juce::StringArray args;
        // In the table, 2 goes with wrong options or a wrong number of arguments, and 1 with a
        // file or path that is refused.
        int exitCode;
        const char* message;
    };
    const auto out = path (scratch.file ("out.wav"));
    // Another JSON file from the source tree, so the refusal has to come from its content and not
    // from its extension.
    const auto profile = juce::File (SOLIVAN_SOURCE_DIR).getChildFile ("resources/profile_70s_soul.json");
    const Case cases[] = {
        { { "apply", path (laterFile), path (in), "--out", out }, 1, "unsupported correction format" },
        { { "apply", path (profile), path (in), "--out", out }, 1, "not a correction file" },
        { { "apply", path (saved), path (in), "--out", path (in) }, 1, "would overwrite" },
        { { "apply", path (saved), path (in), "--out", path (scratch.file ("out.mp3")) }, 1, "OUT must end in" },
        { { "apply", path (saved), path (in), path (in), "--out", out }, 2, "usage" },
        { { "apply", path (saved), path (in) }, 2, "usage" },
        { { "apply", path (saved), path (in), "--out", out, "--tone-amount", "120" }, 2, "--tone-amount takes a number" },
        { { "match", path (in), out, "--solve", "exact" }, 2, "--solve takes standard or precise" },
        { { "match", path (in), out, "--report", path (in) }, 1, "would overwrite" },
        { { "match", path (in), "--out-dir", path (scratch.folder), "--save-correction", path (saved) }, 2,
          "take one input and OUT" },
        { { "apply", path (saved), path (in), path (in), "--out-dir", path (scratch.folder), "--bits", "12" }, 2,
          "--bits takes 16, 24 or 32f" },
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the printed
    // arguments tell which row it was.
    for (const auto& c : cases)
    {
        const auto result = runTool (c.args);
        EXPECT_EQ (result.exitCode, c.exitCode) << c.args.joinIntoString (" ") << "\n" << result.output;
        EXPECT_TRUE (result.output.contains (c.message)) << c.args.joinIntoString (" ") << "\n" << result.output;
    }
    // Read after all the rows have run, two of which name this very file as the one to write.
    EXPECT_TRUE (readAudio (in).getNumSamples() > 0) << "the input is never overwritten";
}

// One correction, matched to the first file only, is applied to two files of different formats in
// a single call. Each output keeps its input's name and extension inside the folder.
TEST (SavedCorrection, ApplyWritesEachInputIntoTheOutputFolder)
{
    ScratchFolder scratch;
    const auto a = scratch.file ("drums.wav"), b = scratch.file ("keys.flac");
    ASSERT_TRUE (writeAudio (a, darkMix (44100.0), 44100.0));
    ASSERT_TRUE (writeAudio (b, brightMix (44100.0), 44100.0));
    const auto saved = scratch.file ("c.json");
    ASSERT_EQ (runTool ({ "match", path (a), path (scratch.file ("m.wav")), "--save-correction", path (saved) }).exitCode, 0);

    const auto dir = scratch.file ("out");
    ASSERT_TRUE (dir.createDirectory());
    const auto result = runTool ({ "apply", path (saved), path (a), path (b), "--out-dir", path (dir), "--amount", "50" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    // Equal sample counts show that applying a correction neither trims a file nor adds a tail to
    // it.
    EXPECT_EQ (readAudio (dir.getChildFile ("drums.wav")).getNumSamples(), readAudio (a).getNumSamples());
    EXPECT_EQ (readAudio (dir.getChildFile ("keys.flac")).getNumSamples(), readAudio (b).getNumSamples());
}

TEST (CorrectionReport, MatchAndAnalyseWriteTheReportPicture)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("mix.wav");
    ASSERT_TRUE (writeAudio (in, brightMix (44100.0), 44100.0));
    const auto matchPng = scratch.file ("match.png"), analysePng = scratch.file ("analyse.png");
    const auto match = runTool ({ "match", path (in), path (scratch.file ("m.wav")), "--report", path (matchPng) });
    ASSERT_EQ (match.exitCode, 0) << match.output;
    EXPECT_TRUE (match.output.contains ("result: ")) << match.output;
    // This local variable hides the analyse function above for the rest of the test.
    const auto analyse = runTool ({ "analyse", path (in), "--report", path (analysePng) });
    ASSERT_EQ (analyse.exitCode, 0) << analyse.output;

    // The input's levels: the same figures in analyse's JSON and text and in
    // the match's result line.
    const auto json = runTool ({ "analyse", "--json", path (in) }, juce::ChildProcess::wantStdOut);
    ASSERT_EQ (json.exitCode, 0) << json.output;
    // Only standard output was captured for this run, so text on the error stream cannot get into
    // the JSON and break the parse.
    const auto parsed = juce::JSON::parse (json.output);
    char input[120], levels[160];
    // The expected text is built from the JSON's numbers with two decimals, so the JSON must carry
    // enough digits to round to the same figures as the printed lines.
    std::snprintf (input, sizeof (input), "(input %.2f dBTP, %.2f LUFS)", (double) parsed["truePeakDb"],
                   (double) parsed["loudnessLufs"]);
    std::snprintf (levels, sizeof (levels), "input: peak %.2f dBFS, true peak %.2f dBTP; loudness %.2f LUFS",
                   (double) parsed["samplePeakDb"], (double) parsed["truePeakDb"], (double) parsed["loudnessLufs"]);
    EXPECT_TRUE (match.output.contains (input)) << match.output << input;
    EXPECT_TRUE (analyse.output.contains (levels)) << analyse.output << levels;
    // A key absent from the JSON reads as 0.0, which is not below -1.0, so this also catches a
    // missing loudness.
    EXPECT_LT ((double) parsed["loudnessLufs"], -1.0);
    EXPECT_GE ((double) parsed["truePeakDb"], (double) parsed["samplePeakDb"]);

    for (const auto& png : { matchPng, analysePng })
    {
        // A picture that cannot be read loads as a null image with a width and height of 0, so the
        // size checks fail without a crash.
        const auto image = juce::ImageFileFormat::loadFrom (png);
        EXPECT_EQ (image.getWidth(), 1200) << png.getFileName();
        EXPECT_EQ (image.getHeight(), 700) << png.getFileName();
    }
}

// The tool renders a correction through the audio path the plug-in runs: a
// match sounds as the processor's own processBlock plays the same source.
TEST (SavedCorrection, MatchSoundsAsThePluginPlaysIt)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("mix.wav"), out = scratch.file ("matched.wav");
    ASSERT_TRUE (writeAudio (in, darkMix (44100.0), 44100.0));
    const auto result = runTool ({ "match", path (in), path (out), "--amount", "70" });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    Processor p;
    auto* amount = p.parameters.getParameter ("amount");
    // The host-facing setter takes a value from 0 to 1, so 70 is first converted through the
    // parameter's range. It is set before prepareToPlay, so the amount holds from the first block
    // on.
    amount->setValueNotifyingHost (amount->convertTo0to1 (70.0f));
    p.prepareToPlay (44100.0, 512);
    p.performAnalysis (in);
    // Stops here if the analysis failed, as the blocks below would then be played without the
    // correction the tool applied.
    ASSERT_EQ (p.sourceState.load(), SourceState::ready);
    auto audio = readAudio (in);
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += 512)
    {
        // processBlock works in place through this view of audio, which afterwards holds the
        // processor's output. 441000 samples make 861 full blocks and a last one of 168.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, juce::jmin (512, audio.getNumSamples() - start));
        p.processBlock (block, midi);
    }
    // Within the 24-bit file's rounding.
    EXPECT_LE (largestDifference (readAudio (out), audio), 1.0e-6f);
}
