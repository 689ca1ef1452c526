#include "editor/PluginEditor.h"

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

VellmoorAudioProcessorEditor::Fonts::Fonts()
{
    faces[0] = loadFace ("MontserratAlternatesSemiBold_ttf");
    faces[1] = loadFace ("MontserratAlternatesBold_ttf");
}

juce::Font VellmoorAudioProcessorEditor::Fonts::get (float height, bool bold, float kerning) const
{
    const auto& face = faces[bold ? 1 : 0];
    auto font = face != nullptr ? juce::Font (face) : juce::Font();
    return font.withHeight (height).withExtraKerningFactor (kerning);
}
