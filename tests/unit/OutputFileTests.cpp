// The tool's output file: what it says the file holds is what decoding the
// file gives, bit for bit, in every format and depth; and the file reaches
// the disk before it replaces OUT.
#include "AudioFileTestSupport.h"
#include "ToolRunner.h"
#include "TruePeakMeter.h"
#include "solivan/OutputFile.h"
#include "solivan/ReportRenderer.h"
#include "engine/Profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace AudioFileTestSupport;

namespace
{
    // Noise with what rounding and clipping must get right: full scale and
    // beyond, the smallest steps, exact zeros and both signs.
    juce::AudioBuffer<float> awkwardAudio (int channels, int length)
    {
        juce::AudioBuffer<float> audio (channels, length);
        juce::Random random (7);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                audio.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * 0.9f);
        const float edges[] = { 1.0f, -1.0f, 1.5f, -1.5f, 0.0f, -0.0f, 1.0e-9f, -1.0e-9f, 0.99999994f, -0.99999994f,
                                0.5f / 8388608.0f, -0.5f / 8388608.0f, 1.5f / 32768.0f, 3.0e-5f };
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < (int) std::size (edges); ++i)
                audio.setSample (ch, 100 + i * 3 + ch, edges[i]);
        return audio;
    }
}

TEST (OutputFile, WhatItSaysItWroteIsWhatTheFileDecodesTo)
{
    struct Case
    {
        const char* name;
        OutputFile::Depth depth;
        int channels;
    };
    const Case cases[] = {
        { "out.wav", OutputFile::Depth::int24, 2 },   { "out.wav", OutputFile::Depth::int16, 2 },
        { "out.wav", OutputFile::Depth::float32, 2 }, { "out.wav", OutputFile::Depth::int24, 1 },
        { "out.flac", OutputFile::Depth::int24, 2 },  { "out.flac", OutputFile::Depth::int16, 1 },
        { "out.aiff", OutputFile::Depth::int24, 2 },  { "out.aiff", OutputFile::Depth::int16, 3 },
    };

    ScratchFolder scratch;
    constexpr int length = 20000, stretch = 4096; // stretches as the render hands them over, the last one short
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + ", " + juce::String ((int) c.depth) + ", " + juce::String (c.channels) + " ch");
        const auto target = scratch.file (c.name);
        const auto audio = awkwardAudio (c.channels, length);
        juce::AudioBuffer<float> said (c.channels, length);
        said.clear();

        OutputFile out (target);
        juce::String reason;
        ASSERT_TRUE (out.open (48000.0, c.channels, c.depth, reason)) << reason;
        for (int start = 0; start < length; start += stretch)
        {
            const auto n = juce::jmin (stretch, length - start);
            juce::AudioBuffer<float> piece (c.channels, n);
            std::vector<float*> into ((size_t) c.channels);
            for (int ch = 0; ch < c.channels; ++ch)
            {
                piece.copyFrom (ch, 0, audio, ch, start, n);
                into[(size_t) ch] = said.getWritePointer (ch, start);
            }
            ASSERT_TRUE (out.write (piece, n, into.data()));
        }
        ASSERT_TRUE (out.commit (length, reason)) << reason;

        const auto decoded = readAudio (target);
        ASSERT_EQ (decoded.getNumChannels(), c.channels);
        ASSERT_EQ (decoded.getNumSamples(), length);
        int differing = 0;
        for (int ch = 0; ch < c.channels; ++ch)
            differing += std::memcmp (decoded.getReadPointer (ch), said.getReadPointer (ch), sizeof (float) * length) != 0;
        EXPECT_EQ (differing, 0);

        // And it is a quantised copy of the audio, not the audio itself.
        if (c.depth != OutputFile::Depth::float32)
        {
            const auto step = c.depth == OutputFile::Depth::int16 ? 1.0f / 32768.0f : 1.0f / 8388608.0f;
            EXPECT_NEAR (said.getSample (0, 5), audio.getSample (0, 5), 1.5f * step);
            EXPECT_EQ (said.getSample (0, 100), decoded.getSample (0, 100));
            EXPECT_LE (said.getMagnitude (0, length), 1.0f);
        }
    }
}

