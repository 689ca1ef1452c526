/*
 * Loads two embedded typefaces once and derives every font from them by height and kerning.
 */
#include "editor/Fonts.h"

#include <BinaryData.h>

namespace
{
    juce::Typeface::Ptr loadFace (const char* resourceName)
    {
        int size = 0;
        if (auto* data = BinaryData::getNamedResource (resourceName, size))
            return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        return {};
    }
}

EditorFonts::EditorFonts()
{
    faces[0] = loadFace ("MontserratAlternatesSemiBold_ttf");
    faces[1] = loadFace ("MontserratAlternatesBold_ttf");
}

juce::Font EditorFonts::get (float height, bool bold, float kerning) const
{
    const auto& face = faces[bold ? 1 : 0];
    // A missing resource leaves a null face, and JUCE's default font then stands in, so text still
    // shows.
    auto font = face != nullptr ? juce::Font (face) : juce::Font();
    return font.withHeight (height).withExtraKerningFactor (kerning);
}
