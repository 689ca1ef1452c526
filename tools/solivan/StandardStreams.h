#pragma once

#include <juce_core/juce_core.h>

// "-" in place of an audio file, as sox and flac read it: standard input for
// an input, standard output (as WAV) for an output. The commands work on
// files throughout (their readers seek, several at once), so standard input
// is first copied into a temporary file, and an output to standard output is
// rendered into one and copied there when the command has succeeded.
namespace StandardStreams
{
    // Whether an argument names a standard stream rather than a file.
    bool names (const juce::String& argument);

    // The file to read for an input argument: the named file, or for "-" a
    // copy of everything on standard input (read once, at the first call).
    // On failure, a default File and the reason ("cannot read standard
    // input: ...").
    juce::File input (const juce::String& argument, juce::String& reason);

    // The file to write for an output argument: the named file, or for "-" a
    // temporary WAV file that finish() copies to standard output. Naming
    // standard output sends the tool's own reports to standard error, so
    // that standard output carries the audio alone.
    juce::File output (const juce::String& argument);

    // What the tool's messages call the argument.
    juce::String shownInput (const juce::String& argument);
    juce::String shownOutput (const juce::String& argument);

    // The end of every command: when it succeeded, the audio rendered for
    // standard output is copied there; the temporary files are removed.
    // Returns the command's exit code, or Exit::failed when the copy failed.
    int finish (int exitCode);
}
