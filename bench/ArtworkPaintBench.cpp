// Artwork figures: one frame of each kind of art painted into the screen
// area at scale 1, the ready screen animating at 30 Hz as a share of one
// core, and what changing profile costs the message thread, side by side
// with decoding the same art there.
#include "artwork/KitArtwork.h"
#include "artwork/MotionLayer.h"
#include "artwork/SunburstArt.h"
#include "artwork/WindowStyle.h"
#include "editor/PluginEditor.h"
#include "kits/KitLibrary.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
    const juce::String demoKitId ("com.orvantis.solivan.demo");

    // The demo kit installed once into a scratch root, for every benchmark.
    struct DemoKit
    {
        DemoKit()
        {
            root.createDirectory();
            library->setRoot (root);
            const auto outcome = library->installNow (juce::File (SOLIVAN_DEMO_KIT), true);
            library->rescan();
            ok = (outcome.status == KitLibrary::InstallOutcome::Status::installed
                  || outcome.status == KitLibrary::InstallOutcome::Status::updated)
                 && library->getProfileCount (demoKitId) == 5;
        }
        ~DemoKit() { root.deleteRecursively(); }

        // Made in main, so that it goes before JUCE shuts down.
        static DemoKit* instance;
        static DemoKit& get() { return *instance; }

        juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("solivan-art-bench-" + juce::Uuid().toString());
        juce::SharedResourcePointer<KitLibrary> library;
        bool ok = false;
    };

    DemoKit* DemoKit::instance = nullptr;

    bool loadArt (benchmark::State& state, KitArtwork& artwork, const juce::String& profile)
    {
        auto& kit = DemoKit::get();
        if (! kit.ok || ! artwork.reload (*kit.library, demoKitId, profile) || ! artwork.waitUntilLoaded (20000))
        {
            state.SkipWithError ("the demo kit's art did not load");
            return false;
        }
        return true;
    }

    // A window-sized image whose drawing is clipped to the screen, as a repaint of it is.
    struct ScreenCanvas
    {
        juce::Image image { juce::Image::ARGB, 940, 600, true };

        template <typename Paint>
        void paint (Paint&& p)
        {
            juce::Graphics g (image);
            g.reduceClipRegion (Geo::screen.getSmallestIntegerContainer());
            p (g);
        }
    };

    // One frame of a profile's motion as the clock runs at 30 Hz.
    void motionFrame (benchmark::State& state, const juce::String& profile)
    {
        KitArtwork artwork;
        if (! loadArt (state, artwork, profile))
            return;
        MotionLayer motion;
        ScreenCanvas canvas;
        double t = 0.0;
        for (auto _ : state)
        {
            motion.setTime (t += 1.0 / 30.0);
            canvas.paint ([&] (juce::Graphics& g) { motion.drawArtFrames (g, Geo::screen, artwork, 0.7f); });
            benchmark::DoNotOptimize (canvas.image.getPixelAt (500, 300));
        }
    }

    void BM_CityFrame (benchmark::State& s) { motionFrame (s, "night-city"); }
    void BM_LiquidFrame (benchmark::State& s) { motionFrame (s, "liquid-gold"); }

    // The same while AMOUNT turns: every frame blends two frames anew.
    void BM_CityFrameWhileScrubbing (benchmark::State& state)
    {
        KitArtwork artwork;
        if (! loadArt (state, artwork, "night-city"))
            return;
        MotionLayer motion;
        ScreenCanvas canvas;
        float position = 0.0f;
        for (auto _ : state)
        {
            position = std::fmod (position + 0.013f, 1.0f);
            canvas.paint ([&] (juce::Graphics& g) { motion.drawArtFrames (g, Geo::screen, artwork, position); });
            benchmark::DoNotOptimize (canvas.image.getPixelAt (500, 300));
        }
    }

    void BM_SunburstAtAmountOne (benchmark::State& state)
    {
        SunburstArt sunburst;
        ScreenCanvas canvas;
        for (auto _ : state)
        {
            sunburst.advance (1.0 / 30.0, 1.0f);
            canvas.paint ([&] (juce::Graphics& g) {
                sunburst.paint (g, Geo::screen, 1.0f, "70s SOUL", juce::String::fromUTF8 ("15 records \xc2\xb7 28 bands"));
            });
            benchmark::DoNotOptimize (canvas.image.getPixelAt (500, 300));
        }
    }

    void BM_CoverCrossFade (benchmark::State& state)
    {
        KitArtwork artwork;
        if (! loadArt (state, artwork, "warm-tape"))
            return;
        ScreenCanvas canvas;
        for (auto _ : state)
        {
            canvas.paint ([&] (juce::Graphics& g) { artwork.drawArtwork (g, Geo::screen, 8.5f); });
            benchmark::DoNotOptimize (canvas.image.getPixelAt (500, 300));
        }
    }

    // The ready screen as the editor's timer animates it: one timer step and
    // one repaint of the screen rectangle per frame. The counter is the share
    // of one core this takes at 30 frames a second.
    void readyScreenAt30Hz (benchmark::State& state, const juce::String& profile)
    {
        auto& kit = DemoKit::get();
        VellmoorAudioProcessor processor;
        processor.prepareToPlay (44100.0, 512);
        if (auto* p = processor.parameters.getParameter ("amount"))
            p->setValueNotifyingHost (0.8f);
        processor.sourceState = SourceState::ready;
        if (profile.isNotEmpty())
        {
            VellmoorAudioProcessor::ProfileData data;
            VellmoorAudioProcessor::ProfileLabels labels;
            juce::String error;
            if (! kit.library->findProfile (demoKitId, profile, data, labels)
                || ! processor.selectProfile (data, labels, error))
            {
                state.SkipWithError ("the demo profile cannot be selected");
                return;
            }
        }

        double now = 1.0e6;
        VellmoorAudioProcessorEditor editor (processor, [&now] { return now; });
        editor.stopTimer();
        editor.setVisible (true);
        editor.reloadArtwork();
        editor.artwork.waitUntilLoaded (20000);
        editor.timerCallback();

        juce::Image image (juce::Image::ARGB, 940, 600, true);
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state)
        {
            now += 1000.0 / 30.0;
            editor.timerCallback();
            juce::Graphics g (image);
            g.reduceClipRegion (Geo::screen.getSmallestIntegerContainer());
            editor.paintEntireComponent (g, true);
            benchmark::DoNotOptimize (image.getPixelAt (500, 300));
        }
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.counters["coreShareAt30Hz_%"] = 100.0 * 30.0 * spent.count() / (double) state.iterations();
    }

    void BM_ReadyScreenSunburstAt30Hz (benchmark::State& s) { readyScreenAt30Hz (s, {}); }
    void BM_ReadyScreenCityAt30Hz (benchmark::State& s) { readyScreenAt30Hz (s, "night-city"); }

    // What the message thread spends when the city profile is chosen: the
    // request to the worker...
    void BM_ReloadCityOnTheMessageThread (benchmark::State& state)
    {
        auto& kit = DemoKit::get();
        KitArtwork artwork;
        for (auto _ : state)
        {
            artwork.invalidate();
            benchmark::DoNotOptimize (artwork.reload (*kit.library, demoKitId, "night-city"));
        }
        artwork.waitUntilLoaded (20000);
    }

    // ... against decoding its 8 frames, 8 light maps, title and 8 levels there.
    void BM_DecodeCityWhereItIsAsked (benchmark::State& state)
    {
        auto& kit = DemoKit::get();
        KitLibrary::ProfileEntry entry;
        if (! kit.library->getProfileEntry (demoKitId, "night-city", entry))
        {
            state.SkipWithError ("the demo profile is missing");
            return;
        }
        ArtSet::Files files;
        files.key = "city";
        for (int n = 0; n < ArtSet::levelCount; ++n)
            files.levels[(size_t) n] = blurFileFor (entry.artFile, n);
        files.frames = entry.frameFiles;
        files.title = entry.titleFile;
        files.lights = entry.lightFiles;
        files.motion = entry.motion;
        for (auto _ : state)
            benchmark::DoNotOptimize (ArtSet::load (files, [] { return false; }).frames.size());
    }
}

BENCHMARK (BM_CityFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CityFrameWhileScrubbing)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LiquidFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SunburstAtAmountOne)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CoverCrossFade)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadyScreenSunburstAt30Hz)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadyScreenCityAt30Hz)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReloadCityOnTheMessageThread)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DecodeCityWhereItIsAsked)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize (&argc, argv);
    const auto kit = std::make_unique<DemoKit>();
    DemoKit::instance = kit.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
