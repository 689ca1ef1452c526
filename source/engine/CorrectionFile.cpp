/*
 * Turns a solved correction into JSON text and reads one back, refusing whatever is out of bounds.
 * Reading goes from file bytes to text to parse, which checks size, kind and format before the
 * fields and fills a local Correction that reaches the caller only after the last check. The
 * reading helpers share one contract: on failure they return false with the reason in `error`, so
 * the checks chain with || and the first failure is the one reported.
 */
#include "CorrectionFile.h"

#include "InputFile.h"
#include "JsonLimits.h"
#include "TextBytes.h"

#include <cmath>

namespace
{
    constexpr const char* kind = "solivan-correction";
    constexpr int maxLabelLength = 256;
    // Both ends are accepted. The error text in parse spells them out as 8 kHz and 768 kHz, so
    // change them together.
    constexpr double lowestRate = 8000.0;
    constexpr double highestRate = 768000.0;
    constexpr int maxRecords = 1000000;

    // Widening a float to double is exact, so the narrowing in readArray gives the same float
    // back.
    juce::var floats (const float* values, int count)
    {
        juce::Array<juce::var> list;
        for (int i = 0; i < count; ++i)
            list.add ((double) values[i]);
        return list;
    }

    // JSON whole numbers such as 0 or 12 arrive as integers, so they must count too. Strings and
    // booleans are refused here, although juce::var would convert them to numbers.
    bool isNumber (const juce::var& v) { return v.isDouble() || v.isInt() || v.isInt64(); }

    // One of the 28-number arrays; a reason when it is missing, short, long or
    // holds something other than finite numbers.
    bool readArray (const juce::var& root, const char* key, float* out, juce::String& error)
    {
        // A missing key and a value that is not an array both give null, so one test covers them.
        const auto* list = root.getProperty (key, {}).getArray();
        if (list == nullptr || list->size() != Correction::numBands)
        {
            error = juce::String ("the correction's \"") + key + "\" is missing or not 28 numbers";
            return false;
        }
        for (int i = 0; i < Correction::numBands; ++i)
        {
            const auto& v = list->getReference (i);
            // A non-number becomes NaN and so fails the same finite test as a bad number.
            const auto d = isNumber (v) ? (double) v : std::nan ("");
            // The bound keeps the cast to float in range: 1e300 is finite as a double but does not
            // fit a float.
            if (! std::isfinite (d) || std::abs (d) > 1.0e30)
            {
                error = juce::String ("the correction's \"") + key + "\" holds a value that is not a finite number";
                return false;
            }
            // On a failure further on, the earlier elements have already been written, so `out`
            // must be something the caller can throw away.
            out[i] = (float) d;
        }
        return true;
    }

    // A value exactly at the limit passes. NaN would pass as well, because the comparison is false
    // for it, so readArray has to run first.
    bool withinLimit (const float* values, const char* key, juce::String& error)
    {
        for (int i = 0; i < Correction::numBands; ++i)
            if (std::abs (values[i]) > Bands::correctionLimitDb)
            {
                error = juce::String ("the correction's \"") + key + "\" goes beyond 12 dB in band " + juce::String (i);
                return false;
            }
        return true;
    }

    // Only a missing key takes the fallback; a key that is present but holds a bad value is an
    // error.
    bool readAmount (const juce::var& root, const char* key, float fallback, float& out, juce::String& error)
    {
        if (! root.hasProperty (key))
        {
            out = fallback;
            return true;
        }
        const auto v = root[key];
        // -1 lies outside the range, so a non-number is refused by the test below, whose negated
        // form also catches NaN.
        const auto d = isNumber (v) ? (double) v : -1.0;
        if (! (d >= 0.0 && d <= 100.0))
        {
            error = juce::String ("the correction's \"") + key + "\" is not a number from 0 to 100";
            return false;
        }
        out = (float) d;
        return true;
    }

    // A missing key reads as an empty label and passes. The limit counts characters, not bytes:
    // 256 pass, 257 do not.
    bool readLabel (const juce::var& profile, const char* key, juce::String& out, juce::String& error)
    {
        const auto v = profile.getProperty (key, juce::String());
        if (! v.isString() || v.toString().length() > maxLabelLength)
        {
            error = juce::String ("the correction's profile \"") + key + "\" is not a short text";
            return false;
        }
        out = v.toString();
        return true;
    }
}

namespace CorrectionFile
{
    // parse compares against these same words, so a new solve needs a name here and a branch
    // there.
    const char* solveName (Correction::Solve solve)
    {
        return solve == Correction::Solve::precise ? "precise" : "standard";
    }

    juce::String toJson (const Correction& c)
    {
        // Reference-counted: the juce::var wrapped around it below takes over its lifetime, so
        // nothing deletes it here.
        auto* profile = new juce::DynamicObject();
        profile->setProperty ("kitId", c.labels.kitId);
        profile->setProperty ("kitName", c.labels.kitName);
        profile->setProperty ("kitVersion", c.labels.kitVersion);
        profile->setProperty ("profileId", c.labels.profileId);
        profile->setProperty ("profileName", c.labels.profileName);
        profile->setProperty ("records", c.labels.records);

        auto* root = new juce::DynamicObject();
        root->setProperty ("kind", kind);
        root->setProperty ("format", format);
        root->setProperty ("profile", juce::var (profile));
        root->setProperty ("bands", Correction::numBands);
        root->setProperty ("bandHz", floats (c.bandHz, Correction::numBands));
        root->setProperty ("sampleRate", c.sampleRate);
        root->setProperty ("solve", solveName (c.solve));
        root->setProperty ("amount", (double) c.amount);
        root->setProperty ("toneAmount", (double) c.toneAmount);
        root->setProperty ("widthAmount", (double) c.widthAmount);
        root->setProperty ("toneRequest", floats (c.toneRequest, Correction::numBands));
        root->setProperty ("widthRequest", floats (c.widthRequest, Correction::numBands));
        root->setProperty ("toneGain", floats (c.toneGain, Correction::numBands));
        root->setProperty ("widthGain", floats (c.widthGain, Correction::numBands));
        return juce::JSON::toString (juce::var (root));
    }

