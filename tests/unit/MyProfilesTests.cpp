// The user's own profiles: made from reference tracks with the engine's band
// analysis, kept one file each beside the kit root, and listed by the kit
// library as the local kit, selectable and saved like any kit profile.
#include "AudioFileTestSupport.h"
#include "KitTestSupport.h"

#include "engine/PluginProcessor.h"
#include "engine/ReferenceProfile.h"
#include "kits/MyProfiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace AudioFileTestSupport;

namespace
{
    constexpr int bands = Bands::count;

    // Stereo noise whose level falls by slopeDb per octave, side widthDb below the mid.
    juce::File writeNoise (const ScratchFolder& scratch, const juce::String& name, double slopeDb, double widthDb,
                           float peak = 0.5f, int seed = 5, double rate = 44100.0)
    {
        const auto file = scratch.file (name);
        // Four seconds at the given rate, 176400 samples at 44.1 kHz. The slope is relative to 1
        // kHz: with slopeDb -2 the lambda gives -2 at 2 kHz and +2 at 500 Hz. The width lambda
        // returns the same value at every frequency.
        const auto audio = shapedNoise (18, rate, (int) (rate * 4.0), peak, seed,
                                        [slopeDb] (double hz) { return slopeDb * std::log2 (hz / 1000.0); },
                                        [widthDb] (double) { return widthDb; });
        EXPECT_TRUE (writeAudio (file, audio, rate));
        return file;
    }

    // A complete profile with the built-in bands and targets under another id and name. The record
    // count of 3 is there to be recognised again when the profile comes back through the library.
    ProfileData builtInWithName (const juce::String& id, const juce::String& name)
    {
        auto p = BuiltInProfile::data();
        p.id = id;
        p.name = name;
        p.records = 3;
        return p;
    }

    // A library whose kit root is <temp>/Kits, so My profiles are <temp>/My Profiles.
    struct MyProfilesTest : ::testing::Test
    {
        KitTest::TempFolder temp;
        // The test's own library instead of the shared one. It is declared after temp, so it is
        // destroyed before the folder it reads.
        KitLibrary library;
        juce::File folder;

        void SetUp() override
        {
            // The profile folder is derived from the root, so the root has to be set before the
            // folder is asked for.
            library.setRoot (temp / "Kits");
            folder = library.getMyProfilesFolder();
        }

        // With an empty id, add() chooses one from the name and writes it into the profile it is
        // given, and that is what is returned. Nothing is rescanned here; the library learns of
        // the file at the next rescan.
        juce::String add (const juce::String& id, const juce::String& name)
        {
            auto p = builtInWithName (id, name);
            juce::String error;
            EXPECT_TRUE (MyProfiles::add (folder, p, false, error)) << error;
            return p.id;
        }

        // The result points into the vector passed in, so the caller must keep that vector alive
        // while using it. It is null when there is no local kit.
        const KitLibrary::Kit* local (const std::vector<KitLibrary::Kit>& kits) const
        {
            for (const auto& k : kits)
                if (k.id == MyProfiles::kitId)
                    return &k;
            return nullptr;
        }

        juce::StringArray listedNames()
        {
            // Rescans first, so the names are what the files on disk say now, in the library's
            // order. Without a local kit the list is empty.
            library.rescanMyProfiles();
            juce::StringArray names;
            // Held in a variable because local() returns a pointer into it; passing getKits()
            // directly would leave that pointer dangling.
            const auto kits = library.getKits();
            if (const auto* kit = local (kits))
                for (const auto& p : kit->profiles)
                    names.add (p.name);
            return names;
        }
    };
}

