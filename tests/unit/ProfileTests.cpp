/*
 * Checks how profile JSON is parsed and how a parsed profile takes effect in the processor. The
 * built-in resource is the starting point: its text is parsed and compared with fixed tables, or
 * turned into a JSON tree, altered, written back to text and parsed again. Parsing and selecting
 * both return a success flag and leave their message in an error string, so refusals are checked
 * by exact wording. The selection tests then pass parsed data with separate labels to a processor
 * and read the outcome back through its band report and current labels.
 */
#include "EngineTestSupport.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    using Processor = VellmoorAudioProcessor;

    // Band frequencies as raw IEEE 754 single-precision patterns, so that no decimal rounding
    // enters the comparison. 1103626240 is 25 Hz, and adding 8388608 raises the exponent by one:
    // index 3 is 50 Hz, index 6 is 100 Hz, and so on to 12800 Hz at index 27.
    const juce::uint32 builtInBandBits[] = {
        1103626240, 1107034112, 1109312143, 1112014848, 1115422720, 1117699441, 1120403456,
        1123810017, 1126088049, 1128792064, 1132198625, 1134476657, 1137180672, 1140587561,
        1142865265, 1145569280, 1148976169, 1151253873, 1153957888, 1157364695, 1159642481,
        1162346496, 1165753344, 1168031089, 1170735104, 1174141932, 1176419707, 1179123712 };
    const float builtInTargetDb[] = {
        -15.7176f, -10.3481f, -2.8332f, 5.096f, 10.0623f, 11.1047f, 10.167f, 9.3858f, 7.8563f, 5.9343f,
        4.4871f, 4.7921f, 3.9917f, 3.6948f, 4.2042f, 2.3331f, 0.8006f, -0.9204f, -3.5417f, -6.1722f,
        -8.0182f, -11.5855f, -15.0956f, -18.8794f, -20.4879f, -23.3532f, -27.5814f, -34.3041f };
    const float builtInTargetWidth[] = {
        0.5631f, 0.4892f, 0.2174f, 0.1342f, 0.1047f, 0.1052f, 0.1107f, 0.125f, 0.1421f, 0.1962f,
        0.2547f, 0.3264f, 0.2988f, 0.3052f, 0.2965f, 0.3045f, 0.2946f, 0.3108f, 0.3106f, 0.3236f,
        0.3733f, 0.3797f, 0.4024f, 0.4427f, 0.4629f, 0.5552f, 0.6416f, 0.722f };

    // Comparing patterns is stricter than comparing floats: it tells 0.0 from -0.0 and can match a
    // NaN. memcpy reads the bytes without breaking the aliasing rules, as a pointer cast would.
    juce::uint32 bitsOf (float f)
    {
        juce::uint32 b;
        std::memcpy (&b, &f, sizeof (b));
        return b;
    }

    // Inverse of bitsOf, used to build the float that is a chosen number of steps away from
    // another.
    float floatOf (juce::uint32 b)
    {
        float f;
        std::memcpy (&f, &b, sizeof (f));
        return f;
    }

    // A resource that cannot be found gives an empty string, which the parser refuses, so the
    // ASSERT_TRUE calls on this text would report it.
    juce::String builtInJson()
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource ("profile_70s_soul_json", size);
        return data != nullptr ? juce::String::fromUTF8 (data, size) : juce::String();
    }

    juce::var numbers (std::initializer_list<double> values)
    {
        juce::Array<juce::var> list;
        for (auto v : values)
            list.add (v);
        return list;
    }

    juce::var repeated (const juce::var& value, int count)
    {
        juce::Array<juce::var> list;
        for (int i = 0; i < count; ++i)
            list.add (value);
        return list;
    }

    // A valid profile as a JSON object, built from the built-in file so each
    // case changes exactly one thing.
    juce::var validProfile()
    {
        return juce::JSON::parse (builtInJson());
    }

    // Success returns a word that is none of the parser's messages, so one string comparison
    // catches both a wrong message and a broken profile that was let through.
    juce::String parseError (const juce::String& json)
    {
        Processor::ProfileData p;
        juce::String error;
        if (Processor::parseProfile (json, p, error))
            return "accepted";
        return error;
    }

    // Goes through JSON text instead of handing over the tree, so an altered profile takes the
    // same path as a file's contents.
    juce::String parseError (const juce::var& root)
    {
        return parseError (juce::JSON::toString (root));
    }
}

