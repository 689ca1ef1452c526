#include "InputText.h"

#include "engine/InputFile.h"
#include "engine/TextBytes.h"
#include "kits/KitFiles.h"

bool readInputText (const juce::File& file, juce::int64 limit, juce::String& text, juce::String& reason)
{
    text = {};
    if (! file.exists())
        reason = "no such file";
    else if (! InputFile::isRegularFile (file))
        reason = "not a regular file";
    else if (file.getSize() > limit)
        reason = "the file is larger than " + juce::File::descriptionOfSizeInBytes (limit);
    else if (juce::MemoryBlock bytes; ! KitFiles::readLimited (file, limit, bytes))
        reason = "the file cannot be read";
    else if ((text = TextBytes::toText (bytes)).isEmpty())
        reason = "the file is not UTF-8 text";
    else
        return true;
    return false;
}
