#pragma once

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

// Signs and verifies a kit's manifest bytes: a plain RSA signature over a
// padded SHA-256 digest, carried as one hexadecimal number in "manifest.sig".
class KitSignature
{
public:
    // The signature text for "manifest.sig", or empty when the key cannot sign.
    static juce::String sign (const juce::MemoryBlock& message, const juce::RSAKey& privateKey);

    static bool verify (const juce::MemoryBlock& message, const juce::String& signatureText,
                        const juce::RSAKey& publicKey);

    static juce::RSAKey officialPublicKey();

    // False when the build carries no usable key text; installation then refuses every kit.
    static bool hasOfficialKey();

    // True when the text could be a key at all (it holds the exponent/modulus separator).
    static bool isKeyText (const juce::String& keyText);
};
