/*
 * Turns a kit's JSON manifest into checked fields, and holds the rules for ids, entry paths and
 * version order that other code shares. KitManifest::parse runs read, which checks the format, the
 * kit's own fields, each profile and then the file list, and stops at the first rule that fails.
 * The failing rule travels back as a Status, paired with its message by refused. The file list is
 * compared with the profiles last, since that needs both to be complete.
 */
#include "KitManifest.h"
#include "MyProfiles.h"
#include "engine/Bands.h"
#include "engine/JsonLimits.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr int maxIdLength = 128;
    constexpr int minFrames = 2;
    constexpr int maxFrames = 32;
    constexpr int maxMotionLength = 32;
    constexpr int maxDescriptionLength = 60;

    // Numbers and booleans are accepted as text, so a version written as the number 2 reads as
    // "2". A missing key, null, an array or an object gives an empty text, which callers treat as
    // absent.
    juce::String textOf (const juce::var& object, const char* key)
    {
        const auto value = object.getProperty (juce::Identifier (key), {});
        if (value.isString() || value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
            return value.toString();
        return {};
    }

    // Values beyond the int range saturate instead of being cut to 32 bits,
    // so 2^32 + 1 can never pass for 1.
    bool allSafePaths (const juce::StringArray& paths)
    {
        for (const auto& p : paths)
            if (! isSafeEntryPath (p))
                return false;
        return true;
    }

    // An array or object inside the list becomes an empty text instead of being skipped. The count
    // and positions stay those of the JSON list, and the path check then refuses the empty entry.
    juce::StringArray textsOf (const juce::Array<juce::var>& list)
    {
        juce::StringArray texts;
        for (const auto& v : list)
            texts.add (v.isObject() || v.isArray() ? juce::String() : v.toString());
        return texts;
    }

    // An unsuitable motion is dropped whole, not shortened, and doesn't refuse the kit: "slow-pan"
    // stays, while "Slow" becomes empty because of its capital letter.
    juce::String cleanMotion (const juce::String& motion)
    {
        if (motion.length() > maxMotionLength || ! motion.containsOnly ("abcdefghijklmnopqrstuvwxyz-"))
            return {};
        return motion;
    }

    // Trimming comes first, so a line break at the end does no harm, while one inside the text
    // drops the description. The length limit applies to the trimmed text.
    juce::String cleanDescription (const juce::String& description)
    {
        const auto trimmed = description.trim();
        if (trimmed.length() > maxDescriptionLength || trimmed.containsAnyOf ("\r\n\t"))
            return {};
        return trimmed;
    }

    using Status = KitManifest::Status;

    KitManifest::Outcome refused (Status status)
    {
        return { status, KitManifest::messageFor (status) };
    }

    // Reads one element of "profiles"; the status of the first failing rule, or accepted.
    Status parseProfileRecord (const juce::var& element, KitManifest::P& p)
    {
        p.id = textOf (element, "id");
        p.name = textOf (element, "name");
        p.data = textOf (element, "data");
        p.art = textOf (element, "art");
        // A missing or unusable value becomes 0 and is then judged by the comparison with
        // Bands::count below.
        p.bands = JsonLimits::integerOf (element, "bands").value_or (0);
        // The optional is kept beside the stored number so that a missing count can be told from a
        // real 0: the first refuses the profile, the second doesn't.
        const auto records = JsonLimits::countOf (element, "records");
        p.records = records.value_or (0);

        if (! records.has_value() || ! KitManifest::isSafeId (p.id) || p.name.isEmpty() || p.bands != Bands::count
            || ! isSafeEntryPath (p.data) || ! isSafeEntryPath (p.art))
            return Status::profileIncomplete;

        // Frames are optional: without an array under this key the list stays empty and the
        // profile can still be accepted.
        if (const auto* frames = element.getProperty ("art_frames", {}).getArray())
        {
            const auto texts = textsOf (*frames);
            // Both limits are inclusive, so 2 and 32 frames pass while 1 and 33 are refused.
            if (texts.size() < minFrames || texts.size() > maxFrames || ! allSafePaths (texts))
                return Status::framesIncomplete;
            p.artFrames = texts;
        }

        p.artTitle = textOf (element, "art_title");
        if (p.artTitle.isNotEmpty() && ! isSafeEntryPath (p.artTitle))
            return Status::titleIncomplete;

        if (const auto* lights = element.getProperty ("art_lights", {}).getArray())
        {
            const auto texts = textsOf (*lights);
            // Lights need one entry per frame, so the frames must have been read before this
            // point. With 8 frames, 7 lights are refused, and so is any light in a profile without
            // frames.
            if (texts.size() != p.artFrames.size())
                return Status::lightsDontMatchFrames;
            if (! allSafePaths (texts))
                return Status::lightsIncomplete;
            p.artLights = texts;
        }

        p.motion = cleanMotion (textOf (element, "motion"));
        p.description = cleanDescription (textOf (element, "description"));
        return Status::accepted;
    }

    // Paths are looked up exactly, letter case included. The check runs one way: files that no
    // profile names may be listed too.
    bool coversEveryFile (const std::vector<KitManifest::P>& profiles, const std::map<juce::String, juce::String>& files)
    {
        const auto listed = [&files] (const juce::String& path) { return files.count (path) > 0; };

        for (const auto& p : profiles)
        {
            if (! listed (p.data) || ! listed (p.art))
                return false;
            for (const auto& f : p.artFrames)
                if (! listed (f))
                    return false;
            for (const auto& l : p.artLights)
                if (! listed (l))
                    return false;
            if (p.artTitle.isNotEmpty() && ! listed (p.artTitle))
                return false;
        }
        return true;
    }

    // The value of the leading number of a version token ("12rc" is 12, "beta" is 0).
    juce::int64 tokenValue (const juce::String& token)
    {
        auto p = token.getCharPointer();
        bool negative = false;
        // A leading sign counts, so "-3" is -3 and sorts below a missing token, which
        // compareVersions takes as 0.
        if (*p == '+' || *p == '-')
        {
            negative = *p == '-';
            ++p;
        }

        juce::int64 value = 0;
        while (juce::CharacterFunctions::isDigit (*p))
        {
            // Saturate rather than overflow on absurdly long numbers.
            if (value < (std::numeric_limits<juce::int64>::max() - 9) / 10)
                value = value * 10 + (*p - '0');
            // The step sits outside the limit test, so digits past the limit are still consumed
            // and the loop reaches its end.
            ++p;
        }
        return negative ? -value : value;
    }

    // Empty tokens are kept, so each number stays in its place: "1..2" gives "1", "" and "2", and
    // the middle one counts as 0. An empty version has no tokens at all.
    juce::StringArray versionTokens (const juce::String& version)
    {
        juce::StringArray tokens;
        if (version.isEmpty())
            return tokens;

        int start = 0;
        for (;;)
        {
            const auto dot = version.indexOfChar (start, '.');
            if (dot < 0)
            {
                tokens.add (version.substring (start));
                return tokens;
            }
            tokens.add (version.substring (start, dot));
            start = dot + 1;
        }
    }
}

