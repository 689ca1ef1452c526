/*
 * Paints the messages, progress and icons that cover the screen area, from a Shown value passed in
 * for each draw. draw() handles the ready screen on its own, with at most a toast; for the others
 * it paints a backdrop, asks ScreenLayout for the rows and their tops, and hands each row to the
 * method for its kind. Movement comes purely from the time in nowMs, so no animation state is
 * kept. motionKey() runs the same movement functions as the drawing, so a change to them reaches
 * both.
 */
#include "editor/ScreenOverlay.h"

#include "editor/PluginEditor.h"

#include <cmath>

namespace
{
    using Screen = EditorScreen;
    using Editor = VellmoorAudioProcessorEditor;
    using StepMark = AnalysisHold::StepMark;

    juce::String utf8 (const char* text)
    {
        return juce::String::fromUTF8 (text);
    }

    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    const juce::String dotted = juce::String::fromUTF8 (" \xc2\xb7 ");

    // While the standalone app mutes its input, the waiting screen says how
    // to hear the track instead of asking for it.
    juce::String mutedTitle() { return juce::String::fromUTF8 ("The app\xe2\x80\x99s input is muted"); }
    const char* const mutedCaption = "UNTICK MUTE AUDIO INPUT UNDER OPTIONS > AUDIO/MIDI SETTINGS";

    // The missing kit's name is shortened, so " isn’t installed" stays whole.
    juce::String titleFor (Screen s, const juce::String& kitName, const juce::Font& font, float width)
    {
        // The screens that break out of the switch have no title row in ScreenLayout::linesFor, so
        // the empty string is not drawn. Give a screen a title row there and it needs a text here.
        switch (s)
        {
            case Screen::idle: return "Click Learn, then play your track";
            case Screen::dropHover: return "Drop a bounce of your track here";
            case Screen::cannotRead: return utf8 ("Can\xe2\x80\x99t read this file");
            case Screen::waitingForPlay: return "Play your track";
            case Screen::paused: return utf8 ("Paused \xe2\x80\x94 press play to carry on");
            case Screen::kitMissing:
            {
                const auto tail = utf8 (" isn\xe2\x80\x99t installed");
                // The tail is measured first and only the remaining width goes to the name, so a
                // long name loses its own end and not the message.
                return Editor::fitText (kitName, font, width - font.getStringWidthFloat (tail)) + tail;
            }
            case Screen::analysing:
            case Screen::listening:
            case Screen::ready: break;
        }
        return {};
    }

    juce::String captionFor (Screen s)
    {
        // As with the titles, the screens without a text here are those without a caption row.
        switch (s)
        {
            case Screen::idle: return "PUT SOLIVAN ON YOUR MASTER OR MIX BUS";
            case Screen::dropHover: return "WAV, AIFF OR FLAC";
            case Screen::cannotRead: return "USE A WAV, AIFF OR FLAC BOUNCE";
            case Screen::waitingForPlay: return "THE FULLEST PART OF YOUR TRACK WORKS BEST";
            case Screen::kitMissing: return utf8 ("THE SAVED CORRECTION STILL PLAYS \xc2\xb7 INSTALL THE KIT TO CHANGE IT");
            case Screen::analysing:
            case Screen::listening:
            case Screen::paused:
            case Screen::ready: break;
        }
        return {};
    }

    // The level bars' heights at a moment: each bar breathes between 55 %
    // and 100 % of its full height, a little behind the one before it.
    float levelBarHeight (int k, double seconds)
    {
        // The sine is mapped to 0..1 and then to 0.55..1, so the middle bar moves between 18.7 and
        // 34 pixels. A phase step of 0.7 at 3.2 radians a second puts each bar about 0.22 seconds
        // behind its neighbour. k indexes the table unchecked and must be 0 to 4.
        const float full[] = { 15.3f, 25.5f, 34.0f, 25.5f, 15.3f };
        return (0.55f + 0.45f * (0.5f + 0.5f * (float) std::sin (3.2 * seconds - 0.7 * k))) * full[k];
    }

    float spinnerAngle (double seconds)
    {
        // Six radians a second is a turn in a little over one second. The remainder is taken in
        // double before narrowing, because a large time held in a float would lose the small steps
        // between frames.
        return (float) std::fmod (seconds * 6.0, (double) twoPi);
    }

