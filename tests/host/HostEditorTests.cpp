// Opens and closes the plug-in window of the built plug-in, loaded as a host
// loads it in each format, while another thread keeps processing audio.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>
#include "HostFormats.h"
#include "HostPointer.h"
#include "HostState.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

#include <dlfcn.h>

namespace
{
    // JUCE looks up the window manager's atoms only if they exist, and a
    // virtual display without a window manager has none: the first window
    // then fails on an atom of 0. Creating them before JUCE opens the display
    // (static initialisation runs before main) gives a window manager's
    // setting. The connection stays open, as the server forgets its atoms
    // when its last client leaves.
    struct WindowManagerAtoms
    {
        WindowManagerAtoms()
        {
            if (std::getenv ("DISPLAY") == nullptr)
                return;
            auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY);
            if (x11 == nullptr)
                return;
            using OpenDisplay = void* (*) (const char*);
            using InternAtom = unsigned long (*) (void*, const char*, int);
            auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
            auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
            auto* display = openDisplay != nullptr ? openDisplay (nullptr) : nullptr;
            if (display == nullptr || internAtom == nullptr)
                return;
            for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
                internAtom (display, name, 0);
        }
    };
    const WindowManagerAtoms windowManagerAtoms;

    struct HostEditor : ::testing::TestWithParam<HostFormats::Kind> {};

    // The host's audio thread: blocks of a sine until told to stop.
    struct AudioThread
    {
        explicit AudioThread (juce::AudioProcessor& p) : processor (p)
        {
            worker = std::thread ([this] {
                juce::AudioBuffer<float> buffer (2, 512);
                juce::MidiBuffer midi;
                juce::int64 position = 0;
                while (! stop.load())
                {
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < 512; ++i)
                            buffer.setSample (ch, i, 0.3f * (float) std::sin (0.05 * (double) (position + i)));
                    position += 512;
                    processor.processBlock (buffer, midi);
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < 512; ++i)
                            finite = finite.load() && std::isfinite (buffer.getSample (ch, i));
                    ++blocks;
                    std::this_thread::sleep_for (std::chrono::milliseconds (2));
                }
            });
        }

        ~AudioThread()
        {
            stop = true;
            worker.join();
        }

        juce::AudioProcessor& processor;
        std::atomic<bool> stop { false }, finite { true };
        std::atomic<int> blocks { 0 };
        std::thread worker;
    };
}

TEST_P (HostEditor, OpensAndClosesWhileAudioIsProcessed)
{
    auto plugin = HostFormats::load (GetParam());
    ASSERT_NE (plugin, nullptr) << "no plug-in at " << HostFormats::identifierOf (GetParam());
    ASSERT_TRUE (plugin->hasEditor());
    plugin->setPlayConfigDetails (2, 2, 44100.0, 512);
    plugin->prepareToPlay (44100.0, 512);

    {
        AudioThread audio (*plugin);
        for (int round = 0; round < 3; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            EXPECT_EQ (editor->getWidth(), 940);
            EXPECT_EQ (editor->getHeight(), 600);

            editor->setVisible (true);
            editor->addToDesktop (0);
            const auto before = audio.blocks.load();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
            EXPECT_GT (audio.blocks.load(), before) << "audio kept running with the window open";

            // The host's window takes the size the plug-in's own editor reports.
            EXPECT_EQ (editor->getWidth(), 940);
            EXPECT_EQ (editor->getHeight(), 600);

            editor.reset();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        }
        EXPECT_TRUE (audio.finite.load());
    }

    plugin->releaseResources();
}

// AMOUNT dragged on the plug-in's own knob is what the host then shows, saves
// and automates: in LV2 the window writes it to the host's control port.
TEST_P (HostEditor, AmountDraggedInTheWindowIsWhatTheHostReads)
{
    Pointer pointer;
    ASSERT_TRUE (pointer.ready()) << "no X display with the XTest extension";
    auto plugin = HostFormats::load (GetParam());
    ASSERT_NE (plugin, nullptr);
    juce::AudioProcessorParameter* amount = nullptr;
    for (auto* param : plugin->getParameters())
        if (param->getName (64) == "Amount")
            amount = param;
    ASSERT_NE (amount, nullptr);
    plugin->prepareToPlay (44100.0, 512);

    {
        AudioThread audio (*plugin);
        auto editor = openWindowAtTopLeft (*plugin);
        ASSERT_NE (editor, nullptr);
        const auto knob = editor->getScreenPosition() + juce::Point<int> (136, 236);

        // Half a point per pixel: 100 pixels up is AMOUNT 50.
        pointer.drag (knob, knob - juce::Point<int> (0, 100));
        Pointer::settle (500);
        EXPECT_NEAR (amount->getValue(), 0.5f, 0.006f) << "the host's AMOUNT after the drag";
        auto document = HostFormats::pluginStateIn (GetParam(), HostState::saveHostState (*plugin));
        ASSERT_NE (document, nullptr);
        EXPECT_NEAR (document->getChildByAttribute ("id", "amount")->getDoubleAttribute ("value"), amount->getValue() * 100.0, 0.01)
            << "the AMOUNT the plug-in uses";

        // The host moves it back; the plug-in follows.
        amount->setValueNotifyingHost (0.2f);
        Pointer::settle (300);
        document = HostFormats::pluginStateIn (GetParam(), HostState::saveHostState (*plugin));
        ASSERT_NE (document, nullptr);
        EXPECT_NEAR (document->getChildByAttribute ("id", "amount")->getDoubleAttribute ("value"), 20.0, 0.01);
        EXPECT_NEAR (amount->getValue(), 0.2f, 1.0e-4f) << "the window wrote nothing stale back";

        editor.reset();
        Pointer::settle (50);
    }
    plugin->releaseResources();
}

SOLIVAN_HOST_TEST_FORMATS (HostEditor);
