// Audio files from outside that do not hold what their headers say: lengths
// that lie, files cut short, rates the engine cannot serve, samples that are
// not audio, and inputs that are not files at all.
#include "ToolRunner.h"
#include "AudioFileTestSupport.h"

#include "engine/SourceFileReader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace AudioFileTestSupport;
using ToolRunner::runTool;

namespace
{
    constexpr double rate = 44100.0;

    void putLE (juce::MemoryOutputStream& out, juce::uint32 value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out.writeByte ((char) ((value >> (8 * i)) & 0xff));
    }

    // A 16-bit stereo PCM WAV written byte by byte, whose data chunk declares
    // declaredDataBytes while holding realFrames frames of noise.
    juce::File lyingWav (const juce::File& file, juce::uint32 declaredDataBytes, int realFrames)
    {
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        putLE (out, 36 + declaredDataBytes, 4);
        out.write ("WAVEfmt ", 8);
        putLE (out, 16, 4);
        putLE (out, 1, 2);        // PCM
        putLE (out, 2, 2);        // channels
        putLE (out, 44100, 4);
        putLE (out, 44100 * 4, 4);
        putLE (out, 4, 2);        // block align
        putLE (out, 16, 2);
        out.write ("data", 4);
        putLE (out, declaredDataBytes, 4);
        juce::Random r (3);
        for (int i = 0; i < realFrames * 2; ++i)
            putLE (out, (juce::uint32) (r.nextInt (16000) - 8000), 2);
        file.replaceWithData (out.getData(), out.getDataSize());
        return file;
    }

    juce::File cutInHalf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        file.replaceWithData (bytes.getData(), bytes.getSize() / 2);
        return file;
    }

    // A FLAC file whose STREAMINFO claims 2^36 - 1 samples.
    juce::File flacClaimingForever (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        auto* b = static_cast<juce::uint8*> (bytes.getData());
        // "fLaC", the block header, then STREAMINFO: the 36-bit total starts in
        // the low nibble of byte 13 of the block.
        auto* total = b + 8 + 13;
        total[0] = (juce::uint8) (total[0] | 0x0f);
        for (int i = 1; i <= 4; ++i)
            total[i] = 0xff;
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    juce::File floatWavWith (const juce::File& file, float bad)
    {
        auto audio = noiseWithWidth (4 * 44100, 0.2f, 0.05f);
        for (int i = 10000; i < audio.getNumSamples(); i += 40000)
            audio.setSample (0, i, bad);
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), rate, 2, 32, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }

    juce::File written (const juce::File& file, int seconds, double atRate = rate)
    {
        writeAudio (file, noiseWithWidth ((int) (seconds * atRate), 0.2f, 0.05f), atRate);
        return file;
    }
}

