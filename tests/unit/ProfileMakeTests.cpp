// solivan profile make: profiles from reference tracks, judged through the
// tool's own band report (analyse --json) and by what match does with them.
#include "ToolRunner.h"
#include "AudioFileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

using namespace AudioFileTestSupport;
using ToolRunner::runTool;

namespace
{
    // The tests use this as the length of the report's band array and of the profile's two target
    // arrays; the treble average further down also depends on it.
    constexpr int bands = 28;

    // Stereo noise whose spectrum falls (or rises) by slopeDb per octave,
    // with a side signal widthDb below the mid in every band.
    juce::AudioBuffer<float> slopedNoise (double rate, double seconds, double slopeDb, double widthDb, float peak, int seed)
    {
        // Finds the smallest order whose power of two holds all the frames. Six seconds at 44100
        // Hz are 264600 frames: 2^18 = 262144 is too short, so the order is 19. The frame count
        // itself is passed on separately.
        int order = 1;
        while ((1 << order) < (int) (rate * seconds))
            ++order;
        // The slope turns about 1 kHz, where the logarithm is 0: with slopeDb at -3, 2 kHz gets -3
        // dB and 500 Hz gets +3 dB. The width function ignores its frequency, and callers pass a
        // negative widthDb for a side below the mid.
        return shapedNoise (order, rate, (int) (rate * seconds), peak, seed,
                            [slopeDb] (double hz) { return slopeDb * std::log2 (hz / 1000.0); },
                            [widthDb] (double) { return widthDb; });
    }

    // Writes six seconds of noise. A failed write is only an EXPECT, because gtest's ASSERT macros
    // cannot be used in a function that returns a value; the file is returned either way and the
    // test goes on. Tracks that should not share their noise need different seeds.
    juce::File writeNoise (const ScratchFolder& scratch, const juce::String& name, double rate, double slopeDb,
                           double widthDb, float peak = 0.5f, int seed = 5)
    {
        const auto file = scratch.file (name);
        EXPECT_TRUE (writeAudio (file, slopedNoise (rate, 6.0, slopeDb, widthDb, peak, seed), rate));
        return file;
    }

    // The tool's band report of a file, against a profile when one is given.
    juce::var report (const juce::File& file, const juce::File& profile = {})
    {
        // Only standard output is asked for, so that anything the tool says on standard error
        // stays out of the JSON. Text that does not parse gives a void var, whose arrays have size
        // 0, so callers should check the size or a value before trusting a loop over it.
        juce::StringArray args { "analyse", file.getFullPathName(), "--json" };
        if (profile != juce::File())
            args.addArray ({ "--profile", profile.getFullPathName() });
        const auto run = runTool (args, juce::ChildProcess::wantStdOut);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return juce::JSON::parse (run.output);
    }

    // The output path goes last, after the references and the name. It is returned even when the
    // tool failed, since the failure is recorded without ending the test.
    juce::File make (const juce::StringArray& references, const juce::File& out, const juce::String& name = "Made")
    {
        juce::StringArray args { "profile", "make" };
        args.addArray (references);
        args.addArray ({ "--name", name, out.getFullPathName() });
        const auto run = runTool (args);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return out;
    }

    // Profiles store floats as the integer value of their 32 bits, which keeps them exact in JSON.
    // The value goes through 64 bits because a set sign bit exceeds a signed int: -1.0f is
    // 3212836864. Narrowing to 32 bits then gives the same pattern for that number and for its
    // signed form, -1082130432.
    float floatFromBits (const juce::var& v)
    {
        const auto bits = (juce::uint32) (juce::int64) v;
        float f = 0.0f;
        std::memcpy (&f, &bits, sizeof f);
        return f;
    }
}

