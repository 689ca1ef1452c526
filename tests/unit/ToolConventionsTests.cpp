// The solivan tool as a Linux command: its manual page lists what --help
// lists, "-" reads standard input and writes standard output as sox and flac
// do, -q is --quiet, and kits follow XDG_CONFIG_HOME. Run as a user runs it,
// through a shell with pipes and redirections.
#include "ToolRunner.h"
#include "AudioFileTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

using namespace AudioFileTestSupport;
using ToolRunner::runTool;

namespace
{
    constexpr double rate = 44100.0;

    // A shell command line in the scratch folder, with the tool as $SOLIVAN
    // and the scratch folder's "tmp" as the temporary folder; what it wrote
    // to standard error is in `errors`, standard output in `output` (raw
    // bytes).
    struct ShellRun
    {
        int exitCode = -1;
        juce::MemoryBlock output;
        juce::String errors;
    };

    ShellRun runShell (const juce::String& script, const ScratchFolder& scratch)
    {
        const auto out = scratch.file ("shell.out"), err = scratch.file ("shell.err");
        juce::ChildProcess shell;
        const juce::StringArray command { "/bin/sh", "-c",
                                          "SOLIVAN='" SOLIVAN_TOOL_PATH "'; cd '" + scratch.folder.getFullPathName()
                                              + "' && mkdir -p tmp && export TMPDIR=\"$PWD/tmp\" && { "
                                              + script + "; } >'" + out.getFullPathName() + "' 2>'" + err.getFullPathName()
                                              + "'" };
        ShellRun run;
        if (! shell.start (command, 0) || ! shell.waitForProcessToFinish (TestTimeouts::scaled (60000)))
            return run;
        run.exitCode = (int) shell.getExitCode();
        out.loadFileAsData (run.output);
        run.errors = err.loadFileAsString();
        return run;
    }

    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    std::set<std::string> matchesOf (const std::string& text, const std::regex& pattern)
    {
        std::set<std::string> found;
        for (std::sregex_iterator it (text.begin(), text.end(), pattern), end; it != end; ++it)
            found.insert ((*it)[1].str());
        return found;
    }

    // The manual page's source as text: roff's escaped hyphens and font
    // changes removed.
    std::string manualText()
    {
        auto text = juce::File (SOLIVAN_SOURCE_DIR "/packaging/debian/solivan.1").loadFileAsString();
        text = text.replace ("\\-", "-").replace ("\\fB", "").replace ("\\fI", "").replace ("\\fR", "");
        return text.toStdString();
    }