TEST (BuiltInProfile, CarriesTheExactBitPatternsOfItsTable)
{
    Processor::ProfileData p;
    juce::String error;
    ASSERT_TRUE (Processor::parseProfile (builtInJson(), p, error)) << error;
    EXPECT_EQ (p.id, "70s-soul");
    EXPECT_EQ (p.name, "70s SOUL");
    EXPECT_EQ (p.records, 15);
    for (int i = 0; i < Processor::numBands; ++i)
    {
        // The bits are compared because the parsed values must equal the table to the last digit;
        // a tolerance would hide a decimal that was rounded on the way.
        EXPECT_EQ (bitsOf (p.bandHz[i]), builtInBandBits[i]) << "band " << i;
        EXPECT_EQ (bitsOf (p.targetDb[i]), bitsOf (builtInTargetDb[i])) << "band " << i;
        EXPECT_EQ (bitsOf (p.targetWidth[i]), bitsOf (builtInTargetWidth[i])) << "band " << i;
    }
    EXPECT_EQ (p.bandHz[0], 25.0f);
    EXPECT_EQ (p.bandHz[27], 12800.0f);
    // Slots beyond the bands in use must read zero, not whatever the storage held before.
    for (int i = Processor::numBands; i < Processor::maxBands; ++i)
        EXPECT_EQ (p.bandHz[i], 0.0f);
}

TEST (BuiltInProfile, BecomesTheProcessorsLayoutAndLabels)
{
    Processor processor;
    EXPECT_TRUE (BuiltInProfile::isValid());
    const auto layout = processor.getBandReport().layout;
    for (int i = 0; i < Processor::numBands; ++i)
        EXPECT_EQ (bitsOf (layout.hz[(size_t) i]), builtInBandBits[i]);
    EXPECT_NEAR (layout.q, 4.3173f, 1.0e-3f);
    EXPECT_EQ (&processor.builtInProfile, &BuiltInProfile::data()); // parsed once, shared
    EXPECT_EQ (processor.getCurrentLabels().kitName, "70s SOUL");
    EXPECT_EQ (processor.getCurrentLabels().kitVersion, "1.0.0");
    EXPECT_EQ (processor.getCurrentLabels().profileId, "70s-soul");
    EXPECT_EQ (processor.getCurrentLabels().profileName, "70s SOUL");
    EXPECT_EQ (processor.getCurrentLabels().records, 15);
    EXPECT_TRUE (processor.getCurrentLabels().kitId.endsWith ("soul-vol-1"));
}

