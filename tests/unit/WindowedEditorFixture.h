#pragma once

#include "EditorFixture.h"
#include "DesktopWindowSupport.h"

// The editor in a window of its own, with events given to its peer as
// the windowing system gives them. The events carry a clock of their own
// that moves as the user's hand does, whatever the time the window takes
// to answer each (sanitizers slow it several times over): a double-click
// stays one, and a click never becomes a long press.
// The editor sits in a window of the test's own, as a host's wrapper holds it.
struct WindowedEditorFixture : EditorFixture
{
    WindowedEditorFixture()
    {
        openEditor();
        window.setSize (940, 600);
        window.addAndMakeVisible (*editor);
        window.addToDesktop (0);
        window.setVisible (true);
        pump();
    }

    ~WindowedEditorFixture() override
    {
        window.removeFromDesktop();
        if (editor != nullptr)
            window.removeChildComponent (editor.get());
    }

    juce::Component window;

    void pump (int ms = 20) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
    juce::ComponentPeer& peer() { return *editor->getPeer(); }

    void mouse (juce::Point<float> p, bool down)
    {
        eventTime += 10;
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p,
                                 down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 eventTime);
    }

    void click (juce::Point<float> p)
    {
        mouse (p, true);
        mouse (p, false);
        pump (5);
    }

    // A click in the middle of one of the editor's children.
    void clickAt (juce::Component& child)
    {
        click (editor->getLocalPoint (&child, child.getLocalBounds().getCentre()).toFloat());
        editor->timerCallback();
    }

    void doubleClick (juce::Point<float> p)
    {
        // Far enough from any earlier click not to count as a third one.
        eventTime += juce::MouseEvent::getDoubleClickTimeout() + 50;
        click (p);
        click (p);
        pump();
    }

    void drag (juce::Point<float> from, float dy)
    {
        mouse (from, true);
        mouse (from.translated (0.0f, dy * 0.5f), true);
        mouse (from.translated (0.0f, dy), true);
        mouse (from.translated (0.0f, dy), false);
        pump();
    }

    // Keys go to the focused component, as the peer delivers them; returns
    // the component focused right after the key.
    juce::Component* key (const juce::KeyPress& k)
    {
        peer().handleKeyPress (k);
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        pump();
        return focused;
    }

    void type (const juce::String& text)
    {
        for (auto c : text)
            key (juce::KeyPress (c, {}, c));
    }

    juce::int64 eventTime = juce::Time::currentTimeMillis();
};
