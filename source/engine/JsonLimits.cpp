#include "JsonLimits.h"

namespace JsonLimits
{
    bool nestsDeeperThan (const juce::String& text, int maxLevels)
    {
        int depth = 0;
        bool inString = false;
        bool escaped = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            if (inString)
            {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    inString = false;
                continue;
            }

            if (c == '"')
                inString = true;
            else if (c == '[' || c == '{')
            {
                if (++depth > maxLevels)
                    return true;
            }
            else if (c == ']' || c == '}')
                depth = juce::jmax (0, depth - 1);
        }
        return false;
    }

    juce::var parseBounded (const juce::String& text)
    {
        if (nestsDeeperThan (text))
            return {};
        return juce::JSON::parse (text);
    }
}
