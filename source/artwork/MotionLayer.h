#pragma once

#include <juce_graphics/juce_graphics.h>

class KitArtwork;
struct Lights;

// Frame-sequence art with its motion: "liquid" ripples the picture
// sideways, "city" switches window lights, flashes beacons and drifts a
// haze tinted by the picture's glow; any other motion shows the plain
// cross-fade. Owns the haze texture, the work images and the motion clock.
class MotionLayer
{
public:
    static constexpr int hazeWidth = 1280;
    static constexpr int hazeHeight = 420;

    MotionLayer();

    // Renders the haze mask: a soft, horizontally tiling cloud band.
    void buildMotionTextures();
    const juce::Image& getHazeMask() const { return hazeMask; }

    // Forgets the work images of the previous profile's frames.
    void dropScratch();

    // Advances the motion clock by dt (at most 0.1 s per step); true when
    // the screen should be repainted (at most 20 times per clock second).
    bool advance (double dt);
    double getTime() const { return animTime; }
    void setTime (double seconds);

    // The frames of art at position (0..1) with the art's motion, clipped to
    // area, then the title.
    void drawArtFrames (juce::Graphics&, juce::Rectangle<float> area, const KitArtwork& art, float position) const;

    // The sideways shift of one row of the "liquid" ripple.
    static int liquidShift (int row, int height, int width, float position, float time);

    // How far a window of this code is switched at time t (0 none, 1 fully):
    // each window changes state in some of its periods of 3.1 to 6.8 s.
    static float windowSwitch (int code, float time);

    // Applies the windows of lights to an RGB bitmap at weight; nothing when
    // the lights were made for a bitmap of another geometry.
    static void applyWindows (const Lights&, juce::Image::BitmapData& bitmap, float weight, float time);

private:
    void updateTintedHaze (juce::Colour glow) const;
    void drawLiquid (juce::Graphics&, juce::Rectangle<float> area, const juce::Image&, float a, float t) const;
    void drawCity (juce::Graphics&, juce::Rectangle<float> area, const KitArtwork&, const juce::Image&, float a,
                   float t) const;

    juce::Image hazeMask;
    mutable juce::Image tintedHaze;
    mutable juce::Colour tintColour;
    mutable juce::Image liquidScratch;
    mutable juce::Image cityScratch;
    mutable juce::Image screenScratch;  // the picture at the screen's size
    mutable juce::Image tintedHazeHalf; // tintedHaze at the size it is drawn
    double animTime = 0.0;
    double lastArtRepaint = -1.0;
};