    bool parse (const juce::String& json, Correction& out, juce::String& error)
    {
        // load applies the same limit to the file, but text can also be passed in directly, so it
        // is measured again before the parser sees it.
        if (json.getNumBytesAsUTF8() > (size_t) maxFileBytes)
        {
            error = "the correction file is too large";
            return false;
        }

        const auto root = JsonLimits::parseBounded (json);
        if (! root.isObject() || root["kind"].toString() != kind)
        {
            error = "not a correction file";
            return false;
        }
        // The isInt test comes first because juce::var would turn the string "1" into a matching
        // 1.
        if (! root["format"].isInt() || (int) root["format"] != format)
        {
            error = "unsupported correction format";
            return false;
        }
        if (! root["bands"].isInt() || (int) root["bands"] != Correction::numBands)
        {
            error = "a correction needs 28 bands";
            return false;
        }

        // Filled step by step and dropped on any early return, which leaves `out` as it was.
        Correction c;
        const auto profile = root["profile"];
        if (! profile.isObject())
        {
            error = "the correction names no profile";
            return false;
        }
        if (! readLabel (profile, "kitId", c.labels.kitId, error) || ! readLabel (profile, "kitName", c.labels.kitName, error)
            || ! readLabel (profile, "kitVersion", c.labels.kitVersion, error)
            || ! readLabel (profile, "profileId", c.labels.profileId, error)
            || ! readLabel (profile, "profileName", c.labels.profileName, error))
            return false;
        // A missing count reads as 0. A number too large for an int is held as another type and
        // fails isInt.
        const auto records = profile.getProperty ("records", 0);
        if (! records.isInt() || (int) records < 0 || (int) records > maxRecords)
        {
            error = "the correction's profile \"records\" is not a count";
            return false;
        }
        c.labels.records = (int) records;

        // These come before the checks below, which rely on every element being finite.
        if (! readArray (root, "bandHz", c.bandHz, error) || ! readArray (root, "toneRequest", c.toneRequest, error)
            || ! readArray (root, "widthRequest", c.widthRequest, error) || ! readArray (root, "toneGain", c.toneGain, error)
            || ! readArray (root, "widthGain", c.widthGain, error))
            return false;

        // Strictly rising from above 0: 100, 200, 200 fails at the third band. The first band's
        // test makes all later ones positive too.
        for (int i = 0; i < Correction::numBands; ++i)
            if (! (c.bandHz[i] > 0.0f) || (i > 0 && ! (c.bandHz[i] > c.bandHz[i - 1])))
            {
                error = "the correction's band frequencies are not rising";
                return false;
            }

        if (! withinLimit (c.toneRequest, "toneRequest", error) || ! withinLimit (c.widthRequest, "widthRequest", error)
            || ! withinLimit (c.toneGain, "toneGain", error) || ! withinLimit (c.widthGain, "widthGain", error))
            return false;

        // There is no default rate: a missing or non-numeric one becomes 0, which is below the
        // lowest rate and refused.
        const auto rate = root["sampleRate"];
        c.sampleRate = isNumber (rate) ? (double) rate : 0.0;
        if (! (c.sampleRate >= lowestRate && c.sampleRate <= highestRate))
        {
            error = "the correction's sample rate is not between 8 kHz and 768 kHz";
            return false;
        }

        // A missing key means standard, which `c` already holds, so that case needs no assignment.
        const auto solve = root.getProperty ("solve", "standard").toString();
        if (solve == "precise")
            c.solve = Correction::Solve::precise;
        else if (solve != "standard")
        {
            error = "the correction names an unknown solve";
            return false;
        }

        // `amount` must be read first, since it is the fallback for the other two. With "amount"
        // 60 and "widthAmount" 30, tone gets 60 and width 30; with none of the keys, all three are
        // 100.
        if (! readAmount (root, "amount", 100.0f, c.amount, error)
            || ! readAmount (root, "toneAmount", c.amount, c.toneAmount, error)
            || ! readAmount (root, "widthAmount", c.amount, c.widthAmount, error))
            return false;

        out = c;
        return true;
    }

    bool load (const juce::File& file, Correction& out, juce::String& error)
    {
        juce::MemoryBlock data;
        const auto read = InputFile::read (file, maxFileBytes, data);
        if (! read.ok())
        {
            // Only the size failure is reworded, to match parse; other read errors keep their own
            // message.
            error = read.status == InputFile::Status::tooLarge ? juce::String ("the correction file is too large") : read.message;
            return false;
        }
        const auto text = TextBytes::toText (data);
        if (text.isEmpty())
        {
            error = "not a correction file";
            return false;
        }
        return parse (text, out, error);
    }
}
