#include "Commands.h"

#include "editor/PluginEditor.h"

// Renders the wordmark that the header bar shows (resources/logo_vellmoor.png)
// from the embedded fonts, so the artwork is made by the repository itself.
// The header draws it into 190 x 40; it is rendered at four times that.
namespace
{
    constexpr int logoScale = 4;

    juce::Image renderLogo()
    {
        const VellmoorAudioProcessorEditor::Fonts fonts;
        juce::Image image (juce::Image::ARGB, 190 * logoScale, 40 * logoScale, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale ((float) logoScale));

        // A small sun: a disc with a ring, in the spirit of the sunburst art.
        const juce::Point<float> sun (19.0f, 20.0f);
        g.setColour (juce::Colour (0xFFFFB347));
        g.fillEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre (sun));
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.drawEllipse (juce::Rectangle<float> (22.0f, 22.0f).withCentre (sun), 1.6f);

        VellmoorAudioProcessorEditor::drawText (g, "SOLIVAN", fonts.get (21.0f, true, 0.16f), juce::Colours::white,
                                                { 38.0f, 0.0f, 152.0f, 40.0f }, juce::Justification::centredLeft);
        return image;
    }
}

int runLogoCommand (const juce::StringArray& args)
{
    if (args.size() != 1)
    {
        printUsage (std::cerr);
        return Exit::usage;
    }

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    if (! writePng (renderLogo(), file))
    {
        std::cerr << "cannot write " << args[0] << "\n";
        return Exit::failed;
    }
    return Exit::ok;
}
