#pragma once

// Shared by the libFuzzer harnesses: each one feeds one outside-input parser
// and checks what must hold, aborting (which libFuzzer reports with the
// input) when it does not.
#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                              \
    do                                                                                     \
    {                                                                                      \
        if (! (condition))                                                                 \
        {                                                                                  \
            std::fprintf (stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (false)

namespace FuzzSupport
{
    // A scratch folder for the whole run, also used as HOME so that nothing
    // the parsers touch is the user's. Never destroyed, so the exit handler
    // that removes it can still name it.
    inline const juce::File& scratch()
    {
        static const juce::File& folder = *new juce::File ([]
        {
            auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("solivan-fuzz-" + juce::String (juce::Time::currentTimeMillis()) + "-"
                                        + juce::String (juce::Random::getSystemRandom().nextInt()));
            f.createDirectory();
            ::setenv ("HOME", f.getFullPathName().toRawUTF8(), 1);
            ::setenv ("XDG_CONFIG_HOME", f.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
            std::atexit ([] { scratch().deleteRecursively(); });
            return f;
        }());
        return folder;
    }

    inline juce::File writeInput (const juce::String& name, const uint8_t* data, size_t size)
    {
        const auto file = scratch().getChildFile (name);
        file.replaceWithData (data, size);
        return file;
    }
}
