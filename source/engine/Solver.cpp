#include "PluginProcessor.h"
#include "SolveMatrix.h"

#include <cmath>
#include <cstring>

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

namespace
{
    constexpr int bands = VellmoorAudioProcessor::numBands;
    static_assert (bands == SolveMatrix::bands && VellmoorAudioProcessor::maxBands == SolveMatrix::columns);
    static_assert (VellmoorAudioProcessor::correctionLimitDb == SolveMatrix::limitDb);
    using SolveMatrix::limitToCorrection;
}

void VellmoorAudioProcessor::buildInteractionMatrix()
{
    // Built aside, so two processors may build at the same time and the
    // published matrix is replaced in one step.
    SolveMatrix::Matrix built {};
    const bool ok = SolveMatrix::build (SolveMatrix::atCentres (bandHz, bandQ, currentSampleRate), built);

    const juce::ScopedLock sl (solveLock);
    solveMatrixValid = ok;
    if (ok)
        std::memcpy (solveMatrix, built, sizeof (solveMatrix));
}

void VellmoorAudioProcessor::solveForGains (const float* request, float* gains) const
{
    const juce::ScopedLock sl (solveLock);
    SolveMatrix::solve (solveMatrix, solveMatrixValid, request, gains);
}

void VellmoorAudioProcessor::computeRequestFromSource()
{
    for (int i = 0; i < bands; ++i)
    {
        if (bandValid[i])
        {
            const auto width = 20.0f * std::log10 (targetWidth[i] / juce::jmax (sourceWidth[i], 0.01f));
            toneRequest[i] = limitToCorrection (targetDb[i] - sourceDb[i]);
            widthRequest[i] = limitToCorrection (width);
        }
        else
        {
            toneRequest[i] = 0.0f;
            widthRequest[i] = 0.0f;
        }
    }
}

// Only while the audio thread is not running (prepareToPlay): the applied
// gains belong to the audio thread.
void VellmoorAudioProcessor::resolveAllGains()
{
    if (! correctionActive.load())
        return;

    solveForGains (toneRequest, appliedToneGain);
    solveForGains (widthRequest, appliedWidthGain);
    coefficientsDirty = true;
}

// The lock orders two writers (the analysis thread and a prepare or a profile
// choice): the flag is raised only after both gain sets are complete, and the
// release store makes them visible to the audio thread's acquiring exchange.
void VellmoorAudioProcessor::solveAndPublishGains()
{
    const juce::ScopedLock sl (solveLock);
    solveForGains (toneRequest, toneGain);
    solveForGains (widthRequest, widthGain);
    gainsPending.store (true, std::memory_order_release);
}