TEST (ParseProfile, BitsWinOverDecimalsAndRoundTripExactly)
{
    // Decimal arrays that disagree with the bit patterns: the bits are used.
    auto root = validProfile();
    // The same root is altered step by step through this test, so the 99 dB decimals stay in it
    // until targetDb is replaced further down.
    root.getDynamicObject()->setProperty ("targetDb", repeated (99.0, 28));
    Processor::ProfileData p;
    juce::String error;
    ASSERT_TRUE (Processor::parseProfile (juce::JSON::toString (root), p, error)) << error;
    EXPECT_EQ (bitsOf (p.targetDb[5]), bitsOf (builtInTargetDb[5]));

    // A value that has no short decimal form survives through its bits only.
    juce::Array<juce::var> bits;
    // All the table's widths are below 1, so nextafter moves each one up by a single float step.
    // The cast to int64 gives juce::var an integer type it can hold and keeps the pattern's
    // unsigned value.
    for (int i = 0; i < 28; ++i)
        bits.add ((juce::int64) bitsOf (std::nextafter (builtInTargetWidth[i], 1.0f)));
    root.getDynamicObject()->setProperty ("targetWidthBits", bits);
    ASSERT_TRUE (Processor::parseProfile (juce::JSON::toString (root), p, error)) << error;
    for (int i = 0; i < 28; ++i)
        EXPECT_EQ (p.targetWidth[i], std::nextafter (builtInTargetWidth[i], 1.0f));

    // Without any bit arrays the decimals are narrowed to float.
    for (auto key : { "bandHzBits", "targetDbBits", "targetWidthBits" })
        root.getDynamicObject()->removeProperty (key);
    root.getDynamicObject()->setProperty ("targetDb", numbers ({ 1.5, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                                                 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28 }));
    ASSERT_TRUE (Processor::parseProfile (juce::JSON::toString (root), p, error)) << error;
    EXPECT_EQ (p.targetDb[0], 1.5f);
    // Band 2 is 39.69 Hz, which a float cannot hold exactly, so this shows that the file's decimal
    // narrows to the very pattern the bit array carried.
    EXPECT_EQ (bitsOf (p.bandHz[2]), builtInBandBits[2]);
}

TEST (ParseProfile, DefaultsForOptionalKeys)
{
    auto root = validProfile();
    for (auto key : { "id", "name", "records" })
        root.getDynamicObject()->removeProperty (key);
    root.getDynamicObject()->setProperty ("scalars", juce::var (new juce::DynamicObject()));
    Processor::ProfileData p;
    // Filled in beforehand to show that a missing key resets the field; a parser that only wrote
    // the keys it found would leave "stale" here.
    p.id = "stale";
    juce::String error;
    ASSERT_TRUE (Processor::parseProfile (juce::JSON::toString (root), p, error)) << error;
    EXPECT_EQ (p.id, "");
    EXPECT_EQ (p.name, "");
    EXPECT_EQ (p.records, 0);
}

