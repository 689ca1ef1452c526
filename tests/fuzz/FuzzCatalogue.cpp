// The store's catalogue.json from the network or the cache.
#include "FuzzSupport.h"

#include "engine/TextBytes.h"
#include "kits/StoreCatalogue.h"
#include "kits/StoreUrl.h"

// Parses the input as a catalogue and checks that a refusal leaves no kits, while an accepted one
// keeps to the count limits and has only empty or valid cover and page addresses. A second parse
// must accept the same text with as many kits.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = TextBytes::toText (data, size);
    // Starts with one kit, so the check after a refusal proves that parse empties the list.
    std::vector<StoreCatalogue::Kit> kits { StoreCatalogue::Kit() };
    const auto accepted = StoreCatalogue::parse (text, kits);
    if (! accepted)
    {
        FUZZ_CHECK (kits.empty());
        return 0;
    }

    FUZZ_CHECK ((int) kits.size() <= StoreCatalogue::maxKits);
    for (const auto& kit : kits)
    {
        FUZZ_CHECK ((int) kit.profiles.size() <= StoreCatalogue::maxProfiles);
        FUZZ_CHECK (kit.cover.isEmpty() || StoreUrl::isValid (kit.cover));
        FUZZ_CHECK (kit.page.isEmpty() || StoreUrl::isValid (kit.page));
        for (const auto& p : kit.profiles)
            FUZZ_CHECK (p.cover.isEmpty() || StoreUrl::isValid (p.cover));
    }

    std::vector<StoreCatalogue::Kit> again;
    FUZZ_CHECK (StoreCatalogue::parse (text, again) && again.size() == kits.size());
    return 0;
}
