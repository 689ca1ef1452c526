#pragma once

#include <array>

// The engine's band layout in numbers: 28 third-octave bands are used; band
// arrays hold 40 entries so that records and saved states keep one shape.
namespace Bands
{
    constexpr int count = 28;
    constexpr int maxEntries = 40;

    // The most any request or gain may ask of one band, in dB.
    constexpr float correctionLimitDb = 12.0f;

    // Q of the band filters before any profile has set the layout.
    constexpr float defaultQ = 4.318f;

    // Levels are made relative to their mean over this range (targets and
    // measured sources alike), so only the spectral shape is matched.
    constexpr float referenceLowHz = 200.0f;
    constexpr float referenceHighHz = 4000.0f;
}

using BandValues = std::array<float, Bands::maxEntries>;

// What a measured source is like, per band: level in dB relative to its own
// mean over 200 Hz to 4 kHz, side-to-mid width, and whether the band had
// enough signal to count.
struct SourceBands
{
    BandValues db {};
    BandValues width {};
    bool valid[Bands::maxEntries] {};
};

// The centre frequencies and the shared Q of the band filters.
struct BandLayout
{
    BandValues hz {};
    float q = Bands::defaultQ;
};
