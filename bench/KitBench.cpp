// Kit library figures: installing the demo kit, one blur level, and a rescan
// of ten installed demo kits.
#include "BenchKits.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
    using namespace BenchKits;

    // One library shared by the benchmarks and built on first use, not before main. It outlives
    // their temporary folders, so each benchmark that uses it sets its own root first.
    KitLibrary& library()
    {
        static KitLibrary instance;
        return instance;
    }

    void installDemoKit (benchmark::State& state)
    {
        TempRoot root;
        library().setRoot (root.folder);
        for (auto _ : state)
        {
            const auto outcome = library().installNow (demoKit, true);
            // Only the first pass meets an empty root; later ones install over the kit already
            // there, so an update counts as success too.
            if (outcome.status != KitLibrary::InstallOutcome::Status::installed
                && outcome.status != KitLibrary::InstallOutcome::Status::updated)
                state.SkipWithError (outcome.message.toRawUTF8());
        }
    }

    void blurOneLevel (benchmark::State& state)
    {
        // The pixels are left uncleared because the gradient fill covers the whole image.
        juce::Image art (juce::Image::RGB, 1256, 672, false);
        {
            juce::Graphics g (art);
            g.setGradientFill (juce::ColourGradient (juce::Colours::orange, 0, 0, juce::Colours::darkblue, 1256, 672, false));
            g.fillAll();
        }
        const auto strength = (float) state.range (0);
        for (auto _ : state)
            benchmark::DoNotOptimize (KitLibrary::blur (art, strength));
    }

    // All seven level files of one cover, as installation writes them; the
    // time per level is the figure that counts.
    void writeSevenLevels (benchmark::State& state)
    {
        TempRoot root;
        juce::Image art (juce::Image::RGB, 1256, 672, false);
        {
            juce::Graphics g (art);
            g.setGradientFill (juce::ColourGradient (juce::Colours::orange, 0, 0, juce::Colours::darkblue, 1256, 672, false));
            g.fillAll();
        }
        const auto file = root.folder.getChildFile ("cover.jpg");
        {
            // The inner scope closes the stream, so the JPEG is complete on disk before the levels
            // are made from it.
            juce::FileOutputStream out (file);
            juce::JPEGImageFormat().writeImageToStream (art, out);
        }
        for (auto _ : state)
            if (! KitLibrary::writeBlurLevels (file))
                state.SkipWithError ("levels not written");
        // A rate turned upside down gives seconds per level: 10 iterations in 7 s are 70 levels,
        // or 0.1 s each.
        state.counters["levels"] = benchmark::Counter ((double) state.iterations() * 7.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void rescanTenKits (benchmark::State& state)
    {
        // One folder holds the archive copies and the other the installed kits, so the rescanned
        // root contains no archives.
        TempRoot root, archives;
        library().setRoot (root.folder);
        for (int i = 0; i < 10; ++i)
            library().installNow (demoKitCopy (archives.folder, i), true);

        for (auto _ : state)
            library().rescan();
        // Shows how many kits the rescan really listed; a figure other than 10 means the setup did
        // not install them all.
        state.counters["kits"] = (double) library().getKits().size();
    }
}

BENCHMARK (installDemoKit)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (blurOneLevel)->Arg (4)->Arg (44)->Unit (benchmark::kMillisecond);
BENCHMARK (writeSevenLevels)->Unit (benchmark::kMillisecond);
BENCHMARK (rescanTenKits)->Unit (benchmark::kMillisecond)->Iterations (5);

int main (int argc, char** argv)
{
    return BenchKits::runWithJuce (argc, argv);
}
