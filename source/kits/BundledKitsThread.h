#pragma once

#include "KitLibrary.h"

// The background thread that installs the bundled kits once in the library's
// life. It reaches the library only through a weak reference.
class KitLibrary::Installer : public juce::Thread
{
public:
    explicit Installer (KitLibrary& owner);
    void run() override;

private:
    juce::WeakReference<KitLibrary> library;
};
