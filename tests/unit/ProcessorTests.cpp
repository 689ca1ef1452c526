/*
 * Builds one processor, never prepared for playback, and checks the fixed answers a host reads
 * from it: name, programs, tail, MIDI, editor, and the ids, range and state type of its
 * parameters.
 */
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

TEST (ProcessorIdentity, HostFacingDefaults)
{
    VellmoorAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "SOLIVAN");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Validators reject a program without a name.
    EXPECT_TRUE (processor.getProgramName (0).isNotEmpty());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_TRUE (processor.hasEditor());

    auto* amount = processor.parameters.getParameter ("amount");
    // The next line dereferences this pointer, so a missing parameter has to end the test here.
    ASSERT_NE (amount, nullptr);
    EXPECT_EQ (amount->getName (32), "Amount");
    const auto& range = processor.parameters.getParameterRange ("amount");
    EXPECT_EQ (range.start, 0.0f);
    EXPECT_EQ (range.end, 100.0f);
    EXPECT_EQ (range.interval, 0.1f);
    EXPECT_EQ (processor.getBypassParameter(), processor.parameters.getParameter ("bypass"));
    EXPECT_EQ (processor.parameters.state.getType().toString(), "PARAMETERS");
}