// A profile made from one track describes that track: matching the track
// against it asks for (almost) nothing in any band, and the render is the
// input. The file is a profile the tool, the plug-in and kit pack accept.
TEST (ProfileMake, AProfileOfOneTrackLeavesThatTrackWhereItIs)
{
    ScratchFolder scratch;
    const auto track = writeNoise (scratch, "track.wav", 44100.0, -2.0, -8.0);
    // No id is given here, so the check below also covers the one made from the name: "Track
    // Itself" becomes track-itself.
    const auto profile = make ({ track.getFullPathName() }, scratch.file ("track.json"), "Track Itself");

    const auto check = runTool ({ "profile", "check", profile.getFullPathName() });
    EXPECT_EQ (check.exitCode, 0) << check.output;
    EXPECT_TRUE (check.output.contains ("id:      track-itself")) << check.output;
    EXPECT_TRUE (check.output.contains ("records: 1")) << check.output;

    const auto json = report (track, profile);
    // A report that failed to parse has size 0 and stops here, before the loop reads its bands.
    ASSERT_EQ (json["bands"].size(), bands);
    for (int b = 0; b < bands; ++b)
    {
        const auto& band = json["bands"][b];
        // Validity comes first, so that a request near zero counts only for a band that was really
        // measured.
        ASSERT_TRUE ((bool) band["valid"]) << b;
        EXPECT_NEAR ((double) band["toneRequest"], 0.0, 0.01) << b;
        EXPECT_NEAR ((double) band["widthRequest"], 0.0, 0.01) << b;
    }

    const auto out = scratch.file ("out.wav");
    const auto run = runTool ({ "match", track.getFullPathName(), out.getFullPathName(), "--profile", profile.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto in = readAudio (track), matched = readAudio (out);
    // The loop below reads both buffers by the input's length, so a shorter render must stop the
    // test first.
    ASSERT_EQ (matched.getNumSamples(), in.getNumSamples());
    // Sums the energy of the error and of the input over both channels. The -40 dB limit on their
    // ratio means error energy below 1/10000 of the input's, or about 1 % in amplitude. The noise
    // is not silent, so the division has a non-zero divisor.
    double difference = 0.0, power = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < in.getNumSamples(); ++i)
        {
            const auto d = matched.getSample (ch, i) - in.getSample (ch, i);
            difference += d * d;
            power += in.getSample (ch, i) * in.getSample (ch, i);
        }
    EXPECT_LT (10.0 * std::log10 (difference / power), -40.0) << "the render is the input within -40 dB";

    // kit pack takes it as one of a kit's profiles.
    const juce::File sourceDir (SOLIVAN_SOURCE_DIR);
    // The kit is put together in the scratch folder, which leaves the demo kit untouched. The made
    // profile must be copied after the demo profiles: it replaces warm-tape.json, and the other
    // order would put the demo's file back over it.
    const auto kit = scratch.file ("kit");
    ASSERT_TRUE (kit.createDirectory());
    sourceDir.getChildFile ("demo-kit/manifest.json").copyFileTo (kit.getChildFile ("manifest.json"));
    sourceDir.getChildFile ("demo-kit/profiles").copyDirectoryTo (kit.getChildFile ("profiles"));
    ASSERT_TRUE (profile.copyFileTo (kit.getChildFile ("profiles/warm-tape.json")));
    // The art is drawn into the kit's own folder before packing, for the same profile name the
    // made file now stands under.
    ASSERT_EQ (runTool ({ "kit", "demo-art", kit.getChildFile ("art").getFullPathName(), "warm-tape", "bright-pop", "wide-air",
                                 "--city", "night-city", "--liquid", "liquid-gold" })
                   .exitCode,
               0);
    const auto pack = runTool ({ "kit", "pack", kit.getFullPathName(), scratch.file ("kit.vkit").getFullPathName(), "--key",
                                 sourceDir.getChildFile ("keys/dev.private").getFullPathName() });
    EXPECT_EQ (pack.exitCode, 0) << pack.output;
}

// Pink noise as the reference: a bright track matched against it comes out
// much nearer pink, by the tool's own measure.
TEST (ProfileMake, APinkNoiseProfileMovesABrightTrackTowardsPink)
{
    ScratchFolder scratch;
    // A fall of 3 dB per octave is pink, a slope of 0 is white. Both tracks have the same width,
    // so they differ in tone, and the second seed keeps the bright track from being the same noise
    // merely filtered.
    const auto pink = writeNoise (scratch, "pink.wav", 44100.0, -3.0, -6.0);
    const auto bright = writeNoise (scratch, "bright.wav", 44100.0, 0.0, -6.0, 0.5f, 9);
    const auto profile = make ({ pink.getFullPathName() }, scratch.file ("pink.json"), "PINK");

    // Both reports are taken against the same profile, so their tone figures can be compared. The
    // limit is relative: a start of 6 would have to end below 2.4.
    const auto before = report (bright, profile);
    const auto out = scratch.file ("matched.wav");
    ASSERT_EQ (runTool ({ "match", bright.getFullPathName(), out.getFullPathName(), "--profile", profile.getFullPathName() })
                   .exitCode,
               0);
    const auto after = report (out, profile);

    EXPECT_GT ((double) before["tone"], 3.0) << "the bright track starts far from pink";
    EXPECT_LT ((double) after["tone"], 0.4 * (double) before["tone"]) << "before " << (double) before["tone"];

    // Band by band, the treble came down towards the profile.
    double treble = 0.0;
    // Bands 20 to 27 are eight bands, hence the division by 8 below; a change to the band count or
    // to the start must change both. The sum is after minus before, so a negative mean says the
    // treble fell.
    for (int b = 20; b < bands; ++b)
        treble += (double) after["bands"][b]["sourceDb"] - (double) before["bands"][b]["sourceDb"];
    EXPECT_LT (treble / 8.0, -3.0);
}

// Each reference counts alike after level normalisation, whatever its
// loudness; a band one reference could not measure (above its Nyquist
// frequency) comes from the others.
TEST (ProfileMake, ReferencesCountAlikeAndMissingBandsComeFromTheOthers)
{
    ScratchFolder scratch;
    // The peaks 0.9 and 0.02 lie about 33 dB apart, so a mean that followed loudness would show.
    // Slopes and widths differ as well, which gives each reference its own share in the result.
    // The last file's Nyquist frequency is 11025 Hz.
    const juce::File refs[] = { writeNoise (scratch, "loud.wav", 44100.0, -3.0, -6.0, 0.9f, 1),
                                writeNoise (scratch, "quiet.flac", 44100.0, 0.0, -12.0, 0.02f, 2),
                                writeNoise (scratch, "low-rate.aiff", 22050.0, -1.0, -3.0, 0.5f, 3) };
    const auto out = scratch.file ("made.json");
    juce::StringArray args { "profile", "make" };
    for (const auto& r : refs)
        args.add (r.getFullPathName());
    args.addArray ({ "--name", "Three", "--id", "three.refs", out.getFullPathName() });
    const auto run = runTool (args);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto profile = juce::JSON::parse (out);
    EXPECT_EQ (profile["id"].toString(), "three.refs");
    EXPECT_EQ ((int) profile["records"], 3);

    // The expected values come from the tool's reports on the single references, taken without a
    // profile, so the test checks the averaging and not the measurement.
    juce::var measured[3];
    for (int r = 0; r < 3; ++r)
        measured[r] = report (refs[r]);

    int filled = 0;
    for (int b = 0; b < bands; ++b)
    {
        double level = 0.0, widthDb = 0.0;
        int count = 0;
        for (const auto& m : measured)
        {
            const auto& band = m["bands"][b];
            if (! (bool) band["valid"])
                continue;
            level += (double) band["sourceDb"];
            // Widths are averaged in dB, which is a geometric mean of the ratios: 0.5 and 0.25
            // give about -9.03 dB, or 0.354. The floor of 0.01 counts a width of zero as -40 dB
            // and keeps the logarithm finite.
            widthDb += 20.0 * std::log10 (juce::jmax (0.01, (double) band["sourceWidth"]));
            ++count;
        }
        // Also guards the divisions by count below.
        ASSERT_GT (count, 0) << b;
        filled += count < 3 ? 1 : 0;
        EXPECT_NEAR (floatFromBits (profile["targetDbBits"][b]), level / count, 1.0e-3) << b;
        EXPECT_NEAR (20.0 * std::log10 (floatFromBits (profile["targetWidthBits"][b])), widthDb / count, 1.0e-3) << b;
    }
    // Without this the test could pass with every band measured by all three, and the filling in
    // would go untested.
    EXPECT_GT (filled, 0) << "the 22.05 kHz reference leaves the top bands unmeasured";
    EXPECT_FALSE (run.output.contains ("note: no reference")) << "every band had at least one reference";
}

TEST (ProfileMake, RefusesWhatCannotMakeAProfile)
{
    ScratchFolder scratch;
    const auto track = writeNoise (scratch, "track.wav", 44100.0, 0.0, -6.0);
    const auto silent = scratch.file ("silent.wav");
    // Three seconds of digital silence: a readable file with nothing in it to measure.
    juce::AudioBuffer<float> zeros (2, 3 * 44100);
    zeros.clear();
    ASSERT_TRUE (writeAudio (silent, zeros, 44100.0));
    const auto out = scratch.file ("p.json").getFullPathName();
    const auto t = track.getFullPathName();

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* message;
    };
    // Status 2 goes with a command line that is wrong in itself, status 1 with arguments that are
    // well formed but name a file or folder that cannot be used. In the second case the lone path
    // is taken as the output, which leaves no reference. In the fourth, "!!!" yields no usable id,
    // so the message speaks of the id although only a name was given.
    const Case cases[] = {
        { { t, out }, 2, "--name" },
        { { "--name", "X", out }, 2, "at least one reference" },
        { { t, "--name", "X", "--id", "../x", out }, 2, "profile id" },
        { { t, "--name", "!!!", out }, 2, "profile id" },
        { { silent.getFullPathName(), "--name", "X", out }, 1, "cannot analyse" },
        { { scratch.file ("absent.wav").getFullPathName(), "--name", "X", out }, 1, "no such file" },
        { { t, "--name", "X", scratch.file ("no/p.json").getFullPathName() }, 1, "folder does not exist" },
        { { t, "--name", "X", scratch.file ("p.txt").getFullPathName() }, 1, ".json" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        juce::StringArray args { "profile", "make" };
        args.addArray (c.args);
        const auto run = runTool (args);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
        // Checked after each case, so the first one to leave a profile behind is the one named in
        // the trace.
        EXPECT_FALSE (juce::File (out).exists());
    }
}

// --install puts the profile into My profiles beside the kit root, where
// kit list shows it and match and snapshot find it by the local kit's id,
// as the plug-in does. The match is the one a match with the file gives.
TEST (ProfileMake, InstalledIntoMyProfilesItIsListedMatchedAndShown)
{
    ScratchFolder scratch;
    const auto track = writeNoise (scratch, "track.wav", 44100.0, -3.0, -6.0);
    const auto bright = writeNoise (scratch, "bright.wav", 44100.0, 0.0, -6.0, 0.5f, 9);
    const auto root = scratch.file ("Kits");
    ASSERT_TRUE (root.createDirectory());

    // No output path is passed, since --install chooses the place. The run is returned unchecked
    // because each call expects a different id in its message.
    const auto install = [&] (const juce::StringArray& extra) {
        juce::StringArray args { "profile", "make", track.getFullPathName(), "--name", "Night Drive", "--install",
                                 "--root", root.getFullPathName() };
        args.addArray (extra);
        return runTool (args);
    };
    const auto first = install ({});
    ASSERT_EQ (first.exitCode, 0) << first.output;
    EXPECT_TRUE (first.output.contains ("installed Night Drive (id night-drive) into My profiles (local.my-profiles"))
        << first.output;
    const auto second = install ({});
    ASSERT_EQ (second.exitCode, 0) << second.output;
    EXPECT_TRUE (second.output.contains ("(id night-drive-2)")) << "a second of the same name keeps the first";
    // An explicit id that is already installed replaces that profile, while a repeated name alone
    // gets a new suffix. Three installs therefore leave two files.
    const auto replaced = install ({ "--id", "night-drive" });
    EXPECT_TRUE (replaced.output.contains ("(id night-drive)")) << replaced.output;
    const auto folder = scratch.file ("My Profiles");
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 2);

    const auto list = runTool ({ "kit", "list", "--root", root.getFullPathName() });
    ASSERT_EQ (list.exitCode, 0) << list.output;
    EXPECT_TRUE (list.output.contains ("local.my-profiles  My profiles")) << list.output;
    // The two spaces after the id matter: they keep the night-drive-2 line from satisfying this
    // check.
    EXPECT_TRUE (list.output.contains ("    night-drive  Night Drive")) << list.output;
    EXPECT_TRUE (list.output.contains ("    night-drive-2  Night Drive")) << list.output;

    const auto byKit = scratch.file ("by-kit.wav"), byFile = scratch.file ("by-file.wav");
    const auto matched = runTool ({ "match", bright.getFullPathName(), byKit.getFullPathName(), "--root", root.getFullPathName(),
                                    "--kit", "local.my-profiles", "--profile", "night-drive" });
    ASSERT_EQ (matched.exitCode, 0) << matched.output;
    EXPECT_TRUE (matched.output.contains ("with Night Drive")) << matched.output;
    ASSERT_EQ (runTool ({ "match", bright.getFullPathName(), byFile.getFullPathName(), "--profile",
                          folder.getChildFile ("night-drive.json").getFullPathName() })
                   .exitCode,
               0);
    // Whole files are compared, headers included, so both ways of naming the profile must give the
    // same format and the same samples.
    juce::MemoryBlock a, b;
    ASSERT_TRUE (byKit.loadFileAsData (a) && byFile.loadFileAsData (b));
    EXPECT_TRUE (a == b) << "the same profile gives the same render";

    const auto missing = runTool ({ "match", bright.getFullPathName(), scratch.file ("x.wav").getFullPathName(), "--root",
                                    root.getFullPathName(), "--kit", "local.my-profiles", "--profile", "absent" });
    EXPECT_EQ (missing.exitCode, 1) << missing.output;
    EXPECT_TRUE (missing.output.contains ("no installed profile local.my-profiles/absent")) << missing.output;
    // A kit without a profile is an incomplete command line and gives 2, unlike the well-formed
    // but unknown profile above, which gives 1.
    EXPECT_EQ (runTool ({ "match", bright.getFullPathName(), scratch.file ("x.wav").getFullPathName(), "--kit", "local.my-profiles" })
                   .exitCode,
               2);

    // Only the status and the presence of the picture are checked, not what it shows.
    const auto shot = scratch.file ("shot.png");
    const auto snapshot = runTool ({ "snapshot", shot.getFullPathName(), "--screen", "ready", "--amount", "80", "--root",
                                     root.getFullPathName(), "--kit", "local.my-profiles", "--profile", "night-drive" });
    EXPECT_EQ (snapshot.exitCode, 0) << snapshot.output;
    EXPECT_TRUE (shot.existsAsFile());
}
