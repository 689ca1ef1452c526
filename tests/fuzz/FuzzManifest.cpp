// A kit's manifest.json, read from archives and from the kit root before any signature check.
#include "FuzzSupport.h"

#include "engine/TextBytes.h"
#include "kits/KitLibrary.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = TextBytes::toText (data, size);
    KitLibrary::Manifest manifest, again;
    juce::String error, errorAgain;
    const auto accepted = KitLibrary::parseManifest (text, manifest, error);
    FUZZ_CHECK (accepted == KitLibrary::parseManifest (text, again, errorAgain));
    if (! accepted)
    {
        FUZZ_CHECK (error.isNotEmpty() && error == errorAgain);
        return 0;
    }

    FUZZ_CHECK (KitLibrary::isSafeId (manifest.id));
    FUZZ_CHECK (manifest.name.isNotEmpty() && manifest.version.isNotEmpty() && ! manifest.profiles.empty());
    FUZZ_CHECK (manifest.id == again.id && manifest.files == again.files && manifest.profiles.size() == again.profiles.size());
    for (const auto& p : manifest.profiles)
        FUZZ_CHECK (manifest.files.count (p.data) == 1 && manifest.files.count (p.art) == 1);
    return 0;
}
