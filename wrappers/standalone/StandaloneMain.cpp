// The standalone app's entry point, in place of JUCE's own: it answers
// --help and --version without opening a window, and refuses to start, with
// a message, where there is no display to open one on (JUCE's app would
// crash creating its window). Everything else is JUCE's standalone app.
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>

#include "kits/KitPublicKey.h"

#include <cstring>
#include <iostream>

#include <dlfcn.h>

juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
    constexpr const char* programName = "solivan-standalone";

    void printHelp()
    {
        std::cout << "Usage: " << programName << " [--help] [--version]\n"
                     "\n"
                     "Opens the " JucePlugin_Name " window on its own, with an audio input and output\n"
                     "(ALSA or JACK) chosen under Options, Audio/MIDI Settings.\n"
                     "\n"
                     "  -h, --help     show this help and exit\n"
                     "  -V, --version  show the version and exit\n";
    }

    // Whether an X display can be opened, asked of libX11 at run time as
    // JUCE itself loads it.
    bool displayAvailable()
    {
        auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (x11 == nullptr)
            return false;
        using OpenDisplay = void* (*) (const char*);
        using CloseDisplay = int (*) (void*);
        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));
        auto* display = openDisplay != nullptr ? openDisplay (nullptr) : nullptr;
        if (display != nullptr && closeDisplay != nullptr)
            closeDisplay (display);
        dlclose (x11);
        return display != nullptr;
    }
}

extern "C" int main (int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--help") == 0 || std::strcmp (argv[i], "-h") == 0)
        {
            printHelp();
            return 0;
        }
        if (std::strcmp (argv[i], "--version") == 0 || std::strcmp (argv[i], "-V") == 0)
        {
            std::cout << JucePlugin_Name " " << KitPublicKey::buildVersion << "\n";
            return 0;
        }
    }

    if (! displayAvailable())
    {
        std::cerr << programName << ": cannot open a display";
        if (const auto* name = std::getenv ("DISPLAY"); name != nullptr && *name != '\0')
            std::cerr << " (DISPLAY is " << name << ")";
        else
            std::cerr << " (DISPLAY is not set)";
        std::cerr << '\n';
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
