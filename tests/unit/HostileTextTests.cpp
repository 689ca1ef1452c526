// Text from outside that is not what it claims: malformed UTF-8, JSON that
// nests without end or holds integers past 64 bits, saved states that end in
// the middle of a character.
#include "KitTestSupport.h"
#include "ToolRunner.h"

#include "engine/JsonLimits.h"
#include "engine/StateXml.h"
#include "engine/TextBytes.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
    juce::MemoryBlock bytesOf (const std::string& s) { return { s.data(), s.size() }; }
}

TEST (TextBytes, AcceptsOnlyWellFormedUtf8WithoutZeroBytes)
{
    struct Case { std::string bytes; bool valid; };
    const Case cases[] = {
        { "{\"a\": 1}", true },
        { "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8e\xb5", true },
        { "\xf4\x8f\xbf\xbf", true },            // U+10FFFF, the last code point
        { "{\xff", false },                      // a byte that never begins a character
        { "{\xc3", false },                      // a lead byte at the very end
        { "\xe2\x80", false },                   // a sequence cut short
        { "\xc0\xaf", false },                   // overlong '/'
        { "\xe0\x80\xaf", false },               // overlong again
        { "\xed\xa0\x80", false },               // a UTF-16 surrogate
        { "\xf4\x90\x80\x80", false },           // above U+10FFFF
        { "\x80", false },                       // a continuation byte alone
        { std::string ("a\0b", 3), false },      // a zero byte would cut the text short
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (TextBytes::isUtf8 (c.bytes.data(), c.bytes.size()), c.valid) << juce::String::toHexString (c.bytes.data(), (int) c.bytes.size());
        EXPECT_EQ (TextBytes::toText (bytesOf (c.bytes)).isNotEmpty(), c.valid);
    }
}

TEST (JsonLimits, RefusesNumbersThatWouldOverflowTheParser)
{
    struct Case { const char* text; bool parses; };
    const Case cases[] = {
        { "[9223372036854775807]", true },
        { "[-9223372036854775807]", true },
        { "[9223372036854775808]", false },
        { "[-9223372036854775808]", false },
        { "[18446744073709551617]", false },      // wraps to 1 in a 64-bit accumulator
        { "[- 99999999999999999999]", false },
        { "[99999999999999999999.5]", false },    // the integer part is accumulated first
        { "[0.99999999999999999999]", true },     // fraction digits are read as a double
        { "[1e400]", true },                      // exponents are read into an int:
        { "[1E-00000000000000099999]", true },    // up to five digits pass
        { "[1e4444444444]", false },              // more would overflow it
        { "[1E-99999999999999999999]", false },
        { "[\"99999999999999999999\"]", true },   // digits in a string are text
        { "['99999999999999999999']", true },
        { "[00000000000000000000000000000001]", true },
        // After a minus sign the parser takes the next character as a digit,
        // whatever it is: "J" counts 26, and the zeros after it overflow.
        { "[- \n J0000000000000000000000]", false },
        { "[-J]", false },
        { "[-]", false },
        { "[1e-5, -0.5, - 7]", true },
    };
    for (const auto& c : cases)
    {
        const auto parsed = JsonLimits::parseBounded (juce::String (c.text));
        EXPECT_EQ (parsed.isArray(), c.parses) << c.text;
        EXPECT_EQ (JsonLimits::parseBounded (c.text, std::strlen (c.text)).isArray(), c.parses) << c.text;
    }

    // A manifest whose format wraps onto the one this build reads.
    KitLibrary::Manifest manifest;
    juce::String error;
    EXPECT_FALSE (KitLibrary::parseManifest ("{\"format\": 18446744073709551617}", manifest, error));
    EXPECT_EQ (error, "the manifest isn't readable");
}

TEST (JsonLimits, ScansBytesSoMalformedTextNeverReachesTheParser)
{
    for (const std::string& bytes : { std::string ("{\xff"), std::string ("{\"id\": \"\xc3"), std::string ("[\xed\xa0\x80]") })
        EXPECT_TRUE (JsonLimits::parseBounded (bytes.data(), bytes.size()).isVoid());

    const std::string deep (200000, '[');
    EXPECT_TRUE (JsonLimits::exceedsLimits (deep.data(), deep.size()));
    EXPECT_TRUE (JsonLimits::parseBounded (deep.data(), deep.size()).isVoid());
}

// A leftover folder of an interrupted update is read on every scan of the
// kit root, before any signature: its manifest must be read safely.
TEST (JsonLimits, LeftoverManifestEndingInALeadByteIsDiscarded)
{
    KitTest::TempFolder temp;
    const auto leftover = temp / ".replacing-0123";
    leftover.createDirectory();
    const std::string manifest = "{\xff";
    leftover.getChildFile ("manifest.json").replaceWithData (manifest.data(), manifest.size());

    juce::SharedResourcePointer<KitLibrary> library;
    library->setRoot (temp.get());
    EXPECT_TRUE (library->getKits().empty());
    EXPECT_FALSE (leftover.exists());
    library->setRoot (KitLibrary::defaultRoot());
}

