// Kit library figures: installing the demo kit, one blur level, and a rescan
// of ten installed demo kits.
#include "kits/KitLibrary.h"
#include "kits/KitSignature.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
    const juce::File demoKit (SOLIVAN_DEMO_KIT);

    struct TempRoot
    {
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("solivan-bench-" + juce::Uuid().toString());
        TempRoot() { folder.createDirectory(); }
        ~TempRoot() { folder.deleteRecursively(); }
    };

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
            if (outcome.status != KitLibrary::InstallOutcome::Status::installed
                && outcome.status != KitLibrary::InstallOutcome::Status::updated)
                state.SkipWithError (outcome.message.toRawUTF8());
        }
    }

    void blurOneLevel (benchmark::State& state)
    {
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
            juce::FileOutputStream out (file);
            juce::JPEGImageFormat().writeImageToStream (art, out);
        }
        for (auto _ : state)
            if (! KitLibrary::writeBlurLevels (file))
                state.SkipWithError ("levels not written");
        state.counters["levels"] = benchmark::Counter ((double) state.iterations() * 7.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    // The demo kit under another id, signed again with the development key.
    juce::File demoKitCopy (const juce::File& folder, int index)
    {
        juce::ZipFile demo (demoKit);
        juce::ZipFile::Builder zip;
        for (int i = 0; i < demo.getNumEntries(); ++i)
        {
            const auto name = demo.getEntry (i)->filename;
            if (name == "manifest.json" || name == "manifest.sig")
                continue;
            juce::MemoryBlock bytes;
            std::unique_ptr<juce::InputStream> in (demo.createStreamForEntry (i));
            in->readIntoMemoryBlock (bytes);
            zip.addEntry (new juce::MemoryInputStream (bytes, true), 0, name, {});
        }

        std::unique_ptr<juce::InputStream> in (demo.createStreamForEntry (demo.getIndexOfFileName ("manifest.json")));
        auto manifest = juce::JSON::parse (in->readEntireStreamAsString());
        manifest.getDynamicObject()->setProperty ("id", "com.orvantis.solivan.demo-" + juce::String (index));
        manifest.getDynamicObject()->setProperty ("name", "SOLIVAN Demo " + juce::String (index));
        const auto text = juce::JSON::toString (manifest);
        const juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
        const juce::RSAKey key (juce::File (SOLIVAN_DEMO_KIT_SIGNING_KEY).loadFileAsString().trim());
        const auto signature = KitSignature::sign (bytes, key);
        zip.addEntry (new juce::MemoryInputStream (bytes, true), 0, "manifest.json", {});
        zip.addEntry (new juce::MemoryInputStream (signature.toRawUTF8(), signature.getNumBytesAsUTF8(), true), 0,
                      "manifest.sig", {});

        const auto file = folder.getChildFile ("demo-" + juce::String (index) + ".vkit");
        juce::FileOutputStream out (file);
        zip.writeToStream (out, nullptr);
        return file;
    }

    void rescanTenKits (benchmark::State& state)
    {
        TempRoot root, archives;
        library().setRoot (root.folder);
        for (int i = 0; i < 10; ++i)
            library().installNow (demoKitCopy (archives.folder, i), true);

        for (auto _ : state)
            library().rescan();
        state.counters["kits"] = (double) library().getKits().size();
    }
}

BENCHMARK (installDemoKit)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (blurOneLevel)->Arg (4)->Arg (44)->Unit (benchmark::kMillisecond);
BENCHMARK (writeSevenLevels)->Unit (benchmark::kMillisecond);
BENCHMARK (rescanTenKits)->Unit (benchmark::kMillisecond)->Iterations (5);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
