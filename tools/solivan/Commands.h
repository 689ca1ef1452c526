/*
 * Gives the tool's commands one shape, a function from arguments to an exit code, and declares the
 * output helpers they share.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <iostream>

// Exit codes shared by every command.
namespace Exit
{
    constexpr int ok = 0;
    constexpr int failed = 1;
    // For arguments that cannot be acted on, as opposed to work that was tried and failed.
    constexpr int usage = 2;
}

// A command group receives the arguments after its own name.
using CommandFunction = int (*) (const juce::StringArray& args);

int runInfoCommand (const juce::StringArray& args);
int runProfileCommand (const juce::StringArray& args);
int runProfileMake (const juce::StringArray& args); // "profile make ..."
int runLogoCommand (const juce::StringArray& args);
int runSnapshotCommand (const juce::StringArray& args);
int runKitCommand (const juce::StringArray& args);
int runAnalyseCommand (const juce::StringArray& args);
int runMatchCommand (const juce::StringArray& args);
int runApplyCommand (const juce::StringArray& args);
int runStoreCommand (const juce::StringArray& args);

namespace juce { class Image; }
bool writePng (const juce::Image& image, const juce::File& file);

void printUsage (std::ostream& out);

// Writes the string as UTF-8 bytes. It is inline because the header is included by several source
// files.
inline std::ostream& operator<< (std::ostream& out, const juce::String& text)
{
    return out << text.toRawUTF8();
}
