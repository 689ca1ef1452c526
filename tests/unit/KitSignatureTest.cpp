/*
 * Signs messages with the test private key and checks which combinations of message, signature
 * text and public key the verifier accepts. The tests share one small JSON text and read their
 * keys through KitTest, then vary the message bytes, the spelling of the signature or the key.
 * Several edge cases are computed from the RSA modulus, which is cut out of the key's own text.
 * The last test ties the key compiled into this build to the test key file.
 */
#include "KitTestSupport.h"

#include "kits/KitPublicKey.h"
#include "kits/KitSignature.h"

#include <gtest/gtest.h>

namespace
{
    const juce::MemoryBlock message = KitTest::textBytes ("{\n  \"format\": 1,\n  \"id\": \"kit\"\n}\n");

    // JUCE writes a key as two hexadecimal numbers with a comma between them, the modulus second.
    // A text without a comma gives an empty string here.
    juce::String modulusHex (const juce::RSAKey& key)
    {
        return key.toString().fromFirstOccurrenceOf (",", false, false);
    }
}

TEST (KitSignature, SignedMessagesVerifyWithTheMatchingKeyOnly)
{
    const auto privateKey = KitTest::testPrivateKey();
    const auto publicKey = KitTest::testPublicKey();
    ASSERT_TRUE (publicKey.isValid());

    // The empty message and the one of 100000 bytes show that the length of the signature does not
    // grow with the message.
    for (const auto& m : { message, juce::MemoryBlock(), KitTest::textBytes (juce::String::repeatedString ("x", 100000)) })
    {
        const auto signature = KitSignature::sign (m, privateKey);
        ASSERT_TRUE (signature.isNotEmpty());
        EXPECT_EQ (signature, signature.toLowerCase());
        // The text has no leading zeros, so it can be shorter than 512 digits, the full width of a
        // 2048-bit modulus (2048 / 4).
        EXPECT_FALSE (signature.startsWith ("0"));
        EXPECT_LE (signature.length(), 512);
        EXPECT_TRUE (KitSignature::verify (m, signature, publicKey));
    }

    // The development key built into the plug-in does not accept test signatures.
    const juce::RSAKey devKey (juce::File (SOLIVAN_SOURCE_DIR).getChildFile ("keys/dev.public").loadFileAsString().trim());
    // An unreadable key file would make verify return false as well, and the next check would then
    // pass for the wrong reason.
    ASSERT_TRUE (devKey.isValid());
    EXPECT_FALSE (KitSignature::verify (message, KitSignature::sign (message, privateKey), devKey));
}

