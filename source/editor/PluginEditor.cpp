/*
 * Runs the plug-in window: builds its controls, paints it, and handles mouse, keyboard and dropped
 * files. The processor is polled: timerCallback runs 30 times a second, copies its state into
 * members, chooses the screen and repaints what changed, and paint draws from those members.
 * Handlers that change the processor call timerCallback themselves, so the result shows without
 * waiting for the next tick. The kit library instead sends change messages, which refresh pill,
 * art and arrival note. Menus and the file chooser answer later and hold a safe pointer, since the
 * window may be gone by then.
 */
#include "editor/PluginEditor.h"

#include <BinaryData.h>

#include <algorithm>
#include <cmath>

namespace
{
    const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");

    // The image cache shares one decoded logo between open windows; a missing resource gives an
    // invalid image.
    juce::Image loadLogo()
    {
        int size = 0;
        if (auto* data = BinaryData::getNamedResource ("logo_vellmoor_png", size))
            return juce::ImageCache::getFromMemory (data, size);
        return {};
    }

    // Lower case makes the tests below ignore case, so "Mix.WAV" counts as ".wav". Only the name
    // is looked at, not the file.
    juce::String extensionOf (const juce::String& path)
    {
        return juce::File (path).getFileExtension().toLowerCase();
    }

    bool isKitFile (const juce::String& path)
    {
        return extensionOf (path) == ".vkit";
    }

    bool isAudioFile (const juce::String& path)
    {
        const auto ext = extensionOf (path);
        return ext == ".wav" || ext == ".aif" || ext == ".aiff" || ext == ".flac";
    }
}

