#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

// Tests never touch the user's files: before anything reads HOME (the kit
// root, the store cache and JUCE's application-data folder all derive from
// it), point HOME and XDG_CONFIG_HOME at a scratch folder of this process,
// removed when it ends.
namespace ScratchHome
{
    inline juce::File& folder()
    {
        static juce::File home;
        return home;
    }

    inline void enter()
    {
        auto& home = folder();
        home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("solivan-test-home-" + juce::Uuid().toString());
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        std::atexit ([] { folder().deleteRecursively(); });
    }

    // The home folder of the user running the tests, from the password database.
    inline juce::String realHome()
    {
        const auto* entry = ::getpwuid (::getuid());
        return entry != nullptr && entry->pw_dir != nullptr ? juce::String (entry->pw_dir) : juce::String();
    }
}
