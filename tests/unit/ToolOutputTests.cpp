// The solivan tool as a new user meets it: help and version, strict option
// values, what it writes (depth, several files at once) and how it keeps an
// existing OUT safe when a run fails or is interrupted.
#include "ToolRunner.h"
#include "AudioFileTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the built solivan program as a child process and judges it from outside: exit code, the
// text on each stream, and the files left on disk. Tests synthesise noise or silence in a scratch
// folder, pass the paths as arguments, then read the written audio back or compare its bytes with
// a copy taken before. Across the tests exit code 2 goes with a malformed command line and exit
// code 1 with a well-formed command that could not do all its work. The interruption test needs
// the process id while the tool is running, so it spawns the tool itself and hands on this
// environment.
extern char** environ;

using namespace AudioFileTestSupport;
using ToolRunner::runTool;

namespace
{
    constexpr double rate = 44100.0;
    // Given to runTool or ChildProcess::start to capture a single stream, so a test can prove
    // where a text went and that the other stream stayed empty.
    constexpr int outOnly = juce::ChildProcess::wantStdOut;
    constexpr int errOnly = juce::ChildProcess::wantStdErr;

    // Counts only lines with text in them: "a\n\nb\n" gives two. The one-line checks therefore do
    // not depend on blank lines or on a final newline.
    juce::StringArray linesOf (const juce::String& text)
    {
        auto lines = juce::StringArray::fromLines (text.trimEnd());
        lines.removeEmptyStrings();
        return lines;
    }

    // The result of the load is not reported: a file that cannot be read gives an empty block, and
    // two of those compare equal. Check that the file exists where that matters.
    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    // Files in a folder other than the ones named: left-over temporaries.
    juce::StringArray strayFiles (const juce::File& folder, const juce::StringArray& expected)
    {
        juce::StringArray stray;
        // Two passes, neither of them recursive. The first takes the visible entries and skips the
        // expected names; ignoring hidden files here keeps a dot file from being listed twice.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories
                                                                                       | juce::File::ignoreHiddenFiles))
            if (! expected.contains (entry.getFile().getFileName()))
                stray.add (entry.getFile().getFileName());
        // Dot files are reported whatever the expected list says, because a temporary file may
        // have a hidden name.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, ".*", juce::File::findFilesAndDirectories))
            stray.add (entry.getFile().getFileName());
        return stray;
    }

    // Two noise files of 3 and 12 seconds at 44.1 kHz. Tests take the short one when only the
    // result matters, and the long one when the run must last long enough to show progress or to
    // be stopped half way.
    struct Inputs
    {
        Inputs()
        {
            // EXPECT and not ASSERT, since a fatal assertion returns from the function and cannot
            // be used in a constructor.
            EXPECT_TRUE (writeAudio (shortIn, noiseWithWidth (3 * 44100, 0.2f, 0.05f), rate));
            EXPECT_TRUE (writeAudio (longIn, noiseWithWidth (12 * 44100, 0.2f, 0.05f, 3), rate));
        }

        // Must stay the first member: members are initialised in the order they are declared, and
        // the two paths below are made by calling scratch.file().
        ScratchFolder scratch;
        const juce::File shortIn = scratch.file ("short.wav");
        const juce::File longIn = scratch.file ("long.wav");
    };
}

// Every command line here runs the tool twice, once per captured stream, because a single merged
// capture could not show which stream the text came from.
TEST (ToolCommandLine, HelpAndVersionGoToStandardOutputWithExitZero)
{
    for (const auto& args : { juce::StringArray { "--help" }, juce::StringArray { "-h" }, juce::StringArray { "help" },
                              juce::StringArray { "match", "--help" }, juce::StringArray { "kit", "pack", "-h" },
                              juce::StringArray { "store", "--help" } })
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto out = runTool (args, outOnly);
        EXPECT_EQ (out.exitCode, 0);
        EXPECT_TRUE (out.output.startsWith ("usage:")) << out.output;
        EXPECT_TRUE (out.output.contains ("solivan match IN OUT"));
        EXPECT_EQ (runTool (args, errOnly).output, "");
    }

    // Compared whole, newline included, so an extra line or a changed version text fails.
    const auto version = runTool ({ "--version" }, outOnly);
    EXPECT_EQ (version.exitCode, 0);
    EXPECT_EQ (version.output, "solivan 1.0.0~dev\n") << "the default configuration is a development build";

    // The opposite of help: an unknown command, an unknown option and no arguments at all print
    // the usage on standard error with exit code 2. The empty standard output matters to scripts
    // that pipe it onwards.
    for (const auto& args : { juce::StringArray { "frobnicate" }, juce::StringArray { "match", "a.wav", "b.wav", "--frobnicate" },
                              juce::StringArray {} })
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        EXPECT_EQ (runTool (args, outOnly).output, "") << "nothing on standard output";
        const auto err = runTool (args, errOnly);
        EXPECT_EQ (err.exitCode, 2);
        EXPECT_TRUE (err.output.contains ("usage:")) << err.output;
    }
}