TEST (StateXml, StateEndingInsideACharacterIsRefused)
{
    // "<PARAMETERS></" and bytes that each announce a three-byte character.
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    const std::string text = std::string ("<PARAMETERS></") + std::string (6, '\xe9');
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    const auto block = out.getMemoryBlock();

    EXPECT_EQ (StateXml::read (block.getData(), (int) block.getSize()), nullptr);

    VellmoorAudioProcessor p;
    const auto before = p.parameters.copyState().toXmlString();
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (p.parameters.copyState().toXmlString(), before);
}

TEST (KitTool, PackRefusesAManifestThatNestsWithoutEnd)
{
    KitTest::TempFolder temp;
    const auto folder = temp / "kit";
    folder.createDirectory();
    folder.getChildFile ("manifest.json").replaceWithText (juce::String::repeatedString ("[", 200000));
    const auto key = juce::File (SOLIVAN_SOURCE_DIR).getChildFile ("tests/keys/test.private");

    const auto run = ToolRunner::runTool ({ "kit", "pack", folder.getFullPathName(), (temp / "out.vkit").getFullPathName(),
                                            "--key", key.getFullPathName() });
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("no readable manifest.json")) << run.output;
    EXPECT_FALSE ((temp / "out.vkit").exists());
}

TEST (KitTool, ListRefusesARootThatIsNotAFolder)
{
    KitTest::TempFolder temp;
    (temp / "file").replaceWithText ("x");
    // (A root that does not exist yet is a fresh install's: it lists no kits.)
    const auto root = temp / "file";
    const auto run = ToolRunner::runTool ({ "kit", "list", "--root", root.getFullPathName() });
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.startsWith ("cannot list kits: " + root.getFullPathName())) << run.output;
}

// Numbers that are not exact integers never reach a conversion to an integer
// (undefined for infinities and values past 64 bits): bit patterns must be
// integers, and a refused profile leaves the one passed in untouched.
TEST (ProfileNumbers, BitPatternsMustBeExactIntegers)
{
    const auto valid = juce::JSON::parse (KitTest::builtInProfileText());
    ASSERT_TRUE (valid.isObject());
    juce::String error;

    for (const auto* bad : { "1.5", "1e400", "-1e400", "9.3e18" })
    {
        auto copy = juce::JSON::parse (KitTest::builtInProfileText());
        auto* bits = copy.getProperty ("targetDbBits", {}).getArray();
        ASSERT_NE (bits, nullptr);
        bits->set (3, juce::JSON::parse (juce::String ("[") + bad + "]")[0]);

        VellmoorAudioProcessor::ProfileData out;
        out.id = "untouched";
        EXPECT_FALSE (VellmoorAudioProcessor::parseProfile (juce::JSON::toString (copy), out, error)) << bad;
        EXPECT_EQ (out.id, "untouched") << bad;
    }

    auto huge = juce::JSON::parse (KitTest::builtInProfileText());
    huge.getDynamicObject()->setProperty ("format", 1.0e300);
    VellmoorAudioProcessor::ProfileData out;
    EXPECT_FALSE (VellmoorAudioProcessor::parseProfile (juce::JSON::toString (huge), out, error));
    EXPECT_EQ (error, "unsupported profile format");
}

// Integer fields take JSON integers and nothing that merely reads as one:
// JUCE turns the text "1e4294967296" into 1 through an overflowing exponent,
// and a fraction or exponent form is no integer either.
TEST (JsonIntegers, IntegerFieldsOfProfilesAndManifestsTakeIntegerLiteralsOnly)
{
    const auto withField = [] (const juce::String& json, const char* key, const juce::String& literal, bool inProfile)
    {
        auto root = juce::JSON::parse (json);
        auto target = inProfile ? root.getProperty ("profiles", {})[0] : root;
        target.getDynamicObject()->setProperty (key, juce::JSON::parse ("[" + literal + "]")[0]);
        return juce::JSON::toString (root);
    };
    const juce::String notIntegers[] = { "\"1e4294967296\"", "\"1\"", "1.0", "1e0", "4294967297", "true", "[1]" };

    const auto profile = KitTest::builtInProfileText();
    const auto kit = KitTest::Kit::make ("com.test.kit", "Test Kit", "1.0", 1);
    const auto manifest = TextBytes::toText (kit.manifestBytes());
    VellmoorAudioProcessor::ProfileData data;
    KitLibrary::Manifest parsed;
    juce::String error;
    ASSERT_TRUE (VellmoorAudioProcessor::parseProfile (withField (profile, "records", "3", false), data, error)) << error;
    EXPECT_EQ (data.records, 3);
    ASSERT_TRUE (KitLibrary::parseManifest (withField (manifest, "records", "3", true), parsed, error)) << error;

    for (const auto& literal : notIntegers)
    {
        SCOPED_TRACE (literal);
        for (const auto* key : { "format", "bands", "records" })
            EXPECT_FALSE (VellmoorAudioProcessor::parseProfile (withField (profile, key, literal, false), data, error)) << key;
        EXPECT_FALSE (KitLibrary::parseManifest (withField (manifest, "format", literal, false), parsed, error));
        for (const auto* key : { "bands", "records" })
            EXPECT_FALSE (KitLibrary::parseManifest (withField (manifest, key, literal, true), parsed, error)) << key;
    }
}
