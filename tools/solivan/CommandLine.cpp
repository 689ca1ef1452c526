/*
 * Turns argument text into numbers and strings for the commands, and strips text before it is
 * printed. A number has its written form checked first, is then converted, and is stored only if
 * the conversion used the whole text and the value lies in range. The option readers expect index
 * at the option's name and leave it on the value, so the caller's own loop increment reaches the
 * next argument. Their messages go to std::cerr.
 */
#include "CommandLine.h"
#include "Commands.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace
{
    bool isDigit (char c) { return c >= '0' && c <= '9'; }

    // sign? digits [. digits] | . digits, then an optional exponent.
    bool isPlainDecimal (const std::string& s)
    {
        size_t i = 0;
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            ++i;
        size_t digits = 0;
        while (i < s.size() && isDigit (s[i]))
            ++i, ++digits;
        if (i < s.size() && s[i] == '.')
        {
            ++i;
            while (i < s.size() && isDigit (s[i]))
                ++i, ++digits;
        }
        // Digits on both sides of the point count together, so "5." and ".5" pass while "." and
        // "-" do not.
        if (digits == 0)
            return false;
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
        {
            ++i;
            if (i < s.size() && (s[i] == '-' || s[i] == '+'))
                ++i;
            size_t exponentDigits = 0;
            while (i < s.size() && isDigit (s[i]))
                ++i, ++exponentDigits;
            // An exponent mark needs digits after it: "1e" and "1e+" are refused.
            if (exponentDigits == 0)
                return false;
        }
        // In "1.2.3" the scan stops at the second point, short of the end, so the text is refused.
        return i == s.size();
    }

    juce::String describeRange (double min, double max)
    {
        return "a number from " + juce::String (min) + " to " + juce::String (max);
    }
}

bool CommandLine::parseNumber (const juce::String& text, double min, double max, double& value)
{
    std::string s = text.toStdString();
    // from_chars by itself would accept "inf" and "nan"; the form check keeps them out, and also
    // guarantees that s[0] exists below.
    if (! isPlainDecimal (s))
        return false;
    if (s[0] == '+')
        s.erase (0, 1); // from_chars takes no plus sign

    double parsed = 0.0;
    const auto result = std::from_chars (s.data(), s.data() + s.size(), parsed);
    // "2e999" has the right form but does not fit a double, which from_chars reports through ec.
    if (result.ec != std::errc() || result.ptr != s.data() + s.size() || ! std::isfinite (parsed))
        return false;
    if (parsed < min || parsed > max)
        return false;
    value = parsed;
    return true;
}

bool CommandLine::readNumberOption (const juce::StringArray& args, int& index, double min, double max, double& value)
{
    const auto option = args[index];
    // With no value to read, index stays on the option itself.
    if (index + 1 >= args.size())
    {
        std::cerr << option << " takes " << describeRange (min, max) << "\n";
        return false;
    }
    const auto text = args[++index];
    if (! parseNumber (text, min, max, value))
    {
        std::cerr << option << " takes " << describeRange (min, max) << ", not '" << text << "'\n";
        return false;
    }
    return true;
}

bool CommandLine::readTextOption (const juce::StringArray& args, int& index, juce::String& value)
{
    if (index + 1 >= args.size())
    {
        std::cerr << args[index] << " needs a value\n";
        return false;
    }
    value = args[++index];
    return true;
}

bool CommandLine::asksForHelp (const juce::StringArray& args)
{
    return args.contains ("--help") || args.contains ("-h");
}

juce::String CommandLine::printable (const juce::String& text)
{
    juce::String clean;
    // Characters are only dropped, so the byte count of the input is enough room.
    clean.preallocateBytes (text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Covers the C0 range, DEL and the C1 range, so tabs and line breaks go as well. From an
        // escape sequence such as ESC [31m only the ESC is removed, and "[31m" stays as harmless
        // text.
        const bool control = c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0);
        if (! control)
            clean += c;
    }
    return clean;
}

bool CommandLine::isQuiet (const juce::String& arg)
{
    return arg == "--quiet" || arg == "-q";
}
