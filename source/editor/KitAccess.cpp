/*
 * Answers with fixed values: one profile, and no kits installed.
 */
#include "editor/KitAccess.h"

namespace KitAccess
{
    int profileCount (const juce::String&)
    {
        return 1;
    }

    bool anyKitsInstalled()
    {
        return false;
    }
}