// The clock gives milliseconds; a caller can supply its own, and an empty function selects JUCE's
// counter. The body goes from children to callbacks to focus order, then joins the kit library,
// and starts the timer last, once the things a tick reads are in place.
VellmoorAudioProcessorEditor::VellmoorAudioProcessorEditor (VellmoorAudioProcessor& p, std::function<double()> c)
    : AudioProcessorEditor (p),
      processor (p),
      knob (p),
      amountEntry (fonts),
      bypassButton ("Bypass", powerIcon()),
      kitsButton ("Kits", kitsIcon()),
      loadButton ("Load source", uploadIcon()),
      removeButton (fonts),
      kitPill (fonts, p),
      learnAgainPill (fonts),
      learnButton ("LEARN", false, fonts),
      cancelButton ("CANCEL", true, fonts),
      stopButton ("STOP AND APPLY", false, fonts),
      browseKitsButton ("BROWSE KITS", false, fonts),
      chooseFileButton ("CHOOSE A FILE", true, fonts),
      kitBrowser (p, [this] (float height, bool bold, float kerning) { return fonts.get (height, bold, kerning); }),
      clock (c ? std::move (c) : [] { return juce::Time::getMillisecondCounterHiRes(); }),
      tooltipLook (fonts),
      menuLook (fonts),
      tooltipWindow (this, 600),
      logoImage (loadLogo()),
      staticLayer ([this] (float height, bool bold, float kerning) { return fonts.get (height, bold, kerning); },
                   logoImage)
{
    artwork.onArtChanged = [safe = juce::Component::SafePointer<VellmoorAudioProcessorEditor> (this)] {
        if (safe != nullptr)
            safe->repaintScreen();
    };

    // Return, loss of focus, a click outside and a press on the knob all close the entry with
    // true; only Escape passes false.
    amountEntry.onReturnKey = [this] { closeAmountEntry (true); };
    amountEntry.onFocusLost = [this] { closeAmountEntry (true); };
    amountEntry.onEscapeKey = [this] { closeAmountEntry (false); };
    amountEntry.onClickOutside = [this] { closeAmountEntry (true); };
    knob.onPress = [this] { closeAmountEntry (true); };

    addAndMakeVisible (knob);
    addAndMakeVisible (kitPill);
    addAndMakeVisible (bypassButton);
    addAndMakeVisible (kitsButton);
    addChildComponent (amountEntry);
    addChildComponent (loadButton);
    addChildComponent (learnAgainPill);
    addChildComponent (removeButton);
    addChildComponent (learnButton);
    addChildComponent (cancelButton);
    addChildComponent (stopButton);
    addChildComponent (browseKitsButton);
    addChildComponent (chooseFileButton);
    addChildComponent (kitBrowser);

    tooltipWindow.setLookAndFeel (&tooltipLook);
    // JUCE makes its tooltip window opaque, so the editor would not paint
    // under the tip's rounded, slightly translucent corners.
    tooltipWindow.setOpaque (false);

    bypassButton.setTooltip ("Bypass");
    kitsButton.setTooltip ("Expansion kits");
    loadButton.setTooltip ("Load a bounce of your track");
    learnAgainPill.setTooltip (juce::String::fromUTF8 ("Learn your track again: click, then play it"));
    kitPill.setTooltip ("Choose a kit and profile");
    removeButton.setTooltip ("Remove the source");
    knob.setTooltip ("Drag to set" + dot + "Shift for fine control" + dot + "double-click to reset");

    bypassButton.onClick = [this] {
        // The gesture calls bracket the change, so a host can record it as one automation move. A
        // value of 0.5 or more counts as on and flips to 0.
        if (auto* bypass = processor.getBypassParameter())
        {
            bypass->beginChangeGesture();
            bypass->setValueNotifyingHost (bypass->getValue() >= 0.5f ? 0.0f : 1.0f);
            bypass->endChangeGesture();
        }
        timerCallback();
    };
    learnAgainPill.onClick = [this] {
        if (processor.learnState.load() == LearnState::listening)
            processor.cancelLearn();
        else
            processor.startLearn();
        timerCallback();
    };
    // A learned source cannot be had back: the cross asks first.
    removeButton.onClick = [this] {
        // Only a second click within askMs removes. A later one starts the question anew, even if
        // no tick has turned the pill back yet.
        if (removeButton.asking && now() - removeAskedAt < RemoveButton::askMs)
        {
            removeSourceNow();
            return;
        }
        // Set before the tick, in which placeRemoveButton sees the flag and widens the button.
        removeButton.asking = true;
        removeAskedAt = now();
        removeButton.setTooltip ("Click again to remove the source");
        timerCallback();
    };
    learnButton.onClick = [this] {
        dropRejected = false;
        processor.startLearn();
        timerCallback();
    };
    cancelButton.onClick = [this] {
        processor.cancelLearn();
        timerCallback();
    };
    stopButton.onClick = [this] {
        processor.stopLearn();
        timerCallback();
    };
    kitsButton.onClick = [this] {
        if (kitBrowser.isVisible())
            kitBrowser.close();
        else
            kitBrowser.open();
    };
    kitPill.onClick = [this] { showKitMenu(); };
    browseKitsButton.onClick = [this] { kitBrowser.open(); };
    loadButton.onClick = [this] { chooseBounce(); };
    chooseFileButton.onClick = [this] { chooseBounce(); };
    kitBrowser.onClosed = [this] { timerCallback(); };
    kitBrowser.menuLook = &menuLook;

    for (juce::Component* child : { static_cast<juce::Component*> (&kitPill), static_cast<juce::Component*> (&learnButton),
                                static_cast<juce::Component*> (&cancelButton),
                                static_cast<juce::Component*> (&stopButton), static_cast<juce::Component*> (&browseKitsButton),
                                static_cast<juce::Component*> (&chooseFileButton) })
        child->setMouseCursor (juce::MouseCursor::PointingHandCursor);

    // Tab follows the window's reading order: the header, the knob, then the
    // screen's buttons. A click gives no button the keyboard focus, so a
    // Return later never presses a button the user did not go to with Tab.
    // The window itself takes the keyboard when clicked or when the control
    // that had it goes: then a Return presses nothing, and a Tab starts at
    // the first control.
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    int focusOrder = 0;
    for (juce::Component* control : std::initializer_list<juce::Component*> { &kitPill, &bypassButton, &kitsButton, &knob,
                                                                               &learnButton, &loadButton, &chooseFileButton,
                                                                               &browseKitsButton, &cancelButton, &stopButton,
                                                                               &learnAgainPill, &removeButton })
    {
        // Numbering starts at 1, as JUCE reads 0 as no explicit order.
        control->setExplicitFocusOrder (++focusOrder);
        if (control != &knob)
            control->setMouseClickGrabsKeyboardFocus (false);
    }

    // Listening starts before the install, so its change message cannot be missed.
    kitLibrary->addChangeListener (this);
    kitLibrary->installBundledKitsInBackground();
    // Kits may have arrived while the window was closed.
    processor.findMissingProfile();
    noteBundledArrival();

    setSize (940, 600);
    buildStaticLayer();
    repaint();
    timerCallback();
    startTimerHz (30);
}

