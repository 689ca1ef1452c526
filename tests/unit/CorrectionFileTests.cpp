// Saved corrections: what is written reads back exactly, and a damaged or
// hostile file is refused with a reason.
#include "engine/CorrectionFile.h"

#include "AudioFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
    // Builds a record whose values lie within what the parser accepts, so a refusal in the tests
    // below comes from the edit made to it. Many are fractions with no exact decimal form in
    // float, which makes the round trip depend on how many digits the writer keeps.
    Correction sample()
    {
        Correction c;
        c.labels = BuiltInProfile::labels();
        c.sampleRate = 48000.0;
        c.solve = Correction::Solve::precise;
        c.amount = 80.0f;
        c.toneAmount = 80.0f;
        c.widthAmount = 35.5f;
        for (int i = 0; i < Correction::numBands; ++i)
        {
            c.bandHz[i] = BuiltInProfile::data().bandHz[i];
            // Over 28 bands this falls from exactly 12 to about -11.14, and the even width gains
            // sit at exactly -12, so the 12 dB limit has to include its end points.
            c.toneRequest[i] = 12.0f - 0.8571f * (float) i;
            c.widthRequest[i] = -0.3333f * (float) i;
            c.toneGain[i] = 0.1f * (float) i - 1.17f;
            c.widthGain[i] = (i % 2 == 0 ? -12.0f : 7.123456f);
        }
        return c;
    }

    // Compares bytes, not values, so 0.0 and -0.0 count as different. That matters here: the
    // sample's first width request is -0.3333f * 0, which is -0.0, and its sign has to survive the
    // text. Both pointers must lead to numBands floats.
    bool sameFloats (const float* a, const float* b)
    {
        return std::memcmp (a, b, sizeof (float) * (size_t) Correction::numBands) == 0;
    }

    // Parses the text anew on every call. Copies of a juce::var share the object they hold, so one
    // tree used for several cases would carry each edit into the next.
    juce::var sampleVar() { return juce::JSON::parse (CorrectionFile::toJson (sample())); }

    juce::var numbers (int count, double value)
    {
        juce::Array<juce::var> list;
        for (int i = 0; i < count; ++i)
            list.add (value);
        return list;
    }
}

TEST (CorrectionFile, ReadsBackWhatItWroteBitForBit)
{
    const auto c = sample();
    Correction back;
    juce::String error;
    // Stops the test on a refusal, since the comparisons below mean nothing unless the record was
    // filled.
    ASSERT_TRUE (CorrectionFile::parse (CorrectionFile::toJson (c), back, error)) << error;
    EXPECT_TRUE (sameFloats (back.bandHz, c.bandHz));
    EXPECT_TRUE (sameFloats (back.toneRequest, c.toneRequest));
    EXPECT_TRUE (sameFloats (back.widthRequest, c.widthRequest));
    EXPECT_TRUE (sameFloats (back.toneGain, c.toneGain));
    EXPECT_TRUE (sameFloats (back.widthGain, c.widthGain));
    EXPECT_EQ (back.sampleRate, 48000.0);
    EXPECT_EQ (back.solve, Correction::Solve::precise);
    EXPECT_EQ (back.amount, 80.0f);
    EXPECT_EQ (back.widthAmount, 35.5f);
    EXPECT_EQ (back.labels.profileId, c.labels.profileId);
    EXPECT_EQ (back.labels.kitId, c.labels.kitId);
    EXPECT_EQ (back.labels.records, c.labels.records);
}

