// The rules every command keeps for the files it touches, run as a user runs
// the tool: every output (side outputs too) is checked before any work and
// is never one of the inputs, a full disk fails the command and keeps the old
// file, an input is a regular file read with a bound, and results that claim
// success are true.
#include "ToolRunner.h"
#include "AudioFileTestSupport.h"
#include "engine/FileReplacement.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace AudioFileTestSupport;
using ToolRunner::runTool;

namespace
{
    constexpr double rate = 44100.0;

    juce::String path (const juce::File& f) { return f.getFullPathName(); }

    juce::File builtInProfile() { return juce::File (SOLIVAN_SOURCE_DIR).getChildFile ("resources/profile_70s_soul.json"); }

    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    double rmsOf (const juce::AudioBuffer<float>& audio)
    {
        double sum = 0.0;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                sum += (double) audio.getSample (c, i) * audio.getSample (c, i);
        return std::sqrt (sum / juce::jmax (1, audio.getNumChannels() * audio.getNumSamples()));
    }

    // A mix, a copy of the built-in profile and a saved correction, with an
    // older OUT that a refused run must leave as it was.
    struct Files
    {
        Files()
        {
            EXPECT_TRUE (writeAudio (in, noiseWithWidth (3 * 44100, 0.2f, 0.05f), rate));
            EXPECT_TRUE (builtInProfile().copyFileTo (profile));
            EXPECT_EQ (runTool ({ "match", path (in), path (scratch.file ("first.wav")), "--save-correction",
                                  path (correction), "--quiet" }).exitCode, 0);
            EXPECT_TRUE (out.replaceWithText ("an older render"));
        }

        ScratchFolder scratch;
        const juce::File in = scratch.file ("mix.wav");
        const juce::File profile = scratch.file ("profile.json");
        const juce::File correction = scratch.file ("c.json");
        const juce::File out = scratch.file ("out.wav");
    };
}

// No output is any input of the command, by name or through a symbolic or
// hard link, and none is another output; a folder in the way or a read-only
// file is refused. The check comes first: OUT is untouched and nothing ran.
TEST (ToolFileRules, EveryOutputIsCheckedBeforeAnyWork)
{
    Files f;
    const auto& s = f.scratch;
    const auto profileBefore = bytesOf (f.profile);
    const auto correctionBefore = bytesOf (f.correction);
    ASSERT_EQ (::symlink (path (f.profile).toRawUTF8(), path (s.file ("link.json")).toRawUTF8()), 0);
    ASSERT_EQ (::link (path (f.profile).toRawUTF8(), path (s.file ("hard.json")).toRawUTF8()), 0);
    ASSERT_EQ (::link (path (f.correction).toRawUTF8(), path (s.file ("hard-c.wav")).toRawUTF8()), 0);
    const auto folder = s.file ("taken.json");
    ASSERT_TRUE (folder.getChildFile ("inside.txt").create());
    const auto locked = s.file ("locked.json");
    ASSERT_TRUE (locked.replaceWithText ("locked"));
    ASSERT_EQ (::chmod (path (locked).toRawUTF8(), 0444), 0);
    // Empty folders, which a plain delete would remove without a word.
    const auto emptyFolder = s.file ("empty.vkit");
    ASSERT_TRUE (emptyFolder.createDirectory());
    ASSERT_TRUE (s.file ("keys.public").createDirectory());
    const auto refs = s.file ("ref.wav");
    ASSERT_TRUE (f.in.copyFileTo (refs));

    const auto in = path (f.in), out = path (f.out), profile = path (f.profile);
    struct Case
    {
        juce::StringArray args;
        const char* reason;
    };
    const Case cases[] = {
        { { "match", in, out, "--profile", profile, "--save-correction", profile }, "would overwrite profile.json" },
        { { "match", in, out, "--profile", profile, "--save-correction", path (s.file ("link.json")) }, "would overwrite profile.json" },
        { { "match", in, out, "--profile", profile, "--report", path (s.file ("hard.json")) }, "would overwrite profile.json" },
        { { "match", in, profile, "--profile", profile }, "would overwrite profile.json" },
        { { "match", in, out, "--report", path (s.file ("r.png")), "--save-correction", path (s.file ("r.png")) }, "also written as" },
        { { "match", in, out, "--save-correction", out }, "also written as" },
        { { "match", in, out, "--save-correction", path (folder) }, "a folder of that name is in the way" },
        { { "match", in, out, "--save-correction", path (locked) }, "read-only" },
        { { "match", in, out, "--report", path (s.file ("none/r.png")) }, "its folder does not exist" },
        { { "analyse", in, "--profile", profile, "--report", profile }, "would overwrite profile.json" },
        { { "apply", path (f.correction), in, "--out", path (s.file ("hard-c.wav")) }, "would overwrite c.json" },
        { { "profile", "make", path (refs), "--name", "X", path (folder) }, "a folder of that name is in the way" },
        { { "profile", "make", path (refs), "--name", "X", path (locked) }, "read-only" },
        { { "kit", "pack", path (s.folder), path (emptyFolder), "--key", path (f.profile) }, "a folder of that name is in the way" },
        { { "kit", "pack", path (s.folder), path (s.file ("kit.vkit")), "--key", path (s.file ("kit.vkit")) }, "would overwrite kit.vkit" },
        { { "kit", "keygen", path (s.file ("keys")), "--force" }, "a folder of that name is in the way" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = runTool (c.args);
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.startsWith ("cannot write ")) << run.output;
        EXPECT_TRUE (run.output.contains (c.reason)) << run.output;
        EXPECT_FALSE (run.output.contains ("TONE")) << "nothing was analysed";
    }
    EXPECT_EQ (f.out.loadFileAsString(), "an older render");
    EXPECT_TRUE (bytesOf (f.profile) == profileBefore);
    EXPECT_TRUE (bytesOf (f.correction) == correctionBefore);
    EXPECT_TRUE (folder.getChildFile ("inside.txt").existsAsFile());
    EXPECT_TRUE (emptyFolder.isDirectory());
    EXPECT_TRUE (s.file ("keys.public").isDirectory());
    EXPECT_FALSE (s.file ("keys.private").exists());
    EXPECT_EQ (locked.loadFileAsString(), "locked");
    ::chmod (path (locked).toRawUTF8(), 0644);
}

