#include "PluginProcessor.h"

#include <cmath>

void VellmoorAudioProcessor::setTargets (const ProfileData& profile, bool withBands)
{
    for (int i = 0; i < numBands; ++i)
    {
        if (withBands)
            bandHz[i] = profile.bandHz[i];
        targetDb[i] = profile.targetDb[i];
        targetWidth[i] = juce::jmax (profile.targetWidth[i], 0.01f);
    }

    if (withBands)
    {
        const auto r = bandHz[1] / bandHz[0];
        if (r > 1.0001f)
            bandQ = std::sqrt (r) / (r - 1.0f);
    }

    // Only the spectral shape is matched: levels are taken relative to the
    // mean over 200 Hz to 4 kHz, as the source measurement is.
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < numBands; ++i)
        if (bandHz[i] >= 200.0f && bandHz[i] <= 4000.0f)
        {
            sum += targetDb[i];
            ++count;
        }

    if (count > 0)
    {
        const auto mean = (float) (sum / count);
        for (int i = 0; i < numBands; ++i)
            targetDb[i] -= mean;
    }
}
