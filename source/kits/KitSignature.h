#pragma once

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

// Signs and verifies a kit's manifest bytes: a plain RSA signature over a
// padded SHA-256 digest, carried as one hexadecimal number in "manifest.sig".
class KitSignature
{
public:
    // What a manifest's signature makes of its kit in this build. A build
    // trusts one key: a release build calls what it signs official, a
    // development build (whose key anyone can sign with) a development kit.
    enum class Trust
    {
        untrusted,   // unsigned, a bad signature, or another key's
        official,
        development
    };

    // The one trust decision of the plug-in, the tool and the library.
    static Trust trustOf (const juce::MemoryBlock& manifest, const juce::String& signatureText);

    // True when this build trusts the development key.
    static bool isDevelopmentBuild();

    // The signature text for "manifest.sig", or empty when the key cannot sign.
    static juce::String sign (const juce::MemoryBlock& message, const juce::RSAKey& privateKey);

    static bool verify (const juce::MemoryBlock& message, const juce::String& signatureText,
                        const juce::RSAKey& publicKey);

    // The one key this build trusts (the development key in a development build).
    static juce::RSAKey officialPublicKey();

    // False when the build carries no usable key text; installation then refuses every kit.
    static bool hasOfficialKey();

    // True when the text could be a key at all (it holds the exponent/modulus separator).
    static bool isKeyText (const juce::String& keyText);
};