// The sync that makes OUT durable comes after the last write and before the
// rename; the write-back starts during a long render, not at its end.
TEST (OutputFile, TheFileReachesTheDiskBeforeItReplacesOut)
{
    const juce::File strace ("/usr/bin/strace");
    if (! strace.existsAsFile())
        GTEST_SKIP() << "strace is not installed";
    {
        juce::ChildProcess probe; // a container may forbid tracing
        if (! probe.start (juce::StringArray { strace.getFullPathName(), "-qq", "-o", "/dev/null", "/bin/true" }, 0)
            || ! probe.waitForProcessToFinish (TestTimeouts::scaled (10000)) || probe.getExitCode() != 0)
            GTEST_SKIP() << "strace cannot trace here";
    }

    ScratchFolder scratch;
    const auto in = scratch.file ("in.wav");
    ASSERT_TRUE (writeAudio (in, noiseWithWidth (40 * 44100, 0.2f, 0.05f), 44100.0)); // about 10 MB of 24-bit output
    const auto out = scratch.file ("out.wav");
    const auto log = scratch.file ("trace.log");

    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { strace.getFullPathName(), "-f", "-qq", "-o", log.getFullPathName(),
                                                    "-e", "trace=openat,write,fsync,fdatasync,sync_file_range,rename,renameat,renameat2",
                                                    SOLIVAN_TOOL_PATH, "match", in.getFullPathName(), out.getFullPathName(),
                                                    "--quiet" },
                                0));
    process.readAllProcessOutput();
    ASSERT_TRUE (process.waitForProcessToFinish (TestTimeouts::scaled (120000)));
    ASSERT_EQ (process.getExitCode(), 0u);

    // Only the writes to OUT's temporary file count: the tool's threads also
    // write to wake-up pipes and standard output. A descriptor counts from an
    // open of the temporary for writing until it is opened again for anything else.
    std::set<juce::String> outputFds;
    int lastWrite = -1, firstWriteBack = -1, lastSync = -1, rename = -1;
    const auto lines = juce::StringArray::fromLines (log.loadFileAsString());
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto call = lines[i].fromFirstOccurrenceOf (" ", false, false).trimStart();
        if (call.startsWith ("openat("))
        {
            const auto fd = call.fromLastOccurrenceOf ("= ", false, false).trim();
            const bool temporaryForWriting = call.contains ("." + out.getFileName() + ".")
                                          && (call.contains ("O_WRONLY") || call.contains ("O_RDWR"));
            if (temporaryForWriting)
                outputFds.insert (fd);
            else
                outputFds.erase (fd);
        }
        else if (call.startsWith ("write(") && outputFds.count (call.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (",", false, false)) > 0)
            lastWrite = i;
        else if (call.startsWith ("sync_file_range(") && firstWriteBack < 0)
            firstWriteBack = i;
        else if (call.startsWith ("fsync(") || call.startsWith ("fdatasync("))
            lastSync = rename < 0 ? i : lastSync;
        else if (call.startsWith ("rename") && call.contains (out.getFileName() + "\""))
            rename = i;
    }
    ASSERT_GE (rename, 0) << "no rename onto OUT in the trace";
    ASSERT_GE (lastWrite, 0) << "no write to OUT's temporary file in the trace";
    EXPECT_GT (lastSync, lastWrite) << "OUT's last bytes were not synced";
    EXPECT_LT (lastSync, rename) << "OUT replaced before its sync";
    ASSERT_GE (firstWriteBack, 0) << "the write-back never started early";
    EXPECT_LT (firstWriteBack, lastWrite) << "the write-back started only after the render";
    EXPECT_EQ (readAudio (out).getNumSamples(), 40 * 44100);
}