    void strokeTick (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c, float width)
    {
        juce::Path tick;
        tick.startNewSubPath (a);
        tick.lineTo (b);
        tick.lineTo (c);
        g.strokePath (tick, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float width)
    {
        juce::Path arc;
        // Angles are in radians, clockwise from the top, so an arc from 0 grows like a clock hand.
        arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
        g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

ScreenOverlay::ScreenOverlay (const EditorFonts& f) : fonts (f) {}

void ScreenOverlay::draw (juce::Graphics& g, const Shown& shown) const
{
    const auto s = Geo::screen;
    const auto screen = shown.screen;

    if (screen == Screen::ready)
    {
        // Full strength until toastFadeMs before the end, then a straight fade: with half of
        // toastFadeMs left this is 0.5. After toastEnd the difference is negative and clamps to 0,
        // so no toast is drawn.
        const auto fade = (float) juce::jlimit (0.0, 1.0, (shown.toastEnd - shown.nowMs) / toastFadeMs);
        if (fade > 0.0f)
            drawToast (g, "Learned" + dotted + "turn AMOUNT up", fade);
        return;
    }

    // The missing kit screen gets an opaque backdrop; the others let what is painted beneath show
    // through.
    g.setColour (screen == Screen::kitMissing ? juce::Colour (0xFF151517) : juce::Colours::black.withAlpha (0.45f));
    g.fillRect (s);

    if (screen == Screen::dropHover || screen == Screen::cannotRead)
    {
        juce::Path outline, dashed;
        outline.addRoundedRectangle (s.reduced (16.0f), 8.0f);
        const float dashes[] = { 6.0f, 4.0f };
        // createDashedStroke writes the shapes of the dashes themselves, which is why the result
        // is filled and not stroked. The last argument is the length of the dashes array.
        juce::PathStrokeType (1.5f).createDashedStroke (dashed, outline, dashes, 2);
        g.setColour (juce::Colours::white.withAlpha (screen == Screen::dropHover ? 0.6f : 0.3f));
        g.fillPath (dashed);
    }

    // layOut returns one top per line in the same order, so one index serves both lists.
    const auto lines = ScreenLayout::linesFor (screen);
    const auto tops = ScreenLayout::layOut (lines);
    const auto cx = s.getX() + s.getWidth() * 0.5f;

    for (size_t i = 0; i < lines.size(); ++i)
    {
        const Row row { shown, lines[i], tops[i], cx };
        switch (lines[i].kind)
        {
            case ScreenLine::Kind::iconDisc: drawIconDisc (g, row); break;
            case ScreenLine::Kind::progressRing: drawProgressRing (g, row); break;
            case ScreenLine::Kind::title: drawTitle (g, row); break;
            case ScreenLine::Kind::detail: drawDetail (g, row); break;
            case ScreenLine::Kind::caption: drawCaption (g, row); break;
            case ScreenLine::Kind::levelBars: drawLevelBars (g, row); break;
            case ScreenLine::Kind::stepList: drawStepList (g, row); break;
            case ScreenLine::Kind::buttonRow: break; // the buttons are components of their own
        }
    }
}

void ScreenOverlay::drawIconDisc (juce::Graphics& g, const Row& r) const
{
    const auto cx = r.cx, top = r.top;
    const auto screen = r.shown.screen;
    const auto disc = juce::Rectangle<float> (34.0f, 34.0f).withCentre ({ cx, top + 17.0f });
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.fillEllipse (disc);
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.drawEllipse (disc.reduced (0.5f), 1.0f);
    // The upload icon is left for dropHover, the one other screen with an icon row. A new screen
    // with such a row would get it too unless it is added here.
    const auto icon = screen == Screen::idle         ? Editor::waveformIcon()
                      : screen == Screen::cannotRead ? Editor::exclamationIcon()
                      : screen == Screen::kitMissing ? Editor::kitsIcon()
                                                     : Editor::uploadIcon();
    Editor::strokeIcon (g, icon, { cx - 7.0f, top + 10.0f, 14.0f, 14.0f }, juce::Colours::white);
}

void ScreenOverlay::drawProgressRing (juce::Graphics& g, const Row& r) const
{
    const auto cx = r.cx, top = r.top;
    const bool analysing = r.shown.screen == Screen::analysing;
    // An analysis shows a full ring, whatever listenProgress says. Otherwise the clamp keeps the
    // arc within one turn and gives countdownFor a value from 0 to 1.
    const auto p = analysing ? 1.0f : juce::jlimit (0.0f, 1.0f, r.shown.listenProgress);
    // Radius 31 plus half of the 4 pixel stroke reaches 33 from the centre, so the ring covers top
    // + 2 to top + 68 of its 72 pixel row.
    const juce::Point<float> centre (cx, top + 35.0f);
    g.setColour (juce::Colours::white.withAlpha (0.16f));
    g.drawEllipse (juce::Rectangle<float> (62.0f, 62.0f).withCentre (centre), 4.0f);
    g.setColour (juce::Colours::white);
    if (p > 0.0f)
        strokeArc (g, centre, 31.0f, 0.0f, p * twoPi, 4.0f);
    if (analysing)
        strokeTick (g, { cx - 11.0f, top + 36.0f }, { cx - 3.5f, top + 43.5f }, { cx + 12.0f, top + 27.0f }, 3.5f);
    else
        Editor::drawTabular (g, juce::String (countdownFor (p)), fonts.get (24.0f, true, -0.02f), juce::Colours::white, cx,
                             { cx - 34.0f, top + 22.0f, 68.0f, 26.0f }, -0.4f);
}

void ScreenOverlay::drawTitle (juce::Graphics& g, const Row& r) const
{
    const auto screen = r.shown.screen;
    g.setColour (juce::Colours::white);
    // titleFor measures the kit name with this same font, so a different one set for drawing would
    // break the fit. The 516 passed to it stays just under the 520 wide box.
    const auto font = fonts.get (16.0f, true, -0.01f);
    g.setFont (font);
    g.drawText (screen == Screen::waitingForPlay && r.shown.inputMuted ? mutedTitle()
                                                                       : titleFor (screen, r.shown.kitName, font, 516.0f),
                juce::Rectangle<float> (r.cx - 260.0f, r.top, 520.0f, r.line.height), juce::Justification::centred, true);
}

// The file's name and why it could not be read; the name is shortened
// first, so the reason stays whole.
void ScreenOverlay::drawDetail (juce::Graphics& g, const Row& r) const
{
    const auto font = fonts.get (13.0f, false, 0.0f);
    const auto& [name, reason] = r.shown.unreadFile;
    // The capital is for a reason standing alone. After a name, the reason is appended below in
    // its own case.
    auto text = reason.isNotEmpty() ? reason.substring (0, 1).toUpperCase() + reason.substring (1) : juce::String();
    if (name.isNotEmpty())
    {
        // The name gets what the separator and reason leave of 560 pixels: if they take 200, it
        // has 360. The floor of 120 keeps part of the name visible beside a very long reason.
        const auto room = juce::jmax (120.0f, 560.0f - font.getStringWidthFloat (dotted + text));
        text = reason.isNotEmpty() ? Editor::fitText (name, font, room) + dotted + reason : Editor::fitText (name, font, room);
    }
    g.setColour (juce::Colours::white.withAlpha (0.85f));
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (r.cx - 290.0f, r.top, 580.0f, r.line.height), juce::Justification::centred, true);
}

void ScreenOverlay::drawCaption (juce::Graphics& g, const Row& r) const
{
    const auto screen = r.shown.screen;
    // The muted caption is wrapped in a juce::String so that both branches of the conditional have
    // the same type.
    Editor::drawText (g, screen == Screen::waitingForPlay && r.shown.inputMuted ? juce::String (mutedCaption) : captionFor (screen),
                      fonts.get (9.0f, true, 0.26f), juce::Colours::white.withAlpha (0.65f),
                      { r.cx - 300.0f, r.top, 600.0f, r.line.height }, juce::Justification::centred);
}

void ScreenOverlay::drawLevelBars (juce::Graphics& g, const Row& r) const
{
    const auto cx = r.cx;
    const auto seconds = r.shown.nowMs * 0.001;
    // Left edges 9.5 pixels apart: a 5 pixel bar and a 4.5 pixel gap.
    const float xs[] = { cx - 22.0f, cx - 12.5f, cx - 3.0f, cx + 6.5f, cx + 16.0f };
    g.setColour (juce::Colours::white.withAlpha (0.85f));
    for (int k = 0; k < 5; ++k)
    {
        const auto h = levelBarHeight (k, seconds);
        // Bars grow both ways from top + 20, the middle of the 40 pixel row, and the tallest at 34
        // stays inside it.
        g.fillRoundedRectangle (xs[k], r.top + 20.0f - h * 0.5f, 5.0f, h, 2.5f);
    }
}

void ScreenOverlay::drawStepList (juce::Graphics& g, const Row& r) const
{
    const auto font = fonts.get (13.0f, false, 0.0f);
    // A long kit or profile name is shortened so the list stays inside the
    // screen with its marks.
    const auto comparing = juce::String ("Comparing with ");
    // The 28 is the column for the marks and the 48 leaves 24 pixels free on either side when this
    // row is the widest.
    const auto room = Geo::screen.getWidth() - 48.0f - 28.0f - font.getStringWidthFloat (comparing);
    const juce::String texts[] = { "Listening to your track",
                                   "Measuring tone and width in " + juce::String (VellmoorAudioProcessor::numBands) + " bands",
                                   comparing + Editor::fitText (r.shown.comparingName, font, room), "Setting the correction" };
    // The widest text sets the left edge for all rows, so the marks line up in one column while
    // the list as a whole is centred. A widest text of 300 gives a list 328 wide, starting 164
    // left of the centre.
    float widest = 0.0f;
    for (const auto& text : texts)
        widest = juce::jmax (widest, font.getStringWidthFloat (text));
    const auto left = r.cx - (widest + 28.0f) * 0.5f;
    const auto spin = spinnerAngle (r.shown.nowMs * 0.001);

    // texts needs an entry for each step up to stepCount. At 24 pixels a row, its four texts fill
    // the 96 pixels that ScreenLayout reserves for the list.
    for (int row = 0; row < AnalysisHold::stepCount; ++row)
    {
        const auto rowTop = r.top + 24.0f * (float) row;
        const auto y = rowTop + 4.0f;
        const auto mark = r.shown.marks[(size_t) row];

        g.setColour (juce::Colours::white);
        // The spinner is an open arc of 4.4 radians, about 252 degrees; its gap is what makes the
        // turning visible.
        if (mark == StepMark::tick)
            strokeTick (g, { left + 2.0f, y + 7.0f }, { left + 5.5f, y + 11.0f }, { left + 12.5f, y + 2.5f }, 1.8f);
        else if (mark == StepMark::spinner)
            strokeArc (g, { left + 7.0f, y + 7.0f }, 5.5f, spin, spin + 4.4f, 1.6f);
        else
        {
            // Placed by its corner, so it sits where the spinner turns.
            g.setColour (juce::Colours::white.withAlpha (0.3f));
            g.fillEllipse (left + 5.0f, y + 5.0f, 4.0f, 4.0f);
        }

        // The first step stays white even while pending; later steps are dimmed until their mark
        // changes.
        const auto textColour = row == 0 || mark != StepMark::pending ? juce::Colours::white
                                                                      : juce::Colours::white.withAlpha (0.45f);
        Editor::drawText (g, texts[row], font, textColour, { left + 28.0f, rowTop, widest + 4.0f, 22.0f },
                          juce::Justification::centredLeft);
    }
}

void ScreenOverlay::drawToast (juce::Graphics& g, const juce::String& text, float fade) const
{
    const auto s = Geo::screen;
    const auto font = fonts.get (14.0f, true, -0.01f);
    const auto w = font.getStringWidthFloat (text) + 40.0f;
    // The box ends 22 pixels above the screen's bottom edge, and its corner radius of 17, half the
    // height, makes the ends round. fade scales the alpha of box and text alike, so they vanish
    // together.
    const juce::Rectangle<float> box (s.getCentreX() - w * 0.5f, s.getBottom() - 56.0f, w, 34.0f);
    g.setColour (juce::Colours::black.withAlpha (0.72f * fade));
    g.fillRoundedRectangle (box, 17.0f);
    Editor::drawText (g, text, font, juce::Colours::white.withAlpha (fade), box, juce::Justification::centred);
}

// The level bars to a quarter pixel, the spinners to a hundredth of a turn.
juce::uint32 ScreenOverlay::motionKey (EditorScreen screen, double nowMs)
{
    const auto seconds = nowMs * 0.001;
    // The arithmetic is unsigned, so the products below may wrap without undefined behaviour.
    juce::uint32 key = 1;
    if (screen == Screen::waitingForPlay)
    {
        // Multiplying before each addition gives every bar its own weight, so one bar rising as
        // another falls does not simply cancel out. A bar 34 pixels high enters as 136.
        for (int k = 0; k < 5; ++k)
            key = key * 131u + (juce::uint32) juce::roundToInt (levelBarHeight (k, seconds) * 4.0f);
        return key;
    }
    if (screen == Screen::listening || screen == Screen::analysing)
        return key * 137u + (juce::uint32) juce::roundToInt (spinnerAngle (seconds) / twoPi * 100.0f);
    // A constant for the remaining screens, so their key does not change with time.
    return 0;
}

int ScreenOverlay::countdownFor (float p)
{
    // Counts from 8 down to 1: p = 0 gives 8, 0.5 gives 4, and 1 would give 0 but is held at 1.
    // The 0.01 absorbs rounding at the steps: at p = 0.125 the product is 7, and a hair above that
    // would otherwise show 8.
    return juce::jmax (1, (int) std::ceil ((1.0f - p) * 8.0f - 0.01f));
}