TEST_F (MyProfilesTest, TheFolderLiesBesideTheKitRootAndIsListedAfterTheKitsOnlyWhileItHoldsProfiles)
{
    EXPECT_EQ (folder, (temp / "My Profiles"));
    EXPECT_TRUE (library.getKits().empty()) << "no profiles: no local kit, so nothing changes for kits";

    // The id starts with "com" and the name with "Z", so plain sorting by name would put My
    // profiles first; only a fixed last place gives the order expected below.
    const auto kit = KitTest::Kit::make ("com.test.zeta", "Zeta", "1.0", 1);
    kit.writeFolder (temp / "Kits", "com.test.zeta");
    KitLibrary::writeBlurLevels ((temp / "Kits").getChildFile ("com.test.zeta/art/p1.jpg"));
    const auto id = add ({}, "Warm Tape");
    EXPECT_EQ (id, "warm-tape");
    // A full rescan, since a kit folder was added as well as a profile.
    library.rescan();

    const auto kits = library.getKits();
    ASSERT_EQ (kits.size(), 2u);
    EXPECT_EQ (kits[0].id, "com.test.zeta");
    EXPECT_EQ (kits[1].id, "local.my-profiles") << "after the kits, though \"My\" sorts before \"Zeta\"";
    EXPECT_EQ (kits[1].name, "My profiles");
    EXPECT_EQ (kits[1].folder, folder);
    ASSERT_EQ (kits[1].profiles.size(), 1u);
    EXPECT_EQ (kits[1].profiles[0].dataFile, folder.getChildFile ("warm-tape.json"));
    EXPECT_EQ (kits[1].profiles[0].artFile, juce::File()) << "drawn with the sunburst";
    // targets is a pointer, so this must be fatal: the next line reads through it.
    ASSERT_NE (kits[1].profiles[0].targets, nullptr);
    EXPECT_EQ (kits[1].profiles[0].targets->targetDb[5], BuiltInProfile::data().targetDb[5]);
    EXPECT_EQ (library.getProfileCount (MyProfiles::kitId), 1);

    ProfileData data;
    ProfileLabels labels;
    // Looking up by kit and profile id fills in both the data and the labels. The count of 3 comes
    // from builtInWithName and shows that it was written to the file and read back.
    ASSERT_TRUE (library.findProfile (MyProfiles::kitId, "warm-tape", data, labels));
    EXPECT_EQ (labels.kitId, "local.my-profiles");
    EXPECT_EQ (labels.kitName, "My profiles");
    EXPECT_EQ (labels.profileName, "Warm Tape");
    EXPECT_EQ (labels.records, 3);
    EXPECT_TRUE (data.hasBands (BuiltInProfile::data().bandHz));

    // No temporary file is left behind by the write.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
}

TEST_F (MyProfilesTest, NamesGetFreeIdsAndCanBeRenamedAndDeleted)
{
    // An id is the name in lower case, with a number added when it is taken. "!!!" leaves no
    // usable character, so it falls back to "profile".
    EXPECT_EQ (add ({}, "Song"), "song");
    EXPECT_EQ (add ({}, "Song"), "song-2") << "a second profile of the same name keeps the first";
    EXPECT_EQ (add ({}, "!!!"), "profile");
    // Listed by name, not in the order of adding: "!!!" was added last and comes first.
    EXPECT_EQ (listedNames(), juce::StringArray ({ "!!!", "Song", "Song" }));

    // Replacing keeps the id: what the tool does with --id.
    auto again = builtInWithName ("song", "Song Again");
    juce::String error;
    // The true argument permits overwriting. With false, the same name earlier led to the new id
    // song-2 instead.
    ASSERT_TRUE (MyProfiles::add (folder, again, true, error)) << error;
    EXPECT_EQ (again.id, "song");

    // Control characters are dropped, not turned into spaces, and the ends are trimmed, so "
    // Chorus\tmix\n " becomes "Chorusmix". The id stays song-2, which is why the calls below still
    // use it.
    ASSERT_TRUE (MyProfiles::rename (folder, "song-2", "  Chorus\tmix\n ", error)) << error;
    EXPECT_EQ (listedNames(), juce::StringArray ({ "!!!", "Chorusmix", "Song Again" }));

    // Nothing is left of this name after cleaning, so it is refused and the old name stays, as the
    // later list shows.
    EXPECT_FALSE (MyProfiles::rename (folder, "song-2", " \n ", error));
    EXPECT_EQ (error, "a profile needs a name");
    EXPECT_FALSE (MyProfiles::rename (folder, "absent", "X", error));
    EXPECT_FALSE (MyProfiles::rename (folder, "../Kits/x", "X", error));
    EXPECT_EQ (MyProfiles::cleanName (juce::String::repeatedString ("n", 100)).length(), MyProfiles::maxNameLength);

    ASSERT_TRUE (MyProfiles::remove (folder, "song", error)) << error;
    // Removing the same id twice fails the second time: a missing profile is an error, not a
    // silent success.
    EXPECT_FALSE (MyProfiles::remove (folder, "song", error));
    // This path leads back to a file that does exist, so the refusal has to come from the form of
    // the id and not from a failed search. The list below confirms that song-2 is still there.
    EXPECT_FALSE (MyProfiles::remove (folder, "../My Profiles/song-2", error));
    EXPECT_EQ (listedNames(), juce::StringArray ({ "!!!", "Chorusmix" }));

    ASSERT_TRUE (MyProfiles::remove (folder, "song-2", error));
    ASSERT_TRUE (MyProfiles::remove (folder, "profile", error));
    EXPECT_TRUE (listedNames().isEmpty());
    // Relies on the listedNames() call just above, which has already rescanned the emptied folder.
    EXPECT_TRUE (library.getKits().empty()) << "an empty folder lists no local kit";
}

