// manifest.sig against the manifest it signs: the first line is the
// signature text, the rest the signed bytes.
#include "FuzzSupport.h"

#include "engine/TextBytes.h"
#include "kits/KitSignature.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    size_t split = 0;
    while (split < size && data[split] != '\n')
        ++split;
    const auto signature = TextBytes::toText (data, split);
    const auto rest = split < size ? split + 1 : size;
    juce::MemoryBlock message (data + rest, size - rest);

    const auto key = KitSignature::officialPublicKey();
    const auto verified = KitSignature::verify (message, signature, key);
    FUZZ_CHECK (verified == KitSignature::verify (message, signature, key));

    // A verified signature covers every byte: changing one breaks it.
    if (verified && message.getSize() > 0)
    {
        static_cast<char*> (message.getData())[message.getSize() / 2] ^= 0x01;
        FUZZ_CHECK (! KitSignature::verify (message, signature, key));
    }
    return 0;
}
