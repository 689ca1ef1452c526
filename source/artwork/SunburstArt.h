#pragma once

#include "engine/Profile.h"

#include <juce_graphics/juce_graphics.h>

// A procedural retro sunset drawn into any rectangle of the 628 x 336 aspect:
// sky, a sun that rises with its rays, rings, stripes and halftone, layered
// waves, a title and a subtitle. It stands in for the art of profiles that
// bring none. amount (0..1) raises the sun, saturates and brightens the
// colours and fades in the rays and the title; three clocks move it.
class SunburstArt
{
public:
    static constexpr float canvasWidth = 628.0f;
    static constexpr float canvasHeight = 336.0f;

    SunburstArt();

    // Advances the clocks by dt seconds (at most 0.1 per call) at this amount.
    void advance (double dt, float amount);

    // (Re)makes the film grain and the corner dots for a physical pixel scale.
    void ensureStatics (float scale);

    // One wave line across the canvas; closed, it also runs down and back
    // along the bottom so it can be filled.
    juce::Path wave (bool closed, float baseY, float amplitude, float frequency, float phase) const;

    void paint (juce::Graphics&, juce::Rectangle<float> rect, float amount, const juce::String& title,
                const juce::String& subtitle);

    // A still picture (clocks at 0) of width x height pixels, for covers.
    // Without a title it touches no font, so it may be made on any thread.
    static juce::Image renderStill (int width, int height, float amount, const juce::String& title = {},
                                    const juce::String& subtitle = {});

    // The line under the title: the kit's name and the profile's records, or
    // the records and the band count when kit and profile share a name.
    static juce::String subtitleFor (const juce::String& kitName, const juce::String& profileName, int records);
    // The same for a profile's labels; a profile of the user's own, made from
    // references, counts them instead ("3 references · 28 bands").
    static juce::String subtitleFor (const ProfileLabels& labels);

    // Where the sun's centre sits on the canvas at this amount.
    static float sunCentreY (float amount);
    // The strength of the dark shade over the picture at this amount.
    static float duskAlpha (float amount);

    double getDrift() const { return drift; }
    double getRotation() const { return rotation; }
    double getFlow() const { return flow; }
    float getStaticsScale() const { return staticsScale; }

    // The colour curve of an amount: colours desaturated towards grey by s
    // and scaled in brightness by b.
    struct Tint
    {
        float s = 1.0f, b = 1.0f;
        juce::Colour operator() (juce::uint32 rgb, float alpha = 1.0f) const;
    };
    static Tint tintFor (float amount);

private:
    void ensureFaces();
    void refreshLayers (float amount, const juce::String& title, const juce::String& subtitle);
    void paintBack (juce::Graphics&, const Tint&, float e) const;
    void paintRays (juce::Graphics&, const Tint&, float e) const;
    void paintSun (juce::Graphics&, const Tint&, float e) const;
    void paintHorizonAndWaves (juce::Graphics&, const Tint&, float amount) const;
    void paintFront (juce::Graphics&, const Tint&, float amount) const;

    juce::Typeface::Ptr displayFace;
    juce::Typeface::Ptr labelFace;
    juce::Image grain;
    juce::Image dots;
    float staticsScale = 0.0f;
    double drift = 0.0;
    double rotation = 0.0;
    double flow = 0.0;

    // The outlines of the last title and subtitle, laid out once per text.
    juce::String titleText, subtitleText;
    juce::Path titleOutline, subtitleOutline;
    bool titleLaidOut = false;

    // The still layers of the last amount, texts and scale.
    juce::Image backLayer, sunLayer, frontLayer;
    float layersAmount = -1.0f;
    float layersScale = 0.0f;
};