// No kit may take the local kit's id: a signed kit folder (or archive)
// claiming it is refused, and My profiles stay the only local kit.
TEST_F (MyProfilesTest, NoKitMayTakeTheLocalKitsId)
{
    const auto kit = KitTest::Kit::make (MyProfiles::kitId, "Impostor", "1.0", 1);
    // Placed in the kit root under the reserved id, so it is there to be found by the rescan at
    // the end as well as by the direct check.
    const auto kitFolder = kit.writeFolder (temp / "Kits", MyProfiles::kitId);
    KitLibrary::Kit checked;
    juce::String error;
    EXPECT_FALSE (library.checkKitFolder (kitFolder, checked, error));
    EXPECT_EQ (error, "the kit id belongs to My profiles");

    KitLibrary::InstallOutcome outcome;
    // The archive is checked separately from the folder, because a kit can arrive either way.
    EXPECT_FALSE (library.checkArchive (kit.writeArchive (temp / "impostor.vkit"), true, outcome));
    EXPECT_EQ (outcome.status, KitLibrary::InstallOutcome::Status::failed);

    add ({}, "Mine");
    library.rescan();
    const auto kits = library.getKits();
    // The folder with the taken id still lies in the root during this rescan, so a count of one
    // shows that it was passed over while the real profile was listed.
    ASSERT_EQ (kits.size(), 1u);
    EXPECT_EQ (kits[0].name, "My profiles");
}

// Makes that end at the same moment (two plug-ins, or the plug-in and the
// tool) never take the same id, so neither profile is lost.
TEST_F (MyProfilesTest, ProfilesAddedAtOnceNeverShareAnId)
{
    constexpr int each = 12;
    // Atomic because both threads add to it. Failures are only counted there and are checked after
    // the joins.
    std::atomic<int> failures { 0 };
    const auto addMany = [this, &failures] {
        for (int i = 0; i < each; ++i)
        {
            // A cleared id and the same name each time make both threads compete for the same run
            // of ids.
            auto p = builtInWithName ({}, "Same");
            juce::String error;
            if (! MyProfiles::add (folder, p, false, error))
                ++failures;
        }
    };
    std::thread a (addMany), b (addMany);
    a.join();
    b.join();
    EXPECT_EQ (failures.load(), 0);
    // This is the real check for lost profiles: two adds that took one id could both report
    // success, but would leave one file, so fewer than 24 names would be listed.
    EXPECT_EQ (listedNames().size(), 2 * each);
}

