// How long the editor takes to repaint: the whole 940 x 600 window at scale 1
// and the screen area alone (what the timer repaints for motion, the hold and
// the reveal window), on the screens that repaint most.
#include "editor/PluginEditor.h"
#include "unit/EngineTestSupport.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
    using Screen = VellmoorAudioProcessorEditor::Screen;

    // Holds a processor and an editor fixed on one screen. The constructor writes the processor's
    // state fields directly, without any audio or analysis, and then lets the editor pick them up
    // in a single timer step.
    struct Window
    {
        explicit Window (Screen screen)
        {
            processor.prepareToPlay (44100.0, 512);
            if (auto* p = processor.parameters.getParameter ("amount"))
                p->setValueNotifyingHost (0.62f);

            switch (screen)
            {
                case Screen::listening:
                    processor.learnState = LearnState::listening;
                    processor.transportRunning = true;
                    processor.listenSeconds = 3.3f;
                    break;
                case Screen::analysing: processor.sourceState = SourceState::analysing; break;
                case Screen::ready:
                    // Gives the bands a rising line of values: t0 is -2.0, t10 is 0.0, and each
                    // band is 0.2 above the one before. sourceState is set after this edit, so
                    // ready stands whatever the edit does to it.
                    EngineTestSupport::editState (processor, [] (juce::XmlElement& profile) {
                        for (int i = 0; i < VellmoorAudioProcessor::numBands; ++i)
                            profile.setAttribute ("t" + juce::String (i), 0.2 * i - 2.0);
                    });
                    processor.sourceState = SourceState::ready;
                    // Set far from the profile's own value for this band, where t4 is 0.2 * 4 -
                    // 2.0 = -1.2.
                    processor.appliedToneDb[4] = 12.0f;
                    break;
                // These leave the processor as it was constructed, apart from the amount. Naming
                // them instead of using a default lets a compiler warn when a Screen value is
                // added and not handled here.
                case Screen::idle:
                case Screen::dropHover:
                case Screen::cannotRead:
                case Screen::waitingForPlay:
                case Screen::paused:
                case Screen::kitMissing: break;
            }

            editor = std::make_unique<VellmoorAudioProcessorEditor> (processor);
            // With the timer stopped, the editor's state moves on only through explicit calls to
            // timerCallback. The one below brings the processor's state into the editor before the
            // first paint.
            editor->stopTimer();
            editor->setVisible (true);
            editor->timerCallback();
        }

        // The editor refers to the processor, so it has to go first. The order of the members
        // below gives the same result.
        ~Window() { editor.reset(); }

        VellmoorAudioProcessor processor;
        std::unique_ptr<VellmoorAudioProcessorEditor> editor;
    };

    void paintWindow (benchmark::State& state, Screen screen, bool screenAreaOnly)
    {
        Window window (screen);
        juce::Image image (juce::Image::ARGB, 940, 600, true);
        for (auto _ : state)
        {
            // A new Graphics in each pass starts with the whole image as its clip, so the
            // reduction below never builds up. No timer step runs in this loop, so every pass
            // paints the same state.
            juce::Graphics g (image);
            if (screenAreaOnly)
                g.reduceClipRegion (Geo::screen.getSmallestIntegerContainer());
            // Paints the editor together with its child components. The true makes it ignore the
            // editor's own alpha level.
            window.editor->paintEntireComponent (g, true);
            benchmark::DoNotOptimize (image.getPixelAt (400, 300));
        }
    }

    void BM_FullRepaintIdle (benchmark::State& s) { paintWindow (s, Screen::idle, false); }
    void BM_FullRepaintListening (benchmark::State& s) { paintWindow (s, Screen::listening, false); }
    void BM_FullRepaintReady (benchmark::State& s) { paintWindow (s, Screen::ready, false); }
    void BM_ScreenAreaListening (benchmark::State& s) { paintWindow (s, Screen::listening, true); }
    void BM_ScreenAreaAnalysing (benchmark::State& s) { paintWindow (s, Screen::analysing, true); }
    void BM_ScreenAreaReady (benchmark::State& s) { paintWindow (s, Screen::ready, true); }

    // Once per editor, at construction.
    void BM_BuildStaticLayer (benchmark::State& state)
    {
        // The window is made outside the loop, so the timing covers rebuilding the layer of an
        // existing editor and not the construction of one.
        Window window (Screen::idle);
        for (auto _ : state)
            window.editor->buildStaticLayer();
    }
}

BENCHMARK (BM_FullRepaintIdle)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FullRepaintListening)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FullRepaintReady)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ScreenAreaListening)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ScreenAreaAnalysing)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ScreenAreaReady)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_BuildStaticLayer)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // Components need JUCE running, so this comes before any Window is made and lasts until the
    // benchmarks have finished.
    const juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
