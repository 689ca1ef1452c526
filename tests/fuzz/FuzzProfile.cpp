// Profile JSON, as a kit or --profile brings it.
#include "FuzzSupport.h"

#include "engine/PluginProcessor.h"
#include "engine/TextBytes.h"

#include <cmath>
#include <cstring>

// Parses the same text as a profile twice and requires the same verdict, error or values each
// time. An accepted profile must hold finite numbers in every band.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using Processor = VellmoorAudioProcessor;
    const auto text = TextBytes::toText (data, size);

    Processor::ProfileData first, again;
    // A marker that shows whether a refused parse wrote to its output.
    first.id = "untouched";
    juce::String error, errorAgain;
    const auto accepted = Processor::parseProfile (text, first, error);
    FUZZ_CHECK (accepted == Processor::parseProfile (text, again, errorAgain));
    if (! accepted)
    {
        FUZZ_CHECK (first.id == "untouched"); // a refused profile leaves nothing behind
        FUZZ_CHECK (error.isNotEmpty());
        FUZZ_CHECK (error == errorAgain);
        return 0;
    }

    FUZZ_CHECK (first.id == again.id && first.name == again.name && first.records == again.records);
    for (int i = 0; i < Processor::numBands; ++i)
    {
        FUZZ_CHECK (std::isfinite (first.bandHz[i]) && std::isfinite (first.targetDb[i]) && std::isfinite (first.targetWidth[i]));
        // Compares bits, which is stricter than ==: 0.0 and -0.0 would count as different.
        FUZZ_CHECK (std::memcmp (&first.targetDb[i], &again.targetDb[i], sizeof (float)) == 0);
    }
    return 0;
}