// A disk that fills up while a side output is written: the command fails
// with exit 1 and the old file keeps every byte. The small file system is a
// tmpfs mounted in a private mount namespace for the run.
TEST (ToolFileRules, AFullDiskFailsTheCommandAndKeepsTheOldFile)
{
    Files f;
    const auto disk = f.scratch.file ("disk");
    ASSERT_TRUE (disk.createDirectory());
    const auto tool = juce::String (SOLIVAN_TOOL_PATH).quoted ('\'');
    const auto in = path (f.in).quoted ('\''), d = path (disk).quoted ('\'');
    const auto outside = path (f.scratch.file ("o.wav")).quoted ('\'');

    // Each line: mount, put an old file there, fill the disk, run, then print
    // the exit code and whether the old file is unchanged.
    const juce::String script =
        "set -e; mount -t tmpfs -o size=256k tmpfs " + d + "; cd " + d + "; "
        "for t in c.json r.png o.wav p.json; do printf 'old %s' $t > $t; done; "
        "head -c 1048576 /dev/zero > fill 2>/dev/null || true; set +e; "
        "check() { rc=$1; f=$2; printf '%s %s %s\\n' \"$f\" $rc \"$(cat $f)\"; }; "
        + tool + " match " + in + " " + outside + " --quiet --save-correction c.json >/dev/null 2>&1; check $? c.json; "
        + tool + " match " + in + " " + outside + " --quiet --report r.png >/dev/null 2>&1; check $? r.png; "
        + tool + " match " + in + " o.wav --quiet >/dev/null 2>&1; check $? o.wav; "
        + tool + " profile make " + in + " --name P p.json >/dev/null 2>&1; check $? p.json; "
        "ls -A | tr '\\n' ' '; echo";
    const juce::StringArray unshare { "unshare", geteuid() == 0 ? "-m" : "-rm", "/bin/sh", "-c", script };
    juce::ChildProcess probe;
    if (! probe.start (juce::StringArray { "unshare", geteuid() == 0 ? "-m" : "-rm", "/bin/sh", "-c",
                                           "mount -t tmpfs -o size=8k tmpfs " + d })
        || ! probe.waitForProcessToFinish (10000) || probe.getExitCode() != 0)
        GTEST_SKIP() << "no private tmpfs mount on this machine";

    juce::ChildProcess shell;
    ASSERT_TRUE (shell.start (unshare));
    const auto output = shell.readAllProcessOutput();
    ASSERT_TRUE (shell.waitForProcessToFinish (120000));
    auto lines = juce::StringArray::fromLines (output.trim());
    ASSERT_EQ (lines.size(), 5) << output;
    for (const auto* name : { "c.json", "r.png", "o.wav", "p.json" })
        EXPECT_TRUE (lines.contains (juce::String (name) + " 1 old " + name)) << output;
    EXPECT_EQ (lines[4].trim(), "c.json fill o.wav p.json r.png") << "no temporary file is left behind";
}

