#pragma once

#include "editor/AnalysisHold.h"
#include "editor/Fonts.h"
#include "editor/ScreenLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <utility>

// Draws what lies over the art in the screen area: the dimming, the dashed
// drop outline and each line of the screen, one function per kind of line,
// and the toasts near its bottom. It draws only what it is handed.
class ScreenOverlay
{
public:
    // A toast fades out over its last this many milliseconds.
    static constexpr double toastFadeMs = 400.0;

    // What the overlay shows at one moment. The texts that only some screens
    // show (the unread file, the comparing name, the step marks) are filled
    // in only for the screens with their line.
    struct Shown
    {
        EditorScreen screen = EditorScreen::idle;
        double nowMs = 0.0;
        double toastEnd = 0.0; // when the "Learned" toast of the ready screen ends
        float listenProgress = 0.0f;
        bool inputMuted = false; // the standalone app's input is muted
        juce::String kitName;
        juce::String comparingName;
        std::pair<juce::String, juce::String> unreadFile; // the file's name and why it could not be read
        AnalysisHold::StepMarks marks {};
    };

    explicit ScreenOverlay (const EditorFonts&);

    void draw (juce::Graphics&, const Shown&) const;

    // A dark pill near the screen's bottom with a line of text, faded by fade.
    void drawToast (juce::Graphics&, const juce::String& text, float fade) const;

    // What the moving parts of a screen show at a moment, in the steps they
    // can be seen to move by; 0 for a screen with nothing that moves on its own.
    static juce::uint32 motionKey (EditorScreen, double nowMs);

    // The listen countdown's whole seconds; never 0, the last second shows
    // 1 until the screen changes.
    static int countdownFor (float listenProgress);

private:
    // Each line, drawn with its top and the screen's centre x.
    struct Row
    {
        const Shown& shown;
        const ScreenLine& line;
        float top;
        float cx;
    };

    void drawIconDisc (juce::Graphics&, const Row&) const;
    void drawProgressRing (juce::Graphics&, const Row&) const;
    void drawTitle (juce::Graphics&, const Row&) const;
    void drawDetail (juce::Graphics&, const Row&) const;
    void drawCaption (juce::Graphics&, const Row&) const;
    void drawLevelBars (juce::Graphics&, const Row&) const;
    void drawStepList (juce::Graphics&, const Row&) const;

    const EditorFonts& fonts;
};