// A number is the whole argument or it is refused: nothing is read from its
// first characters, and nothing outside the range is clamped into it.
TEST (ToolCommandLine, NumericOptionsAreReadStrictly)
{
    Inputs inputs;
    const auto out = inputs.scratch.file ("out.wav");
    // Each text defeats a different lenient reader: "1.2.3", "1e", "50%" and "1,5" start with a
    // valid number, "2e999" is too large for a double, "0x10" is hexadecimal, "nan" and "inf" are
    // words some parsers accept, two have a space at one end, and "101" and "-1" are well formed
    // but out of range.
    for (const auto* text : { "1.2.3", "", "nan", "inf", "2e999", "0x10", "1e", "5 ", " 5", "101", "-1", "50%", "1,5" })
    {
        SCOPED_TRACE (juce::String ("'") + text + "'");
        const auto run = runTool ({ "match", inputs.shortIn.getFullPathName(), out.getFullPathName(), "--amount", text });
        EXPECT_EQ (run.exitCode, 2);
        // A bad value gets one line naming the option and its range, not the whole usage text.
        EXPECT_EQ (linesOf (run.output).size(), 1) << run.output;
        EXPECT_TRUE (run.output.startsWith ("--amount takes a number from 0 to 100")) << run.output;
        // OUT did not exist before the loop, so a run that went on with some other value would be
        // caught by the file it wrote.
        EXPECT_FALSE (out.exists());
    }

    // The same strictness in another command: "2x" has a number only at its start, while "9" is a
    // clean number and is refused for its size.
    const auto snapshot = inputs.scratch.file ("s.png");
    for (const auto& args : { juce::StringArray { "--scale", "2x" }, juce::StringArray { "--amount", "1.2.3" },
                              juce::StringArray { "--scale", "9" } })
    {
        auto full = juce::StringArray { "snapshot", snapshot.getFullPathName() };
        full.addArray (args);
        EXPECT_EQ (runTool (full).exitCode, 2) << args.joinIntoString (" ");
    }

    // Strict does not mean digits only: an exponent is part of a number, so "2.5e1" is read to its
    // end and gives 25.
    const auto accepted = runTool ({ "match", inputs.shortIn.getFullPathName(), out.getFullPathName(), "--amount", "2.5e1" });
    EXPECT_EQ (accepted.exitCode, 0) << accepted.output;
    EXPECT_TRUE (accepted.output.contains ("at AMOUNT 25")) << accepted.output;
}