VellmoorAudioProcessorEditor::~VellmoorAudioProcessorEditor()
{
    // The sources of callbacks go first: the timer and the library. Open menus may still draw with
    // menuLook, and the tooltip window with tooltipLook, so both are released before those members
    // are destroyed.
    stopTimer();
    kitLibrary->removeChangeListener (this);
    juce::PopupMenu::dismissAllActiveMenus();
    tooltipWindow.setLookAndFeel (nullptr);
}

//==============================================================================
void VellmoorAudioProcessorEditor::resized()
{
    // Positions belong to the fixed 940 by 600 window. The kit browser covers 262 to 910 across
    // and 96 to 556 down, clear of the header buttons and the knob, which stay usable beside it.
    knob.setBounds (18, 118, 236, 236);
    bypassButton.setBounds (697, 14, 36, 36);
    kitsButton.setBounds (737, 14, 36, 36);
    kitBrowser.setBounds (262, 96, 648, 460);
    layoutKitPill();
    layoutScreenButtons();
}

void VellmoorAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The kit of a restored correction may just have been installed.
    processor.findMissingProfile();
    noteBundledArrival();
    artwork.invalidate();
    // An empty key differs from every real one, which holds at least the slash, so the next tick
    // lays the pill out again. Being empty, it also makes that tick keep dropRejected, as the
    // profile itself need not have changed.
    pillKey.clear();
    repaint();
}

void VellmoorAudioProcessorEditor::noteBundledArrival()
{
    const auto name = kitLibrary->takeBundledArrival();
    if (name.isEmpty())
        return;
    arrivalText = name + " is installed" + dot + "find it under Kits";
    // paint shows the note at full strength until toastFadeMs before this time, then fades it out.
    arrivalEnd = now() + arrivalNoteMs;
    repaintScreen();
}

void VellmoorAudioProcessorEditor::reloadArtwork()
{
    // Runs on every tick, so the art follows the labels whoever changed them.
    const auto current = processor.getCurrentLabels();
    if (artwork.reload (*kitLibrary, current.kitId, current.profileId))
        motion.dropScratch();
}

void VellmoorAudioProcessorEditor::repaintScreen()
{
    // Rounded outwards, so pixels that the screen covers only partly are repainted too.
    repaint (Geo::screen.getSmallestIntegerContainer());
}

//==============================================================================
void VellmoorAudioProcessorEditor::timerCallback()
{
    // The order of a tick matters: the screen is chosen first, then the display state that depends
    // on it is read, then the buttons are placed from that state. The signature comes last because
    // it sums up the others.
    labels = processor.getCurrentLabels();
    if (labels.kitId + "/" + labels.profileId != pillKey)
    {
        // Another profile (chosen anywhere: menu, browser, host) leaves a
        // dropped file that was not there behind.
        if (pillKey.isNotEmpty())
            dropRejected = false;
        layoutKitPill();
    }

    const auto t = now();
    const auto source = processor.sourceState.load();
    const bool held = hold.update (t, { processor.learnGeneration.load(), source == SourceState::analysing,
                                        source == SourceState::failed,
                                        processor.learnState.load() == LearnState::listening });
    // While held, the screen stays on analysing even if the processor has finished, and it is
    // repainted on every tick so that its steps can move.
    if (held)
    {
        screen = Screen::analysing;
        repaintScreen();
    }
    else
    {
        float listened = 0.0f;
        screen = computeScreen (listened);
        // Repainting goes on for fadeTailMs after the note ends, so a frame without it gets
        // painted; stopping at the end could leave a faint remnant.
        if (hold.toastMoving (t) || arrivalEnd > t - AnalysisHold::fadeTailMs)
            repaintScreen();
    }

    // The parameter counts in percent: 50 becomes 0.5.
    amount = processor.parameters.getRawParameterValue ("amount")->load() * 0.01f;
    // Seconds since the last tick, 0 on the first. The art is advanced by this time, so the extra
    // ticks that handlers call do not speed it up.
    const auto elapsed = previousStepTime > 0.0 ? (t - previousStepTime) * 0.001 : 0.0;
    previousStepTime = t;

    // Built-in art is repainted on every tick of the ready screen, other art only when its motion
    // reports a step. Cross-faded art is left out: a changed amount reaches it through the
    // signature below.
    if (screen == Screen::ready && artwork.showsBuiltInArt())
    {
        sunburst.advance (elapsed, amount);
        repaintScreen();
    }
    else if (screen == Screen::ready && artwork.getMotion() != MotionKind::crossFade)
    {
        if (motion.advance (elapsed))
            repaintScreen();
    }

    // Uses this tick's screen and amount, so it has to stay below both.
    readDisplayState();
    reloadArtwork();

    if (screenMotion.moved (screenMotionKey()))
        repaintScreen();

    // The enabled flag is part of the signature, so it is set before computeSignature reads it.
    stopButton.setEnabled (processor.canFinishLearn());
    layoutScreenButtons();
    placeRemoveButton();

    const auto signature = computeSignature();
    // The whole window is repainted only when something in the signature changed; moving art and
    // notes have asked for the screen area alone.
    if (signature != displaySignature)
    {
        displaySignature = signature;
        ++fullRepaints;
        repaint();
        bypassButton.repaint();
        loadButton.repaint();
    }
}