// Each broken profile gives exactly its message, in the parser's check order.
TEST (ParseProfile, RefusesBrokenFilesWithTheirMessage)
{
    const juce::String notProfile = "not a profile file";
    const juce::String format = "unsupported profile format";
    const juce::String bands = "a profile needs 28 bands";
    const juce::String arrays = "a profile array is missing or the wrong length";
    const juce::String range = "a profile value is out of range";

    // One way to spoil a valid profile: change edits the root object in place, and what names the
    // case when the check fails.
    struct Case
    {
        const char* what;
        std::function<void (juce::DynamicObject&)> change;
        juce::String expected;
    };

    // Cases that spoil a decimal array also remove its bit array, since the bits win while they
    // are present. Wrong bits are refused even beside good decimals, so there is no falling back.
    // 1.0e39 is a valid double but lies above the largest float, about 3.4e38.
    const Case cases[] = {
        { "format 2", [] (auto& o) { o.setProperty ("format", 2); }, format },
        { "format missing", [] (auto& o) { o.removeProperty ("format"); }, format },
        { "format text", [] (auto& o) { o.setProperty ("format", "one"); }, format },
        { "27 bands", [] (auto& o) { o.setProperty ("bands", 27); }, bands },
        { "bands missing", [] (auto& o) { o.removeProperty ("bands"); }, bands },
        { "27 targetDbBits beside a correct targetDb",
          [] (auto& o) { o.setProperty ("targetDbBits", repeated ((juce::int64) bitsOf (1.0f), 27)); }, arrays },
        { "29 bandHz without bits",
          [] (auto& o) { o.removeProperty ("bandHzBits"); o.setProperty ("bandHz", repeated (100.0, 29)); }, arrays },
        { "targetWidth missing",
          [] (auto& o) { o.removeProperty ("targetWidth"); o.removeProperty ("targetWidthBits"); }, arrays },
        { "array is a string",
          [] (auto& o) { o.removeProperty ("targetDbBits"); o.setProperty ("targetDb", "[1,2,3]"); }, arrays },
        { "huge array",
          [] (auto& o) { o.setProperty ("bandHzBits", repeated (1, 100000)); }, arrays },
        { "equal neighbouring frequencies",
          [] (auto& o) {
              auto bits = o.getProperty ("bandHzBits").clone();
              // Bands 3 and 4 both become 50 Hz: frequencies must rise strictly, so a repeat is
              // refused as well as a fall.
              bits.getArray()->set (4, bits[3]);
              o.setProperty ("bandHzBits", bits);
          }, range },
        { "falling frequencies",
          [] (auto& o) {
              auto bits = o.getProperty ("bandHzBits").clone();
              // Band 0 becomes 12800 Hz, above the 31.5 Hz of band 1, so the order breaks at the
              // very first pair.
              bits.getArray()->set (0, bits[27]);
              o.setProperty ("bandHzBits", bits);
          }, range },
        { "zero frequency",
          [] (auto& o) {
              auto bits = o.getProperty ("bandHzBits").clone();
              // The pattern 0 is 0.0f. It still lies below band 1, so the rising order holds and
              // only a check for positive values can refuse it.
              bits.getArray()->set (0, 0);
              o.setProperty ("bandHzBits", bits);
          }, range },
        { "negative frequency",
          [] (auto& o) {
              auto bits = o.getProperty ("bandHzBits").clone();
              // -25 Hz also keeps the rising order. Its pattern is 3251109888, too large for a
              // 32-bit signed integer, hence the int64.
              bits.getArray()->set (0, (juce::int64) bitsOf (-25.0f));
              o.setProperty ("bandHzBits", bits);
          }, range },
        { "NaN target",
          [] (auto& o) {
              auto bits = o.getProperty ("targetDbBits").clone();
              // A quiet NaN, which JSON has no number for, so it can only arrive through the bits.
              // Ordered comparisons with NaN are false, so a test such as "value > limit" alone
              // would let it pass.
              bits.getArray()->set (10, (juce::int64) 0x7fc00000);
              o.setProperty ("targetDbBits", bits);
          }, range },
        { "infinite width",
          [] (auto& o) {
              auto bits = o.getProperty ("targetWidthBits").clone();
              // Positive infinity in the last band, so the range check has to reach the end of the
              // array.
              bits.getArray()->set (27, (juce::int64) 0x7f800000);
              o.setProperty ("targetWidthBits", bits);
          }, range },
        { "decimal too large for float",
          [] (auto& o) { o.removeProperty ("targetDbBits"); o.setProperty ("targetDb", repeated (1.0e39, 28)); }, range },
    };

    for (const auto& c : cases)
    {
        // Parsed afresh for each case, so one case's damage cannot carry over into the next.
        auto root = validProfile().clone();
        c.change (*root.getDynamicObject());
        EXPECT_EQ (parseError (root), c.expected) << c.what;
    }
}

TEST (ParseProfile, RefusesTextThatIsNotAProfileObject)
{
    // Some of these are valid JSON without being an object, such as 28 and null. The very deep
    // nesting must end in the ordinary message too, although a parser that recurses once per
    // bracket could run out of stack on it.
    const juce::String texts[] = {
        "", "   ", "[]", "28", "\"profile\"", "null", "{", "{\"format\": 1,", "\xff\xfe{}",
        juce::String::repeatedString ("[", 200000), juce::String::repeatedString ("{\"a\":", 100000),
        // A single-quoted string holding a double quote must not hide the nesting.
        "{\"format\": 1, \"x\": ['\"', " + juce::String::repeatedString ("[", 200000),
    };
    // Only the first 20 characters go into the failure message, as some of these texts are
    // hundreds of thousands of characters long.
    for (const auto& text : texts)
        EXPECT_EQ (parseError (text), "not a profile file") << text.substring (0, 20);
}