// --bits picks OUT's sample depth: 24 by default, 16 with TPDF dither, 32f
// as float where the format has float samples.
TEST (ToolOutput, BitsChooseTheDepthAndSixteenIsDithered)
{
    Inputs inputs;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // A null bits leaves the option out altogether, which is how the default depth is tested.
    struct Case
    {
        const char* bits;
        const char* name;
        unsigned int expectedBits;
        bool floating;
    };
    for (const auto& c : { Case { nullptr, "default.wav", 24, false }, Case { "16", "16.wav", 16, false },
                           Case { "24", "24.flac", 24, false }, Case { "32f", "32f.wav", 32, true },
                           Case { "16", "16.aiff", 16, false } })
    {
        SCOPED_TRACE (c.name);
        const auto out = inputs.scratch.file (c.name);
        // AMOUNT 0 leaves the audio as it was, so the 16-bit file can be compared with the input
        // sample by sample further down.
        juce::StringArray args { "match", inputs.shortIn.getFullPathName(), out.getFullPathName(), "--amount", "0" };
        if (c.bits != nullptr)
            args.addArray ({ "--bits", c.bits });
        const auto run = runTool (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (out));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->bitsPerSample, c.expectedBits);
        // The bit count alone cannot tell 32-bit float from 32-bit integer samples, so the sample
        // type is checked as well.
        EXPECT_EQ (reader->usesFloatingPointData, c.floating);
        EXPECT_EQ (reader->lengthInSamples, 3 * 44100);
    }

    // At AMOUNT 0 the render is the input, so what 16 bits add is the
    // quantisation alone. Plain rounding never errs by more than half a step
    // (RMS 0.29 steps); TPDF dither spreads the error to 1.5 steps with an
    // RMS near 0.5.
    const auto original = readAudio (inputs.shortIn);
    // Reads the file the loop above wrote for the "16.wav" case, so that case must stay in the
    // list under this name.
    const auto dithered = readAudio (inputs.scratch.file ("16.wav"));
    ASSERT_EQ (dithered.getNumSamples(), original.getNumSamples());
    double sum = 0.0, largest = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < original.getNumSamples(); ++i)
        {
            // Multiplying by 32768 turns the difference into 16-bit steps: full scale 1.0 is 32768
            // steps, so an error of 1/32768 becomes 1.0.
            const auto e = (double) (dithered.getSample (ch, i) - original.getSample (ch, i)) * 32768.0;
            sum += e * e;
            largest = std::max (largest, std::abs (e));
        }
    // The sum covers both channels, hence twice the number of samples. The expected 0.5 comes from
    // adding variances in steps squared: 1/12 for rounding plus 1/6 for triangular dither is 1/4,
    // whose root is 0.5.
    const auto rms = std::sqrt (sum / (2.0 * original.getNumSamples()));
    // Rounding alone stops at 0.5 steps, so an error above 0.9 proves that dither was added. The
    // upper limit of 1.6 leaves a little room over the 1.5 that rounding and dither can reach
    // together, and the RMS window of 0.42 to 0.58 shuts out the 0.29 of plain rounding.
    EXPECT_GT (largest, 0.9);
    EXPECT_LT (largest, 1.6);
    EXPECT_NEAR (rms, 0.5, 0.08);

    // The value is matched as a word and not as a number: "32" without the f and "24.0" are
    // refused along with a depth that is not offered.
    for (const auto* bits : { "8", "32", "", "24.0" })
        EXPECT_EQ (runTool ({ "match", inputs.shortIn.getFullPathName(), inputs.scratch.file ("x.wav").getFullPathName(),
                              "--bits", bits })
                       .exitCode,
                   2)
            << bits;
}