// Temporary names stay within the 255-byte name limit, for any legal OUT
// name: a 244-byte OUT is written, and the name of a temporary beside a long
// name of several-byte characters is cut at a character boundary.
TEST (ToolFileRules, TemporaryNamesStayWithinTheNameLimit)
{
    Files f;
    const auto longOut = f.scratch.file (juce::String::repeatedString ("a", 240) + ".wav");
    ASSERT_EQ (longOut.getFileName().getNumBytesAsUTF8(), 244u);
    const auto run = runTool ({ "match", path (f.in), path (longOut), "--quiet" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (readAudio (longOut).getNumSamples(), 3 * 44100);

    for (const auto& name : { juce::String::repeatedString ("a", 255), juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 127),
                              juce::String::repeatedString (juce::String::fromUTF8 ("\xe2\x82\xac"), 85), juce::String ("c.json") })
    {
        const auto temporary = FileReplacement::temporaryNameFor (name, 0xdeadbeef);
        EXPECT_LE (temporary.getNumBytesAsUTF8(), 255u) << name;
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (temporary.toRawUTF8(), (int) temporary.getNumBytesAsUTF8()));
        EXPECT_TRUE (temporary.startsWith ("." + name.substring (0, 8)));
        EXPECT_TRUE (temporary.endsWith (".deadbeef.tmp"));
    }
    EXPECT_EQ (FileReplacement::temporaryNameFor ("c.json", 1), ".c.json.00000001.tmp");
}

// A FIFO or a device given as an input is refused at once, never read: the
// tool would otherwise wait for a writer for ever or read without end.
TEST (ToolFileRules, InputsAreRegularFilesReadWithABound)
{
    Files f;
    const auto fifo = f.scratch.file ("pipe.json");
    ASSERT_EQ (::mkfifo (path (fifo).toRawUTF8(), 0644), 0);
    const auto kit = f.scratch.file ("kit");
    ASSERT_TRUE (kit.createDirectory());
    ASSERT_TRUE (kit.getChildFile ("manifest.json").replaceWithText (R"({"format": 1, "id": "a.b", "name": "K", "version": "1", "profiles": []})"));
    ASSERT_EQ (::mkfifo (path (kit.getChildFile ("art.jpg")).toRawUTF8(), 0644), 0);

    struct Case
    {
        juce::StringArray args;
        const char* message;
    };
    const auto out = path (f.out);
    const Case cases[] = {
        { { "apply", path (fifo), path (f.in), "--out", out }, "not a regular file" },
        { { "apply", "/dev/zero", path (f.in), "--out", out }, "not a regular file" },
        { { "match", path (f.in), out, "--profile", path (fifo) }, "not a regular file" },
        { { "match", path (f.in), out, "--profile", "/dev/zero" }, "not a regular file" },
        { { "profile", "check", path (fifo) }, "not a regular file" },
        { { "kit", "pack", path (kit), path (f.scratch.file ("k.vkit")), "--key", "/dev/zero" }, "cannot read the private key" },
        { { "kit", "pack", path (kit), path (f.scratch.file ("k.vkit")), "--key",
            juce::File (SOLIVAN_SOURCE_DIR).getChildFile ("tests/keys/test.private").getFullPathName() }, "art.jpg: not a regular file" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto started = juce::Time::getMillisecondCounter();
        const auto run = runTool (c.args);
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 20000u) << "the input was read, not refused";
    }
    EXPECT_EQ (f.out.loadFileAsString(), "an older render");
    EXPECT_FALSE (f.scratch.file ("k.vkit").exists());
}

