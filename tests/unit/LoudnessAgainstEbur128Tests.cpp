// `match` at full AMOUNT measured by another program's EBU R128 meter
// (ffmpeg's ebur128 filter), as a mastering engineer checks a result: the
// level match keeps the integrated loudness, adds no overs between samples,
// and the tool's own figures agree with that meter.
#include "AudioFileTestSupport.h"
#include "ToolRunner.h"
#include "TruePeakMeter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace AudioFileTestSupport;

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    struct Meter
    {
        double integratedLufs = std::nan (""), truePeakDb = std::nan ("");
    };

    juce::String ffmpegPath()
    {
        for (const auto& dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
            if (auto f = juce::File (dir).getChildFile ("ffmpeg"); dir.isNotEmpty() && f.existsAsFile())
                return f.getFullPathName();
        return {};
    }

    // The summary ffmpeg prints at the end: "I: -12.9 LUFS" under Integrated
    // loudness and "Peak: -2.8 dBFS" under True peak.
    Meter measure (const juce::String& ffmpeg, const juce::File& file)
    {
        juce::ChildProcess process;
        Meter m;
        if (! process.start (juce::StringArray { ffmpeg, "-hide_banner", "-nostats", "-i", file.getFullPathName(),
                                                 "-af", "ebur128=peak=true", "-f", "null", "-" },
                             juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return m;
        const auto lines = juce::StringArray::fromLines (process.readAllProcessOutput());
        process.waitForProcessToFinish (TestTimeouts::scaled (60000));
        const auto summary = lines.indexOf ("  Integrated loudness:");
        for (int i = juce::jmax (0, summary); summary >= 0 && i < lines.size(); ++i)
        {
            const auto line = lines[i].trim();
            if (line.startsWith ("I:"))
                m.integratedLufs = line.fromFirstOccurrenceOf ("I:", false, false).getDoubleValue();
            else if (line.startsWith ("Peak:"))
                m.truePeakDb = line.fromFirstOccurrenceOf ("Peak:", false, false).getDoubleValue();
        }
        return m;
    }

    // Sixteen seconds of a mix: a kick and a plucked bass on every beat,
    // triads spread over the stereo field, hi-hats on the eighths, with
    // `rumble` of 30 Hz under it and `hiss` of noise above 5 kHz on top.
    juce::AudioBuffer<float> mix (double rate, float rumble, float hiss)
    {
        const int length = (int) (16.0 * rate);
        juce::AudioBuffer<float> b (2, length);
        b.clear();
        juce::Random random (11);
        const double chords[4][4] = { { 261.63, 329.63, 392.00, 65.41 }, { 220.00, 261.63, 329.63, 55.00 },
                                      { 174.61, 220.00, 261.63, 43.65 }, { 196.00, 246.94, 293.66, 49.00 } };
        double hissState = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const double t = i / rate;
            const auto& chord = chords[(int) (t / 2.0) % 4];
            const double beat = std::fmod (t, 0.5), bar = std::fmod (t, 2.0), eighth = std::fmod (t, 0.25);
            const double kick = 0.45 * std::exp (-beat * 9.0) * std::sin (2 * pi * (40.0 * beat + 50.0 / 9.0 * (1.0 - std::exp (-9.0 * beat))));
            double bass = 0.0, notes[3] {};
            for (int h = 1; h <= 6; ++h)
                bass += std::sin (2 * pi * chord[3] * h * beat) / h;
            for (int n = 0; n < 3; ++n)
                for (int h = 1; h <= 5; ++h)
                    notes[n] += std::sin (2 * pi * chord[n] * h * bar) * std::exp (-bar * (1.5 + h)) / h;
            const double white = 2.0 * random.nextDouble() - 1.0;
            const double hat = 0.12 * std::exp (-eighth * 60.0) * (white - hissState);
            hissState = white;
            const double high = hiss * (2.0 * random.nextDouble() - 1.0 - (2.0 * random.nextDouble() - 1.0)) * 0.5;
            const double common = kick + 0.18 * bass * std::exp (-beat * 4.0) + rumble * std::sin (2 * pi * 30.0 * t);
            b.setSample (0, i, (float) (common + 0.2 * (0.6 * notes[0] + 0.3 * notes[1] + 0.1 * notes[2]) + hat + high));
            b.setSample (1, i, (float) (common + 0.2 * (0.1 * notes[0] + 0.3 * notes[1] + 0.6 * notes[2]) + 0.8 * hat + high));
        }
        return b;
    }

    // The figure after `label` in the tool's result line, e.g. "loudness".
    double figureAfter (const juce::String& text, const juce::String& label)
    {
        return text.fromFirstOccurrenceOf (label, false, false).trimStart().getDoubleValue();
    }
}

TEST (LoudnessAgainstEbur128, MatchAtFullAmountKeepsTheLoudnessAndAddsNoOvers)
{
    const auto ffmpeg = ffmpegPath();
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed (scripts/install-deps installs it)";

    struct Case
    {
        const char* name;
        double rate;
        float rumble, hiss, gain;
    };
    // A plain mix, one whose raw power is mostly sub-bass the ear hardly
    // hears, one whose hiss the K-weighting counts 4 dB up, each with room
    // above its peaks; and a hot master, peaking at full scale, where the peak
    // guard may take the level down (never up) to keep the output's peaks
    // clear of full scale.
    const Case cases[] = { { "mix", 44100.0, 0.0f, 0.0f, 0.5f },
                           { "rumble", 44100.0, 0.35f, 0.0f, 0.4f },
                           { "hiss", 48000.0, 0.0f, 0.12f, 0.45f },
                           { "hot", 44100.0, 0.0f, 0.04f, 1.0f } };

    ScratchFolder scratch;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = scratch.file (juce::String (c.name) + "-in.wav");
        const auto out = scratch.file (juce::String (c.name) + "-out.wav");
        auto audio = mix (c.rate, c.rumble, c.hiss);
        audio.applyGain (c.gain);
        ASSERT_TRUE (writeAudio (in, audio, c.rate));

        const auto run = ToolRunner::runTool ({ "match", in.getFullPathName(), out.getFullPathName(), "--amount", "100" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto result = run.output.fromFirstOccurrenceOf ("result:", false, false).upToFirstOccurrenceOf ("\n", false, false);
        ASSERT_TRUE (result.isNotEmpty()) << run.output;

        const auto before = measure (ffmpeg, in), after = measure (ffmpeg, out);
        ASSERT_TRUE (std::isfinite (before.integratedLufs) && std::isfinite (after.integratedLufs)) << "no summary from ffmpeg";
        ASSERT_TRUE (std::isfinite (before.truePeakDb) && std::isfinite (after.truePeakDb));

        // ffmpeg prints tenths: its figures carry 0.05 of rounding each.
        if (c.gain < 1.0f)
            EXPECT_NEAR (after.integratedLufs, before.integratedLufs, 0.5) << "the level match changed the loudness";
        else
            EXPECT_LE (after.integratedLufs, before.integratedLufs + 0.5) << "the level match made a hot master louder";

        // No overs added, by ffmpeg's meter and by a long interpolator's.
        const auto ceiling = std::max (before.truePeakDb, -0.1) + 0.1;
        EXPECT_LE (after.truePeakDb, ceiling + 0.1) << "an over added between samples, by ffmpeg's meter";
        double reference = 0.0;
        const auto written = readAudio (out);
        for (int ch = 0; ch < written.getNumChannels(); ++ch)
            reference = std::max (reference, TruePeakMeter::truePeak (std::vector<float> (written.getReadPointer (ch),
                                                                                           written.getReadPointer (ch) + written.getNumSamples())));
        EXPECT_LE (20.0 * std::log10 (reference), ceiling + 0.05) << "an over added between samples, by a long interpolator";

        // The tool's figures are the same meter's: "loudness L LUFS (input
        // X dBTP, Li LUFS)" and "true peak X dBTP".
        const auto inputPart = result.fromFirstOccurrenceOf ("(input", false, false);
        EXPECT_NEAR (figureAfter (result, "loudness"), after.integratedLufs, 0.15) << result;
        EXPECT_NEAR (figureAfter (inputPart, "dBTP,"), before.integratedLufs, 0.15) << result;
        EXPECT_NEAR (figureAfter (result, "true peak"), after.truePeakDb, 0.25) << result;
        EXPECT_NEAR (inputPart.trimStart().getDoubleValue(), before.truePeakDb, 0.25) << result;
    }
}
