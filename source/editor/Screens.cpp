/*
 * Picks the editor's current screen from the processor's state and the editor's own flags, and
 * draws or places what depends on it: the overlay's contents, the header's status word, the footer
 * and the buttons. computeScreen returns its choice without storing it, while the other methods
 * read the screen member, so that member has to be up to date before they run. Painting and layout
 * are separate paths: a change of screen needs layoutScreenButtons as well as a repaint.
 */
#include "editor/PluginEditor.h"

#include <algorithm>
#include <cmath>

namespace
{
    using Screen = VellmoorAudioProcessorEditor::Screen;

    juce::String utf8 (const char* text)
    {
        // The literals passed here hold escaped bytes above 127, which juce::String's plain const
        // char* constructor does not accept.
        return juce::String::fromUTF8 (text);
    }

    // An all-capitals word of two or more characters reads as a name:
    // "SOUL" becomes "Soul", "70s" and "A" stay as they are.
    juce::String softenCapitals (const juce::String& text)
    {
        // Consecutive spaces give empty words, which the length test skips, so joining with single
        // spaces brings back the original spacing.
        auto words = juce::StringArray::fromTokens (text, " ", "");
        for (auto& w : words)
        {
            if (w.length() < 2)
                continue;
            // Only letters touch the flags: "MK2" becomes "Mk2", while "808" has no letter and
            // stays as it is.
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

}

//==============================================================================
Screen VellmoorAudioProcessorEditor::computeScreen (float& listened) const
{
    ScreenInputs in;
    in.learning = processor.learnState.load() == LearnState::listening;
    in.transportRunning = processor.transportRunning.load();
    // The caller gets the very value the screen was chosen from; a second load could already
    // differ.
    in.listenSeconds = listened = processor.listenSeconds.load();
    // Loaded once, so that at most one of the three flags below can be true.
    const auto source = processor.sourceState.load();
    in.analysing = source == SourceState::analysing;
    in.failed = source == SourceState::failed;
    in.sourceReady = source == SourceState::ready;
    in.correctionActive = processor.correctionActive.load();
    in.profileMissing = processor.profileMissing.load();
    in.audioDragHover = audioDragHover;
    in.dropRejected = dropRejected;
    return screenFor (in);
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
    // With fewer than two profiles one name is enough, and the profile's name stands in for an
    // empty kit name. Otherwise both are shown: "SOUL" and "70S" give "Soul · 70s", the dot being
    // a word of one character that softenCapitals leaves alone.
    if (kitProfileCount < 2)
        name = labels.kitName.isNotEmpty() ? labels.kitName : labels.profileName;
    else
        name = labels.kitName + utf8 (" \xc2\xb7 ") + labels.profileName;
    return softenCapitals (name);
}

//==============================================================================
void VellmoorAudioProcessorEditor::drawScreenOverlay (juce::Graphics& g) const
{
    ScreenOverlay::Shown shown;
    shown.screen = screen;
    shown.nowMs = now();
    shown.toastEnd = hold.toastEnd();
    shown.listenProgress = listenProgress;
    shown.inputMuted = inputMutedShown;
    shown.kitName = labels.kitName;
    if (ScreenLayout::shows (screen, Line::Kind::detail))
        shown.unreadFile = unreadFile();
    if (ScreenLayout::shows (screen, Line::Kind::stepList))
    {
        shown.comparingName = comparingName();
        shown.marks = stepMarks();
    }
    overlay.draw (g, shown);
}

juce::uint32 VellmoorAudioProcessorEditor::screenMotionKey() const
{
    // Uses the same clock as nowMs in drawScreenOverlay, so the key follows the steps that are
    // painted.
    return ScreenOverlay::motionKey (screen, now());
}

//==============================================================================
void VellmoorAudioProcessorEditor::drawHeaderStatus (juce::Graphics& g) const
{
    juce::String word;
    juce::Colour ink = Col::barMute;
    juce::Colour light;
    bool hasLight = false;

    // The order decides which word wins: learning and analysing show even while bypassed, and
    // BYPASSED hides READY. On the cannotRead screen the word is NO SOURCE even if hasSource is
    // set, unless bypassed.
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
        // The light is placed from the word's measured width, so it moves with the text: for a
        // word 60 wide the centre is at x = 840, ten pixels before the word's start at 850.
        const juce::Point<float> c (910.0f - w - 13.0f + 3.0f, 32.49f);
        // The glow fades to nothing at a radius of 8, inside the ellipse's radius of 9, so no edge
        // shows.
        g.setGradientFill (juce::ColourGradient (light.withAlpha (0.6f), c, light.withAlpha (0.0f), c.translated (8.0f, 0.0f), true));
        g.fillEllipse (juce::Rectangle<float> (18.0f, 18.0f).withCentre (c));
        g.setColour (light);
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (c));
    }
}

