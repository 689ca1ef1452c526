// The figures the tool prints and its report carries: the levels measured of
// a file (sample peak, true peak, gated loudness) and the text they make.
#include "solivan/CorrectionTool.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr double rate = 48000.0;
    constexpr double pi = juce::MathConstants<double>::pi;

    // A stereo sine at `hz`, both channels alike: `seconds` of each
    // amplitude in turn.
    struct Part
    {
        double seconds, amplitude;
    };
    juce::AudioBuffer<float> sine (double hz, std::initializer_list<Part> parts, double phase = 0.0)
    {
        int total = 0;
        for (const auto& p : parts)
            total += (int) (p.seconds * rate);
        juce::AudioBuffer<float> b (2, total);
        int at = 0;
        for (const auto& p : parts)
            for (int i = 0; i < (int) (p.seconds * rate); ++i, ++at)
                for (int ch = 0; ch < 2; ++ch)
                    b.setSample (ch, at, (float) (p.amplitude * std::sin (2.0 * pi * hz * at / rate + phase)));
        return b;
    }

    CorrectionTool::Levels measure (const juce::AudioBuffer<float>& audio)
    {
        CorrectionTool::Levels levels;
        EXPECT_TRUE (CorrectionTool::measureLevels (
            2, audio.getNumSamples(), rate,
            [&] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
                for (int ch = 0; ch < 2; ++ch)
                    block.copyFrom (ch, 0, audio, ch, (int) position, count);
                return true;
            },
            levels));
        return levels;
    }

    double db (float gain) { return 20.0 * std::log10 ((double) gain); }
}

// A 1 kHz sine at -6 dBFS in both channels reads -6.02 LUFS (BS.1770's
// reference). Silence before 2 s of it falls below the absolute gate, a
// stretch 40 dB down after it below the relative gate: what counts are the
// 17 blocks of the tone and the 3 that overlap it by a quarter, a half and
// three quarters, 18.5 blocks' power over 20 (ungated the third would read
// 3 LU lower).
TEST (LevelFigures, IntegratedLoudnessIsGatedAsBs1770Defines)
{
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> audio;
        double lufs;
    };
    const auto edges = 10.0 * std::log10 (18.5 / 20.0);
    const Case cases[] = {
        { "tone", sine (1000.0, { { 3.0, 0.5 } }), -6.02 },
        { "silence then tone", sine (1000.0, { { 2.0, 0.0 }, { 2.0, 0.5 } }), -6.02 + edges },
        { "tone then 40 dB down", sine (1000.0, { { 2.0, 0.5 }, { 2.0, 0.005 } }), -6.02 + edges },
        { "tone at -26 dBFS", sine (1000.0, { { 2.0, 0.05 } }), -26.02 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (measure (c.audio).loudnessLufs, c.lufs, 0.05);
    }
    EXPECT_EQ (measure (sine (1000.0, { { 3.0, 0.0 } })).loudnessLufs, -100.0);
}

// A sine at a quarter of the rate, 45 degrees off its samples: they reach
// 0.707 of its crest, the points between them all of it.
TEST (LevelFigures, TruePeakReadsBetweenTheSamples)
{
    const auto levels = measure (sine (12000.0, { { 1.0, 0.5 } }, 0.25 * pi));
    EXPECT_NEAR (db (levels.samplePeak), -9.03, 0.02);
    EXPECT_NEAR (db (levels.truePeak), -6.02, 0.2);
    const auto still = measure (sine (12000.0, { { 1.0, 0.0 } }));
    EXPECT_EQ (still.samplePeak, 0.0f);
    EXPECT_EQ (still.truePeak, 0.0f);
}

// The text of the figures: distances before and after, the level match, and
// each level in and out, with as much of it as was measured.
TEST (LevelFigures, ReportTextCarriesWhatWasMeasured)
{
    auto report = VellmoorAudioProcessor().getBandReport();
    for (size_t i = 0; i < (size_t) CorrectionTool::bands; ++i)
    {
        report.targetDb[i] = -10.0f;
        report.targetWidth[i] = 0.2f;
        report.source.valid[i] = true;
        report.source.db[i] = -7.0f;    // 3 dB above the target
        report.source.width[i] = 0.4f;  // 6.02 dB wider
    }
    CorrectionTool::Measurement result;
    result.toneDistanceDb = 1.25;
    result.widthDistanceDb = 0.5;
    result.levels = { 0.5f, 0.6f, -14.2 };
    CorrectionTool::MatchFigures figures;
    figures.input = CorrectionTool::Levels { 0.25f, 0.3f, -18.5 };
    figures.levelMatchDb = -1.5f;

    EXPECT_EQ (CorrectionTool::reportFigures (report, &result, figures),
               "tone 3.00 to 1.25 dB, width 6.02 to 0.50 dB from the profile; level match -1.50 dB; "
               "peak -12.04 to -6.02 dBFS, true peak -10.46 to -4.44 dBTP; loudness -18.50 to -14.20 LUFS");
    EXPECT_EQ (CorrectionTool::reportFigures (report, nullptr), "tone 3.00 dB, width 6.02 dB from the profile");
    CorrectionTool::MatchFigures inputOnly;
    inputOnly.input = figures.input;
    EXPECT_EQ (CorrectionTool::reportFigures (report, nullptr, inputOnly),
               "tone 3.00 dB, width 6.02 dB from the profile; peak -12.04 dBFS, true peak -10.46 dBTP; loudness -18.50 LUFS");
    EXPECT_EQ (CorrectionTool::reportFigures (report, &result),
               "tone 3.00 to 1.25 dB, width 6.02 to 0.50 dB from the profile; "
               "peak -6.02 dBFS, true peak -4.44 dBTP; loudness -14.20 LUFS");
}