    juce::StringArray leftoverTemporaries (const ScratchFolder& scratch)
    {
        juce::StringArray found;
        for (const auto& entry : juce::RangedDirectoryIterator (scratch.file ("tmp"), false, "*",
                                                                juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
            found.add (entry.getFile().getFileName());
        return found;
    }
}

// Every command and every option that --help names is in the manual page,
// and the other way round, so the two cannot drift; the page says what the
// exit codes mean.
TEST (ToolManual, ListsEveryCommandAndOptionOfHelpAndTheExitStatus)
{
    const auto help = runTool ({ "--help" }, juce::ChildProcess::wantStdOut);
    ASSERT_EQ (help.exitCode, 0);
    const auto helpText = help.output.toStdString();
    const auto manual = manualText();
    ASSERT_FALSE (manual.empty());

    const std::regex option (R"((?:^|[\s\[|(])(--[a-z][a-z0-9-]*|-[a-zA-Z])\b)");
    const auto helpOptions = matchesOf (helpText, option);
    const auto manualOptions = matchesOf (manual, option);
    EXPECT_GE (helpOptions.size(), 30u);
    for (const auto& name : { "--bits", "--quiet", "-q", "--out-dir", "--tone-amount", "--width-amount", "--solve", "--report",
                              "--save-correction", "--help", "--version" })
        EXPECT_EQ (helpOptions.count (name), 1u) << name << " is not in --help";
    for (const auto& name : helpOptions)
        EXPECT_EQ (manualOptions.count (name), 1u) << name << " is in --help but not in the manual page";
    for (const auto& name : manualOptions)
        EXPECT_EQ (helpOptions.count (name), 1u) << name << " is in the manual page but not in --help";

    // Commands: the words after "solivan" on the usage lines ("kit pack",
    // "match"), each a synopsis line of the page.
    const std::regex usageLine (R"(^  solivan ([a-z][a-z-]*(?: [a-z][a-z-]*)?))", std::regex::multiline);
    const auto commands = matchesOf (helpText, usageLine);
    EXPECT_GE (commands.size(), 15u);
    for (auto command : commands)
    {
        // One-word commands may be followed by an argument in lower case
        // only where the page shows a sub-command.
        const auto firstWord = command.substr (0, command.find (' '));
        const bool grouped = firstWord == "profile" || firstWord == "kit" || firstWord == "store";
        const auto name = grouped ? command : firstWord;
        EXPECT_NE (manual.find (".B solivan " + name + "\n"), std::string::npos) << name << " has no synopsis line";
    }

    const auto exitStatus = manual.find (".SH EXIT STATUS");
    ASSERT_NE (exitStatus, std::string::npos);
    const auto section = manual.substr (exitStatus, manual.find (".SH", exitStatus + 1) - exitStatus);
    for (const auto* code : { ".B 0\n", ".B 1\n", ".B 2\n" })
        EXPECT_NE (section.find (code), std::string::npos) << code;

    // What the page says the codes mean is what the tool returns.
    EXPECT_EQ (runTool ({ "no-such-command" }).exitCode, 2);
    EXPECT_EQ (runTool ({ "analyse", "/nonexistent/file.wav" }).exitCode, 1);
}

// "-" as IN and OUT: a pipe in, a pipe out, byte for byte the file a named
// OUT gets; the reports then go to standard error. analyse reads FLAC from
// a pipe too, and apply writes to standard output.
TEST (ToolStreams, DashReadsStandardInputAndWritesStandardOutput)
{
    ScratchFolder scratch;
    ASSERT_TRUE (writeAudio (scratch.file ("in.wav"), noiseWithWidth (3 * 44100, 0.2f, 0.05f), rate));
    ASSERT_TRUE (writeAudio (scratch.file ("in.flac"), noiseWithWidth (3 * 44100, 0.2f, 0.05f), rate));

    const auto named = runShell ("$SOLIVAN match in.wav named.wav --save-correction c.json", scratch);
    ASSERT_EQ (named.exitCode, 0) << named.errors;

    const auto piped = runShell ("cat in.wav | $SOLIVAN match - - -q", scratch);
    ASSERT_EQ (piped.exitCode, 0) << piped.errors;
    EXPECT_TRUE (piped.output == bytesOf (scratch.file ("named.wav"))) << "standard output holds other bytes than OUT";
    EXPECT_TRUE (piped.errors.contains ("wrote standard output")) << piped.errors;

    const auto redirected = runShell ("$SOLIVAN match - out.wav < in.wav", scratch);
    ASSERT_EQ (redirected.exitCode, 0) << redirected.errors;
    EXPECT_TRUE (bytesOf (scratch.file ("out.wav")) == bytesOf (scratch.file ("named.wav")));

    const auto fromFile = runShell ("$SOLIVAN analyse in.flac --json", scratch);
    const auto fromPipe = runShell ("cat in.flac | $SOLIVAN analyse - --json", scratch);
    ASSERT_EQ (fromFile.exitCode, 0) << fromFile.errors;
    ASSERT_EQ (fromPipe.exitCode, 0) << fromPipe.errors;
    EXPECT_EQ (fromPipe.output.toString(), fromFile.output.toString().replace ("\"in.flac\"", "\"standard input\""));

    const auto applied = runShell ("$SOLIVAN apply c.json - --out - < in.wav > applied.wav && $SOLIVAN apply c.json in.wav --out applied-named.wav", scratch);
    ASSERT_EQ (applied.exitCode, 0) << applied.errors;
    EXPECT_TRUE (bytesOf (scratch.file ("applied.wav")) == bytesOf (scratch.file ("applied-named.wav")));

    // Nothing on standard input, or a reader that is gone: a message and
    // exit 1, not a crash or a stray file.
    const auto empty = runShell ("$SOLIVAN match - - < /dev/null", scratch);
    EXPECT_EQ (empty.exitCode, 1);
    EXPECT_TRUE (empty.errors.contains ("cannot read standard input: it is empty")) << empty.errors;
    EXPECT_EQ (empty.output.getSize(), 0u);
    const auto closed = runShell ("$SOLIVAN match in.wav - | true", scratch);
    EXPECT_TRUE (closed.errors.isEmpty() || closed.errors.contains ("cannot write standard output")) << closed.errors;

    const auto batch = runShell ("$SOLIVAN match - in.wav --out-dir . < in.wav", scratch);
    EXPECT_EQ (batch.exitCode, 1);
    EXPECT_TRUE (batch.errors.contains ("cannot write standard input into .")) << batch.errors;
    EXPECT_TRUE (leftoverTemporaries (scratch).isEmpty()) << leftoverTemporaries (scratch).joinIntoString (", ");
}

// -q is --quiet; a missing OUT is named.
TEST (ToolStreams, ShortQuietAndAMissingOut)
{
    ScratchFolder scratch;
    ASSERT_TRUE (writeAudio (scratch.file ("long.wav"), noiseWithWidth (12 * 44100, 0.2f, 0.05f), rate));
    const auto loud = runShell ("$SOLIVAN match long.wav a.wav", scratch);
    const auto quiet = runShell ("$SOLIVAN match long.wav b.wav -q", scratch);
    ASSERT_EQ (loud.exitCode, 0) << loud.errors;
    ASSERT_EQ (quiet.exitCode, 0) << quiet.errors;
    EXPECT_TRUE (loud.errors.contains ("%")) << "a long file shows progress: " << loud.errors;
    EXPECT_FALSE (quiet.errors.contains ("%")) << quiet.errors;
    EXPECT_TRUE (bytesOf (scratch.file ("a.wav")) == bytesOf (scratch.file ("b.wav")));

    const auto missing = runShell ("$SOLIVAN match long.wav", scratch);
    EXPECT_EQ (missing.exitCode, 2);
    EXPECT_TRUE (missing.errors.startsWith ("missing OUT")) << missing.errors;
    const auto missingApply = runShell ("$SOLIVAN apply c.json long.wav", scratch);
    EXPECT_EQ (missingApply.exitCode, 2);
    EXPECT_TRUE (missingApply.errors.startsWith ("missing OUT")) << missingApply.errors;
}

// The user's kits live under $XDG_CONFIG_HOME when it is an absolute path,
// else under ~/.config.
TEST (ToolStreams, KitsFollowXdgConfigHome)
{
    ScratchFolder scratch;
    struct Case { juce::String environment, kitsUnder; };
    const Case cases[] {
        { "XDG_CONFIG_HOME=\"$PWD/xdg\"", "xdg" },
        { "XDG_CONFIG_HOME=", "home/.config" },
        { "XDG_CONFIG_HOME=relative/config", "home/.config" },
        { "", "home/.config" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.environment);
        scratch.file ("home").deleteRecursively();
        scratch.file ("xdg").deleteRecursively();
        const auto run = runShell ("mkdir -p home && unset XDG_CONFIG_HOME && export HOME=\"$PWD/home\" " + c.environment
                                       + " && $SOLIVAN kit install '" SOLIVAN_DEMO_KIT "' && $SOLIVAN kit list",
                                   scratch);
        EXPECT_EQ (run.exitCode, 0) << run.errors;
        EXPECT_TRUE (scratch.file (c.kitsUnder + "/Orvantis/SOLIVAN/Kits/com.orvantis.solivan.demo").isDirectory())
            << run.output.toString() << run.errors;
        EXPECT_TRUE (run.output.toString().contains ("com.orvantis.solivan.demo")) << run.output.toString();
    }
}