bool isSafeEntryPath (const juce::String& text)
{
    // Refuses absolute paths, home folder paths, drive letters and Windows separators. Two dots in
    // a row are refused anywhere, so a name such as "a..b" fails as well.
    if (text.isEmpty() || text.contains ("..") || text.startsWithChar ('/') || text.startsWithChar ('~')
        || text.containsChar (':') || text.containsChar ('\\'))
        return false;

    // Control characters have no place in a kit's file names.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;

    // Empty and "." components would let two names denote one file, and a
    // trailing "/" names a folder, not a file.
    for (const auto& component : juce::StringArray::fromTokens (text, "/", {}))
        if (component.isEmpty() || component == ".")
            return false;

    return true;
}

// The allowed characters include no path separator, and the rule against a leading dot also
// excludes "." and "..". The length limit is inclusive.
bool KitManifest::isSafeId (const juce::String& text)
{
    return text.isNotEmpty() && text.length() <= maxIdLength
        && text.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-")
        && ! text.startsWithChar ('.');
}

// Compares number by number, not as text: 1.10 is above 1.9, since 10 is greater than 9. The
// shorter version is filled up with zeros, so 1.2 equals 1.2.0. Text after a number is ignored, so
// 1.2rc1 equals 1.2 too.
int KitManifest::compareVersions (const juce::String& a, const juce::String& b)
{
    const auto ta = versionTokens (a);
    const auto tb = versionTokens (b);
    const auto count = juce::jmax (ta.size(), tb.size());

    for (int i = 0; i < count; ++i)
    {
        const auto va = i < ta.size() ? tokenValue (ta[i]) : 0;
        const auto vb = i < tb.size() ? tokenValue (tb[i]) : 0;
        if (va != vb)
            return va < vb ? -1 : 1;
    }
    return 0;
}

