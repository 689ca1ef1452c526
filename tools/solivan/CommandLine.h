#pragma once

#include <juce_core/juce_core.h>

// Strict reading of the tool's arguments: a number is the whole argument or
// nothing, so "1.2.3", "", "nan" and "2e999" are refused instead of being
// read as whatever their first characters say.
namespace CommandLine
{
    // A plain decimal number ("12", "-0.5", "7.25e1") within [min, max].
    bool parseNumber (const juce::String& text, double min, double max, double& value);

    // Reads the value of a numeric option at args[index + 1] and advances
    // index past it. False, with a message naming the option on stderr, when
    // the value is missing, not a number or out of range.
    bool readNumberOption (const juce::StringArray& args, int& index, double min, double max, double& value);

    // Reads the text value of an option at args[index + 1]; false, with a
    // message on stderr, when it is missing.
    bool readTextOption (const juce::StringArray& args, int& index, juce::String& value);

    // Text from outside (a catalogue, a manifest) as it may be printed on a
    // terminal: control characters, which could move the cursor or retitle
    // the window, are removed.
    juce::String printable (const juce::String& text);

    // "--quiet" or its short form "-q".
    bool isQuiet (const juce::String& arg);

    // "--help" or "-h" anywhere in the arguments.
    bool asksForHelp (const juce::StringArray& args);
}
