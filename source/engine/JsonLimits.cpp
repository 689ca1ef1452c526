#include "JsonLimits.h"
#include "TextBytes.h"

#include <cmath>

namespace JsonLimits
{
    namespace
    {
        bool isDigit (char c) { return c >= '0' && c <= '9'; }
        bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

        // True when the digits at `start` are an exponent ("1e-5").
        bool isExponent (const char* bytes, size_t start)
        {
            if (start == 0)
                return false;
            const auto before = bytes[start - 1];
            if (before == 'e' || before == 'E')
                return true;
            return (before == '+' || before == '-') && start >= 2 && (bytes[start - 2] == 'e' || bytes[start - 2] == 'E');
        }

        // True when the sign at `at` belongs to an exponent ("1e-5").
        bool isExponentSign (const char* bytes, size_t at)
        {
            return at > 0 && (bytes[at - 1] == 'e' || bytes[at - 1] == 'E');
        }

        // JUCE reads an exponent into an int: one past five digits (beyond
        // any double's range anyway) is refused before it can overflow.
        constexpr juce::uint64 maxExponent = 99999;

        // True when the digits at `start` begin an integer part (rather than a
        // fraction or an exponent, which JUCE reads as a double).
        bool startsIntegerPart (const char* bytes, size_t start)
        {
            auto i = start;
            while (i > 0 && isSpace (bytes[i - 1]))
                --i;
            if (i == 0)
                return true;
            const auto before = bytes[i - 1];
            if (before == '.' || before == 'e' || before == 'E')
                return false;
            if (before == '+' || before == '-')
                return ! (i >= 2 && (bytes[i - 2] == 'e' || bytes[i - 2] == 'E'));
            return true;
        }

        // True when the digit run from `start` to `end` is above the limit.
        bool isOutOfRange (const char* bytes, size_t start, size_t end,
                           juce::uint64 limit = (juce::uint64) std::numeric_limits<juce::int64>::max())
        {
            juce::uint64 value = 0;
            for (auto i = start; i < end; ++i)
            {
                const auto digit = (juce::uint64) (bytes[i] - '0');
                if (value > (limit - digit) / 10)
                    return true;
                value = value * 10 + digit;
            }
            return false;
        }
    }

    bool exceedsLimits (const char* bytes, size_t size, int maxLevels)
    {
        int depth = 0;
        char quote = 0; // the quote of the string we are in, or 0
        bool escaped = false;

        for (size_t i = 0; i < size; ++i)
        {
            const auto c = bytes[i];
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
            else if (c == '-' && ! isExponentSign (bytes, i))
            {
                // JUCE's parser reads whatever follows a minus sign (after
                // spaces) as the number's first digit, so "-J000…" would
                // accumulate from 26 past the scan's digit check: a minus
                // must be followed by a digit.
                auto next = i + 1;
                while (next < size && isSpace (bytes[next]))
                    ++next;
                if (next == size || ! isDigit (bytes[next]))
                    return true;
            }
            else if (isDigit (c))
            {
                auto end = i;
                while (end < size && isDigit (bytes[end]))
                    ++end;
                if (isExponent (bytes, i) ? isOutOfRange (bytes, i, end, maxExponent)
                                          : startsIntegerPart (bytes, i) && isOutOfRange (bytes, i, end))
                    return true;
                i = end - 1;
            }
        }
        return false;
    }

    bool exactInteger (const juce::var& value, juce::int64& out)
    {
        if (value.isInt() || value.isInt64())
        {
            out = (juce::int64) value;
            return true;
        }
        if (! value.isDouble())
            return false;

        // 2^63 is exact as a double; everything below it converts.
        constexpr double limit = 9223372036854775808.0;
        const auto number = (double) value;
        if (! std::isfinite (number) || std::trunc (number) != number || number >= limit || number < -limit)
            return false;
        out = (juce::int64) number;
        return true;
    }

    std::optional<int> integerOf (const juce::var& object, const char* key)
    {
        const auto value = object.getProperty (juce::Identifier (key), {});
        if (! value.isInt() && ! value.isInt64())
            return std::nullopt;
        const auto number = (juce::int64) value;
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            return std::nullopt;
        return (int) number;
    }

    std::optional<int> countOf (const juce::var& object, const char* key)
    {
        if (! object.hasProperty (juce::Identifier (key)))
            return 0;
        const auto count = integerOf (object, key);
        return count.has_value() && *count >= 0 ? count : std::nullopt;
    }

    juce::var parseBounded (const juce::String& text)
    {
        if (exceedsLimits (text.toRawUTF8(), text.getNumBytesAsUTF8()))
            return {};
        return juce::JSON::parse (text);
    }

    juce::var parseBounded (const void* data, size_t size)
    {
        const auto text = TextBytes::toText (data, size);
        if (text.isEmpty())
            return {};
        return parseBounded (text);
    }

    juce::var parseBounded (const juce::MemoryBlock& bytes)
    {
        return parseBounded (bytes.getData(), bytes.getSize());
    }
}