// Whatever else lies in the folder is refused file by file; the good
// profiles around it are still listed, and nothing blocks or grows.
TEST_F (MyProfilesTest, DamagedOrHostileFilesAreLeftOutAndTheOthersListed)
{
    add ("good-a", "Good A");
    add ("good-b", "Good B");

    // An ASSERT inside a lambda leaves only the lambda, so a failed write is reported but does not
    // end the test.
    const auto put = [this] (const juce::String& name, const juce::String& text) {
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText (text));
    };
    put ("not-json.json", "{ this is not json");
    put ("array.json", "[1, 2, 3]");
    put ("other-bands.json", KitTest::otherBandsProfileText());
    // The id inside the file must match the file's own name; here one is somebody-else and the
    // other wrong-id.
    put ("wrong-id.json", KitTest::profileText ("somebody-else", "Wrong Id"));
    put ("bad name.json", KitTest::profileText ("bad name", "Bad Name"));
    put (".hidden.json", KitTest::profileText (".hidden", "Hidden"));
    // Valid as the start of nested arrays. A parser that recursed once per bracket would go
    // 100,000 levels deep.
    put ("deep.json", juce::String::repeatedString ("[", 100000));
    put ("format-2.json", KitTest::profileText ("format-2", "Format 2").replace ("\"format\": 1", "\"format\": 2"));
    // A directory with a profile's extension: matching the name is not enough, the entry has to be
    // a file.
    ASSERT_TRUE (folder.getChildFile ("folder.json").createDirectory());
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so an
    // ordinary open would hang the scan.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("fifo.json").getFullPathName().toRawUTF8(), 0600), 0);
    // The link leads to a device that yields zeros without end, so reading until the end of the
    // file would not finish.
    ASSERT_EQ (::symlink ("/dev/zero", folder.getChildFile ("zero.json").getFullPathName().toRawUTF8()), 0);
    {
        // Larger than any profile may be, without writing 64 MB.
        juce::FileOutputStream big (folder.getChildFile ("big.json"));
        ASSERT_TRUE (big.openedOk());
        ASSERT_TRUE (big.writeText (KitTest::profileText ("big", "Big"), false, false, nullptr));
        // The text has to reach the file before it is extended, so the file begins as a valid
        // profile and can only be refused for its size.
        big.flush();
        // truncate() lengthens the file with a hole. 67108865 is 64 x 1024 x 1024 + 1, one byte
        // more than 64 MB.
        ASSERT_EQ (::truncate (folder.getChildFile ("big.json").getFullPathName().toRawUTF8(), 67108865), 0);
    }
    // A control character in a name is removed, never shown.
    put ("odd-name.json", KitTest::profileText ("odd-name", juce::String ("Odd") + juce::String::charToString (0x1b) + "Name"));

    // Three survive out of everything written above. The list also fixes the cleaned name
    // "OddName", whose escape character is gone without a space in its place.
    EXPECT_EQ (listedNames(), juce::StringArray ({ "Good A", "Good B", "OddName" }));

    ProfileData data;
    juce::String error;
    struct Case
    {
        const char* file;
        const char* error;
    };
    const Case cases[] = {
        { "not-json.json", "not a profile file" },
        { "other-bands.json", "this profile uses different bands" },
        { "wrong-id.json", "the file doesn't match the profile" },
        { "bad name.json", "not a profile file name" },
        { "format-2.json", "unsupported profile format" },
        { "big.json", "the file can't be read" },
        { "fifo.json", "the file can't be read" },
    };
    for (const auto& c : cases)
    {
        // Reads single files directly, because a rescan leaves bad ones out without saying why.
        // For the FIFO, returning at all is part of the test.
        EXPECT_FALSE (MyProfiles::read (folder.getChildFile (c.file), data, error)) << c.file;
        EXPECT_EQ (error, c.error) << c.file;
    }
}

// A profile made from one track describes that track: analysed against it,
// the track asks for nothing in any band (within the engine's precision).
TEST (ReferenceProfile, AProfileOfOneTrackAsksNothingOfThatTrack)
{
    ScratchFolder scratch;
    const auto track = writeNoise (scratch, "track.wav", -2.0, -8.0);
    ReferenceProfile::Progress progress;
    const auto made = ReferenceProfile::make ({ track }, "Track", "track", progress);
    ASSERT_EQ (made.outcome, ReferenceProfile::Outcome::made);
    EXPECT_TRUE (made.failures.empty());
    EXPECT_EQ (made.profile.records, 1);
    // The progress must end at exactly full, so a display driven by it does not stop short.
    EXPECT_FLOAT_EQ (progress.overall(), 1.0f);

    // Through the profile file, as the plug-in reads it back.
    ProfileData read;
    juce::String error;
    ASSERT_TRUE (ProfileData::parse (ReferenceProfile::toJson (made.profile), read, error)) << error;
    // Compared as bytes, not within a tolerance, so the JSON has to carry enough digits to restore
    // each float bit for bit.
    EXPECT_EQ (std::memcmp (read.targetDb, made.profile.targetDb, sizeof read.targetDb), 0) << "the values survive exactly";

    VellmoorAudioProcessor p;
    // Selects the profile parsed back from JSON, not the one in memory, so that the whole path
    // through the file is covered.
    ASSERT_TRUE (p.selectProfile (read, { "local.my-profiles", "My profiles", {}, "track", "Track", 1 }, error)) << error;
    p.performAnalysis (track);
    ASSERT_TRUE ((p.sourceState.load() == SourceState::ready));
    const auto report = p.getBandReport();
    for (int b = 0; b < bands; ++b)
    {
        // Required first, because a zero request in a band without a valid measurement would prove
        // nothing.
        ASSERT_TRUE (report.source.valid[b]) << b;
        EXPECT_NEAR (report.requests.tone[(size_t) b], 0.0f, 0.01f) << b;
        EXPECT_NEAR (report.requests.width[(size_t) b], 0.0f, 0.01f) << b;
    }
}