// Whatever can be known before the work starts is checked first: a run that
// cannot write OUT says so in one line without analysing anything (a long
// input would print "analysing 0%" as soon as its analysis began), and
// leaves what is there as it was.
TEST (ToolOutput, OutIsCheckedBeforeAnyWorkAndKeptWhenItCannotBeWritten)
{
    Inputs inputs;
    const auto& scratch = inputs.scratch;
    // The long input is used on purpose: if analysis did begin, its progress lines would break the
    // one-line check below.
    const auto in = inputs.longIn.getFullPathName();

    const auto plainFile = scratch.file ("plain.txt");
    ASSERT_TRUE (plainFile.replaceWithText ("a file, not a folder"));
    // The folder holds a file, so the test can tell at the end whether the folder was left alone
    // or replaced by an empty one.
    const auto folderNamedLikeOut = scratch.file ("taken.wav");
    ASSERT_TRUE (folderNamedLikeOut.createDirectory());
    ASSERT_TRUE (folderNamedLikeOut.getChildFile ("inside.txt").replaceWithText ("kept"));
    const auto readOnly = scratch.file ("locked.wav");
    ASSERT_TRUE (readOnly.replaceWithText ("an older render"));
    ASSERT_EQ (::chmod (readOnly.getFullPathName().toRawUTF8(), 0444), 0);
    const auto lockedFolder = scratch.file ("locked-folder");
    ASSERT_TRUE (lockedFolder.createDirectory());
    // Mode 0555 still lets the folder be listed, which strayFiles needs later, but no entry can be
    // created in it.
    ASSERT_EQ (::chmod (lockedFolder.getFullPathName().toRawUTF8(), 0555), 0);
    // Nine channels are more than FLAC holds.
    const auto nineChannels = scratch.file ("nine.wav");
    {
        // The channels are silent, and silence cannot be analysed either. A refusal that names the
        // channel count therefore shows that the format was checked before the analysis.
        juce::AudioBuffer<float> audio (9, 3 * 44100);
        audio.clear();
        ASSERT_TRUE (writeAudio (nineChannels, audio, rate));
    }

    // The reason is a fragment that must occur in the message, and extra holds options added after
    // the two paths.
    struct Case
    {
        juce::String input, out, reason;
        juce::StringArray extra;
    };
    // The cases run from the place to the format: a missing parent, a parent that is a file, a
    // folder at OUT itself, two lacks of permission, an unknown extension, and then depths and
    // channel counts the chosen format cannot hold.
    const Case cases[] = {
        { in, scratch.file ("missing/out.wav").getFullPathName(), "does not exist", {} },
        { in, plainFile.getChildFile ("out.wav").getFullPathName(), "is not a folder", {} },
        { in, folderNamedLikeOut.getFullPathName(), "a folder of that name", {} },
        { in, readOnly.getFullPathName(), "read-only", {} },
        { in, lockedFolder.getChildFile ("out.wav").getFullPathName(), "is not writable", {} },
        { in, scratch.file ("out.mp3").getFullPathName(), ".wav, .flac or .aiff", {} },
        { in, scratch.file ("out.flac").getFullPathName(), "FLAC cannot hold 32-bit float", { "--bits", "32f" } },
        { in, scratch.file ("out.aiff").getFullPathName(), "AIFF cannot hold 32-bit float", { "--bits", "32f" } },
        { nineChannels.getFullPathName(), scratch.file ("nine.flac").getFullPathName(), "FLAC cannot hold 9 channels", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.out);
        juce::StringArray args { "match", c.input, c.out };
        args.addArray (c.extra);
        const auto run = runTool (args);
        // Exit code 1 and not 2: the command line is well formed, and it is the file system or the
        // format that stands in the way.
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (linesOf (run.output).size(), 1) << run.output;
        EXPECT_TRUE (run.output.startsWith ("cannot write ")) << run.output;
        EXPECT_TRUE (run.output.contains (c.reason)) << run.output;
    }

    EXPECT_TRUE (folderNamedLikeOut.isDirectory());
    EXPECT_EQ (folderNamedLikeOut.getChildFile ("inside.txt").loadFileAsString(), "kept");
    EXPECT_EQ (readOnly.loadFileAsString(), "an older render");
    EXPECT_FALSE (scratch.file ("out.flac").exists());
    // Comparing with an empty array instead of testing for emptiness makes a failure print the
    // names that were left.
    EXPECT_EQ (strayFiles (lockedFolder, {}), juce::StringArray());
    ::chmod (lockedFolder.getFullPathName().toRawUTF8(), 0755);
}

