// Saved correction files, as `solivan apply` reads them.
#include "FuzzSupport.h"

#include "engine/CorrectionFile.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = FuzzSupport::writeInput ("correction.json", data, size);

    Correction first;
    first.labels.profileName = "untouched";
    juce::String error;
    if (! CorrectionFile::load (file, first, error))
    {
        FUZZ_CHECK (first.labels.profileName == "untouched"); // a refused file leaves nothing behind
        FUZZ_CHECK (error.isNotEmpty());
        return 0;
    }

    // What is accepted is in range and finite, whatever the file said.
    FUZZ_CHECK (std::isfinite (first.sampleRate) && first.sampleRate > 0.0);
    for (const auto amount : { first.amount, first.toneAmount, first.widthAmount })
        FUZZ_CHECK (amount >= 0.0f && amount <= 100.0f);
    for (int i = 0; i < Correction::numBands; ++i)
        for (const auto value : { first.toneRequest[i], first.widthRequest[i], first.toneGain[i], first.widthGain[i] })
            FUZZ_CHECK (std::isfinite (value) && std::abs (value) <= 12.0f);

    // Written out and read again it is the same correction, and a fixed point.
    const auto json = CorrectionFile::toJson (first);
    Correction again;
    FUZZ_CHECK (CorrectionFile::parse (json, again, error));
    FUZZ_CHECK (CorrectionFile::toJson (again) == json);
    return 0;
}