bool VellmoorAudioProcessorEditor::ScreenMotion::moved (juce::uint32 key)
{
    // Key 0 means that nothing is moving. It is stored as well, so motion that resumes with the
    // same key repaints: after a 5, the keys 5, 0, 5 give false, false, true.
    if (key == last || key == 0)
    {
        last = key;
        return false;
    }
    last = key;
    ++repaints;
    return true;
}

void VellmoorAudioProcessorEditor::removeSourceNow()
{
    // Reached from the second click and from the screen's menu. Clearing the question lets the
    // next source start with a plain cross.
    removeButton.asking = false;
    removeButton.setTooltip ("Remove the source");
    dropRejected = false;
    processor.removeSource();
    timerCallback();
}

void VellmoorAudioProcessorEditor::placeRemoveButton()
{
    const bool visible = ! processor.isBusy() && hasSource && sourceName.isNotEmpty();
    // The question lapses when the button hides or askMs runs out. The time test is the opposite
    // of the click handler's, so the two agree at the exact limit.
    if (removeButton.asking && (! visible || now() - removeAskedAt >= RemoveButton::askMs))
    {
        removeButton.asking = false;
        removeButton.setTooltip ("Remove the source");
        removeButton.repaint();
    }
    removeButton.setVisible (visible);
    if (! visible)
        return;

    // The cross follows the label and the name, which counts for 280 pixels at most. With a label
    // 50 wide, a name of 100 puts it at 204, and a name of 400 at 384.
    const auto label = fonts.get (8.5f, true, 0.26f).getStringWidthFloat ("SOURCE");
    const auto name = juce::jmin (fonts.get (10.0f, false, 0.04f).getStringWidthFloat (sourceName), 280.0f);
    const auto x = juce::roundToInt (label + 36.0f + 10.0f + name + 8.0f);
    // Both shapes are centred on y = 579: 18 pixels from 570, or 16 from 571.
    if (removeButton.asking)
        removeButton.setBounds (x, 570, (int) std::ceil (removeButton.askingWidth()), 18);
    else
        removeButton.setBounds (x, 571, 16, 16);
}

void VellmoorAudioProcessorEditor::readDisplayState()
{
    // While the analysis hold still ticks its steps, the new result is kept
    // back: readouts, clamp and the remove button show with the ready screen.
    const bool revealPending = hold.isActive() && screen == Screen::analysing;
    // An active correction counts as a source even when sourceState is not ready.
    hasSource = (processor.sourceState.load() == SourceState::ready || processor.correctionActive.load()) && ! revealPending;
    analysisProgress = processor.analysisProgress.load();
    listenSeconds = processor.listenSeconds.load();
    listenProgress = processor.getListenProgress();
    learning = processor.learnState.load() == LearnState::listening;
    sourceName = processor.getAnalysedName();

    auto* bypass = processor.getBypassParameter();
    bypassed = bypass != nullptr && bypass->getValue() >= 0.5f;
    bypassButton.on = bypassed;
    // Takes hasSource and bypassed, so both are set above it.
    readouts.update (processor, amount, hasSource, bypassed);

    inputMutedShown = screen == Screen::waitingForPlay && inputMuted && inputMuted();
    // The same condition as in analyseBounce, so the button is live only when a file would be
    // accepted.
    loadButton.setEnabled (! processor.isBusy() && ! processor.profileMissing.load());
}