TEST (KitSignature, AcceptsCaseAndSurroundingWhiteSpaceButNothingElse)
{
    const auto publicKey = KitTest::testPublicKey();
    const auto s = KitSignature::sign (message, KitTest::testPrivateKey());

    // Dropping the first digit or appending a zero gives another number. The last case sets digit
    // 10 to 'a', or to 'b' where it already is 'a', so the text differs whatever the signature is.
    const struct { juce::String text; bool accepted; } cases[] = {
        { s + "\n", true },
        { "  " + s + "\r\n", true },
        { s.toUpperCase(), true },
        { "0x" + s, false },
        { s.substring (0, 100) + " " + s.substring (100), false },
        { "", false },
        { " \n", false },
        { s.substring (1), false },
        { s + "0", false },
        { "0", false },
        { s.replaceSection (10, 1, s[10] == 'a' ? "b" : "a"), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KitSignature::verify (message, c.text, publicKey), c.accepted) << c.text;
}

TEST (KitSignature, AnyChangeToTheMessageFails)
{
    const auto publicKey = KitTest::testPublicKey();
    const auto s = KitSignature::sign (message, KitTest::testPrivateKey());

    // Each round starts from a fresh copy and flips the lowest bit of one byte, so exactly one
    // byte differs.
    for (size_t i = 0; i < message.getSize(); i += 7)
    {
        auto changed = message;
        static_cast<char*> (changed.getData())[i] ^= 0x01;
        EXPECT_FALSE (KitSignature::verify (changed, s, publicKey)) << "byte " << i;
    }

    // Reformatting the same JSON is a change too.
    const auto reformatted = KitTest::textBytes (juce::JSON::toString (juce::JSON::parse (message.toString()), true));
    // Printed on one line, the JSON holds the same values in other bytes, and the signature covers
    // the bytes.
    EXPECT_FALSE (KitSignature::verify (reformatted, s, publicKey));
}

TEST (KitSignature, ValuesAtOrAboveTheModulusFail)
{
    const auto publicKey = KitTest::testPublicKey();
    const auto n = modulusHex (publicKey);
    ASSERT_EQ (n.length(), 512);

    juce::BigInteger modulus;
    modulus.parseString (n, 16);
    auto above = modulus;
    above += 1;

    // The values are n, n + 1 and n with its first digit set to f, which is at least n. The last
    // has 512 digits like n itself, so its length cannot be what refuses it.
    EXPECT_FALSE (KitSignature::verify (message, n, publicKey));
    EXPECT_FALSE (KitSignature::verify (message, above.toString (16), publicKey));
    EXPECT_FALSE (KitSignature::verify (message, "f" + n.substring (1), publicKey));
}

TEST (KitSignature, OverlongTextIsRefusedBeforeParsing)
{
    // Parsing a hexadecimal text is quadratic in its length: one mebibyte of
    // digits would run for minutes if it reached the parser.
    const auto publicKey = KitTest::testPublicKey();
    const auto s = KitSignature::sign (message, KitTest::testPrivateKey());
    // The padding leaves the number equal to the valid signature, so only the length of the text
    // can refuse it.
    const auto padded = juce::String::repeatedString ("0", 1 << 20) + s;
    EXPECT_FALSE (KitSignature::verify (message, padded, publicKey));
    // Leading zeros within the modulus's length are still the same number.
    EXPECT_TRUE (KitSignature::verify (message, juce::String::repeatedString ("0", 512 - s.length()) + s, publicKey));
}

TEST (KitSignature, KeysWithoutModulusOrTooShortCannotSignOrVerify)
{
    const auto s = KitSignature::sign (message, KitTest::testPrivateKey());

    EXPECT_FALSE (KitSignature::isKeyText (""));
    EXPECT_FALSE (KitSignature::isKeyText ("placeholder"));
    EXPECT_TRUE (KitSignature::isKeyText (KitTest::testPublicKey().toString()));
    // A key text without a comma sets no modulus: verify then answers false and sign answers an
    // empty text.
    EXPECT_FALSE (KitSignature::verify (message, s, juce::RSAKey ("11")));
    EXPECT_EQ (KitSignature::sign (message, juce::RSAKey ("11")), "");

    // A 440-bit modulus is 55 bytes: one short of the digest block.
    juce::RSAKey shortPublic, shortPrivate;
    juce::RSAKey::createKeyPair (shortPublic, shortPrivate, 440);
    juce::BigInteger n;
    n.parseString (modulusHex (shortPublic), 16);
    // Rounds the bit count up to whole bytes. The highest set bit of a 440-bit number is bit 439,
    // and (439 + 8) / 8 is 55.
    ASSERT_LT ((n.getHighestBit() + 8) / 8, 56);
    EXPECT_EQ (KitSignature::sign (message, shortPrivate), "");
    EXPECT_FALSE (KitSignature::verify (message, "1234", shortPublic));

    // 512 bits are 64 bytes, enough for the block, so the same round trip succeeds and the
    // refusals above come from the size.
    juce::RSAKey longPublic, longPrivate;
    juce::RSAKey::createKeyPair (longPublic, longPrivate, 512);
    EXPECT_TRUE (KitSignature::verify (message, KitSignature::sign (message, longPrivate), longPublic));
}

TEST (KitSignature, TheTestBuildTrustsTheTestKey)
{
    // The key is compared as parsed numbers and as text, so a constant that spells the same
    // numbers differently fails too.
    EXPECT_TRUE (KitSignature::hasOfficialKey());
    EXPECT_EQ (KitSignature::officialPublicKey(), KitTest::testPublicKey());
    EXPECT_EQ (juce::String (KitPublicKey::key), KitTest::testPublicKey().toString());
}
