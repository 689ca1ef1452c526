/*
 * Checks the manifest parser from outside: JSON text goes in, and the tests compare the status,
 * the message and the fields that come out. The parsing tests mostly build a good manifest as a
 * juce::var tree, edit one spot, write the tree back to text and parse that, so a refusal points
 * to a single rule. Id, path and version rules are tested directly, with tables of inputs and
 * expected results. The loops over manifests build a fresh tree per case, because the edits are
 * never undone.
 */
#include "kits/KitManifest.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    // A valid manifest with one profile; tests change one thing at a time.
    juce::var validManifest()
    {
        // The file list names more than the profile uses: the frame, light and title paths are
        // there so that tests can add those fields without failing the check that profile files
        // are covered. Two-character digests are enough here, since the parser is expected to
        // accept this manifest as it is.
        return juce::JSON::parse (R"({
            "format": 1, "id": "com.example.kit", "name": "Kit", "version": "1.0",
            "profiles": [ { "id": "p1", "name": "One", "data": "p1.json", "art": "art/p1.jpg", "bands": 28,
                            "records": 7 } ],
            "files": { "p1.json": "ab", "art/p1.jpg": "cd", "art/f1.jpg": "01", "art/f2.jpg": "02",
                       "art/l1.png": "03", "art/l2.png": "04", "art/title.png": "05" }
        })");
    }

    // Gives access to the first profile inside the tree, not to a copy. getProperty returns a var
    // by value, but arrays and objects in a var are reference counted, so edits reach the manifest
    // and the reference stays good while the manifest holds its profiles. The manifest must still
    // have an array there with an object as its first item.
    juce::DynamicObject& profileOf (juce::var& manifest)
    {
        return *manifest.getProperty ("profiles", {}).getArray()->getReference (0).getDynamicObject();
    }

    // Counts from 1 to match the names in the valid manifest: stringList (2) gives art/f1.jpg and
    // art/f2.jpg, both listed there, while art/f3.jpg and above are not. A count of 0 gives an
    // empty array, which is different from a missing property.
    juce::var stringList (int count, const juce::String& prefix = "art/f")
    {
        juce::Array<juce::var> list;
        for (int i = 1; i <= count; ++i)
            list.add (prefix + juce::String (i) + ".jpg");
        return list;
    }

    using Status = KitManifest::Status;

    // The result goes into the caller's object so that a test can also look at what is left in it
    // after a refusal.
    KitManifest::Outcome parse (const juce::var& manifest, KitManifest& out)
    {
        return out.parse (juce::JSON::toString (manifest));
    }

    // Folds the outcome into one string. An accepted outcome has an empty message, so the word
    // "accepted" stands in for it, and a failing comparison then prints the reason for the
    // refusal.
    juce::String errorOf (const juce::String& text)
    {
        KitManifest m;
        const auto outcome = m.parse (text);
        return outcome.accepted() ? juce::String ("accepted") : outcome.message;
    }

    // Takes a tree, where the overload above takes raw text. A bare string literal converts
    // equally well to String and to var, so callers with literal text must wrap it in juce::String
    // to choose the other one.
    juce::String errorOf (const juce::var& manifest)
    {
        return errorOf (juce::JSON::toString (manifest));
    }
}

