/*
 * Turns catalogue text into a bounded list of kits. parse() first refuses text whose quoting could
 * be read in two ways, then requires the format number and the array, and only then reads entries
 * one by one through the small typed readers. A wrong outer shape fails the whole catalogue, while
 * a bad entry costs only itself or one of its fields.
 */
#include "StoreCatalogue.h"

#include "StoreUrl.h"
#include "engine/JsonLimits.h"

#include <limits>

namespace
{
    // A value of another type than text reads as empty text.
    juce::String textAt (const juce::var& object, const char* key, int maxLength)
    {
        // A missing key gives a void value, which also ends up as empty text.
        const auto& value = object[key];
        return value.isString() ? value.toString().substring (0, maxLength) : juce::String();
    }

    juce::String urlAt (const juce::var& object, const char* key)
    {
        const auto& value = object[key];
        const auto url = value.isString() ? value.toString() : juce::String();
        return StoreUrl::isValid (url) ? url : juce::String();
    }

    // JSON quotes strings only with '"', but JUCE's parser also takes
    // 'single-quoted' ones, and a '"' inside those would make the nesting scan
    // read the brackets after it as string text. Refusing apostrophes outside
    // double-quoted strings (never valid JSON) keeps both readings the same.
    bool hasApostropheOutsideStrings (const juce::String& text)
    {
        bool inString = false, escaped = false;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            if (inString)
            {
                // In "a\"'b" the backslash keeps the inner quote from closing the string, so the
                // apostrophe still counts as inside and is accepted.
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    inString = false;
            }
            else if (c == '"')
                inString = true;
            else if (c == '\'')
                return true;
        }
        return false;
    }

    bool isFormatOne (const juce::var& format)
    {
        // The type is tested first because a conversion alone would also accept true, 1.0 or the
        // text "1".
        return (format.isInt() || format.isInt64()) && (juce::int64) format == 1;
    }

    std::vector<StoreCatalogue::Profile> readProfiles (const juce::var& list)
    {
        std::vector<StoreCatalogue::Profile> profiles;
        if (const auto* array = list.getArray())
            for (const auto& item : *array)
            {
                // Only profiles that were kept count, so nameless ones do not use up the eight
                // places.
                if ((int) profiles.size() >= StoreCatalogue::maxProfiles)
                    break;

                StoreCatalogue::Profile profile { textAt (item, "name", 40), textAt (item, "meta", 40), urlAt (item, "cover") };
                if (profile.name.isNotEmpty())
                    profiles.push_back (std::move (profile));
            }
        return profiles;
    }
}

bool StoreCatalogue::parse (const juce::String& text, std::vector<Kit>& result)
{
    result.clear();

    if (hasApostropheOutsideStrings (text))
        return false;

    const auto json = JsonLimits::parseBounded (text);
    if (! json.isObject() || ! isFormatOne (json["format"]) || ! json["kits"].isArray())
        return false;

    for (const auto& item : *json["kits"].getArray())
    {
        // Skipped entries do not count towards the limit of 50.
        if ((int) result.size() >= maxKits)
            break;

        Kit kit;
        // The id is kept whole, unlike the texts below, which are cut.
        kit.id = textAt (item, "id", std::numeric_limits<int>::max());
        kit.name = textAt (item, "name", 40);
        kit.meta = textAt (item, "meta", 40);
        kit.price = textAt (item, "price", 16);
        kit.cover = urlAt (item, "cover");
        kit.page = urlAt (item, "page");
        // Only a real true counts; 1 or "true" leaves the kit unmarked.
        kit.isNew = item["new"].isBool() && (bool) item["new"];

        // A kit needs a name and a valid page address; an invalid cover merely becomes empty.
        if (kit.name.isEmpty() || kit.page.isEmpty())
            continue;

        kit.profiles = readProfiles (item["profiles"]);
        result.push_back (std::move (kit));
    }
    return true;
}
