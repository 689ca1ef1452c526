#include "KitSignature.h"
#include "KitPublicKey.h"

namespace
{
    // Twelve printable bytes that tie a signature to the kit format, so a
    // signature made by the same key for some other purpose never verifies here.
    constexpr char signatureLabel[] = "SOLIVAN-KIT1";
    constexpr int labelSize = 12;
    constexpr int digestSize = 32;
    constexpr int minimumModulusBytes = digestSize + 24;

    static_assert (sizeof (signatureLabel) == labelSize + 1, "the label is exactly twelve bytes");

    juce::BigInteger modulusOf (const juce::RSAKey& key)
    {
        const auto parts = juce::StringArray::fromTokens (key.toString(), ",", {});
        juce::BigInteger n;
        if (parts.size() == 2)
            n.parseString (parts[1], 16);
        return n;
    }

    int modulusBytes (const juce::BigInteger& modulus)
    {
        return (modulus.getHighestBit() + 8) / 8;
    }

    // The number of hexadecimal digits a value below the modulus can have.
    int modulusHexDigits (const juce::BigInteger& modulus)
    {
        return (modulus.getHighestBit() + 4) / 4;
    }

    juce::BigInteger encodedDigest (const juce::MemoryBlock& message, const juce::BigInteger& modulus)
    {
        const auto k = modulusBytes (modulus);
        if (k < minimumModulusBytes)
            return {};

        juce::HeapBlock<juce::uint8> block ((size_t) k);
        std::fill (block.get(), block.get() + k, (juce::uint8) 0xff);
        block[0] = 0x00;
        block[1] = 0x01;
        block[k - 45] = 0x00;
        std::memcpy (block.get() + (k - 44), signatureLabel, (size_t) labelSize);

        const juce::SHA256 sha (message);
        const auto digest = sha.getRawData();
        std::memcpy (block.get() + (k - digestSize), digest.getData(), (size_t) digestSize);

        // BigInteger loads little-endian; the block is big-endian.
        juce::MemoryBlock reversed ((size_t) k);
        auto* out = static_cast<juce::uint8*> (reversed.getData());
        for (int i = 0; i < k; ++i)
            out[i] = block[k - 1 - i];

        juce::BigInteger value;
        value.loadFromMemoryBlock (reversed);
        return value;
    }

    bool isHexDigits (const juce::String& text)
    {
        return text.containsOnly ("0123456789abcdefABCDEF");
    }
}

juce::String KitSignature::sign (const juce::MemoryBlock& message, const juce::RSAKey& privateKey)
{
    const auto n = modulusOf (privateKey);
    auto value = encodedDigest (message, n);
    if (value.isZero() || ! privateKey.applyToValue (value))
        return {};
    return value.toString (16, 1).toLowerCase();
}

bool KitSignature::verify (const juce::MemoryBlock& message, const juce::String& signatureText,
                           const juce::RSAKey& publicKey)
{
    const auto n = modulusOf (publicKey);
    const auto s = signatureText.trim();

    if (! publicKey.isValid() || n.isZero() || s.isEmpty() || ! isHexDigits (s))
        return false;

    // BigInteger::parseString is quadratic in the length, so a text longer
    // than any value below the modulus is refused before it is parsed.
    if (s.length() > modulusHexDigits (n))
        return false;

    juce::BigInteger v;
    v.parseString (s, 16);
    if (v.isZero() || v.compareAbsolute (n) >= 0)
        return false;

    if (! publicKey.applyToValue (v))
        return false;

    const auto expected = encodedDigest (message, n);
    if (expected.isZero())
        return false;

    return v == expected;
}

juce::RSAKey KitSignature::officialPublicKey()
{
    // juce::RSAKey asserts on text without the separator; such a build has no key.
    const juce::String text (KitPublicKey::key);
    return isKeyText (text) ? juce::RSAKey (text) : juce::RSAKey();
}

bool KitSignature::hasOfficialKey()
{
    return isKeyText (juce::String (KitPublicKey::key));
}

bool KitSignature::isKeyText (const juce::String& keyText)
{
    return keyText.containsChar (',');
}

KitSignature::Trust KitSignature::trustOf (const juce::MemoryBlock& manifest, const juce::String& signatureText)
{
    if (! hasOfficialKey() || ! verify (manifest, signatureText, officialPublicKey()))
        return Trust::untrusted;
    return isDevelopmentBuild() ? Trust::development : Trust::official;
}

bool KitSignature::isDevelopmentBuild()
{
    return KitPublicKey::isDevelopmentKey;
}
