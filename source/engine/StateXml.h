#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reads the XML document that a saved plug-in state wraps (the framing of
// juce::AudioProcessor::copyXmlToBinary). JUCE's XML parser, the element's
// destructor and ValueTree::fromXml all recurse once per nesting level, so a
// state from outside is parsed only when a linear scan shows that it nests no
// deeper than any state we write.
namespace StateXml
{
    constexpr int maxDepth = 32;

    // True when the markup is as JUCE writes it (an optional leading XML
    // declaration, then only elements: no comments, CDATA, declarations or
    // instructions, no '<' inside a tag) and elements nest at most maxLevels
    // deep. Text outside these rules is refused rather than analysed, so the
    // depth counted here is never below the depth the parser reaches.
    bool fitsLimits (const char* text, size_t numBytes, int maxLevels = maxDepth);

    // The wrapped document, or nullptr when the data is not a wrapped XML
    // document, its text is not UTF-8 (JUCE's parser trusts every lead byte
    // and would read past the end) or it does not fit the limits.
    std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);
}
