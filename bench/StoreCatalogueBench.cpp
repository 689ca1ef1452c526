// What the store view costs on the message thread: parsing a full catalogue
// from the cache, the largest body a fetch accepts, and checking and decoding
// a cover image.
#include "kits/StoreCatalogue.h"
#include "kits/StoreImage.h"

#include <benchmark/benchmark.h>

namespace
{
    // Builds the JSON text of 50 kits with 8 profiles each, 400 profiles in all. Every cover has
    // its own address: profile 5 of kit 3 gets 3-5.png, and the kit itself 3.png.
    juce::String fullCatalogue()
    {
        juce::StringArray kits;
        for (int k = 0; k < 50; ++k)
        {
            juce::StringArray profiles;
            for (int p = 0; p < 8; ++p)
                profiles.add ("{\"name\": \"PROFILE " + juce::String (p) + "\", \"meta\": \"warm and wide\", "
                              "\"cover\": \"https://store.example/covers/" + juce::String (k) + "-" + juce::String (p) + ".png\"}");
            kits.add ("{\"id\": \"kit." + juce::String (k) + "\", \"name\": \"KIT NUMBER " + juce::String (k)
                      + "\", \"meta\": \"8 profiles\", \"price\": \"$29\", \"cover\": \"https://store.example/covers/"
                      + juce::String (k) + ".png\", \"page\": \"https://store.example/kits/" + juce::String (k)
                      + "\", \"new\": true, \"profiles\": [" + profiles.joinIntoString (",") + "]}");
        }
        return "{\"format\": 1, \"kits\": [" + kits.joinIntoString (",") + "]}";
    }

    void parseFullCatalogue (benchmark::State& state)
    {
        const auto text = fullCatalogue();
        // Declared outside the loop so that the count of parsed kits can be read after the last
        // iteration.
        std::vector<StoreCatalogue::Kit> kits;
        for (auto _ : state)
        {
            StoreCatalogue::parse (text, kits);
            benchmark::DoNotOptimize (kits.data());
        }
        state.counters["bytes"] = (double) text.getNumBytesAsUTF8();
        // Should read 50; a lower figure means the parser left some kits out and the time covers
        // less work.
        state.counters["kits"] = (double) kits.size();
    }

    // The largest body a fetch accepts, shallow enough to pass the nesting
    // scan: 8 MiB of array elements that are not kits.
    void parseLargestBody (benchmark::State& state)
    {
        // With a limit of 8,388,608 bytes this repeats two bytes 4,194,288 times, 8,388,576 in
        // all. The 32 bytes left over have to hold the 23 before the list and the 3 after it, so
        // the text ends 6 bytes under the limit.
        const auto elements = juce::String::repeatedString ("0,", (int) StoreCatalogue::maxBodyBytes / 2 - 16);
        const auto text = "{\"format\": 1, \"kits\": [" + elements + "0]}";
        std::vector<StoreCatalogue::Kit> kits;
        for (auto _ : state)
            benchmark::DoNotOptimize (StoreCatalogue::parse (text, kits));
        state.counters["bytes"] = (double) text.getNumBytesAsUTF8();
    }

    void decodeCover (benchmark::State& state)
    {
        juce::Image image (juce::Image::ARGB, 512, 512, true);
        image.clear (image.getBounds(), juce::Colours::orange);
        // Encoded once in memory, so the loop times neither the encoder nor the disk.
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (image, png);
        for (auto _ : state)
            benchmark::DoNotOptimize (StoreImage::decode (png.getData(), png.getDataSize()));
    }
}

BENCHMARK (parseFullCatalogue)->Unit (benchmark::kMillisecond);
BENCHMARK (parseLargestBody)->Unit (benchmark::kMillisecond);
BENCHMARK (decodeCover)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // Kept for the whole of main, because the benchmark functions here do not set JUCE up
    // themselves.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
