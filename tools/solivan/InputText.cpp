/*
 * Reads the bytes within the limit, then converts them; empty text counts as failure, so an empty
 * file is refused too.
 */
#include "InputText.h"

#include "engine/InputFile.h"
#include "engine/TextBytes.h"

bool readInputText (const juce::File& file, juce::int64 limit, juce::String& text, juce::String& reason)
{
    text = {};
    juce::MemoryBlock bytes;
    if (const auto read = InputFile::read (file, limit, bytes); ! read.ok())
        reason = read.message;
    else if ((text = TextBytes::toText (bytes)).isEmpty())
        reason = "the file is not UTF-8 text";
    else
        return true;
    return false;
}
