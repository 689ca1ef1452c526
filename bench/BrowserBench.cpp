// The kit browser: painting the kits view with 20 kits of three profiles and
// the store view of a full catalogue (50 kits, every cover arrived) at scale
// 1; opening it cold (new browser, no cover made yet) against the old way,
// which decoded the visible covers during that first paint; and refreshing
// the store from a maximum-size cached catalogue against parsing it inline.
#include "BenchKits.h"
#include "browser/CoverCache.h"
#include "browser/GeneratedCover.h"
#include "editor/PluginEditor.h"
#include "kits/StoreCatalogue.h"

#include <benchmark/benchmark.h>

namespace
{
    using namespace BenchKits;

    const juce::String endpoint = "https://store.example/solivan/catalogue.json";

    // Runs the message loop in slices of 5 ms until done returns true, and simply returns if the
    // timeout comes first. The condition is tested before the first slice, so one that already
    // holds costs no waiting. Call it on the message thread.
    void pump (const std::function<bool()>& done, int timeoutMs = 60000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! done() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    juce::MemoryBlock coverJpeg()
    {
        juce::MemoryOutputStream out;
        juce::JPEGImageFormat().writeImageToStream (GeneratedCover::render().rescaled (1256, 672), out);
        return out.getMemoryBlock();
    }

    // Each kit names two covers, its own and that of profile ONE, while profile TWO has none, so
    // 50 kits name 100. Every third kit is new, starting with kit 0, which makes 17 of 50. The
    // padding makes the body larger by one byte per character without adding a kit.
    juce::String catalogueJson (int kits, int padding)
    {
        juce::StringArray objects;
        for (int i = 0; i < kits; ++i)
            objects.add ("{ \"id\": \"kit." + juce::String (i) + "\", \"name\": \"STORE KIT " + juce::String (i)
                         + "\", \"meta\": \"Genre · 3 presets\", \"price\": \"$19\", \"new\": " + (i % 3 == 0 ? "true" : "false")
                         + ", \"cover\": \"https://store.example/covers/" + juce::String (i) + ".jpg\", \"page\": \"https://store.example/kits/"
                         + juce::String (i) + "\", \"profiles\": [ { \"name\": \"ONE\", \"meta\": \"12 records\", \"cover\": \"https://store.example/covers/"
                         + juce::String (i) + "-1.jpg\" }, { \"name\": \"TWO\", \"meta\": \"9 records\" } ] }");
        return "{ \"format\": 1, \"kits\": [" + objects.joinIntoString (",") + "], \"padding\": \""
               + juce::String::repeatedString ("x", padding) + "\" }";
    }

    // One process-wide setting up: 20 installed kits and a store of 50.
    struct Setup
    {
        Setup()
        {
            // The root is set before anything is installed, so the 20 copies go into the scratch
            // folder. The rescan follows once all of them are there.
            library->setRoot (root.folder);
            for (int i = 0; i < 20; ++i)
                library->installNow (demoKitCopy (archives.folder, i), true);
            library->rescan();

            catalogue->setRoot (cache.folder);
            catalogue->setCatalogueUrl (endpoint);
            const auto json = catalogueJson (50, 0);
            const auto jpeg = coverJpeg();
            // The handler holds json and jpeg by value, so it can be called after this constructor
            // has returned, and it answers from memory without network or disk.
            catalogue->setHttp ([json, jpeg] (const juce::String& url) {
                if (url == endpoint)
                    return StoreCatalogue::HttpResult { true, 200, { json.toRawUTF8(), json.getNumBytesAsUTF8() } };
                return StoreCatalogue::HttpResult { true, 200, jpeg };
            });
            processor.prepareToPlay (44100.0, 512);
        }

        // Members are destroyed in reverse order. With the folders declared first, they are
        // deleted only after the processor and this object's holds on the library and the
        // catalogue have gone.
        TempRoot root, archives, cache;
        juce::SharedResourcePointer<KitLibrary> library;
        juce::SharedResourcePointer<StoreCatalogue> catalogue;
        VellmoorAudioProcessor processor;
        VellmoorAudioProcessorEditor::Fonts fonts;
    };

    Setup& setup()
    {
        // Built on the first call and not during static initialisation, so the processor and the
        // shared objects are made after main has started JUCE. The benchmarks make that call
        // outside their timed sections.
        static Setup s;
        return s;
    }

    std::unique_ptr<KitBrowser> makeBrowser()
    {
        auto& s = setup();
        // Capturing s by reference is sound because Setup is static and outlives every browser
        // made here.
        auto browser = std::make_unique<KitBrowser> (s.processor, [&s] (float h, bool b, float k) { return s.fonts.get (h, b, k); });
        browser->setBounds (0, 0, 648, 460);
        return browser;
    }

    void paintOnce (KitBrowser& browser, juce::Image& image)
    {
        juce::Graphics g (image);
        browser.paint (g);
    }

    void BM_PaintKitsView (benchmark::State& state)
    {
        auto browser = makeBrowser();
        browser->open();
        browser->clickAt (browser->getModel().kitCardRect (2).getCentre()); // a three-profile kit: the profile strip shows
        juce::Image image (juce::Image::ARGB, 648, 460, true);
        paintOnce (*browser, image);
        // One paint and this wait come before the loop, so the timed paints find the covers
        // finished and do not compete with work on them.
        pump ([&] { return ! browser->coversPending(); });
        for (auto _ : state)
            paintOnce (*browser, image);
        state.counters["kits"] = (double) browser->getModel().getEntries().size();
    }

    void BM_PaintStoreView (benchmark::State& state)
    {
        auto& s = setup();
        auto browser = makeBrowser();
        browser->open();
        // The point is in the browser's own coordinates, within its 648 by 460 bounds, so it
        // depends on the layout of the view.
        browser->clickAt ({ 120.0f, 50.0f });
        pump ([&] { return s.catalogue->getState() == StoreCatalogue::State::ready; });
        juce::Image image (juce::Image::ARGB, 648, 460, true);
        // Every cover of the catalogue asked for, as scrolling through it would.
        for (const auto& kit : s.catalogue->getKits())
        {
            // The returned image is dropped: the call is made for the request it starts, and the
            // cover arrives later.
            s.catalogue->getImage (kit.cover);
            for (const auto& p : kit.profiles)
                s.catalogue->getImage (p.cover);
        }
        // Asks for each kit's cover again on every slice, since getImage gives an invalid image
        // until the cover is there. The first one still absent ends the check early.
        pump ([&] {
            for (const auto& kit : s.catalogue->getKits())
                if (! s.catalogue->getImage (kit.cover).isValid())
                    return false;
            return true;
        });
        paintOnce (*browser, image);
        for (auto _ : state)
            paintOnce (*browser, image);
        state.counters["storeKits"] = (double) s.catalogue->getKits().size();
    }

    // What the message thread spends opening a browser that has made no
    // cover yet: rebuilding its entries and the first paint, plus whatever
    // else that first paint is made to do.
    void openCold (benchmark::State& state, const std::function<void (juce::Graphics&)>& alsoInFirstPaint)
    {
        juce::Image image (juce::Image::ARGB, 648, 460, true);
        for (auto _ : state)
        {
            // Making the browser is not timed. A new one is needed in each pass, because the last
            // one has its covers already.
            state.PauseTiming();
            auto browser = makeBrowser();
            state.ResumeTiming();
            browser->open();
            paintOnce (*browser, image);
            // An empty function tests as false here, so BM_OpenCold times only open and a single
            // paint.
            if (alsoInFirstPaint)
            {
                juce::Graphics g (image);
                alsoInFirstPaint (g);
            }
            state.PauseTiming();
            // Cover work left over from this pass is waited for before the browser goes, so that
            // it does not run into the timed part of the next pass.
            pump ([&] { return ! browser->coversPending(); });
            browser.reset();
            state.ResumeTiming();
        }
    }

    void BM_OpenCold (benchmark::State& state) { openCold (state, {}); }

    // The same when the visible covers (four kit covers, three profile
    // covers) were decoded from their full-size files and drawn in that paint.
    void BM_OpenColdDecodingInPaint (benchmark::State& state)
    {
        // Fetched once, before the timing starts. The lambda refers to this local, which lives
        // until openCold returns.
        const auto kits = setup().library->getKits();
        openCold (state, [&kits] (juce::Graphics& g) {
            for (int i = 0; i < 7; ++i)
            {
                // Passes 0 to 3 take the first profile of kits 0 to 3. Passes 4 to 6 take profiles
                // 0, 1 and 2 of kits 0, 1 and 2, so pass 5 reads kits[1].profiles[1]. This needs
                // at least four kits, the first three with enough profiles. loadFrom decodes the
                // file each time, without an image cache.
                const auto& kit = kits[(size_t) (i % 4)];
                const auto art = juce::ImageFileFormat::loadFrom (kit.profiles[(size_t) (i < 4 ? 0 : i - 4)].artFile);
                g.drawImage (art, juce::Rectangle<float> (0, 0, 123, 92), juce::RectanglePlacement::fillDestination);
            }
        });
    }

    // A cached catalogue at the 8 MiB limit: refresh hands it to a worker.
    void cacheOfMaximumSize (const juce::File& folder)
    {
        const auto json = catalogueJson (50, 0);
        // The unpadded text is measured first, then filled up. Its own bytes plus the padding come
        // to maxBodyBytes - 64, which keeps the file just under the limit.
        const auto padded = catalogueJson (50, (int) StoreCatalogue::maxBodyBytes - json.getNumBytesAsUTF8() - 64);
        folder.getChildFile ("catalogue.json").replaceWithText (padded);
        // The stamp is the present time in milliseconds, so the cached catalogue is as fresh as it
        // can be when refresh looks at it.
        folder.getChildFile ("catalogue.time").replaceWithText (juce::String (juce::Time::currentTimeMillis()));
    }

    void BM_RefreshFromLargeCache (benchmark::State& state)
    {
        auto& s = setup();
        TempRoot big;
        cacheOfMaximumSize (big.folder);
        s.catalogue->setRoot (big.folder);
        for (auto _ : state)
        {
            s.catalogue->refresh();
            state.PauseTiming();
            // Only the call to refresh is timed, not the loading it sets off. Loading has to end
            // before the next pass, or that refresh would meet one still under way.
            pump ([&] { return s.catalogue->getState() != StoreCatalogue::State::loading; });
            state.ResumeTiming();
        }
        // The catalogue is shared with the other benchmarks, and the folder of big is deleted on
        // return, so the catalogue is pointed back at its usual cache.
        s.catalogue->setRoot (s.cache.folder);
    }

    void BM_ParseLargeCacheInline (benchmark::State& state)
    {
        TempRoot big;
        cacheOfMaximumSize (big.folder);
        // Read once outside the loop, so the figure is for parsing alone and leaves out the disk.
        const auto text = big.folder.getChildFile ("catalogue.json").loadFileAsString();
        for (auto _ : state)
        {
            std::vector<StoreCatalogue::Kit> kits;
            benchmark::DoNotOptimize (StoreCatalogue::parse (text, kits));
        }
    }
}

BENCHMARK (BM_PaintKitsView)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PaintStoreView)->Unit (benchmark::kMillisecond);
// The count is fixed because the library would otherwise choose it from the timed part alone, and
// every extra pass also brings an untimed wait for covers.
BENCHMARK (BM_OpenCold)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (BM_OpenColdDecodingInPaint)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (BM_RefreshFromLargeCache)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (BM_ParseLargeCacheInline)->Unit (benchmark::kMillisecond)->Iterations (3);

int main (int argc, char** argv)
{
    // Declared first so that JUCE is running before the first benchmark builds the shared Setup.
    const juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