// An existing OUT is replaced only by a complete render: a run that fails
// after it started, or is stopped by a signal while it writes, leaves OUT
// byte for byte as it was and no temporary file behind.
TEST (ToolOutput, AFailedOrInterruptedRunLeavesAnExistingOutIntact)
{
    Inputs inputs;
    const auto& scratch = inputs.scratch;
    const auto out = scratch.file ("out.wav");
    ASSERT_TRUE (writeAudio (out, monoNoise (44100, 0.1f), rate));
    // Mode 0640 is not what a new file usually gets, so finding it again at the end shows that the
    // permissions were carried over and did not just happen to match.
    ASSERT_EQ (::chmod (out.getFullPathName().toRawUTF8(), 0640), 0);
    const auto before = bytesOf (out);

    // Silence is a readable file with a valid OUT, so it passes the early checks and fails only
    // once the analysis has run.
    const auto silent = scratch.file ("silent.wav");
    {
        juce::AudioBuffer<float> zeros (2, 3 * 44100);
        zeros.clear();
        ASSERT_TRUE (writeAudio (silent, zeros, rate));
    }
    const auto failed = runTool ({ "match", silent.getFullPathName(), out.getFullPathName() });
    EXPECT_EQ (failed.exitCode, 1);
    EXPECT_TRUE (bytesOf (out) == before);

    // Stopped while it renders the long input.
    for (const auto signalNumber : { SIGTERM, SIGINT })
    {
        SCOPED_TRACE (signalNumber);
        // These strings own the characters that argv points to, so they have to live until the
        // spawn has returned. The array ends with a null pointer, as posix_spawn requires.
        const std::string tool = SOLIVAN_TOOL_PATH;
        const std::string inPath = inputs.longIn.getFullPathName().toStdString();
        const std::string outPath = out.getFullPathName().toStdString();
        std::vector<char*> argv { const_cast<char*> (tool.c_str()), const_cast<char*> ("match"),
                                  const_cast<char*> (inPath.c_str()), const_cast<char*> (outPath.c_str()),
                                  const_cast<char*> ("--quiet"), nullptr };
        // Spawned directly because runTool hands back a finished run with its exit code, while
        // this test must signal the process in the middle of its work.
        pid_t pid = 0;
        ASSERT_EQ (posix_spawn (&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ), 0);

        // Wait until the render's temporary file appears beside OUT.
        bool writing = false;
        // Looks every 5 ms, up to 3000 times, so it gives up after about 15 seconds. The expected
        // names cover all that the test itself put in the folder; another file created there would
        // count as the temporary and send the signal too early.
        for (int i = 0; i < 3000 && ! writing; ++i)
        {
            writing = ! strayFiles (scratch.folder, { "out.wav", "short.wav", "long.wav", "silent.wav" }).isEmpty();
            if (! writing)
                juce::Thread::sleep (5);
        }
        ::kill (pid, signalNumber);
        // The signal is sent and the child is waited for even if no temporary was seen, and only
        // then is that asserted. Asserting earlier would return from the test with the child still
        // running.
        int status = 0;
        ASSERT_EQ (::waitpid (pid, &status, 0), pid);
        ASSERT_TRUE (writing) << "the render never started writing";
        // The process must end by the signal itself, as a shell or script expects of an
        // interrupted program; an ordinary exit with any code fails here. The next check adds that
        // the temporary file is nevertheless gone.
        EXPECT_TRUE (WIFSIGNALED (status));
        EXPECT_EQ (strayFiles (scratch.folder, { "out.wav", "short.wav", "long.wav", "silent.wav" }), juce::StringArray());
        EXPECT_TRUE (bytesOf (out) == before);
    }

    // A run that succeeds replaces OUT, keeps its permissions and leaves nothing else.
    const auto done = runTool ({ "match", inputs.shortIn.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (done.exitCode, 0) << done.output;
    EXPECT_FALSE (bytesOf (out) == before);
    // The old OUT was one second long and the short input is three, so the length shows that the
    // new render is in place.
    EXPECT_EQ (readAudio (out).getNumSamples(), 3 * 44100);
    struct stat st {};
    ASSERT_EQ (::stat (out.getFullPathName().toRawUTF8(), &st), 0);
    // The mask drops the file type bits, which st_mode holds beside the permissions.
    EXPECT_EQ (st.st_mode & 0777, 0640u);
    EXPECT_EQ (strayFiles (scratch.folder, { "out.wav", "short.wav", "long.wav", "silent.wav" }), juce::StringArray());
}

// Progress: one line rewritten in place on a terminal; in a log at most one
// finished line per 10 %; nothing with --quiet.
TEST (ToolOutput, ProgressSuitsWhereStandardErrorGoes)
{
    Inputs inputs;
    const auto out = inputs.scratch.file ("out.wav");

    juce::ChildProcess logged;
    ASSERT_TRUE (logged.start (juce::StringArray { SOLIVAN_TOOL_PATH, "match", inputs.longIn.getFullPathName(),
                                                   out.getFullPathName() },
                               errOnly));
    // Read to the end before waiting: a child whose pipe is full blocks until someone reads, and
    // would never finish.
    const auto log = logged.readAllProcessOutput();
    ASSERT_TRUE (logged.waitForProcessToFinish (60000));
    EXPECT_EQ (logged.getExitCode(), 0u) << log;
    EXPECT_FALSE (log.containsChar ('\r'));
    for (const auto* step : { "analysing", "rendering" })
    {
        // Collects what follows the step's name, so "analysing 40%" gives "40%", and getIntValue
        // then reads 40 from it.
        juce::StringArray percents;
        for (const auto& line : linesOf (log))
            if (line.startsWith (juce::String (step) + " "))
                percents.add (line.fromFirstOccurrenceOf (" ", false, false));
        // Steps of ten from 0% to 100% make at most 11 lines. At least two are asked for, so that
        // a lone 100% does not pass as progress.
        EXPECT_GE (percents.size(), 2) << log;
        EXPECT_LE (percents.size(), 11) << log;
        EXPECT_EQ (percents[percents.size() - 1], "100%") << log;
        for (int i = 0; i < percents.size(); ++i)
        {
            // Multiples of ten in strictly rising order: a repeated or falling percentage would
            // fail even if the number of lines was right.
            EXPECT_EQ (percents[i].getIntValue() % 10, 0) << percents[i];
            if (i > 0)
            {
                EXPECT_GT (percents[i].getIntValue(), percents[i - 1].getIntValue());
            }
        }
    }

    const auto quiet = runTool ({ "match", inputs.longIn.getFullPathName(), out.getFullPathName(), "--quiet" }, errOnly);
    EXPECT_EQ (quiet.exitCode, 0);
    EXPECT_EQ (quiet.output, "");

    // On a terminal (script gives the tool one) the line is rewritten with
    // carriage returns.
    if (juce::File ("/usr/bin/script").existsAsFile())
    {
        // script takes the whole command as one string for a shell, so the paths are quoted. Where
        // script is not installed this part is left out.
        const auto command = juce::String (SOLIVAN_TOOL_PATH).quoted() + " match " + inputs.longIn.getFullPathName().quoted()
                             + " " + out.getFullPathName().quoted();
        juce::ChildProcess terminal;
        ASSERT_TRUE (terminal.start (juce::StringArray { "/usr/bin/script", "-qec", command, "/dev/null" }, outOnly));
        const auto screen = terminal.readAllProcessOutput();
        ASSERT_TRUE (terminal.waitForProcessToFinish (60000));
        EXPECT_TRUE (screen.contains ("\ranalysing ")) << screen;
        EXPECT_TRUE (screen.contains ("\rrendering 100%")) << screen;
        // Splitting at newlines only keeps all rewrites of a line together: "\ranalysing
        // 0%\ranalysing 50%" counts as one line. A tool that printed a new line for each step
        // would give more.
        int analysingLines = 0;
        for (const auto& line : juce::StringArray::fromTokens (screen, "\n", ""))
            analysingLines += line.contains ("analysing") ? 1 : 0;
        EXPECT_EQ (analysingLines, 1) << "one line, rewritten in place";
    }
}

// Several inputs into one folder: each under its own name and format, one
// report per file, a failing file does not stop the others, and the exit
// code says whether all of them succeeded.
TEST (ToolOutput, SeveralInputsGoIntoTheOutDirUnderTheirOwnNames)
{
    ScratchFolder scratch;
    const auto a = scratch.file ("a.wav");
    const auto b = scratch.file ("b-silent.wav");
    const auto c = scratch.file ("c.flac");
    const auto other = scratch.file ("other");
    ASSERT_TRUE (other.createDirectory());
    // A second a.wav from another folder: in one output folder it would land on the first one's
    // result.
    const auto sameName = other.getChildFile ("a.wav");
    ASSERT_TRUE (writeAudio (a, noiseWithWidth (3 * 44100, 0.2f, 0.05f), rate));
    {
        juce::AudioBuffer<float> zeros (2, 3 * 44100);
        zeros.clear();
        ASSERT_TRUE (writeAudio (b, zeros, rate));
    }
    ASSERT_TRUE (writeAudio (c, monoNoise (3 * 48000, 0.2f), 48000.0));
    ASSERT_TRUE (writeAudio (sameName, monoNoise (3 * 44100, 0.2f), rate));
    const auto dir = scratch.file ("matched");
    ASSERT_TRUE (dir.createDirectory());

    // Of the four inputs, a.wav and c.flac succeed, the silent file fails in analysis and the
    // second a.wav is refused for its name. That gives "2 of 4" and exit code 1, with c.flac
    // showing that the run went on after a failure.
    const auto mixed = runTool ({ "match", a.getFullPathName(), b.getFullPathName(), c.getFullPathName(),
                                  sameName.getFullPathName(), "--out-dir", dir.getFullPathName(), "--amount", "50" });
    EXPECT_EQ (mixed.exitCode, 1) << mixed.output;
    EXPECT_TRUE (mixed.output.contains ("wrote " + dir.getFullPathName() + "/a.wav at AMOUNT 50")) << mixed.output;
    EXPECT_TRUE (mixed.output.contains ("wrote " + dir.getFullPathName() + "/c.flac")) << mixed.output;
    EXPECT_TRUE (mixed.output.contains ("cannot analyse " + b.getFullPathName())) << mixed.output;
    EXPECT_TRUE (mixed.output.contains ("an earlier input has the same name")) << mixed.output;
    EXPECT_TRUE (mixed.output.contains ("2 of 4 files done")) << mixed.output;
    EXPECT_FALSE (dir.getChildFile ("b-silent.wav").exists());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> flac (formats.createReaderFor (dir.getChildFile ("c.flac")));
    ASSERT_NE (flac, nullptr);
    EXPECT_EQ (flac->getFormatName(), juce::FlacAudioFormat().getFormatName());
    // The 48 kHz mono input comes back as 48 kHz mono: a batch does not bring its files to a
    // common rate or channel count.
    EXPECT_EQ (flac->sampleRate, 48000.0);
    EXPECT_EQ (flac->numChannels, 1u);
    EXPECT_EQ (readAudio (dir.getChildFile ("a.wav")).getNumSamples(), 3 * 44100);

    // The folder already holds both results from the run above, and they may be replaced. A name
    // clash is one between inputs of the same run, not one with files already there.
    const auto allGood = runTool ({ "match", a.getFullPathName(), c.getFullPathName(), "--out-dir", dir.getFullPathName() });
    EXPECT_EQ (allGood.exitCode, 0) << allGood.output;
    EXPECT_TRUE (allGood.output.contains ("2 of 2 files done")) << allGood.output;

    // A missing output folder is a fault of the file system and gives 1; three paths without the
    // option cannot be understood as a command and give 2.
    EXPECT_EQ (runTool ({ "match", a.getFullPathName(), "--out-dir", scratch.file ("none").getFullPathName() }).exitCode, 1);
    EXPECT_EQ (runTool ({ "match", a.getFullPathName(), c.getFullPathName(), dir.getChildFile ("x.wav").getFullPathName() })
                   .exitCode,
               2)
        << "three paths without --out-dir";
}

// The readout line gives the AMOUNT the file is rendered at, the readouts at
// that AMOUNT, and how many bands' requests were cut to the limit.
TEST (ToolOutput, ReadoutsAreThoseOfTheAmountUsed)
{
    Inputs inputs;
    const auto out = inputs.scratch.file ("out.wav");
    // Returns -1 when no line starts with "TONE ", which fails the lower limit below instead of
    // passing for a small readout.
    auto toneReadout = [] (const juce::String& output) {
        for (const auto& line : linesOf (output))
            if (line.startsWith ("TONE "))
                return line.fromFirstOccurrenceOf ("TONE ", false, false).getFloatValue();
        return -1.0f;
    };
    const auto full = runTool ({ "match", inputs.shortIn.getFullPathName(), out.getFullPathName() });
    const auto half = runTool ({ "match", inputs.shortIn.getFullPathName(), out.getFullPathName(), "--amount", "50" });
    ASSERT_EQ (full.exitCode, 0) << full.output;
    ASSERT_EQ (half.exitCode, 0) << half.output;
    EXPECT_TRUE (full.output.contains (" at AMOUNT 100.0; CLAMP ")) << full.output;
    EXPECT_TRUE (half.output.contains (" at AMOUNT 50.0; CLAMP ")) << half.output;
    EXPECT_TRUE (half.output.contains (" limited to 12 dB\n")) << half.output;
    // The floor gives the next check its force. With a full readout above 0.2, a half run that
    // wrongly printed the full value would be off by more than 0.1, well outside the tolerance of
    // 0.06; with a readout near zero both would pass.
    EXPECT_GT (toneReadout (full.output), 0.2f) << full.output;
    EXPECT_NEAR (toneReadout (half.output), 0.5f * toneReadout (full.output), 0.06f) << half.output;
}

// Several files at once: each file's report whole and in input order (the
// long first file finishes last; the long last file starts second, as the
// dearest start first), the same text, files and exit code as one after
// another; for apply as for match.
TEST (ToolOutput, ABatchOnSeveralCoresReportsInInputOrder)
{
    ScratchFolder scratch;
    juce::StringArray inputs;
    // Writes the file and records its path in one step, so the order of these calls is the order
    // in which reports are expected.
    const auto add = [&] (const juce::String& name, const juce::AudioBuffer<float>& audio) {
        const auto file = scratch.file (name);
        EXPECT_TRUE (writeAudio (file, audio, rate));
        inputs.add (file.getFullPathName());
    };
    add ("a-long.wav", noiseWithWidth (20 * 44100, 0.2f, 0.05f, 2));
    juce::AudioBuffer<float> zeros (2, 3 * 44100);
    zeros.clear();
    add ("b-silent.wav", zeros);
    // Width and seed differ from file to file, so results written under each other's names would
    // show in the byte comparison.
    for (int i = 0; i < 4; ++i)
        add ("c" + juce::String (i) + ".wav", noiseWithWidth (3 * 44100, 0.2f, 0.03f * (float) (i + 1), 10 + i));
    add ("d-long.wav", noiseWithWidth (12 * 44100, 0.2f, 0.08f, 20));
    // Never created: the eighth input fails in both commands.
    inputs.add (scratch.file ("missing.wav").getFullPathName());

    // Made from the first input and saved once, so both apply runs below work from the same
    // correction.
    const auto correction = scratch.file ("c.json");
    ASSERT_EQ (runTool ({ "match", inputs[0], scratch.file ("one.wav").getFullPathName(), "--save-correction",
                          correction.getFullPathName(), "--quiet" })
                   .exitCode,
               0);

    for (const auto* command : { "match", "apply" })
    {
        SCOPED_TRACE (command);
        // Index 0 is the run with one job and index 1 the run with four; everything below compares
        // the two.
        juce::String reports[2];
        int exitCodes[2] {};
        juce::File folders[2];
        for (int run = 0; run < 2; ++run)
        {
            folders[run] = scratch.file (juce::String (command) + (run == 0 ? "-one-by-one" : "-at-once"));
            ASSERT_TRUE (folders[run].createDirectory());
            juce::StringArray args { command };
            // apply takes the correction ahead of its inputs, while match starts with the inputs.
            if (juce::String (command) == "apply")
                args.add (correction.getFullPathName());
            args.addArray (inputs);
            args.addArray ({ "--out-dir", folders[run].getFullPathName(), "--jobs", run == 0 ? "1" : "4", "--quiet" });
            const auto result = runTool (args);
            exitCodes[run] = result.exitCode;
            // The two runs write to different folders, so the folder's path is replaced by a fixed
            // word; otherwise the reports could never be equal.
            reports[run] = result.output.replace (folders[run].getFullPathName(), "DIR");
        }

        EXPECT_EQ (exitCodes[0], 1);
        EXPECT_EQ (exitCodes[1], 1);
        EXPECT_EQ (reports[1], reports[0]);
        // match loses the silent and the missing file, 8 - 2 = 6. apply has its correction already
        // and does not need to analyse the silence, so it loses only the missing one, 8 - 1 = 7.
        EXPECT_TRUE (reports[1].contains (juce::String (command) == "match" ? "6 of 8 files done" : "7 of 8 files done"))
            << reports[1];

        // Reports in input order: each input's name comes after the one before.
        int last = -1;
        for (const auto& input : inputs)
        {
            const auto name = juce::File (input).getFileName();
            if (juce::String (command) == "apply" || name != "b-silent.wav")
            {
                // A file that was written is found by its output path, and one that failed by its
                // input path. If neither occurs the position is -1, which is never greater than
                // last, so a missing report fails too.
                const auto at = reports[1].indexOf ("DIR/" + name);
                const auto where = at >= 0 ? at : reports[1].indexOf (input);
                EXPECT_GT (where, last) << name << " out of order in\n" << reports[1];
                // Keeps the furthest position reached, so one misplaced report does not lower the
                // mark for those after it.
                last = juce::jmax (last, where);
            }
        }

        for (const auto& input : inputs)
        {
            const auto name = juce::File (input).getFileName();
            EXPECT_EQ (folders[0].getChildFile (name).existsAsFile(), folders[1].getChildFile (name).existsAsFile()) << name;
            // Compared only where the file exists, since two missing files would give equal empty
            // blocks.
            if (folders[0].getChildFile (name).existsAsFile())
            {
                EXPECT_TRUE (bytesOf (folders[0].getChildFile (name)) == bytesOf (folders[1].getChildFile (name))) << name;
            }
        }
    }

    // --jobs is a whole number of files from 1 to 64.
    for (const auto* jobs : { "0", "65", "2.5", "x", "-1" })
        EXPECT_EQ (runTool ({ "match", inputs[2], inputs[3], "--out-dir", scratch.folder.getFullPathName(), "--jobs", jobs })
                       .exitCode,
                   2)
            << jobs;
    // The option as the last word, with no value after it, is a usage error as well.
    EXPECT_EQ (runTool ({ "match", inputs[2], inputs[3], "--out-dir", scratch.folder.getFullPathName(), "--jobs" }).exitCode, 2);
}
