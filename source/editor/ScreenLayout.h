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
