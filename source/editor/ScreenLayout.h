#pragma once

#include <vector>

// What the screen area shows.
enum class EditorScreen
{
    idle,
    dropHover,
    analysing,
    cannotRead,
    waitingForPlay,
    listening,
    paused,
    ready,
    kitMissing
};

// What the screen follows: the processor's source and learn, and the
// editor's own drag and drop.
struct ScreenInputs
{
    bool learning = false;
    bool transportRunning = false;
    float listenSeconds = 0.0f;
    bool analysing = false;
    bool failed = false;
    bool sourceReady = false;
    bool correctionActive = false;
    bool profileMissing = false;
    bool audioDragHover = false;
    bool dropRejected = false;
};

// The screen for these inputs, in this order of precedence: a learn
// (listening while the host plays, else waiting until 0.05 s were heard,
// then paused), an analysis, a missing kit, an audio drag, a file that could
// not be read, no correction at all, and otherwise the ready screen.
EditorScreen screenFor (const ScreenInputs&);

// One row of a screen.
struct ScreenLine
{
    enum class Kind
    {
        iconDisc,
        progressRing,
        title,
        detail,
        caption,
        buttonRow,
        levelBars,
        stepList
    };

    Kind kind = Kind::iconDisc;
    float height = 0.0f;
    float above = 0.0f;
    float below = 0.0f;
};

// The rows of each screen and where they go: centred on the screen as one
// block, 12 pixels apart.
namespace ScreenLayout
{
    std::vector<ScreenLine> linesFor (EditorScreen);
    // Each line's top y.
    std::vector<float> layOut (const std::vector<ScreenLine>& lines);
    // True when the screen has a line of this kind.
    bool shows (EditorScreen, ScreenLine::Kind);
}