// Wraps on overflow by design: unsigned arithmetic has no undefined overflow.
juce::uint32 VellmoorAudioProcessorEditor::computeSignature() const
{
    // Numbers are rounded to a step worth a repaint and weighted; names go in as hash codes.
    // Amount 0.5 gives 500 * 31 = 15500, and a change of 0.001 moves that by 31. A newly drawn
    // value needs a term here, or its change alone will not repaint the window.
    const auto u = [] (int v) { return (juce::uint32) v; };
    // A negative reading wraps in the cast: -1.2 dB becomes -12 and then 4294967284, which still
    // differs from its neighbours.
    const auto r = [] (float v) { return (juce::uint32) juce::roundToInt (v); };

    juce::uint32 s = u ((int) screen) * 7919u;
    s += r (amount * 1000.0f) * 31u;
    s += r (readouts.toneDb() * 10.0f) * 131u;
    s += r (readouts.widthDb() * 10.0f) * 137u;
    s += r (readouts.outputDb() * 10.0f) * 139u;
    s += u (readouts.isClampLit() ? 1 : 0) * 149u;
    s += u (hasSource ? 1 : 0) * 151u;
    s += r (analysisProgress * 200.0f) * 157u;
    s += r (listenProgress * 200.0f) * 163u;
    s += u (sourceName.hashCode());
    s += u (artwork.getKey().hashCode());
    s += u (learning ? 1 : 0) * 173u;
    // Subtracting while a flag is off works like adding while it is on: the sum moves by the
    // weight when the flag flips.
    s -= u (bypassed ? 0 : 1) * 179u;
    s -= u (stopButton.isEnabled() ? 0 : 1) * 167u;
    s += u (inputMutedShown ? 1 : 0) * 181u;
    return s;
}

//==============================================================================
void VellmoorAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Painted from back to front: static layer, knob, the clipped screen with its art and notes,
    // then the readouts and texts around it.
    staticLayer.draw (g, getLocalBounds());
    drawKnobDynamic (g, amount);

    g.saveState();
    juce::Path well;
    well.addRoundedRectangle (Geo::screen, 9.0f);
    // Cuts the art and overlays to the screen's rounded corners until restoreState.
    g.reduceClipRegion (well);

    // Off the ready screen the art is drawn as at amount 0. The value for drawArtwork runs from
    // 22.4 at amount 0 down to 0.4 at amount 1, and the other screens pass 22.4.
    const auto ready = screen == Screen::ready;
    if (artwork.showsBuiltInArt())
        sunburst.paint (g, Geo::screen, ready ? amount : 0.0f, labels.profileName,
                        SunburstArt::subtitleFor (labels));
    else if (artwork.getFrameCount() > 1)
        drawArtFrames (g, ready ? amount : 0.0f);
    else
        drawArtwork (g, ready ? (1.0f - amount) * 22.0f + 0.4f : 22.4f);

    drawScreenOverlay (g);
    // The arrival note waits while the learn's own toast shows.
    if (arrivalEnd > now() && ! (screen == Screen::ready && hold.toastEnd() > now()))
        overlay.drawToast (g, arrivalText, (float) juce::jlimit (0.0, 1.0, (arrivalEnd - now()) / ScreenOverlay::toastFadeMs));

    // The shadow under the top edge and the thin outline go over art and notes, so these seem to
    // lie behind the rim.
    const auto s = Geo::screen;
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (0.35f), s.getY(),
                                                       juce::Colours::black.withAlpha (0.0f), s.getY() + 12.0f));
    g.fillRect (s.withHeight (12.0f));

    g.setColour (juce::Colours::black.withAlpha (0.25f));
    g.drawRoundedRectangle (s.getX() + 0.5f, s.getY() + 0.5f, juce::jmax (s.getWidth() - 1.0f, 0.0f),
                            juce::jmax (s.getHeight() - 1.0f, 0.0f), 9.0f, 1.0f);
    g.restoreState();

    drawClamp (g);
    drawReadouts (g);
    drawHeaderStatus (g);
    drawFooter (g);
}

