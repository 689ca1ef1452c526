/*
 * Turns the JSON text of a profile into checked band targets and keeps the one profile embedded in
 * the binary. Parsing runs from the bounded JSON reader through the format and band count checks
 * to the three band arrays and a range check, and only a profile that passes them all reaches the
 * caller. The embedded profile goes through the same parser on first use. The BuiltInProfile
 * functions all read that single shared object, so what they return does not change afterwards.
 */
#include "Profile.h"
#include "JsonLimits.h"

#include <BinaryData.h>

#include <cmath>
#include <cstring>

namespace
{
    constexpr int bands = Bands::count;

    // The JSON integer carries the 32 bits of a float: 1065353216 (0x3f800000) gives 1.0. The mask
    // keeps the low 32 bits, so a pattern written as a negative signed number gives the same
    // float.
    float floatFromBits (juce::int64 value)
    {
        const auto bits = (juce::uint32) (value & 0xffffffff);
        float f;
        std::memcpy (&f, &bits, sizeof (f));
        return f;
    }

    // Reads one band array, preferring the exact bit patterns of "<key>Bits".
    bool readBandArray (const juce::var& root, const char* key, float* out)
    {
        // Once a "Bits" array is there, it decides alone: a wrong length or a refused entry fails
        // the read instead of falling back to the decimals.
        const auto bits = root.getProperty (juce::Identifier (juce::String (key) + "Bits"), {});
        if (const auto* list = bits.getArray())
        {
            if (list->size() != bands)
                return false;
            for (int i = 0; i < bands; ++i)
            {
                juce::int64 pattern = 0;
                if (! JsonLimits::exactInteger (list->getReference (i), pattern))
                    return false;
                out[i] = floatFromBits (pattern);
            }
            return true;
        }

        const auto plain = root.getProperty (juce::Identifier (key), {});
        const auto* list = plain.getArray();
        if (list == nullptr || list->size() != bands)
            return false;
        for (int i = 0; i < bands; ++i)
            out[i] = (float) (double) list->getReference (i);
        return true;
    }

    // Frequencies must be positive and strictly rising, so two equal neighbours are refused.
    // Levels and widths only have to be finite.
    bool valuesInRange (const ProfileData& p)
    {
        for (int i = 0; i < bands; ++i)
        {
            if (! std::isfinite (p.bandHz[i]) || ! std::isfinite (p.targetDb[i]) || ! std::isfinite (p.targetWidth[i]))
                return false;
            if (! (p.bandHz[i] > 0.0f))
                return false;
            if (i > 0 && ! (p.bandHz[i] > p.bandHz[i - 1]))
                return false;
        }
        return true;
    }

    struct ParsedBuiltIn
    {
        ParsedBuiltIn()
        {
            int size = 0;
            // An unknown resource name gives a null pointer, which leaves `valid` false.
            if (const auto* json = BinaryData::getNamedResource ("profile_70s_soul_json", size))
            {
                juce::String error;
                valid = ProfileData::parse (juce::String::fromUTF8 (json, size), profile, error);
            }
            if (! valid)
                profile = {}; // never targets from a half-read record
            jassert (valid);

            labels.kitId = BuiltInProfile::kitId;
            labels.kitName = "70s SOUL";
            labels.kitVersion = "1.0.0";
            // These come from the profile after any reset above, so they are empty and zero if
            // parsing failed, while the kit's own labels stay filled.
            labels.profileId = profile.id;
            labels.profileName = profile.name;
            labels.records = profile.records;
        }

        ProfileData profile;
        ProfileLabels labels;
        bool valid = false;
    };

    // Parsed on first use; the compiler makes the first use thread-safe.
    const ParsedBuiltIn& builtIn()
    {
        // The first caller pays for the whole parse and its allocations; later calls only return
        // the reference.
        static const ParsedBuiltIn parsed;
        return parsed;
    }
}

bool ProfileData::parse (const juce::String& json, ProfileData& out, juce::String& error)
{
    const auto root = JsonLimits::parseBounded (json);
    if (root.getDynamicObject() == nullptr)
    {
        error = "not a profile file";
        return false;
    }

    if (JsonLimits::integerOf (root, "format") != 1)
    {
        error = "unsupported profile format";
        return false;
    }

    // The message spells out the number, so it has to change together with Bands::count.
    if (JsonLimits::integerOf (root, "bands") != bands)
    {
        error = "a profile needs 28 bands";
        return false;
    }

    // Read into a copy: a refused profile leaves `out` as it was.
    ProfileData parsed;
    if (! readBandArray (root, "bandHz", parsed.bandHz)
        || ! readBandArray (root, "targetDb", parsed.targetDb)
        || ! readBandArray (root, "targetWidth", parsed.targetWidth))
    {
        error = "a profile array is missing or the wrong length";
        return false;
    }

    if (! valuesInRange (parsed))
    {
        error = "a profile value is out of range";
        return false;
    }

    parsed.id = root.getProperty ("id", {}).toString();
    parsed.name = root.getProperty ("name", {}).toString();
    const auto records = JsonLimits::countOf (root, "records");
    if (! records.has_value())
    {
        error = "a profile value is out of range";
        return false;
    }
    parsed.records = *records;
    out = parsed;
    return true;
}

bool ProfileData::hasBands (const float* layout) const
{
    // Compares the first Bands::count entries only; `layout` must point to at least that many
    // floats.
    return std::memcmp (bandHz, layout, sizeof (float) * bands) == 0;
}

const char* const BuiltInProfile::kitId = "com.orvantis.solivan.soul-vol-1";

const ProfileData& BuiltInProfile::data()
{
    return builtIn().profile;
}

bool BuiltInProfile::isValid()
{
    return builtIn().valid;
}

const ProfileLabels& BuiltInProfile::labels()
{
    return builtIn().labels;
}