juce::Rectangle<float> VellmoorAudioProcessorEditor::footerCentre()
{
    return { 320.0f, 573.63f, 300.0f, 10.37f };
}

void VellmoorAudioProcessorEditor::drawFooter (juce::Graphics& g) const
{
    const auto labelFont = fonts.get (8.5f, true, 0.26f);
    // The name starts 10 pixels after the caption's width, measured in the caption's font and not
    // in the name's own.
    const auto nameX = 36.0f + 10.0f + labelFont.getStringWidthFloat ("SOURCE");
    // While analysing, the name may show before there is a source; with no name to show, a dash
    // takes its place.
    const bool showName = (hasSource || screen == Screen::analysing) && sourceName.isNotEmpty();

    g.setColour (Col::ink);
    g.setFont (fonts.get (10.0f, false, 0.04f));
    // The last argument shortens a name wider than 280 pixels with an ellipsis.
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
    // A negative top means that the screen has no button row; tops runs parallel to lines.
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
    // Sets all five either way, and before the early return below, so a screen without a row also
    // hides the buttons of the screen before it.
    for (auto* b : std::initializer_list<juce::Button*> { &learnButton, &cancelButton, &loadButton, &browseKitsButton, &chooseFileButton })
        b->setVisible (inRow (*b));
    stopButton.setVisible (false);

    const auto c = fonts.get (8.5f, true, 0.22f).getStringWidthFloat ("CLAMP");
    const auto p = LearnAgainPill::widthFor (fonts);
    const auto x = std::floor (Geo::frame.getRight() - 18.0f - (c + 31.0f) - 8.0f - p);
    // x is already a whole number, so rounding the right edge up keeps the full width: a width of
    // 83.4 gives 84 pixels.
    learnAgainPill.setBounds ((int) x, 108, (int) std::ceil (x + p) - (int) x, 20);
    learnAgainPill.setVisible (screen == Screen::ready && ! processor.profileMissing.load());

    if (row.empty() || rowTop < 0.0f)
        return;

    // The round button is 36 pixels across and centred on the row.
    const auto widthOf = [] (juce::Button* b) {
        // The cast tells the two kinds apart: a button that is not a ScreenButton counts as the
        // round one.
        if (auto* pill = dynamic_cast<ScreenButton*> (b))
            return pill->preferredWidth();
        return 36.0f;
    };
    // Gaps stand only between buttons, and the return above rules out an empty row, where size() -
    // 1 would wrap. A pill of 120 and the round button make 10 + 120 + 36 = 166, so the row starts
    // 83 left of the centre.
    float total = 10.0f * (float) (row.size() - 1);
    for (auto* b : row)
        total += widthOf (b);

    auto left = Geo::screen.getCentreX() - total * 0.5f;
    for (auto* b : row)
    {
        const auto w = widthOf (b);
        const auto bx = (int) std::floor (left);
        const bool round = dynamic_cast<ScreenButton*> (b) == nullptr;
        // Left edge rounded down and right edge up: 300.4 with a width of 120.3 covers 300 to 421.
        // The round button is 4 taller than a pill and starts 2 higher, so both centre on rowTop +
        // 16.
        b->setBounds (bx, (int) rowTop - (round ? 2 : 0), (int) std::ceil (left + w) - bx, round ? 36 : 32);
        // Advances by the unrounded width, so rounding does not add up along the row.
        left += w + 10.0f;
    }
}
