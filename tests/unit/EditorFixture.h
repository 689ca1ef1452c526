#pragma once

#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <memory>

// A processor with its editor whose timer is stopped and whose clock is set
// by the test, so each timer step happens exactly when the test says.
struct EditorFixture : ::testing::Test
{
    EditorFixture()
        : processor (std::make_unique<VellmoorAudioProcessor>())
    {
        processor->setRateAndBufferSizeDetails (44100.0, 512);
        processor->prepareToPlay (44100.0, 512);
    }

    ~EditorFixture() override
    {
        editor.reset();
        processor.reset();
    }

    VellmoorAudioProcessorEditor& openEditor()
    {
        editor = std::make_unique<VellmoorAudioProcessorEditor> (*processor, [this] { return nowMs; });
        editor->stopTimer();
        editor->setVisible (true); // as a host shows it; hit tests need a visible window
        return *editor;
    }

    void step (double advanceMs = 0.0)
    {
        nowMs += advanceMs;
        editor->timerCallback();
    }

    void setAmount (float raw)
    {
        auto* p = processor->parameters.getParameter ("amount");
        p->setValueNotifyingHost (p->convertTo0to1 (raw));
    }

    float rawAmount() const
    {
        return processor->parameters.getRawParameterValue ("amount")->load();
    }

    // The editor's own drawing (children excluded) at scale 1.
    juce::Image render() const
    {
        juce::Image image (juce::Image::ARGB, 940, 600, true);
        juce::Graphics g (image);
        editor->paint (g);
        return image;
    }

    std::unique_ptr<VellmoorAudioProcessor> processor;
    std::unique_ptr<VellmoorAudioProcessorEditor> editor;
    double nowMs = 100000.0;
};
