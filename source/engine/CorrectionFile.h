#pragma once

#include "Bands.h"
#include "Profile.h"

// A solved correction kept in a file, to apply the same correction to other
// audio (stems, alternate mixes) without measuring it. UTF-8 JSON, one object:
//
//   "kind": "solivan-correction", "format": 1
//   "profile": { "kitId", "kitName", "kitVersion", "profileId", "profileName", "records" }
//   "bands": 28, "bandHz": [28 numbers]      the band layout it was solved for
//   "sampleRate": Hz                         the rate it was solved at
//   "solve": "standard" | "precise"
//   "amount", "toneAmount", "widthAmount":   0 .. 100
//   "toneRequest", "widthRequest":           [28 dB] what the solve was asked for
//   "toneGain", "widthGain":                 [28 dB] the gains at AMOUNT 100
//
// Gains and requests lie within +-12 dB. Numbers are written with enough
// digits that every value reads back to the same float.
struct Correction
{
    enum class Solve
    {
        standard,
        precise
    };

    static constexpr int numBands = Bands::count;

    ProfileLabels labels;
    float bandHz[numBands] {};
    double sampleRate = 44100.0;
    Solve solve = Solve::standard;
    float amount = 100.0f;
    float toneAmount = 100.0f;
    float widthAmount = 100.0f;
    float toneRequest[numBands] {};
    float widthRequest[numBands] {};
    float toneGain[numBands] {};
    float widthGain[numBands] {};
};

namespace CorrectionFile
{
    constexpr int format = 1;
    constexpr juce::int64 maxFileBytes = 64 * 1024;

    juce::String toJson (const Correction& correction);

    // False with a short reason when the text is not a usable correction;
    // `out` is written only on success.
    bool parse (const juce::String& json, Correction& out, juce::String& error);

    // Reads and parses a file, refusing one larger than maxFileBytes unread.
    bool load (const juce::File& file, Correction& out, juce::String& error);

    const char* solveName (Correction::Solve solve);
}