TEST (SelectProfile, ChangesOnlyTargetsAndLabelsWithoutASource)
{
    Processor processor;
    Processor::ProfileData other;
    juce::String error;
    ASSERT_TRUE (Processor::parseProfile (builtInJson(), other, error));
    for (int i = 0; i < Processor::numBands; ++i)
    {
        // A ramp makes the expected mean easy to work out: bands 9 to 21 hold 9 to 21, whose mean
        // is 15, so band 9 must report 9 - 15 = -6 dB.
        other.targetDb[i] = (float) i;
        other.targetWidth[i] = 0.0f;
    }
    const auto before = processor.getBandReport();

    // These differ from the id and name inside the parsed data, so the checks below show that the
    // labels shown come from this argument.
    Processor::ProfileLabels labels { "com.example.kit", "KIT", "2.0.0", "p1", "P ONE", 7 };
    // Set by hand so that the check below proves a successful selection clears it.
    processor.profileMissing = true;
    ASSERT_TRUE (processor.selectProfile (other, labels, error)) << error;

    EXPECT_EQ (processor.getCurrentLabels().kitId, "com.example.kit");
    EXPECT_EQ (processor.getCurrentLabels().profileName, "P ONE");
    EXPECT_EQ (processor.getCurrentLabels().records, 7);
    EXPECT_FALSE (processor.profileMissing);
    const auto after = processor.getBandReport();
    EXPECT_EQ (after.layout.q, before.layout.q);
    // Targets are taken relative to their mean over 200 Hz to 4 kHz (bands 9 to 21).
    EXPECT_FLOAT_EQ (after.targetDb[9], 9.0f - 15.0f);
    // The profile's width was 0; the report gives 0.01 in its place, so a target width of zero
    // does not come through.
    EXPECT_FLOAT_EQ (after.targetWidth[3], 0.01f);
    EXPECT_EQ (after.gains.tone, before.gains.tone);
    EXPECT_EQ (after.gains.width, before.gains.width);

    // Nothing was handed to the audio thread.
    processor.prepareToPlay (44100.0, 512);
    // A block has to run before the flag is read, so that the processor has had its chance to take
    // up a correction.
    EngineTestSupport::playSilentBlock (processor);
    EXPECT_FALSE (processor.correctionActive.load());
}

TEST (SelectProfile, RefusedWhileBusyOrForOtherBands)
{
    Processor processor;
    Processor::ProfileData profile;
    juce::String error;
    ASSERT_TRUE (Processor::parseProfile (builtInJson(), profile, error));
    const Processor::ProfileLabels labels { "k", "K", "1", "p", "P", 1 };

    processor.startLearn();
    ASSERT_EQ (processor.learnState.load(), LearnState::listening);
    EXPECT_FALSE (processor.selectProfile (profile, labels, error));
    EXPECT_EQ (error, "busy learning or analyzing");
    processor.cancelLearn();

    // Sets the source state directly, as no learning is under way now: either kind of work alone
    // must block a selection, with the same message.
    processor.sourceState = SourceState::analysing;
    EXPECT_FALSE (processor.selectProfile (profile, labels, error));
    EXPECT_EQ (error, "busy learning or analyzing");
    processor.sourceState = SourceState::none;

    auto shifted = profile;
    // One float step above 12800 Hz is about 0.001 Hz more. The order still rises, so only an
    // exact comparison of the bands can refuse this profile.
    shifted.bandHz[27] = floatOf (bitsOf (shifted.bandHz[27]) + 1);
    const float targetBefore = processor.getBandReport().targetDb[0];
    EXPECT_FALSE (processor.selectProfile (shifted, labels, error));
    EXPECT_EQ (error, "this profile uses different bands");
    // A refused selection must leave the processor as it was; had the labels been stored before
    // the check, the kit id would now be "k".
    EXPECT_EQ (processor.getCurrentLabels().kitId, processor.builtInLabels.kitId);
    EXPECT_EQ (processor.getBandReport().targetDb[0], targetBefore);
    EXPECT_FALSE (processor.hasSameBands (shifted));
    EXPECT_TRUE (processor.hasSameBands (profile));
}
