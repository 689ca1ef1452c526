#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The screen area's right-click menu. Many Linux hosts pass no file drops into
// a plug-in window, so a bounce can be loaded from a file chooser here, and a
// loaded source removed.
class ScreenMenu
{
public:
    enum Item
    {
        analyseBounce = 1,
        removeSource = 2
    };

    // "Analyze a bounce…" (enabled only when canAnalyse) and, with a source,
    // "Remove source".
    static juce::PopupMenu make (bool canAnalyse, bool hasSource);

    // Asks for a WAV, AIFF or FLAC file; onChosen runs with a file that
    // exists, and not at all when the chooser is cancelled.
    void chooseBounce (std::function<void (const juce::File&)> onChosen);

    static const char* const bouncePatterns;

private:
    std::unique_ptr<juce::FileChooser> chooser;
};
