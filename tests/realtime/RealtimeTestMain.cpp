/*
 * Enters the scratch home and initialises JUCE before running the GoogleTest suite.
 */
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "../ScratchHome.h"

int main (int argc, char** argv)
{
    ScratchHome::enter();
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
