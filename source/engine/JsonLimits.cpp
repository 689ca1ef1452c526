#include "JsonLimits.h"

namespace JsonLimits
{
    bool nestsDeeperThan (const juce::String& text, int maxLevels)
    {
        int depth = 0;
        juce::juce_wchar quote = 0; // the quote of the string we are in, or 0
        bool escaped = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            if (quote != 0)
            {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == quote)
                    quote = 0;
                continue;
            }

            // JUCE's parser also reads strings in single quotes: the scan must
            // see the same strings, or brackets could hide behind a quote.
            if (c == '"' || c == '\'')
                quote = c;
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
