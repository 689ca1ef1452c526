#pragma once

// The pointer of the X display, driven through libXtst: real pointer events
// that travel through a host's window into the plug-in's own.
#include <juce_audio_processors/juce_audio_processors.h>

#include <dlfcn.h>

class Pointer
{
public:
    Pointer()
    {
        auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY);
        auto* xtst = dlopen ("libXtst.so.6", RTLD_LAZY);
        if (x11 == nullptr || xtst == nullptr)
            return;
        openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        flush = reinterpret_cast<Flush> (dlsym (x11, "XFlush"));
        motion = reinterpret_cast<Motion> (dlsym (xtst, "XTestFakeMotionEvent"));
        button = reinterpret_cast<Button> (dlsym (xtst, "XTestFakeButtonEvent"));
        if (openDisplay != nullptr && flush != nullptr && motion != nullptr && button != nullptr)
            display = openDisplay (nullptr);
    }

    bool ready() const { return display != nullptr; }

    void click (juce::Point<int> screen)
    {
        moveTo (screen);
        settle (100);
        press (true);
        settle (60);
        press (false);
        settle (300);
    }

    // Presses at `from`, moves to `to` in steps, and releases there.
    void drag (juce::Point<int> from, juce::Point<int> to)
    {
        moveTo (from);
        settle (100);
        press (true);
        settle (60);
        for (int step = 1; step <= 10; ++step)
        {
            moveTo (from + (to - from) * step / 10);
            settle (30);
        }
        press (false);
        settle (300);
    }

    static void settle (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

private:
    void moveTo (juce::Point<int> screen)
    {
        motion (display, -1, screen.x, screen.y, 0);
        flush (display);
    }

    void press (bool down)
    {
        button (display, 1, down ? 1 : 0, 0);
        flush (display);
    }

    using OpenDisplay = void* (*) (const char*);
    using Flush = int (*) (void*);
    using Motion = int (*) (void*, int, int, int, unsigned long);
    using Button = int (*) (void*, unsigned int, int, unsigned long);
    OpenDisplay openDisplay = nullptr;
    Flush flush = nullptr;
    Motion motion = nullptr;
    Button button = nullptr;
    void* display = nullptr;
};

// The plug-in's window, opened by the host at the display's top left and
// given time to settle, ready for the pointer (null when there is none).
inline std::unique_ptr<juce::AudioProcessorEditor> openWindowAtTopLeft (juce::AudioProcessor& plugin)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor == nullptr)
        return nullptr;
    editor->setTopLeftPosition (0, 0);
    editor->setVisible (true);
    editor->addToDesktop (0);
    Pointer::settle (800);
    return editor;
}
