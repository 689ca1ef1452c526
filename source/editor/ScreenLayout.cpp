/*
 * Chooses the one screen that fits the editor's state and works out the rows it is built from.
 * screenFor() picks the screen, linesFor() gives its rows from top to bottom, and layOut() turns
 * their heights and spacing into y positions. The functions hold no state, so equal inputs give
 * equal results. The ready screen has no rows, so layOut() returns an empty list for it and
 * shows() is false for every kind.
 */
#include "editor/ScreenLayout.h"

#include "editor/EditorStyle.h"

#include <algorithm>

EditorScreen screenFor (const ScreenInputs& in)
{
    if (in.learning)
    {
        if (in.transportRunning)
            return EditorScreen::listening;
        return in.listenSeconds < 0.05f ? EditorScreen::waitingForPlay : EditorScreen::paused;
    }
    if (in.analysing)
        return EditorScreen::analysing;
    if (in.profileMissing)
        return EditorScreen::kitMissing;
    if (in.audioDragHover)
        return EditorScreen::dropHover;
    if (in.dropRejected || in.failed)
        return EditorScreen::cannotRead;
    // An active correction is enough for the ready screen, even when no source is ready.
    if (! in.sourceReady && ! in.correctionActive)
        return EditorScreen::idle;
    return EditorScreen::ready;
}

std::vector<ScreenLine> ScreenLayout::linesFor (EditorScreen s)
{
    using Kind = ScreenLine::Kind;
    // The numbers are the height, the space above and the space below.
    const ScreenLine icon { Kind::iconDisc, 34.0f, 0.0f, 4.0f };
    const ScreenLine title { Kind::title, 19.52f, 0.0f, 0.0f };
    const ScreenLine buttons { Kind::buttonRow, 32.0f, 6.0f, 0.0f };
    const ScreenLine caption { Kind::caption, 10.98f, 0.0f, 0.0f };
    const ScreenLine detail { Kind::detail, 16.0f, 0.0f, 0.0f };
    const ScreenLine ring { Kind::progressRing, 72.0f, 0.0f, 4.0f };
    const ScreenLine steps { Kind::stepList, 96.0f, 2.0f, 2.0f };
    const ScreenLine bars { Kind::levelBars, 40.0f, 0.0f, 4.0f };

    switch (s)
    {
        case EditorScreen::idle: return { icon, title, buttons, caption };
        case EditorScreen::dropHover: return { icon, title, caption };
        case EditorScreen::cannotRead: return { icon, title, detail, caption, buttons };
        case EditorScreen::kitMissing: return { icon, title, caption, buttons };
        case EditorScreen::analysing: return { ring, steps };
        case EditorScreen::waitingForPlay: return { bars, title, caption, buttons };
        case EditorScreen::listening: return { ring, steps, buttons };
        case EditorScreen::paused: return { ring, title, steps, buttons };
        case EditorScreen::ready: break;
    }
    return {};
}

// Worked through for dropHover: 34 + 4, 19.52 and 10.98 plus two gaps of 12 make 92.5, so the
// block starts 46.25 above the centre and the tops lie 0, 50 and 81.52 below that start.
std::vector<float> ScreenLayout::layOut (const std::vector<ScreenLine>& lines)
{
    float total = 0.0f;
    for (const auto& l : lines)
        total += l.height + l.above + l.below;
    // size() is unsigned, so subtracting one from an empty list would wrap to a huge gap count.
    if (lines.size() > 1)
        total += 12.0f * (float) (lines.size() - 1);

    std::vector<float> tops;
    auto y = Geo::screen.getCentreY() - total * 0.5f;
    for (const auto& l : lines)
    {
        y += l.above;
        tops.push_back (y);
        y += l.height + l.below + 12.0f;
    }
    return tops;
}

bool ScreenLayout::shows (EditorScreen s, ScreenLine::Kind kind)
{
    const auto lines = linesFor (s);
    return std::any_of (lines.begin(), lines.end(), [kind] (const ScreenLine& l) { return l.kind == kind; });
}