TEST (KitIds, FollowTheIdRules)
{
    // The length limit is met from both sides, 128 passing and 129 failing. A dot is fine inside
    // an id but not at its start, upper case is allowed, and the two UTF-8 bytes of one accented
    // letter show that letters outside ASCII are refused.
    const struct { juce::String id; bool safe; } cases[] = {
        { "a.b-c_9", true },
        { juce::String::repeatedString ("a", 128), true },
        { juce::String::repeatedString ("a", 129), false },
        { ".hidden", false },
        { "", false },
        { "with space", false },
        { "a/b", false },
        { juce::String (juce::CharPointer_UTF8 ("\xc3\xa4")), false },
        { "Com.Example.KIT", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KitManifest::isSafeId (c.id), c.safe) << c.id;
}

TEST (KitEntryPaths, RefusePathsThatCouldLeaveTheKit)
{
    // Two dots in a row are refused even inside a name, as in a..b.jpg, and so are empty and
    // single-dot segments. Backslashes and drive letters are refused on every platform, not just
    // where they have a meaning, so a kit gets the same answer everywhere.
    const struct { juce::String path; bool safe; } cases[] = {
        { "art/cover.jpg", true },
        { "profile.json", true },
        { "a.b/c-d_e.png", true },
        { "art/../x.jpg", false },
        { "a..b.jpg", false },
        { "..", false },
        { "/x.jpg", false },
        { "C:x.jpg", false },
        { "c:/x.jpg", false },
        { "art\\x.jpg", false },
        { "", false },
        { "~/x.jpg", false },
        { "~", false },
        { "art//x.jpg", false },
        { "art/./x.jpg", false },
        { "./x.jpg", false },
        { "art/", false },
        { "art/x\n.jpg", false },
        { juce::String ("art/x") + juce::String::charToString (0x7f), false },
        { "art/x\t.jpg", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isSafeEntryPath (c.path), c.safe) << c.path.replace ("\n", "\\n");
}

TEST (KitVersions, CompareByNumbers)
{
    // Missing or empty parts count as 0, so 1.2 equals 1.2.0 and 1..2 equals 1.0.2. A part's
    // number ends at the first character that can't belong to it, which makes 2.0-beta equal to
    // 2.0. A minus sign does count: 1.-1 sorts below 1.0. The 23-digit part fits no 64-bit integer
    // and must still compare as larger than 1 instead of wrapping.
    const struct { const char* a; const char* b; int order; } cases[] = {
        { "1.2", "1.2.0", 0 },
        { "1.9", "1.10", -1 },
        { "1.10", "1.9", 1 },
        { "2", "1.99", 1 },
        { "", "0", 0 },
        { "", "0.0.1", -1 },
        { "2.0-beta", "2.0", 0 },
        { "1.2rc", "1.2", 0 },
        { "beta", "0", 0 },
        { "1..2", "1.0.2", 0 },
        { "1.-1", "1.0", -1 },
        { "1.99999999999999999999999", "1.1", 1 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (KitManifest::compareVersions (c.a, c.b), c.order) << c.a << " vs " << c.b;
        // The swapped call must give the exact opposite, or sorting by this comparison would
        // depend on the argument order.
        EXPECT_EQ (KitManifest::compareVersions (c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

TEST (KitManifest, ValidManifestIsReadCompletely)
{
    auto json = validManifest();
    auto& p = profileOf (json);
    // Frames and lights are both given two entries, because differing counts are refused.
    p.setProperty ("art_frames", stringList (2));
    p.setProperty ("art_lights", juce::Array<juce::var> { "art/l1.png", "art/l2.png" });
    p.setProperty ("art_title", "art/title.png");
    p.setProperty ("motion", "slow-drift");
    p.setProperty ("description", "  Warm and wide  ");
    // Replaces the digest of a file already listed, so the coverage check still passes and only
    // the letter case is new.
    json.getProperty ("files", {}).getDynamicObject()->setProperty ("p1.json", "ABCDEF");

    KitManifest m;
    const auto outcome = parse (json, m);
    ASSERT_TRUE (outcome.accepted()) << outcome.message;
    EXPECT_EQ (outcome.message, "");
    EXPECT_EQ (m.getId(), "com.example.kit");
    EXPECT_EQ (m.getName(), "Kit");
    EXPECT_EQ (m.getVersion(), "1.0");
    // Must stop the test on failure, since the next line indexes the first profile.
    ASSERT_EQ (m.getProfiles().size(), 1u);
    const auto& r = m.getProfiles()[0];
    EXPECT_EQ (r.id, "p1");
    EXPECT_EQ (r.data, "p1.json");
    EXPECT_EQ (r.art, "art/p1.jpg");
    EXPECT_EQ (r.bands, 28);
    EXPECT_EQ (r.records, 7);
    EXPECT_EQ (r.artFrames, juce::StringArray ("art/f1.jpg", "art/f2.jpg"));
    EXPECT_EQ (r.artLights, juce::StringArray ("art/l1.png", "art/l2.png"));
    EXPECT_EQ (r.artTitle, "art/title.png");
    EXPECT_EQ (r.motion, "slow-drift");
    EXPECT_EQ (r.description, "Warm and wide");
    // Digests are compared in lower case; paths keep their case.
    EXPECT_EQ (m.getFiles().at ("p1.json"), "abcdef");
    // The first key is the smallest in text order, although p1.json comes first in the JSON.
    EXPECT_EQ (m.getFiles().begin()->first, "art/f1.jpg");
}

TEST (KitManifest, ReportsTheFirstFailingCheck)
{
    // These helpers return the edit as a function to be run later on a fresh manifest. They
    // capture by value because their parameters are gone by the time the edit runs.
    const auto setTop = [] (const char* key, juce::var value)
    {
        return [=] (juce::var& j) { j.getDynamicObject()->setProperty (key, value); };
    };
    const auto setProfile = [] (const char* key, juce::var value)
    {
        return [=] (juce::var& j) { profileOf (j).setProperty (key, value); };
    };
    const auto removeTop = [] (const char* key) { return [=] (juce::var& j) { j.getDynamicObject()->removeProperty (key); }; };

    // Valid JSON whose top level is an array is as unreadable as broken JSON: the manifest must be
    // an object.
    EXPECT_EQ (errorOf (juce::String ("[1, 2]")), "the manifest isn't readable");
    EXPECT_EQ (errorOf (juce::String ("{ not json")), "the manifest isn't readable");
    // Deep nesting must end in a normal refusal; a parser that recursed once per bracket without a
    // limit would exhaust the stack.
    EXPECT_EQ (errorOf (juce::String::repeatedString ("[", 100000)), "the manifest isn't readable");

    // The rows also pin the order of the checks. With 33 frames, most paths are missing from the
    // file list too, yet the frame count is what gets reported, so coverage is checked later. A
    // single light without any frames fails as a mismatch of 1 against 0.
    const struct { std::function<void (juce::var&)> change; Status status; const char* message; } cases[] = {
        { setTop ("format", 2), Status::newerFormat, "this kit needs a newer SOLIVAN" },
        { removeTop ("format"), Status::newerFormat, "this kit needs a newer SOLIVAN" },
        // The format is checked before anything else is.
        { [] (juce::var& j) { j.getDynamicObject()->setProperty ("format", 2); j.getDynamicObject()->removeProperty ("id"); },
          Status::newerFormat, "this kit needs a newer SOLIVAN" },
        { setTop ("id", ".kit"), Status::incomplete, "the manifest is incomplete" },
        { setTop ("name", ""), Status::incomplete, "the manifest is incomplete" },
        { removeTop ("version"), Status::incomplete, "the manifest is incomplete" },
        { setTop ("id", "local.my-profiles"), Status::reservedId, "the kit id belongs to My profiles" },
        { setTop ("profiles", juce::Array<juce::var>()), Status::noProfiles, "the kit has no profiles" },
        { setTop ("profiles", "p1"), Status::noProfiles, "the kit has no profiles" },
        { setProfile ("id", "bad id"), Status::profileIncomplete, "a profile in the manifest is incomplete" },
        { setProfile ("name", ""), Status::profileIncomplete, "a profile in the manifest is incomplete" },
        { setProfile ("bands", 27), Status::profileIncomplete, "a profile in the manifest is incomplete" },
        { setProfile ("data", ""), Status::profileIncomplete, "a profile in the manifest is incomplete" },
        { setProfile ("art", "art/../x.jpg"), Status::profileIncomplete, "a profile in the manifest is incomplete" },
        { setProfile ("art", "/x.jpg"), Status::profileIncomplete, "a profile in the manifest is incomplete" },
        { setProfile ("art_frames", stringList (1)), Status::framesIncomplete, "a profile's art frames are incomplete" },
        { setProfile ("art_frames", stringList (0)), Status::framesIncomplete, "a profile's art frames are incomplete" },
        { setProfile ("art_frames", stringList (33)), Status::framesIncomplete, "a profile's art frames are incomplete" },
        { setProfile ("art_frames", juce::Array<juce::var> { "art/f1.jpg", "C:x" }), Status::framesIncomplete, "a profile's art frames are incomplete" },
        { setProfile ("art_title", "..\\title.png"), Status::titleIncomplete, "a profile's title is incomplete" },
        { setProfile ("art_lights", juce::Array<juce::var> { "art/l1.png" }), Status::lightsDontMatchFrames, "a profile's lights don't match its frames" },
        { [] (juce::var& j) { profileOf (j).setProperty ("art_frames", stringList (2));
                              // Two lights now match two frames in number, which leaves the path
                              // starting with ~ as the only thing to refuse.
                              profileOf (j).setProperty ("art_lights", juce::Array<juce::var> { "art/l1.png", "~/l2.png" }); },
          Status::lightsIncomplete, "a profile's lights are incomplete" },
        { removeTop ("files"), Status::noFiles, "the manifest lists no files" },
        { setTop ("files", juce::Array<juce::var> { "p1.json" }), Status::noFiles, "the manifest lists no files" },
        { setTop ("files", new juce::DynamicObject()), Status::filesNotCovered, "the manifest doesn't cover every profile file" },
        { setProfile ("art_title", "art/missing.png"), Status::filesNotCovered, "the manifest doesn't cover every profile file" },
    };
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        auto json = validManifest();
        cases[i].change (json);
        KitManifest m;
        const auto outcome = parse (json, m);
        EXPECT_EQ (outcome.status, cases[i].status) << "case " << i;
        EXPECT_EQ (outcome.message, cases[i].message) << "case " << i;
        // A refused manifest holds nothing of what was read before the failing rule.
        EXPECT_TRUE (m.getId().isEmpty() && m.getProfiles().empty() && m.getFiles().empty()) << "case " << i;
    }
}

TEST (KitManifest, IntegersOutsideTheIntRangeNeverWrapOntoAValidValue)
{
    // 2^32 + 1 and 2^32 + 28 narrow to 1 and 28 when cut to 32 bits.
    const auto replaced = [] (const juce::String& from, const juce::String& to)
    {
        // Edits the text, since some of these literals would not survive being set through a var.
        // The search text must match how JUCE prints a property, with a space after the colon; if
        // it didn't, the manifest would stay valid and the expected refusal would fail the test.
        return juce::JSON::toString (validManifest()).replace (from, to);
    };
    EXPECT_EQ (errorOf (replaced ("\"format\": 1", "\"format\": 4294967297")), "this kit needs a newer SOLIVAN");
    EXPECT_EQ (errorOf (replaced ("\"format\": 1", "\"format\": \"4294967297\"")), "this kit needs a newer SOLIVAN");
    // This is read as a floating-point value far beyond int, where a plain cast has no defined
    // result.
    EXPECT_EQ (errorOf (replaced ("\"format\": 1", "\"format\": 1e300")), "this kit needs a newer SOLIVAN");
    EXPECT_EQ (errorOf (replaced ("\"bands\": 28", "\"bands\": 4294967324")), "a profile in the manifest is incomplete");
    // Integer fields take integer literals only: text that reads as a number is none.
    EXPECT_EQ (errorOf (replaced ("\"format\": 1", "\"format\": \"1\"")), "this kit needs a newer SOLIVAN");
    // The exponent is 2^32, which becomes 0 when cut to 32 bits, so a careless number reader would
    // see 1e0 and take it for format 1.
    EXPECT_EQ (errorOf (replaced ("\"format\": 1", "\"format\": \"1e4294967296\"")), "this kit needs a newer SOLIVAN");
    EXPECT_EQ (errorOf (replaced ("\"records\": 7", "\"records\": 4294967303")), "a profile in the manifest is incomplete");
    // The control case: the replacement changes nothing, which shows that going through text does
    // not itself cause a refusal.
    EXPECT_EQ (errorOf (replaced ("\"records\": 7", "\"records\": 7")), "accepted");
}

TEST (KitManifest, FrameCountsAtTheLimitsPass)
{
    // Both ends of the allowed range; 1 and 33 are refused in the table of failing checks.
    for (const int frames : { 2, 32 })
    {
        auto json = validManifest();
        // The pointer leads into the shared object held by json, so the additions below are part
        // of what gets parsed. Without them, 32 frames would fail coverage from art/f3.jpg on.
        auto* files = json.getProperty ("files", {}).getDynamicObject();
        for (int i = 1; i <= frames; ++i)
            files->setProperty ("art/f" + juce::String (i) + ".jpg", "00");
        profileOf (json).setProperty ("art_frames", stringList (frames));
        // The lights reuse the frame paths: only the counts have to match, and one file may serve
        // both lists.
        profileOf (json).setProperty ("art_lights", stringList (frames));
        EXPECT_EQ (errorOf (json), "accepted") << frames;
    }

    // Without frames, lights must be absent or empty.
    auto json = validManifest();
    profileOf (json).setProperty ("art_lights", juce::Array<juce::var>());
    EXPECT_EQ (errorOf (json), "accepted");
}

TEST (KitManifest, BadMotionAndDescriptionAreDroppedSilently)
{
    // Limits apply to the trimmed text: the first description has 64 characters, 60 after
    // trimming, and is kept. A line break at the end is trimmed away, but a control character in
    // the middle drops the whole description. Nothing is shortened or repaired; the field ends up
    // either whole or empty.
    const struct { const char* key; juce::String value; juce::String kept; } cases[] = {
        { "motion", "slow-drift", "slow-drift" },
        { "motion", "Slow-drift", "" },
        { "motion", "slow drift", "" },
        { "motion", juce::String::repeatedString ("a", 32), juce::String::repeatedString ("a", 32) },
        { "motion", juce::String::repeatedString ("a", 33), "" },
        { "description", "  " + juce::String::repeatedString ("d", 60) + "\n ", juce::String::repeatedString ("d", 60) },
        { "description", juce::String::repeatedString ("d", 61), "" },
        { "description", "two\nlines", "" },
        { "description", "tab\there", "" },
        { "description", "carriage\rreturn", "" },
    };
    for (const auto& c : cases)
    {
        auto json = validManifest();
        profileOf (json).setProperty (c.key, c.value);
        KitManifest m;
        ASSERT_TRUE (parse (json, m).accepted());
        // The key is wrapped in a String because comparing two const char pointers would compare
        // addresses, not text.
        const auto& kept = juce::String (c.key) == "motion" ? m.getProfiles()[0].motion : m.getProfiles()[0].description;
        EXPECT_EQ (kept, c.kept) << c.key << ": " << c.value.replace ("\n", "\\n");
    }
}

TEST (KitManifest, EveryRefusalHasAMessageOfItsOwn)
{
    std::set<juce::String> messages;
    // Walks the enum by number, so the refusals must stay contiguous from unreadable to
    // filesNotCovered. A status added after the last one is not tested until this bound moves.
    for (int s = (int) Status::unreadable; s <= (int) Status::filesNotCovered; ++s)
    {
        const auto message = KitManifest::messageFor ((Status) s);
        EXPECT_TRUE (message.isNotEmpty()) << s;
        // insert reports false in second when the text is already in the set, which catches two
        // statuses sharing a message.
        EXPECT_TRUE (messages.insert (message).second) << message;
    }
    EXPECT_EQ (KitManifest::messageFor (Status::accepted), "");
}
