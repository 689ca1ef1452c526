#include "editor/PluginEditor.h"

#include <algorithm>
#include <cmath>

namespace
{
    using Screen = VellmoorAudioProcessorEditor::Screen;

    juce::String utf8 (const char* text)
    {
        return juce::String::fromUTF8 (text);
    }

    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    const juce::String dotted = juce::String::fromUTF8 (" \xc2\xb7 ");

    // The missing kit's name is shortened, so " isn’t installed" stays whole.
    // While the standalone app mutes its input, the waiting screen says how
    // to hear the track instead of asking for it.
    juce::String mutedTitle() { return juce::String::fromUTF8 ("The app\xe2\x80\x99s input is muted"); }
    const char* const mutedCaption = "UNTICK MUTE AUDIO INPUT UNDER OPTIONS > AUDIO/MIDI SETTINGS";

    juce::String titleFor (Screen s, const juce::String& kitName, const juce::Font& font, float width)
    {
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
                return VellmoorAudioProcessorEditor::fitText (kitName, font, width - font.getStringWidthFloat (tail)) + tail;
            }
            case Screen::analysing:
            case Screen::listening:
            case Screen::ready: break;
        }
        return {};
    }

    juce::String captionFor (Screen s)
    {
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

    // An all-capitals word of two or more characters reads as a name:
    // "SOUL" becomes "Soul", "70s" and "A" stay as they are.
    juce::String softenCapitals (const juce::String& text)
    {
        auto words = juce::StringArray::fromTokens (text, " ", "");
        for (auto& w : words)
        {
            if (w.length() < 2)
                continue;
            bool hasLetter = false, allCapitals = true;
            for (auto p = w.getCharPointer(); ! p.isEmpty();)
            {
                const auto c = p.getAndAdvance();
                if (juce::CharacterFunctions::isLetter (c))
                {
                    hasLetter = true;
                    allCapitals = allCapitals && juce::CharacterFunctions::isUpperCase (c);
                }
            }
            if (hasLetter && allCapitals)
                w = w.substring (0, 1) + w.substring (1).toLowerCase();
        }
        return words.joinIntoString (" ");
    }

    // The level bars' heights at a moment: each bar breathes between 55 %
    // and 100 % of its full height, a little behind the one before it.
    float levelBarHeight (int k, double seconds)
    {
        const float full[] = { 15.3f, 25.5f, 34.0f, 25.5f, 15.3f };
        return (0.55f + 0.45f * (0.5f + 0.5f * (float) std::sin (3.2 * seconds - 0.7 * k))) * full[k];
    }

    float spinnerAngle (double seconds)
    {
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
        arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
        g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

//==============================================================================
Screen VellmoorAudioProcessorEditor::computeScreen (float& listened) const
{
    listened = processor.listenSeconds.load();

    if (processor.learnState.load() == LearnState::listening)
    {
        if (processor.transportRunning.load())
            return Screen::listening;
        return listened < 0.05f ? Screen::waitingForPlay : Screen::paused;
    }
    const auto source = processor.sourceState.load();
    if (source == SourceState::analysing)
        return Screen::analysing;
    if (processor.profileMissing.load())
        return Screen::kitMissing;
    if (audioDragHover)
        return Screen::dropHover;
    if (dropRejected || source == SourceState::failed)
        return Screen::cannotRead;
    if (source != SourceState::ready && ! processor.correctionActive.load())
        return Screen::idle;
    return Screen::ready;
}

std::vector<VellmoorAudioProcessorEditor::Line> VellmoorAudioProcessorEditor::linesFor (Screen s)
{
    const Line icon { Line::Kind::iconDisc, 34.0f, 0.0f, 4.0f };
    const Line title { Line::Kind::title, 19.52f, 0.0f, 0.0f };
    const Line buttons { Line::Kind::buttonRow, 32.0f, 6.0f, 0.0f };
    const Line caption { Line::Kind::caption, 10.98f, 0.0f, 0.0f };
    const Line detail { Line::Kind::detail, 16.0f, 0.0f, 0.0f };
    const Line ring { Line::Kind::progressRing, 72.0f, 0.0f, 4.0f };
    const Line steps { Line::Kind::stepList, 96.0f, 2.0f, 2.0f };
    const Line bars { Line::Kind::levelBars, 40.0f, 0.0f, 4.0f };

    switch (s)
    {
        case Screen::idle: return { icon, title, buttons, caption };
        case Screen::dropHover: return { icon, title, caption };
        case Screen::cannotRead: return { icon, title, detail, caption, buttons };
        case Screen::kitMissing: return { icon, title, caption, buttons };
        case Screen::analysing: return { ring, steps };
        case Screen::waitingForPlay: return { bars, title, caption, buttons };
        case Screen::listening: return { ring, steps, buttons };
        case Screen::paused: return { ring, title, steps, buttons };
        case Screen::ready: break;
    }
    return {};
}

std::vector<float> VellmoorAudioProcessorEditor::layOut (const std::vector<Line>& lines)
{
    float total = 0.0f;
    for (const auto& l : lines)
        total += l.height + l.above + l.below;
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

AnalysisHold::StepMarks VellmoorAudioProcessorEditor::stepMarks() const
{
    if (screen == Screen::analysing)
        return hold.marksAt (now());
    // The learn's screens show the first step alone, turning while the
    // track plays.
    const auto first = screen == Screen::paused ? StepMark::pending : StepMark::spinner;
    return { first, StepMark::pending, StepMark::pending, StepMark::pending };
}

juce::String VellmoorAudioProcessorEditor::comparingName() const
{
    juce::String name;
    if (kitProfileCount < 2)
        name = labels.kitName.isNotEmpty() ? labels.kitName : labels.profileName;
    else
        name = labels.kitName + utf8 (" \xc2\xb7 ") + labels.profileName;
    return softenCapitals (name);
}

//==============================================================================
void VellmoorAudioProcessorEditor::drawScreenOverlay (juce::Graphics& g) const
{
    const auto s = Geo::screen;
    const auto cx = s.getX() + s.getWidth() * 0.5f;
    const auto t = now();
    const auto seconds = t * 0.001;

    if (screen == Screen::ready)
    {
        const auto remaining = hold.toastEnd() - t;
        const auto fade = (float) juce::jlimit (0.0, 1.0, remaining / 400.0);
        if (fade > 0.0f)
            drawToast (g, "Learned" + utf8 (" \xc2\xb7 ") + "turn AMOUNT up", fade);
        return;
    }

    g.setColour (screen == Screen::kitMissing ? juce::Colour (0xFF151517) : juce::Colours::black.withAlpha (0.45f));
    g.fillRect (s);

    if (screen == Screen::dropHover || screen == Screen::cannotRead)
    {
        juce::Path outline, dashed;
        outline.addRoundedRectangle (s.reduced (16.0f), 8.0f);
        const float dashes[] = { 6.0f, 4.0f };
        juce::PathStrokeType (1.5f).createDashedStroke (dashed, outline, dashes, 2);
        g.setColour (juce::Colours::white.withAlpha (screen == Screen::dropHover ? 0.6f : 0.3f));
        g.fillPath (dashed);
    }

    const auto lines = linesFor (screen);
    const auto tops = layOut (lines);

    for (size_t i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        const auto top = tops[i];

        switch (line.kind)
        {
            case Line::Kind::iconDisc:
            {
                const auto disc = juce::Rectangle<float> (34.0f, 34.0f).withCentre ({ cx, top + 17.0f });
                g.setColour (juce::Colours::white.withAlpha (0.12f));
                g.fillEllipse (disc);
                g.setColour (juce::Colours::white.withAlpha (0.2f));
                g.drawEllipse (disc.reduced (0.5f), 1.0f);
                const auto icon = screen == Screen::idle         ? waveformIcon()
                                  : screen == Screen::cannotRead ? exclamationIcon()
                                  : screen == Screen::kitMissing ? kitsIcon()
                                                                 : uploadIcon();
                strokeIcon (g, icon, { cx - 7.0f, top + 10.0f, 14.0f, 14.0f }, juce::Colours::white);
                break;
            }
            case Line::Kind::progressRing:
            {
                const auto p = screen == Screen::analysing ? 1.0f : juce::jlimit (0.0f, 1.0f, listenProgress);
                const juce::Point<float> centre (cx, top + 35.0f);
                g.setColour (juce::Colours::white.withAlpha (0.16f));
                g.drawEllipse (juce::Rectangle<float> (62.0f, 62.0f).withCentre (centre), 4.0f);
                g.setColour (juce::Colours::white);
                if (p > 0.0f)
                    strokeArc (g, centre, 31.0f, 0.0f, p * twoPi, 4.0f);
                if (screen == Screen::analysing)
                {
                    strokeTick (g, { cx - 11.0f, top + 36.0f }, { cx - 3.5f, top + 43.5f }, { cx + 12.0f, top + 27.0f }, 3.5f);
                }
                else
                {
                    drawTabular (g, juce::String (countdownFor (p)), fonts.get (24.0f, true, -0.02f), juce::Colours::white, cx,
                                 { cx - 34.0f, top + 22.0f, 68.0f, 26.0f }, -0.4f);
                }
                break;
            }
            case Line::Kind::title:
            {
                g.setColour (juce::Colours::white);
                const auto font = fonts.get (16.0f, true, -0.01f);
                g.setFont (font);
                g.drawText (screen == Screen::waitingForPlay && inputMutedShown ? mutedTitle()
                                                                                : titleFor (screen, labels.kitName, font, 516.0f),
                            juce::Rectangle<float> (cx - 260.0f, top, 520.0f, line.height), juce::Justification::centred, true);
                break;
            }
            case Line::Kind::detail:
            {
                // The file's name and why it could not be read; the name is
                // shortened first, so the reason stays whole.
                const auto font = fonts.get (13.0f, false, 0.0f);
                const auto [name, reason] = unreadFile();
                auto text = reason.isNotEmpty() ? reason.substring (0, 1).toUpperCase() + reason.substring (1) : juce::String();
                if (name.isNotEmpty())
                {
                    const auto room = juce::jmax (120.0f, 560.0f - font.getStringWidthFloat (dotted + text));
                    text = reason.isNotEmpty() ? fitText (name, font, room) + dotted + reason : fitText (name, font, room);
                }
                g.setColour (juce::Colours::white.withAlpha (0.85f));
                g.setFont (font);
                g.drawText (text, juce::Rectangle<float> (cx - 290.0f, top, 580.0f, line.height), juce::Justification::centred, true);
                break;
            }
            case Line::Kind::caption:
                drawText (g, screen == Screen::waitingForPlay && inputMutedShown ? juce::String (mutedCaption) : captionFor (screen),
                          fonts.get (9.0f, true, 0.26f), juce::Colours::white.withAlpha (0.65f),
                          { cx - 300.0f, top, 600.0f, line.height }, juce::Justification::centred);
                break;
            case Line::Kind::levelBars:
            {
                const float xs[] = { cx - 22.0f, cx - 12.5f, cx - 3.0f, cx + 6.5f, cx + 16.0f };
                g.setColour (juce::Colours::white.withAlpha (0.85f));
                for (int k = 0; k < 5; ++k)
                {
                    const auto h = levelBarHeight (k, seconds);
                    g.fillRoundedRectangle (xs[k], top + 20.0f - h * 0.5f, 5.0f, h, 2.5f);
                }
                break;
            }
            case Line::Kind::stepList:
            {
                const auto font = fonts.get (13.0f, false, 0.0f);
                // A long kit or profile name is shortened so the list stays
                // inside the screen with its marks.
                const auto comparing = juce::String ("Comparing with ");
                const auto room = s.getWidth() - 48.0f - 28.0f - font.getStringWidthFloat (comparing);
                const juce::String texts[] = { "Listening to your track",
                                               "Measuring tone and width in " + juce::String (VellmoorAudioProcessor::numBands)
                                                   + " bands",
                                               comparing + fitText (comparingName(), font, room), "Setting the correction" };
                float widest = 0.0f;
                for (const auto& text : texts)
                    widest = juce::jmax (widest, font.getStringWidthFloat (text));
                const auto left = cx - (widest + 28.0f) * 0.5f;
                const auto spin = spinnerAngle (seconds);

                const auto marks = stepMarks();
                for (int row = 0; row < 4; ++row)
                {
                    const auto rowTop = top + 24.0f * (float) row;
                    const auto y = rowTop + 4.0f;
                    const auto mark = marks[(size_t) row];

                    g.setColour (juce::Colours::white);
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

                    const auto textColour = row == 0 || mark != StepMark::pending ? juce::Colours::white
                                                                        : juce::Colours::white.withAlpha (0.45f);
                    drawText (g, texts[row], font, textColour, { left + 28.0f, rowTop, widest + 4.0f, 22.0f },
                              juce::Justification::centredLeft);
                }
                break;
            }
            case Line::Kind::buttonRow:
                break; // the buttons are components of their own
        }
    }
}

// A dark pill near the screen's bottom with a line of text, faded by fade.
void VellmoorAudioProcessorEditor::drawToast (juce::Graphics& g, const juce::String& text, float fade) const
{
    const auto s = Geo::screen;
    const auto font = fonts.get (14.0f, true, -0.01f);
    const auto w = font.getStringWidthFloat (text) + 40.0f;
    const juce::Rectangle<float> box (s.getCentreX() - w * 0.5f, s.getBottom() - 56.0f, w, 34.0f);
    g.setColour (juce::Colours::black.withAlpha (0.72f * fade));
    g.fillRoundedRectangle (box, 17.0f);
    drawText (g, text, font, juce::Colours::white.withAlpha (fade), box, juce::Justification::centred);
}

// What the moving parts of the screen show now, in the steps they can be
// seen to move by: the level bars to a quarter pixel, the spinners to a
// hundredth of a turn. 0 for screens with nothing that moves on its own.
juce::uint32 VellmoorAudioProcessorEditor::screenMotionKey() const
{
    const auto seconds = now() * 0.001;
    juce::uint32 key = 1;
    if (screen == Screen::waitingForPlay)
    {
        for (int k = 0; k < 5; ++k)
            key = key * 131u + (juce::uint32) juce::roundToInt (levelBarHeight (k, seconds) * 4.0f);
        return key;
    }
    if (screen == Screen::listening || screen == Screen::analysing)
        return key * 137u + (juce::uint32) juce::roundToInt (spinnerAngle (seconds) / twoPi * 100.0f);
    return 0;
}

//==============================================================================
void VellmoorAudioProcessorEditor::drawHeaderStatus (juce::Graphics& g) const
{
    juce::String word;
    juce::Colour ink = Col::barMute;
    juce::Colour light;
    bool hasLight = false;

    if (screen == Screen::waitingForPlay || screen == Screen::listening || screen == Screen::paused)
    {
        word = "LEARNING";
        ink = Col::barInk;
        light = juce::Colours::white;
        hasLight = true;
    }
    else if (screen == Screen::analysing)
        word = utf8 ("ANALYZING\xe2\x80\xa6");
    else if (bypassed)
        word = "BYPASSED";
    else if (hasSource && screen != Screen::cannotRead)
    {
        word = "READY";
        light = Col::ready;
        hasLight = true;
    }
    else
        word = "NO SOURCE";

    const auto font = fonts.get (9.0f, true, 0.24f);
    const auto w = font.getStringWidthFloat (word);
    drawText (g, word, font, ink, { 910.0f - w - 2.0f, 27.0f, w + 4.0f, 10.98f }, juce::Justification::centredRight);

    if (hasLight)
    {
        const juce::Point<float> c (910.0f - w - 13.0f + 3.0f, 32.49f);
        g.setGradientFill (juce::ColourGradient (light.withAlpha (0.6f), c, light.withAlpha (0.0f), c.translated (8.0f, 0.0f), true));
        g.fillEllipse (juce::Rectangle<float> (18.0f, 18.0f).withCentre (c));
        g.setColour (light);
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (c));
    }
}

// Never counts down to 0: the last second shows 1 until the screen changes.
int VellmoorAudioProcessorEditor::countdownFor (float p)
{
    return juce::jmax (1, (int) std::ceil ((1.0f - p) * 8.0f - 0.01f));
}

juce::Rectangle<float> VellmoorAudioProcessorEditor::footerCentre()
{
    return { 320.0f, 573.63f, 300.0f, 10.37f };
}

void VellmoorAudioProcessorEditor::drawFooter (juce::Graphics& g) const
{
    const auto labelFont = fonts.get (8.5f, true, 0.26f);
    const auto nameX = 36.0f + 10.0f + labelFont.getStringWidthFloat ("SOURCE");
    const bool showName = (hasSource || screen == Screen::analysing) && sourceName.isNotEmpty();

    g.setColour (Col::ink);
    g.setFont (fonts.get (10.0f, false, 0.04f));
    g.drawText (showName ? sourceName : utf8 ("\xe2\x80\x94"), juce::Rectangle<float> (nameX, 572.3f, 280.0f, 12.2f),
                juce::Justification::centredLeft, true);

    drawText (g, "ORVANTIS", labelFont, Col::ink, footerCentre(), juce::Justification::centred);

    auto right = juce::String (VellmoorAudioProcessor::numBands) + " BANDS";
    if (labels.records >= 2)
        right += utf8 (" \xc2\xb7 ") + juce::String (labels.records) + " RECORDS";
    drawText (g, right, labelFont, Col::mute, { 500.0f, 573.63f, 404.0f, 10.37f }, juce::Justification::centredRight);
}

//==============================================================================
void VellmoorAudioProcessorEditor::layoutScreenButtons()
{
    const auto lines = linesFor (screen);
    const auto tops = layOut (lines);
    float rowTop = -1.0f;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == Line::Kind::buttonRow)
            rowTop = tops[i];

    // The row's buttons by screen: the round Load source button sits after
    // LEARN on the idle screen, the way out of each dead end on its screen.
    std::vector<juce::Button*> row;
    if (screen == Screen::idle)
        row = { &learnButton, &loadButton };
    else if (screen == Screen::cannotRead)
        row = { &learnButton, &chooseFileButton };
    else if (screen == Screen::kitMissing)
        row = { &browseKitsButton };
    else if (screen == Screen::waitingForPlay || screen == Screen::listening || screen == Screen::paused)
        row = { &cancelButton };

    const auto inRow = [&row] (const juce::Button& b) { return std::find (row.begin(), row.end(), &b) != row.end(); };
    for (auto* b : std::initializer_list<juce::Button*> { &learnButton, &cancelButton, &loadButton, &browseKitsButton, &chooseFileButton })
        b->setVisible (inRow (*b));
    stopButton.setVisible (false);

    const auto c = fonts.get (8.5f, true, 0.22f).getStringWidthFloat ("CLAMP");
    const auto p = LearnAgainPill::widthFor (fonts);
    const auto x = std::floor (Geo::frame.getRight() - 18.0f - (c + 31.0f) - 8.0f - p);
    learnAgainPill.setBounds ((int) x, 108, (int) std::ceil (x + p) - (int) x, 20);
    learnAgainPill.setVisible (screen == Screen::ready && ! processor.profileMissing.load());

    if (row.empty() || rowTop < 0.0f)
        return;

    // The round button is 36 pixels across and centred on the row.
    const auto widthOf = [] (juce::Button* b) {
        if (auto* pill = dynamic_cast<ScreenButton*> (b))
            return pill->preferredWidth();
        return 36.0f;
    };
    float total = 10.0f * (float) (row.size() - 1);
    for (auto* b : row)
        total += widthOf (b);

    auto left = Geo::screen.getCentreX() - total * 0.5f;
    for (auto* b : row)
    {
        const auto w = widthOf (b);
        const auto bx = (int) std::floor (left);
        const bool round = dynamic_cast<ScreenButton*> (b) == nullptr;
        b->setBounds (bx, (int) rowTop - (round ? 2 : 0), (int) std::ceil (left + w) - bx, round ? 36 : 32);
        left += w + 10.0f;
    }
}