// Each damaged input is refused by analyse and by match in one line, soon,
// and match writes nothing.
TEST (HostileAudio, FilesThatDoNotHoldWhatTheirHeadersSayAreRefused)
{
    ScratchFolder scratch;
    struct Case
    {
        juce::File file;
        const char* reason;
    };
    const Case cases[] = {
        { lyingWav (scratch.file ("claims-2gb.wav"), 0x80000000u, 1000), "cut short" },
        { cutInHalf (written (scratch.file ("half.wav"), 6)), "cut short" },
        { cutInHalf (written (scratch.file ("half.aiff"), 6)), "cut short" },
        { cutInHalf (written (scratch.file ("half.flac"), 6)), "ends before the audio its header declares" },
        { flacClaimingForever (written (scratch.file ("forever.flac"), 3)), "ends before the audio its header declares" },
        { floatWavWith (scratch.file ("nan.wav"), std::numeric_limits<float>::quiet_NaN()), "not finite audio values" },
        { floatWavWith (scratch.file ("huge.wav"), 3.0e38f), "not finite audio values" },
        { floatWavWith (scratch.file ("minus-huge.wav"), -3.0e38f), "not finite audio values" },
        { written (scratch.file ("one-hertz.wav"), 8, 1.0), "sample rate (1 Hz) is outside" },
        { written (scratch.file ("768k.wav"), 3, 768000.0), "sample rate (768000 Hz) is outside" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        ASSERT_TRUE (c.file.existsAsFile());
        const auto out = scratch.file ("out.wav");
        for (const auto& args : { juce::StringArray { "analyse", c.file.getFullPathName() },
                                  juce::StringArray { "match", c.file.getFullPathName(), out.getFullPathName() } })
        {
            const auto started = juce::Time::getMillisecondCounter();
            const auto result = runTool (args);
            EXPECT_EQ (result.exitCode, 1) << result.output;
            // One line of reason (after the progress line a long claimed length shows).
            const auto lines = juce::StringArray::fromLines (result.output.trim());
            EXPECT_TRUE (lines[lines.size() - 1].contains (c.reason)) << result.output;
            EXPECT_TRUE (lines.size() == 1 || lines[0].startsWith ("analysing")) << result.output;
            EXPECT_FALSE (out.exists());
            // Well under the minutes the claimed length would take.
            EXPECT_LT (juce::Time::getMillisecondCounter() - started, (juce::uint32) TestTimeouts::scaled (30000)) << args[0];
        }
    }
}

// The checks never fault an intact file, whichever reader decodes it.
TEST (HostileAudio, IntactFilesReadToTheEndWithoutAProblem)
{
    ScratchFolder scratch;
    for (const auto* name : { "a.wav", "a.aiff", "a.flac" })
        EXPECT_EQ (SourceFileReader::check (written (scratch.file (name), 3)), SourceFileReader::Problem::none) << name;
    EXPECT_EQ (SourceFileReader::check (floatWavWith (scratch.file ("float.wav"), 0.5f)), SourceFileReader::Problem::none);

    // The highest rate served is matched at the input's level.
    const auto high = written (scratch.file ("384k.wav"), 3, 384000.0);
    const auto out = scratch.file ("384k-out.wav");
    const auto result = runTool ({ "match", high.getFullPathName(), out.getFullPathName(), "--amount", "0" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto in = readAudio (high), matched = readAudio (out);
    ASSERT_EQ (matched.getNumSamples(), in.getNumSamples());
    const auto level = [] (const juce::AudioBuffer<float>& b) { return juce::Decibels::gainToDecibels (b.getRMSLevel (0, 0, b.getNumSamples())); };
    EXPECT_NEAR (level (matched), level (in), 0.5f);
}

// A FIFO would block the tool for ever: every input must be a regular file.
TEST (HostileAudio, InputsThatAreNotRegularFilesAreRefusedAtOnce)
{
    ScratchFolder scratch;
    const auto fifo = scratch.file ("pipe.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto audio = written (scratch.file ("in.wav"), 3);
    const auto out = scratch.file ("out.wav");

    struct Case
    {
        juce::StringArray args;
        const char* reason;
    };
    const Case cases[] = {
        { { "analyse", fifo.getFullPathName() }, "not a regular file" },
        { { "match", fifo.getFullPathName(), out.getFullPathName() }, "not a regular file" },
        { { "match", audio.getFullPathName(), out.getFullPathName(), "--profile", fifo.getFullPathName() }, "not a regular file" },
        { { "profile", "check", fifo.getFullPathName() }, "not a regular file" },
        { { "kit", "verify", fifo.getFullPathName() }, "SOLIVAN kit file" },
    };
    for (const auto& c : cases)
    {
        const auto result = runTool (c.args);
        EXPECT_EQ (result.exitCode, 1) << c.args.joinIntoString (" ") << ": " << result.output;
        EXPECT_TRUE (result.output.contains (c.reason)) << result.output;
        EXPECT_FALSE (out.exists());
    }
}

TEST (HostileAudio, AnUnreadableFileSaysWhy)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads files whatever their mode";
    ScratchFolder scratch;
    const auto audio = written (scratch.file ("locked.wav"), 3);
    ASSERT_EQ (::chmod (audio.getFullPathName().toRawUTF8(), 0), 0);
    const auto result = runTool ({ "analyse", audio.getFullPathName() });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (result.output.contains ("cannot be opened (permission denied)")) << result.output;
}