// `kit keygen` never replaces a key pair unless told to: a pair replaced by
// mistake could not sign updates of the kits already published.
TEST (ToolFileRules, KeygenKeepsAnExistingKeyPairUnlessForced)
{
    ScratchFolder scratch;
    const auto prefix = scratch.file ("maker");
    const auto publicKey = scratch.file ("maker.public"), privateKey = scratch.file ("maker.private");
    ASSERT_TRUE (privateKey.replaceWithText ("the only copy of the key"));

    const auto refused = runTool ({ "kit", "keygen", path (prefix) });
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_TRUE (refused.output.contains ("--force")) << refused.output;
    EXPECT_EQ (privateKey.loadFileAsString(), "the only copy of the key");
    EXPECT_FALSE (publicKey.exists());

    const auto forced = runTool ({ "kit", "keygen", path (prefix), "--force" });
    ASSERT_EQ (forced.exitCode, 0) << forced.output;
    EXPECT_TRUE (juce::RSAKey (privateKey.loadFileAsString().trim()).isValid());
    EXPECT_TRUE (juce::RSAKey (publicKey.loadFileAsString().trim()).isValid());
    struct stat info {};
    ASSERT_EQ (::stat (path (privateKey).toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}

// A correction solved at 44.1 kHz applied to audio at a rate where the upper
// bands lie above Nyquist: the output keeps the input's level (the bands that
// cannot exist at that rate correct nothing), as a match of it would.
TEST (ToolFileRules, ApplyAtARateWithBandsAboveNyquistKeepsTheLevel)
{
    Files f;
    for (const auto low : { 1000.0, 1300.0, 8000.0 })
    {
        SCOPED_TRACE (low);
        const auto lowIn = f.scratch.file ("low.wav"), lowOut = f.scratch.file ("low-out.wav");
        ASSERT_TRUE (writeAudio (lowIn, noiseWithWidth ((int) (3 * low), 0.2f, 0.05f), low));
        const auto run = runTool ({ "apply", path (f.correction), path (lowIn), "--out", path (lowOut) });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto ratioDb = 20.0 * std::log10 (rmsOf (readAudio (lowOut)) / rmsOf (readAudio (lowIn)));
        EXPECT_LT (std::abs (ratioDb), 1.5) << run.output;
    }
}

// 16-bit output of many channels, as 24 and 32f hold them.
TEST (ToolFileRules, SixteenBitOutputHoldsSixtyFourChannels)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("many.wav"), out = scratch.file ("many-out.wav");
    constexpr int length = 3 * 44100;
    juce::AudioBuffer<float> audio (64, length);
    const auto stereo = noiseWithWidth (length, 0.2f, 0.05f);
    for (int c = 0; c < 64; ++c)
        audio.copyFrom (c, 0, stereo, c % 2, 0, length);
    ASSERT_TRUE (writeAudio (in, audio, rate));
    const auto run = runTool ({ "match", path (in), path (out), "--bits", "16", "--quiet" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto written = readAudio (out);
    EXPECT_EQ (written.getNumChannels(), 64);
    EXPECT_EQ (written.getNumSamples(), length);
}

// Names from files reach the terminal without its control characters.
TEST (ToolFileRules, NamesFromFilesArePrintedWithoutControlCharacters)
{
    Files f;
    auto json = juce::JSON::parse (builtInProfile());
    json.getDynamicObject()->setProperty ("name", juce::String ("Evil") + juce::String::charToString (0x1b) + "[2J\x07" + juce::String::charToString (0x9b) + "Name");
    const auto evil = f.scratch.file ("evil.json");
    ASSERT_TRUE (evil.replaceWithText (juce::JSON::toString (json)));

    for (const auto& args : { juce::StringArray { "profile", "check", path (evil) },
                              juce::StringArray { "match", path (f.in), path (f.out), "--profile", path (evil), "--quiet" } })
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto run = runTool (args);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("Evil[2JName")) << run.output;
        for (const auto c : { 0x1b, 0x07, 0x9b })
            EXPECT_FALSE (run.output.containsChar ((juce::juce_wchar) c)) << c;
    }
}