// match measures its result from the samples it rendered, not from OUT; the
// line it prints is the measurement of OUT as decoded afterwards (the
// engine's analysis of it against the same profile, and its peak), in every
// format and depth.
TEST (OutputFile, MatchsResultIsTheMeasurementOfTheWrittenFile)
{
    ScratchFolder scratch;
    const auto stereo = scratch.file ("stereo.wav");
    const auto mono = scratch.file ("mono.aiff");
    ASSERT_TRUE (writeAudio (stereo, noiseWithWidth (4 * 44100, 0.3f, 0.08f, 5), 44100.0));
    ASSERT_TRUE (writeAudio (mono, monoNoise (4 * 48000, 0.3f), 48000.0));

    struct Case
    {
        juce::File in;
        const char* out;
        const char* bits;
    };
    const Case cases[] = {
        { stereo, "a.wav", "24" }, { stereo, "b.flac", "16" }, { stereo, "c.aiff", "24" },
        { stereo, "d.wav", "32f" }, { mono, "e.wav", "16" },   { mono, "f.flac", "24" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in.getFileName() + " to " + c.out + " at " + c.bits);
        const auto out = scratch.file (c.out);
        const auto matched = ToolRunner::runTool ({ "match", c.in.getFullPathName(), out.getFullPathName(), "--bits", c.bits,
                                                    "--amount", "80" },
                                                  juce::ChildProcess::wantStdOut);
        ASSERT_EQ (matched.exitCode, 0) << matched.output;
        juce::String printed;
        for (const auto& line : juce::StringArray::fromLines (matched.output))
            if (line.startsWith ("result: "))
                printed = line;

        // The same figures from OUT.
        const auto analysed = ToolRunner::runTool ({ "analyse", "--json", out.getFullPathName() }, juce::ChildProcess::wantStdOut);
        ASSERT_EQ (analysed.exitCode, 0) << analysed.output;
        const auto json = juce::JSON::parse (analysed.output);
        double toneSum = 0.0, widthSum = 0.0;
        int valid = 0;
        const auto& bands = *json["bands"].getArray();
        for (int i = 0; i < bands.size(); ++i)
        {
            const auto& band = bands.getReference (i);
            if (! (bool) band["valid"])
                continue;
            const auto tone = (double) (float) (double) band["sourceDb"] - (double) (float) (double) band["targetDb"];
            const auto width = ReportRenderer::widthToDb ((float) (double) band["sourceWidth"])
                               - ReportRenderer::widthToDb (BuiltInProfile::data().targetWidth[(size_t) i]);
            toneSum += tone * tone;
            widthSum += width * width;
            ++valid;
        }
        ASSERT_GT (valid, 0);
        const auto decoded = readAudio (out);
        float peak = 0.0f;
        for (int ch = 0; ch < juce::jmin (2, decoded.getNumChannels()); ++ch)
            peak = juce::jmax (peak, decoded.getMagnitude (ch, 0, decoded.getNumSamples()));

        char expected[200];
        std::snprintf (expected, sizeof (expected), "result: %.2f dB from the profile's tone, %.2f dB from its width; peak %.2f dBFS",
                       std::sqrt (toneSum / valid), std::sqrt (widthSum / valid),
                       (double) juce::Decibels::gainToDecibels (peak, -100.0f));
        // Then the true peak and loudness. The audio path's meter reads the
        // true peak within 0.15 dB of a longer interpolation up to 20 kHz;
        // these fixtures at 44.1 kHz reach Nyquist, where it reads a little
        // lower.
        const auto prefix = juce::String (expected) + ", true peak ";
        ASSERT_TRUE (printed.startsWith (prefix)) << printed;
        double truePeak = 0.0;
        for (int ch = 0; ch < juce::jmin (2, decoded.getNumChannels()); ++ch)
        {
            const auto* x = decoded.getReadPointer (ch);
            truePeak = std::max (truePeak, TruePeakMeter::truePeak (std::vector<float> (x, x + decoded.getNumSamples())));
        }
        const auto printedTruePeak = printed.substring (prefix.length()).getDoubleValue();
        EXPECT_LE (printedTruePeak, 20.0 * std::log10 (truePeak) + 0.05) << printed;
        EXPECT_GE (printedTruePeak, 20.0 * std::log10 (truePeak) - 0.3) << printed;
        EXPECT_GE (printedTruePeak, (double) juce::Decibels::gainToDecibels (peak, -100.0f) - 0.005) << printed;
        EXPECT_TRUE (printed.contains (" dBTP; loudness ") && printed.contains (" LUFS")) << printed;
    }
}
