#include "InputFile.h"

#include <sys/stat.h>

namespace InputFile
{
    bool isRegularFile (const juce::File& file)
    {
        struct stat info {};
        return file.getFullPathName().isNotEmpty()
            && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
            && S_ISREG (info.st_mode);
    }
}