//==============================================================================
juce::String VellmoorAudioProcessorEditor::getTooltip()
{
    return tooltipAt (getMouseXYRelative());
}

juce::String VellmoorAudioProcessorEditor::tooltipAt (juce::Point<int> p)
{
    const auto x = p.x, y = p.y;

    if (isValueRegion (p))
        return "Double-click to type a value";
    // These areas are plain window coordinates and must move together with what is drawn there.
    if (x >= 818 && x <= 893 && y >= 108 && y <= 129)
        return "Lights when a band reaches the 12 dB correction limit";
    if (y >= 508 && y < 556)
    {
        if (x >= 262 && x <= 460)
            return "Average tone correction at this AMOUNT";
        if (x >= 486 && x <= 684)
            return "Average stereo-width correction at this AMOUNT";
        if (x >= 710 && x < 910)
            return "Level match being applied to the output";
    }
    return {};
}

void VellmoorAudioProcessorEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (isValueRegion (e.getEventRelativeTo (this).getPosition()))
        openAmountEntry();
}

namespace
{
    // The window's controls in their focus order, with no control to fall
    // back on: the focus a hidden or closed control leaves goes nowhere,
    // where JUCE would hand it to the first control for the next Return to press.
    // Controls that the open kit browser covers are passed over: Return
    // must never press a button the user cannot see.
    struct NoDefaultFocus : juce::KeyboardFocusTraverser
    {
        explicit NoDefaultFocus (const juce::Component& c) : cover (c) {}

        juce::Component* getDefaultComponent (juce::Component*) override { return nullptr; }
        juce::Component* getNextComponent (juce::Component* current) override { return skipCovered (current, true); }
        juce::Component* getPreviousComponent (juce::Component* current) override { return skipCovered (current, false); }

        // keyPressed takes the first or last entry of this list, so covered controls are dropped
        // here as well as when stepping.
        std::vector<juce::Component*> getAllComponents (juce::Component* parent) override
        {
            auto all = KeyboardFocusTraverser::getAllComponents (parent);
            all.erase (std::remove_if (all.begin(), all.end(), [this] (juce::Component* c) { return covered (c); }), all.end());
            return all;
        }

    private:
        bool covered (const juce::Component* c) const
        {
            // Covered means a sibling of the open browser whose bounds overlap it. The browser and
            // its children are exempt, and so are controls clear of it, such as the knob, which
            // ends at x = 254 where the browser begins at 262.
            return cover.isVisible() && c != &cover && ! cover.isParentOf (c) && c->getParentComponent() == cover.getParentComponent()
                   && cover.getBounds().intersects (c->getBounds());
        }

        juce::Component* skipCovered (juce::Component* current, bool forwards)
        {
            auto* next = current;
            // At most 64 steps, so an order that runs in a circle cannot loop forever; null then
            // means there is no control to go to.
            for (int guard = 0; guard < 64; ++guard)
            {
                next = forwards ? KeyboardFocusTraverser::getNextComponent (next)
                                : KeyboardFocusTraverser::getPreviousComponent (next);
                if (next == nullptr || ! covered (next))
                    return next;
            }
            return nullptr;
        }

        const juce::Component& cover;
    };
}

std::unique_ptr<juce::ComponentTraverser> VellmoorAudioProcessorEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<NoDefaultFocus> (kitBrowser);
}

// Lets Tab enter the window at the first control, or Shift+Tab at the last, when no control has
// the focus. Returning false leaves the key unused, so it can travel on.
bool VellmoorAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // With a control focused, the window moves the focus on by itself.
    if (! key.isKeyCode (juce::KeyPress::tabKey) || isParentOf (juce::Component::getCurrentlyFocusedComponent()))
        return false;
    const auto order = createKeyboardFocusTraverser()->getAllComponents (this);
    if (order.empty())
        return false;
    (key.getModifiers().isShiftDown() ? order.back() : order.front())->grabKeyboardFocus();
    return true;
}

//==============================================================================
bool VellmoorAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Judges the same file that filesDropped acts on, so a mixed drag goes by its first entry.
    return ! files.isEmpty() && (isKitFile (files[0]) || isAudioFile (files[0]));
}

