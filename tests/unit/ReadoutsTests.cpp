// The readouts and the CLAMP light on their own, read from a processor.
#include "editor/Readouts.h"

#include <gtest/gtest.h>

namespace
{
    // How much ink the readouts' row holds (the sum of its alpha): the
    // labels are drawn alike either way, the values dim.
    float inkOfRow (const Readouts& readouts)
    {
        juce::Image image (juce::Image::ARGB, 940, 600, true);
        {
            juce::Graphics g (image);
            readouts.draw (g);
        }
        float ink = 0.0f;
        for (int y = 508; y < 556; ++y)
            for (int x = 262; x < 910; ++x)
                ink += image.getPixelAt (x, y).getFloatAlpha();
        return ink;
    }
}

TEST (Readouts, ShowNothingWithoutASourceAndDimWhileBypassed)
{
    VellmoorAudioProcessor processor;
    processor.appliedToneDb[3] = Readouts::clampThresholdDb;
    processor.outputGainDb = -1.0f;

    const EditorFonts fonts;
    Readouts readouts (fonts);
    const auto emDash = juce::String::fromUTF8 ("\xe2\x80\x94");

    readouts.update (processor, 1.0f, false, false);
    EXPECT_EQ (readouts.texts(), (std::array<juce::String, 3> { emDash, emDash, emDash }));
    EXPECT_FALSE (readouts.isClampLit()) << "a band at the limit lights nothing without a source";

    readouts.update (processor, 1.0f, true, false);
    EXPECT_TRUE (readouts.isClampLit());
    EXPECT_EQ (readouts.texts()[2], juce::String::fromUTF8 ("\xe2\x88\x92") + "1.0 dB");
    const auto heard = inkOfRow (readouts);

    readouts.update (processor, 1.0f, true, true);
    const auto dimmed = inkOfRow (readouts);
    EXPECT_LT (dimmed, heard * 0.8f) << "bypassed, the values dim";
    EXPECT_GT (dimmed, heard * 0.3f) << "the labels stay";

    processor.appliedToneDb[3] = Readouts::clampThresholdDb - 0.01f;
    readouts.update (processor, 1.0f, true, false);
    EXPECT_FALSE (readouts.isClampLit());
}