juce::String KitManifest::messageFor (Status status)
{
    // There is no default case, so a compiler can warn when a new status has no message; the
    // return after the switch serves values outside the enumeration.
    switch (status)
    {
        case Status::accepted:              return {};
        case Status::unreadable:            return "the manifest isn't readable";
        case Status::newerFormat:           return "this kit needs a newer SOLIVAN";
        case Status::incomplete:            return "the manifest is incomplete";
        case Status::reservedId:            return "the kit id belongs to My profiles";
        case Status::noProfiles:            return "the kit has no profiles";
        case Status::profileIncomplete:     return "a profile in the manifest is incomplete";
        case Status::framesIncomplete:      return "a profile's art frames are incomplete";
        case Status::titleIncomplete:       return "a profile's title is incomplete";
        case Status::lightsDontMatchFrames: return "a profile's lights don't match its frames";
        case Status::lightsIncomplete:      return "a profile's lights are incomplete";
        case Status::noFiles:               return "the manifest lists no files";
        case Status::filesNotCovered:       return "the manifest doesn't cover every profile file";
    }
    return "the manifest isn't readable";
}

KitManifest::Outcome KitManifest::parse (const juce::String& text)
{
    auto outcome = read (text);
    // A refused manifest keeps nothing of what was read before the failing rule.
    if (! outcome.accepted())
        *this = {};
    return outcome;
}

// Starts from an empty manifest because profiles and files are only added to below; reusing an
// object would otherwise mix two kits.
KitManifest::Outcome KitManifest::read (const juce::String& text)
{
    *this = {};

    // A JSON array also counts as an object to juce::var.
    const auto json = JsonLimits::parseBounded (text);
    if (json.getDynamicObject() == nullptr)
        return refused (Status::unreadable);

    // Only format 1 passes. A missing format is an empty optional, which is unequal to 1, so it
    // gets the same status.
    if (JsonLimits::integerOf (json, "format") != 1)
        return refused (Status::newerFormat);

    id = textOf (json, "id");
    name = textOf (json, "name");
    version = textOf (json, "version");
    if (! isSafeId (id) || name.isEmpty() || version.isEmpty())
        return refused (Status::incomplete);
    // The user's own profiles are listed under this id; no kit may take it.
    if (id == MyProfiles::kitId)
        return refused (Status::reservedId);

    const auto* profileList = json.getProperty ("profiles", {}).getArray();
    // The pointer is null when the key is missing or holds something other than an array; both
    // count as having no profiles.
    if (profileList == nullptr || profileList->isEmpty())
        return refused (Status::noProfiles);

    for (const auto& element : *profileList)
    {
        P p;
        const auto status = parseProfileRecord (element, p);
        // One bad profile refuses the whole manifest, and its status says which rule failed.
        if (status != Status::accepted)
            return refused (status);
        profiles.push_back (std::move (p));
    }

    const auto fileList = json.getProperty ("files", {});
    auto* filesObject = fileList.getDynamicObject();
    if (filesObject == nullptr)
        return refused (Status::noFiles);

    // Values are stored in lower case, so texts that differ only in letter case end up equal. The
    // names keep their case, because coversEveryFile looks them up exactly as the profiles write
    // them.
    for (const auto& property : filesObject->getProperties())
        files[property.name.toString()] = property.value.toString().toLowerCase();

    if (! coversEveryFile (profiles, files))
        return refused (Status::filesNotCovered);

    return { Status::accepted, {} };
}