// A dragged kit opens the browser before anything is dropped; audio only sets the hover flag and
// runs a tick.
void VellmoorAudioProcessorEditor::fileDragEnter (const juce::StringArray& files, int, int)
{
    if (! files.isEmpty() && isKitFile (files[0]))
    {
        kitBrowser.open();
        kitBrowser.setDragHover (true);
    }
    else if (! files.isEmpty() && isAudioFile (files[0]))
    {
        audioDragHover = true;
        timerCallback();
    }
}

void VellmoorAudioProcessorEditor::fileDragExit (const juce::StringArray&)
{
    // Clears both marks, whichever kind of file was dragged. A browser that the drag opened stays
    // open.
    kitBrowser.setDragHover (false);
    audioDragHover = false;
    timerCallback();
}

void VellmoorAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    audioDragHover = false;
    kitBrowser.setDragHover (false);

    // Only the first file of a drop counts.
    if (! files.isEmpty() && isKitFile (files[0]))
    {
        // The browser shows the outcome; the kit library broadcasts the
        // change, which refreshes the pill and the art.
        kitBrowser.open();
        kitBrowser.install (juce::File (files[0]), false);
    }
    else if (! files.isEmpty() && isAudioFile (files[0]))
    {
        analyseBounce (juce::File (files[0]));
    }

    timerCallback();
}

// A bounce is measured only while nothing else is being measured, as with
// the Load source button.
void VellmoorAudioProcessorEditor::analyseBounce (const juce::File& file)
{
    // Checked here as well as on the button, because a drop does not pass through it and a file
    // chooser may have been open for a while. The file is then ignored.
    if (processor.isBusy() || processor.profileMissing.load())
        return;

    // A file that does not exist is not passed to the processor; its name is kept for unreadFile.
    // An existing file clears an earlier rejection.
    dropRejected = ! file.existsAsFile();
    rejectedName = dropRejected ? file.getFileName() : juce::String();
    if (! dropRejected)
    {
        // Called before the hold starts, because the hold is told whether the processor is now
        // analysing.
        processor.analyseFile (file);
        // A bounce is shown as a learn is: the steps tick off, then the
        // toast. The hold ends at once if the file cannot be read.
        hold.startForFile (now(), processor.sourceState.load() == SourceState::analysing);
    }
    timerCallback();
}

void VellmoorAudioProcessorEditor::chooseBounce()
{
    juce::Component::SafePointer<VellmoorAudioProcessorEditor> safe (this);
    screenMenu.chooseBounce ([safe] (const juce::File& file) {
        if (safe != nullptr)
            safe->analyseBounce (file);
    });
}

std::pair<juce::String, juce::String> VellmoorAudioProcessorEditor::unreadFile() const
{
    // A rejected drop comes first: the processor was not given that file, so its own name and
    // failure text belong to another one.
    if (dropRejected)
        return { rejectedName, "no such file" };
    return { processor.getAnalysedName(), processor.getAnalysisFailure() };
}

void VellmoorAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (this).getPosition();
    // An open browser covers the screen, so a right click there must not open the screen's menu.
    if (e.mods.isPopupMenu() && Geo::screen.contains (p.toFloat()) && ! kitBrowser.isVisible())
        showScreenMenu (p);
}

void VellmoorAudioProcessorEditor::showScreenMenu (juce::Point<int> position)
{
    // Taken as the menu opens; analyseBounce checks again once a file has been chosen.
    const bool canAnalyse = ! processor.isBusy() && ! processor.profileMissing.load();
    const bool withSource = ! processor.isBusy() && hasSource;
    auto menu = ScreenMenu::make (canAnalyse, withSource);
    menu.setLookAndFeel (&menuLook);

    juce::Component::SafePointer<VellmoorAudioProcessorEditor> safe (this);
    // A target of 1 by 1 pixel in screen coordinates opens the menu at the click rather than at
    // the window's edge.
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (this)
                            .withTargetScreenArea (juce::Rectangle<int> (1, 1) + localPointToGlobal (position)),
                        [safe] (int result) {
                            if (safe == nullptr)
                                return;
                            if (result == ScreenMenu::analyseBounce)
                                safe->chooseBounce();
                            else if (result == ScreenMenu::removeSource)
                                safe->removeSourceNow(); // chosen in a menu: asked already
                        });
}