TEST (CorrectionFile, RefusesDamagedAndHostileFiles)
{
    using Edit = std::function<void (juce::DynamicObject&)>;
    // One way to damage a good file: edit is applied to the parsed sample, and reason is a
    // fragment that the error text must contain. what only labels a failure.
    struct Case
    {
        const char* what;
        Edit edit;
        const char* reason;
    };
    // Keeps the key as a bare pointer, so it must outlive the returned edit; the string literals
    // in the table do.
    const auto set = [] (const char* key, juce::var value) {
        return Edit ([key, value] (juce::DynamicObject& o) { o.setProperty (key, value); });
    };
    const auto drop = [] (const char* key) { return Edit ([key] (juce::DynamicObject& o) { o.removeProperty (key); }); };
    const auto setBand = [] (const char* key, int band, juce::var value) {
        return Edit ([key, band, value] (juce::DynamicObject& o) {
            // The copied var shares its array with the tree, so setting an element here changes
            // the file under test.
            auto list = o.getProperty (key);
            list.getArray()->set (band, value);
        });
    };

    // Each entry spoils one thing, often just past a limit: 27 bands for 28, 12.5 dB for 12,
    // amount 101 for 100. The value 1.0e300 is finite as a double but beyond float's range of
    // about 3.4e38, and is expected to be refused as not finite.
    const Case cases[] = {
        { "another kind of file", set ("kind", "solivan-profile"), "not a correction file" },
        { "no kind", drop ("kind"), "not a correction file" },
        { "a later format", set ("format", 2), "unsupported correction format" },
        { "a format as text", set ("format", "1"), "unsupported correction format" },
        { "27 bands", set ("bands", 27), "a correction needs 28 bands" },
        { "a short gain array", set ("toneGain", numbers (27, 0.0)), "\"toneGain\" is missing or not 28 numbers" },
        { "no width gains", drop ("widthGain"), "\"widthGain\" is missing or not 28 numbers" },
        { "a gain as text", setBand ("toneGain", 3, "3"), "not a finite number" },
        { "an infinite request", setBand ("widthRequest", 0, juce::var (1.0e308 * 10.0)), "not a finite number" },
        { "a huge number", setBand ("toneRequest", 9, 1.0e300), "not a finite number" },
        { "a gain past 12 dB", setBand ("toneGain", 27, 12.5), "\"toneGain\" goes beyond 12 dB in band 27" },
        { "a request past -12 dB", setBand ("widthRequest", 4, -40.0), "\"widthRequest\" goes beyond 12 dB" },
        { "falling band frequencies", setBand ("bandHz", 10, 10.0), "band frequencies are not rising" },
        { "a zero frequency", setBand ("bandHz", 0, 0.0), "band frequencies are not rising" },
        { "no sample rate", drop ("sampleRate"), "sample rate is not between" },
        { "a sample rate of 10 MHz", set ("sampleRate", 1.0e7), "sample rate is not between" },
        { "an unknown solve", set ("solve", "exact"), "unknown solve" },
        { "AMOUNT 101", set ("amount", 101), "\"amount\" is not a number from 0 to 100" },
        { "a negative width amount", set ("widthAmount", -1), "\"widthAmount\" is not a number from 0 to 100" },
        { "no profile", drop ("profile"), "names no profile" },
        { "a profile name 1000 characters long",
          [] (juce::DynamicObject& o) {
              o.getProperty ("profile").getDynamicObject()->setProperty ("profileName", juce::String::repeatedString ("x", 1000));
          },
          "\"profileName\" is not a short text" },
    };

    for (const auto& c : cases)
    {
        auto root = sampleVar();
        c.edit (*root.getDynamicObject());
        Correction out;
        // A marker unlike the sample's 80: had the parser stored the amount before finding the
        // fault, the last check would see 80 here.
        out.amount = 42.0f;
        juce::String error;
        EXPECT_FALSE (CorrectionFile::parse (juce::JSON::toString (root), out, error)) << c.what;
        EXPECT_TRUE (error.contains (c.reason)) << c.what << ": " << error;
        EXPECT_EQ (out.amount, 42.0f) << c.what << ": a refused file leaves the record alone";
    }

    // Text that is not a JSON object at all, or nests without end.
    for (const auto& text : { juce::String(), juce::String ("[1, 2]"), juce::String ("{\"kind\": "),
                              juce::String::repeatedString ("[", 10000) })
    {
        Correction out;
        juce::String error;
        // The inputs are empty text, valid JSON that is an array, an object cut short, and 10000
        // open brackets, which must end in an error rather than exhaust the stack through
        // recursion.
        EXPECT_FALSE (CorrectionFile::parse (text, out, error));
        EXPECT_EQ (error, "not a correction file");
    }
}

TEST (CorrectionFile, RefusesAFileLargerThanAnyCorrectionUnread)
{
    AudioFileTestSupport::ScratchFolder scratch;
    const auto big = scratch.file ("big.json");
    // Trailing spaces are legal JSON whitespace, so the content is still a valid correction and
    // only its size can cause the refusal.
    ASSERT_TRUE (big.replaceWithText (CorrectionFile::toJson (sample()) + juce::String::repeatedString (" ", 70000)));
    Correction out;
    juce::String error;
    EXPECT_FALSE (CorrectionFile::load (big, out, error));
    EXPECT_EQ (error, "the correction file is too large");

    const auto binary = scratch.file ("binary.json");
    const unsigned char bytes[] = { 0xff, 0xfe, 0x00, 0x7b };
    // Written as raw data with an explicit length, because the zero byte in the middle would end a
    // C string early.
    ASSERT_TRUE (binary.replaceWithData (bytes, sizeof (bytes)));
    EXPECT_FALSE (CorrectionFile::load (binary, out, error));
    EXPECT_EQ (error, "not a correction file");

    EXPECT_FALSE (CorrectionFile::load (scratch.file ("none.json"), out, error));
    EXPECT_EQ (error, "no such file");

    const auto good = scratch.file ("good.json");
    ASSERT_TRUE (good.replaceWithText (CorrectionFile::toJson (sample())));
    // The same text without the padding loads, which ties the first refusal to size. The record
    // and error text are reused from the refused calls, so leftovers from those must not matter.
    EXPECT_TRUE (CorrectionFile::load (good, out, error)) << error;
}
