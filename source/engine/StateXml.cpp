#include "StateXml.h"
#include "TextBytes.h"

#include <set>

#include <juce_audio_processors/juce_audio_processors.h>

namespace StateXml
{
    namespace
    {
        // The marker that copyXmlToBinary writes before the text length.
        constexpr juce::uint32 xmlMarker = 0x21324356;

        // The index of the '>' that ends the tag opened at `open`, with quoted
        // attribute values skipped; numBytes when the tag holds a '<' or never ends.
        size_t endOfTag (const char* text, size_t open, size_t numBytes)
        {
            char quote = 0;
            for (auto i = open + 1; i < numBytes; ++i)
            {
                const auto c = text[i];
                if (c == '<')
                    return numBytes;
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    return i;
            }
            return numBytes;
        }
    }

    bool fitsLimits (const char* text, size_t numBytes, int maxLevels)
    {
        int depth = 0;
        bool firstMarkup = true;

        for (size_t i = 0; i < numBytes; ++i)
        {
            if (text[i] != '<')
                continue;

            const auto next = i + 1 < numBytes ? text[i + 1] : 0;

            if (next == '?' && firstMarkup)
            {
                // The XML declaration: skip to its "?>".
                auto end = i + 2;
                while (end + 1 < numBytes && ! (text[end] == '?' && text[end + 1] == '>'))
                {
                    if (text[end] == '<')
                        return false;
                    ++end;
                }
                if (end + 1 >= numBytes)
                    return false;
                i = end + 1;
                firstMarkup = false;
                continue;
            }

            firstMarkup = false;
            if (next == '?' || next == '!')
                return false;

            const auto end = endOfTag (text, i, numBytes);
            if (end >= numBytes)
                return false;

            if (next == '/')
                depth = juce::jmax (0, depth - 1);
            else if (text[end - 1] != '/' && ++depth > maxLevels)
                return false;

            i = end;
        }
        return true;
    }

    namespace
    {
        // JUCE's parser keeps every copy of an attribute: getStringAttribute
        // reads the first, ValueTree::fromXml keeps the last, so an element
        // with two ids would be restored as one parameter and saved as
        // another. No state we write repeats an attribute.
        bool hasUniqueAttributes (const juce::XmlElement& element)
        {
            std::set<juce::String> names;
            for (int i = 0; i < element.getNumAttributes(); ++i)
                if (! names.insert (element.getAttributeName (i)).second)
                    return false;
            for (const auto* child : element.getChildIterator())
                if (! hasUniqueAttributes (*child))
                    return false;
            return true;
        }
    }

    std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != xmlMarker)
            return {};

        // The same text that getXmlFromBinary parses: the declared length, cut
        // to what is really there.
        const auto declared = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        if (declared <= 0)
            return {};
        const auto length = (size_t) juce::jmin (sizeInBytes - 8, declared);
        const auto* text = static_cast<const char*> (data) + 8;
        if (! TextBytes::isUtf8 (text, length) || ! fitsLimits (text, length))
            return {};

        auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
        return xml != nullptr && hasUniqueAttributes (*xml) ? std::move (xml) : nullptr;
    }
}
