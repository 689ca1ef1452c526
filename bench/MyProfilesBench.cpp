// My profiles figures: the scan of a full folder (256 profiles) that every
// library start and every change pays, a target-curve cover at the sizes the
// browser draws, and a make from one 30-second reference.
#include "BenchKits.h"
#include "browser/TargetCurveCover.h"
#include "engine/ReferenceProfile.h"
#include "kits/MyProfiles.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
    using namespace BenchKits;

    void scanFullFolder (benchmark::State& state)
    {
        TempRoot root;
        const auto folder = root.folder.getChildFile ("My Profiles");
        // Filling the folder to its limit is setup and stays outside the timed loop.
        for (int i = 0; i < MyProfiles::maxProfiles; ++i)
        {
            // auto makes a copy, so clearing the id and changing the name leave the built-in
            // profile as it is.
            auto p = BuiltInProfile::data();
            p.id = {};
            p.name = "Profile " + juce::String (i);
            juce::String error;
            if (! MyProfiles::add (folder, p, false, error))
                state.SkipWithError (error.toRawUTF8());
        }
        for (auto _ : state)
        {
            const auto kit = MyProfiles::scan (folder);
            // If some profiles were not listed, the time would belong to a smaller folder, so the
            // run is marked as failed.
            if ((int) kit.profiles.size() != MyProfiles::maxProfiles)
                state.SkipWithError ("not every profile listed");
        }
    }

    void curveCover (benchmark::State& state)
    {
        const auto scale = (int) state.range (0);
        // Scale 1 gives 175 x 56 pixels and scale 2 gives 350 x 112, four times as many to draw.
        const juce::Point<int> size (175 * scale, 56 * scale);
        for (auto _ : state)
            benchmark::DoNotOptimize (TargetCurveCover::render (BuiltInProfile::data(), size));
    }

    void makeFromOneReference (benchmark::State& state)
    {
        TempRoot root;
        const auto file = root.folder.getChildFile ("reference.wav");
        {
            // 30 s at 44.1 kHz, 1,323,000 samples per channel, of noise between -0.25 and 0.25,
            // the same on every run.
            juce::AudioBuffer<float> audio (2, 44100 * 30);
            juce::Random random (3);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    audio.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
            juce::WavAudioFormat wav;
            // The writer owns the stream passed to it. Both go at the end of this scope, which
            // completes the WAV header before make opens the file.
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 24, {}, 0));
            if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
                state.SkipWithError ("cannot write the reference");
        }
        for (auto _ : state)
        {
            // New for each make, so no progress carries over from the previous iteration.
            ReferenceProfile::Progress progress;
            const auto made = ReferenceProfile::make ({ file }, "Reference", "reference", progress);
            if (made.outcome != ReferenceProfile::Outcome::made)
                state.SkipWithError ("no profile made");
        }
    }
}

BENCHMARK (scanFullFolder)->Unit (benchmark::kMillisecond);
BENCHMARK (curveCover)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
// The count is fixed at three, so the library does not repeat the make to reach a minimum time.
BENCHMARK (makeFromOneReference)->Unit (benchmark::kMillisecond)->Iterations (3);

int main (int argc, char** argv)
{
    return BenchKits::runWithJuce (argc, argv);
}