// Several references count alike after level normalisation; one that cannot
// be read or measured is named with its reason and the others still count.
TEST (ReferenceProfile, SeveralReferencesCountAlikeAndFailingOnesAreNamed)
{
    ScratchFolder scratch;
    const auto loud = writeNoise (scratch, "loud.wav", -3.0, -6.0, 0.9f, 1);
    // Peaks of 0.9 and 0.02 are about 33 dB apart. Averaged without level normalisation, the two
    // files would be dominated by that gap.
    const auto quiet = writeNoise (scratch, "quiet.flac", 0.0, -12.0, 0.02f, 2);
    const auto silent = scratch.file ("silent.wav");
    juce::AudioBuffer<float> zeros (2, 3 * 44100);
    // juce::AudioBuffer does not clear its samples on construction, so without this the file might
    // not be silent.
    zeros.clear();
    ASSERT_TRUE (writeAudio (silent, zeros, 44100.0));
    const auto text = scratch.file ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("not audio"));
    const auto absent = scratch.file ("absent.aiff");

    ReferenceProfile::Progress progress;
    // Good and bad files alternate, so a failure must not end the make, and the failures have to
    // be reported in the order given.
    const auto made = ReferenceProfile::make ({ loud, silent, quiet, text, absent }, "Mix", "mix", progress);
    ASSERT_EQ (made.outcome, ReferenceProfile::Outcome::made);
    EXPECT_EQ (made.profile.records, 2);
    ASSERT_EQ (made.failures.size(), 3u);
    EXPECT_EQ (made.failures[0].file, silent);
    // Silence can be read but yields nothing to measure, which is kept apart from a file that
    // cannot be decoded.
    EXPECT_EQ (made.failures[0].problem, ReferenceProfile::Problem::unmeasurable);
    EXPECT_EQ (made.failures[1].file, text);
    EXPECT_EQ (made.failures[1].problem, ReferenceProfile::Problem::unreadable);
    EXPECT_FALSE (made.failures[1].reason.isEmpty());
    EXPECT_EQ (made.failures[2].file, absent);
    EXPECT_EQ (made.failures[2].reason, "no such file");

    SourceBands a, b;
    ReferenceProfile::Failure failure;
    std::atomic<float> p { 0.0f };
    // Each good file is measured again on its own, so the expected averages below are built
    // independently of make().
    ASSERT_TRUE (ReferenceProfile::measure (loud, a, failure, p, {}));
    ASSERT_TRUE (ReferenceProfile::measure (quiet, b, failure, p, {}));
    for (int i = 0; i < bands; ++i)
    {
        // The target is the plain mean of the two levels in dB, so both references weigh the same.
        EXPECT_NEAR (made.profile.targetDb[i], 0.5f * (a.db[(size_t) i] + b.db[(size_t) i]), 1.0e-3f) << i;
        // Widths are averaged in dB too, which is a geometric mean: 10 log10 (a b) equals 20 log10
        // of the square root of a b. For 0.5 and 0.25 that is -9.03 dB, a width of about 0.354.
        // The floor of 0.01 keeps the logarithm finite for a mono band.
        const auto widthDb = 10.0 * std::log10 (juce::jmax (0.01f, a.width[(size_t) i]) * juce::jmax (0.01f, b.width[(size_t) i]));
        EXPECT_NEAR (20.0 * std::log10 (made.profile.targetWidth[i]), widthDb, 1.0e-3) << i;
    }

    const auto none = ReferenceProfile::make ({ silent, absent }, "None", "none", progress);
    EXPECT_EQ (none.outcome, ReferenceProfile::Outcome::noneMeasured);
    EXPECT_EQ (none.failures.size(), 2u);

    // Asked to stop, a make ends without a profile.
    const auto stopped = ReferenceProfile::make ({ loud, quiet }, "Stopped", "stopped", progress, [] { return true; });
    // Being stopped is an outcome of its own, distinct from noneMeasured, although both files are
    // usable.
    EXPECT_EQ (stopped.outcome, ReferenceProfile::Outcome::cancelled);

    // One reference lends its file name without the extension; more than one gives only a count.
    EXPECT_EQ (MyProfiles::nameForReferences ({ loud }), "loud");
    EXPECT_EQ (MyProfiles::nameForReferences ({ loud, quiet }), "2 references");
}

