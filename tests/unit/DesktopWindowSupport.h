#pragma once

#include <dlfcn.h>

// Xvfb runs no window manager, so the window-manager atoms that JUCE looks
// up (without creating them) when it opens its display do not exist; JUCE
// then asks the server about atom 0 and the default X error handler ends the
// process. Interning them before JUCE connects, on a connection kept open
// for the life of the process, lets real windows open under Xvfb as under a
// desktop. Without an X server this does nothing.
namespace DesktopWindowSupport
{
    inline bool internWindowManagerAtoms()
    {
        void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return false;
        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        const auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        const auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
        if (openDisplay == nullptr || internAtom == nullptr)
            return false;
        void* display = openDisplay (nullptr);
        if (display == nullptr)
            return false;
        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            internAtom (display, name, 0);
        return true; // the display stays open: the server keeps its atoms while a client is connected
    }

    inline const bool atomsReady = internWindowManagerAtoms();
}
