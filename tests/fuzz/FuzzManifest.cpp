// A kit's manifest.json, read from archives and from the kit root before any signature check.
#include "FuzzSupport.h"

#include "engine/TextBytes.h"
#include "kits/KitManifest.h"

// Parses the same text into two separate manifests and requires the same verdict from both. A
// refusal must carry a message and leave the id, profiles and files empty; an accepted manifest
// must have a safe id, a name, a version and at least one profile.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = TextBytes::toText (data, size);
    KitManifest manifest, again;
    const auto outcome = manifest.parse (text);
    const auto outcomeAgain = again.parse (text);
    FUZZ_CHECK (outcome.status == outcomeAgain.status);
    if (! outcome.accepted())
    {
        FUZZ_CHECK (outcome.message.isNotEmpty() && outcome.message == outcomeAgain.message);
        FUZZ_CHECK (manifest.getId().isEmpty() && manifest.getProfiles().empty() && manifest.getFiles().empty());
        return 0;
    }

    FUZZ_CHECK (KitManifest::isSafeId (manifest.getId()));
    FUZZ_CHECK (manifest.getName().isNotEmpty() && manifest.getVersion().isNotEmpty() && ! manifest.getProfiles().empty());
    FUZZ_CHECK (manifest.getId() == again.getId() && manifest.getFiles() == again.getFiles()
                && manifest.getProfiles().size() == again.getProfiles().size());
    // Every profile's data and art must be listed among the manifest's files.
    for (const auto& p : manifest.getProfiles())
        FUZZ_CHECK (manifest.getFiles().count (p.data) == 1 && manifest.getFiles().count (p.art) == 1);
    return 0;
}