// A project names a profile of My profiles like any kit profile: it restores
// with its targets where the profile exists, and where it does not, the
// missing-kit screen shows and the saved correction still plays.
TEST_F (MyProfilesTest, SelectionAndStateRoundTripAndTheMissingCase)
{
    auto tilted = BuiltInProfile::data();
    // Replaces every target with half a dB per band around band 14: band 20 becomes 3 and band 10
    // becomes -2, the difference of 5 that is checked after restoring.
    for (int b = 0; b < bands; ++b)
        tilted.targetDb[b] = 0.5f * (float) (b - 14);
    tilted.id = {};
    tilted.name = "Tilted";
    juce::String error;
    ASSERT_TRUE (MyProfiles::add (folder, tilted, false, error)) << error;
    // findProfile answers from the library's list, so the new file has to be listed before it is
    // looked up.
    library.rescanMyProfiles();

    ScratchFolder scratch;
    const auto track = writeNoise (scratch, "track.wav", -3.0, -6.0);

    // How each processor finds a profile by id. It is set before the state is restored, and asks
    // the library at the time of the call, so removing the profile later changes the answer.
    const auto lookup = [this] (const juce::String& k, const juce::String& p, ProfileData& d, ProfileLabels& l) {
        return library.findProfile (k, p, d, l);
    };

    // Carried from the first processor to the two that follow, which are built fresh; whatever
    // they restore comes from this block and the lookup.
    juce::MemoryBlock state;
    BandValues requests {};
    {
        VellmoorAudioProcessor p;
        p.profileLookup = lookup;
        ProfileData data;
        ProfileLabels labels;
        ASSERT_TRUE (library.findProfile (MyProfiles::kitId, tilted.id, data, labels));
        ASSERT_TRUE (p.selectProfile (data, labels, error)) << error;
        p.prepareToPlay (44100.0, 512);
        p.performAnalysis (track);
        ASSERT_TRUE ((p.sourceState.load() == SourceState::ready));
        requests = p.getBandReport().requests.tone;
        p.getStateInformation (state);
    }

    {
        VellmoorAudioProcessor p;
        p.profileLookup = lookup;
        p.prepareToPlay (44100.0, 512);
        p.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_FALSE (p.profileMissing.load());
        const auto labels = p.getCurrentLabels();
        EXPECT_EQ (labels.kitId, "local.my-profiles");
        EXPECT_EQ (labels.profileId, "tilted");
        EXPECT_EQ (labels.profileName, "Tilted");
        const auto report = p.getBandReport();
        EXPECT_NEAR (report.targetDb[20] - report.targetDb[10], 5.0f, 1.0e-4f) << "the made profile's targets";
        for (int b = 0; b < bands; ++b)
            EXPECT_NEAR (report.requests.tone[(size_t) b], requests[(size_t) b], 1.0e-4f) << b;
    }

    // On a machine without it.
    ASSERT_TRUE (MyProfiles::remove (folder, "tilted", error));
    library.rescanMyProfiles();
    {
        VellmoorAudioProcessor p;
        p.profileLookup = lookup;
        p.prepareToPlay (44100.0, 512);
        p.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_TRUE (p.profileMissing.load());
        // The profile file is gone by now, so this name can only come from the saved state.
        EXPECT_EQ (p.getCurrentLabels().profileName, "Tilted");
        EXPECT_TRUE ((p.sourceState.load() == SourceState::ready)) << "the saved correction stays";
        const auto report = p.getBandReport();
        for (int b = 0; b < bands; ++b)
            EXPECT_NEAR (report.requests.tone[(size_t) b], requests[(size_t) b], 1.0e-4f) << b;
    }
}

// Changes run on the library's worker and are listed on the message thread.
TEST_F (MyProfilesTest, ChangesRunOnAWorkerAndAreListedWhenDone)
{
    // A plain bool is enough: the completion callback runs on the message thread, which is the one
    // this test waits on. changeThread is written by the worker and read only after done is set.
    bool done = false;
    std::thread::id changeThread;
    ASSERT_TRUE (library.changeMyProfilesAsync (
        [this, &changeThread] {
            changeThread = std::this_thread::get_id();
            auto p = builtInWithName ("late", "Late");
            juce::String error;
            // The result is not checked on the worker; a failed add shows up as a wrong profile
            // count at the end.
            MyProfiles::add (folder, p, false, error);
        },
        [&done] { done = true; }));
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    // The loop has to dispatch messages while it waits, because the completion callback is
    // delivered that way; merely sleeping would run into the deadline. Five milliseconds at a time
    // lets it notice done quickly.
    while (! done && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    ASSERT_TRUE (done);
    EXPECT_NE (changeThread, std::this_thread::get_id());
    // The test does not rescan, so the count shows that the library has already listed the change
    // by the time the callback runs.
    EXPECT_EQ (library.getProfileCount (MyProfiles::kitId), 1);
}
