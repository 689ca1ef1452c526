#include "KitLibrary.h"
#include "MyProfiles.h"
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

    juce::StringArray textsOf (const juce::Array<juce::var>& list)
    {
        juce::StringArray texts;
        for (const auto& v : list)
            texts.add (v.isObject() || v.isArray() ? juce::String() : v.toString());
        return texts;
    }

    juce::String cleanMotion (const juce::String& motion)
    {
        if (motion.length() > maxMotionLength || ! motion.containsOnly ("abcdefghijklmnopqrstuvwxyz-"))
            return {};
        return motion;
    }

    juce::String cleanDescription (const juce::String& description)
    {
        const auto trimmed = description.trim();
        if (trimmed.length() > maxDescriptionLength || trimmed.containsAnyOf ("\r\n\t"))
            return {};
        return trimmed;
    }

    bool fail (juce::String& error, const char* message)
    {
        error = message;
        return false;
    }

    // Reads one element of "profiles"; returns false with the message of the first failing rule.
    bool parseProfileRecord (const juce::var& element, KitLibrary::Manifest::P& p, juce::String& error)
    {
        p.id = textOf (element, "id");
        p.name = textOf (element, "name");
        p.data = textOf (element, "data");
        p.art = textOf (element, "art");
        p.bands = JsonLimits::integerOf (element, "bands").value_or (0);
        const auto records = JsonLimits::countOf (element, "records");
        p.records = records.value_or (0);

        if (! records.has_value() || ! KitLibrary::isSafeId (p.id) || p.name.isEmpty() || p.bands != Bands::count
            || ! isSafeEntryPath (p.data) || ! isSafeEntryPath (p.art))
            return fail (error, "a profile in the manifest is incomplete");

        if (const auto* frames = element.getProperty ("art_frames", {}).getArray())
        {
            const auto texts = textsOf (*frames);
            if (texts.size() < minFrames || texts.size() > maxFrames || ! allSafePaths (texts))
                return fail (error, "a profile's art frames are incomplete");
            p.artFrames = texts;
        }

        p.artTitle = textOf (element, "art_title");
        if (p.artTitle.isNotEmpty() && ! isSafeEntryPath (p.artTitle))
            return fail (error, "a profile's title is incomplete");

        if (const auto* lights = element.getProperty ("art_lights", {}).getArray())
        {
            const auto texts = textsOf (*lights);
            if (texts.size() != p.artFrames.size())
                return fail (error, "a profile's lights don't match its frames");
            if (! allSafePaths (texts))
                return fail (error, "a profile's lights are incomplete");
            p.artLights = texts;
        }

        p.motion = cleanMotion (textOf (element, "motion"));
        p.description = cleanDescription (textOf (element, "description"));
        return true;
    }

    bool coversEveryFile (const KitLibrary::Manifest& m)
    {
        const auto listed = [&m] (const juce::String& path) { return m.files.count (path) > 0; };

        for (const auto& p : m.profiles)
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
            ++p;
        }
        return negative ? -value : value;
    }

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

bool KitLibrary::isSafeId (const juce::String& text)
{
    return text.isNotEmpty() && text.length() <= maxIdLength
        && text.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-")
        && ! text.startsWithChar ('.');
}

int KitLibrary::compareVersions (const juce::String& a, const juce::String& b)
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

bool KitLibrary::parseManifest (const juce::String& text, Manifest& manifest, juce::String& error)
{
    // A JSON array also counts as an object to juce::var.
    const auto json = JsonLimits::parseBounded (text);
    if (json.getDynamicObject() == nullptr)
        return fail (error, "the manifest isn't readable");

    if (JsonLimits::integerOf (json, "format") != 1)
        return fail (error, "this kit needs a newer SOLIVAN");

    manifest.id = textOf (json, "id");
    manifest.name = textOf (json, "name");
    manifest.version = textOf (json, "version");
    if (! isSafeId (manifest.id) || manifest.name.isEmpty() || manifest.version.isEmpty())
        return fail (error, "the manifest is incomplete");
    // The user's own profiles are listed under this id; no kit may take it.
    if (manifest.id == MyProfiles::kitId)
        return fail (error, "the kit id belongs to My profiles");

    const auto* profiles = json.getProperty ("profiles", {}).getArray();
    if (profiles == nullptr || profiles->isEmpty())
        return fail (error, "the kit has no profiles");

    manifest.profiles.clear();
    for (const auto& element : *profiles)
    {
        Manifest::P p;
        if (! parseProfileRecord (element, p, error))
            return false;
        manifest.profiles.push_back (std::move (p));
    }

    const auto files = json.getProperty ("files", {});
    auto* filesObject = files.getDynamicObject();
    if (filesObject == nullptr)
        return fail (error, "the manifest lists no files");

    manifest.files.clear();
    for (const auto& property : filesObject->getProperties())
        manifest.files[property.name.toString()] = property.value.toString().toLowerCase();

    if (! coversEveryFile (manifest))
        return fail (error, "the manifest doesn't cover every profile file");

    return true;
}
