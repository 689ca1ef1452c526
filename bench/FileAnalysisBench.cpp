// File analysis against plain decoding, in process: a 4-minute stereo file
// at 44.1 kHz in WAV, AIFF and FLAC, decoded alone on one thread and
// analysed as the analysis thread does it (wall-clock time), both through the
// same checked file reader, one after the other in every iteration. The
// ratio of the two is what an analysis costs beyond reading the file. Also
// the analysis of an 8-second learn from memory.
#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

namespace
{
    constexpr double rate = 44100.0;
    constexpr double fileSeconds = 240.0;
    constexpr int blockSamples = 16384;

    // The fixed seed gives the same signal on every run, so timings of one format can be compared
    // between runs.
    juce::AudioBuffer<float> music (int length, double sampleRate)
    {
        juce::AudioBuffer<float> audio (2, length);
        juce::Random r (11);
        // State of a one-pole low-pass per channel: each sample moves it 5 % of the way to fresh
        // noise. The two channels draw their own noise and so differ, while the tone is equal in
        // both.
        float lowL = 0.0f, lowR = 0.0f;
        for (int i = 0; i < length; ++i)
        {
            // Noise tilted towards the lows, a tone, and some width.
            lowL += 0.05f * ((r.nextFloat() - 0.5f) - lowL);
            lowR += 0.05f * ((r.nextFloat() - 0.5f) - lowR);
            const auto tone = 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / sampleRate);
            audio.setSample (0, i, 2.0f * lowL + 0.05f * (r.nextFloat() - 0.5f) + tone);
            audio.setSample (1, i, 2.0f * lowR + 0.05f * (r.nextFloat() - 0.5f) + tone);
        }
        return audio;
    }

    // The test files, written once per run into a scratch folder.
    const juce::File& scratchFolder()
    {
        // Built on the first call and kept for the whole run, so each file and the final delete in
        // main refer to the same folder.
        static const juce::File folder = [] {
            auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("solivan-bench", "");
            f.createDirectory();
            return f;
        }();
        return folder;
    }

    // Writes a format's file on the first call and returns the stored path afterwards. The
    // benchmark library may call a benchmark function several times to settle its iteration count,
    // and this saves encoding four minutes of audio each time.
    const juce::File& benchFile (const juce::String& extension)
    {
        const auto& folder = scratchFolder();
        static std::map<juce::String, juce::File> files;
        auto& file = files[extension];
        // operator[] has just inserted an empty File for an extension not seen before, which marks
        // it as still to be written.
        if (file == juce::File())
        {
            file = folder.getChildFile ("four-minutes" + extension);
            const auto audio = music ((int) (fileSeconds * rate), rate);
            std::unique_ptr<juce::AudioFormat> format;
            if (extension == ".flac")
                format = std::make_unique<juce::FlacAudioFormat>();
            else if (extension == ".aiff")
                format = std::make_unique<juce::AiffAudioFormat>();
            else
                format = std::make_unique<juce::WavAudioFormat>();
            auto stream = std::make_unique<juce::FileOutputStream> (file);
            std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate, 2, 24, {}, 0));
            // The writer deletes the stream it was given, so the pointer gives it up here;
            // otherwise it would be deleted twice. The writer goes at the end of this block, which
            // completes the file's header before anyone reads it.
            stream.release();
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
        return file;
    }

    std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file)
    {
        juce::String reason;
        return VellmoorAudioProcessor::openSourceFile (file, reason);
    }

    // steady_clock never jumps with changes of the system time. It measures elapsed time, so work
    // that other threads do while the caller waits is included.
    double secondsOf (const std::function<void()>& work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    void DecodeAgainstAnalysis (benchmark::State& state, const char* extension)
    {
        // Declared first so that it outlives the processors made below.
        juce::ScopedJuceInitialiser_GUI juce;
        // Fetched before the loop, so generating and encoding the audio is not timed.
        const auto& file = benchFile (extension);
        double decode = 0.0, analysis = 0.0;
        // The time the library reports for an iteration covers the decode, the processor's
        // construction and the analysis together; the counters below separate them.
        for (auto _ : state)
        {
            decode += secondsOf ([&] {
                auto reader = open (file);
                juce::AudioBuffer<float> block (2, blockSamples);
                // 240 s at 44.1 kHz is 10,584,000 samples, so this makes 646 reads: 645 full
                // blocks and a last one of 16,320, which jmin shortens to what is left.
                for (juce::int64 p = 0; p < reader->lengthInSamples; p += blockSamples)
                    reader->read (&block, 0, (int) juce::jmin ((juce::int64) blockSamples, reader->lengthInSamples - p), p, true, true);
                benchmark::DoNotOptimize (block.getReadPointer (0));
            });
            // A new processor each time, so no analysis starts from the state of the one before.
            // It is built outside the timed part.
            VellmoorAudioProcessor p;
            analysis += secondsOf ([&] {
                p.performAnalysis (file);
                benchmark::DoNotOptimize (p.analysisProgress.load());
            });
            if (p.sourceState.load() != SourceState::ready)
                state.SkipWithError ("the analysis gave no result");
        }
        const auto n = (double) state.iterations();
        state.counters["decode_ms"] = 1000.0 * decode / n;
        state.counters["analyse_ms"] = 1000.0 * analysis / n;
        // The iteration count cancels out, so the sums are divided directly: 3.0 would mean an
        // analysis takes three times as long as decoding.
        state.counters["analyse_per_decode"] = analysis / decode;
    }

    void LearnAnalysisEightSeconds (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        constexpr double learnRate = 48000.0;
        const auto audio = music ((int) (8.0 * learnRate), learnRate);
        VellmoorAudioProcessor p;
        for (auto _ : state)
        {
            // The callback serves the audio from memory, 384,000 samples per channel, so copying
            // the blocks is part of the measured time but file access is not. Unlike the file
            // benchmark, one processor serves all iterations.
            p.analyseSource (2, audio.getNumSamples(), learnRate,
                             [&audio] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
                                 for (int ch = 0; ch < 2; ++ch)
                                     block.copyFrom (ch, 0, audio, ch, (int) position, count);
                                 return true;
                             });
            benchmark::DoNotOptimize (p.analysisProgress.load());
        }
    }
}

// By default the library counts only the CPU time of the calling thread, which would leave out
// waiting and work on other threads; hence UseRealTime.
BENCHMARK_CAPTURE (DecodeAgainstAnalysis, wav, ".wav")->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);
BENCHMARK_CAPTURE (DecodeAgainstAnalysis, aiff, ".aiff")->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);
BENCHMARK_CAPTURE (DecodeAgainstAnalysis, flac, ".flac")->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);
BENCHMARK (LearnAnalysisEightSeconds)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (1.0);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Must come after the benchmarks, which reuse the files between calls. If none of them needed
    // a file, this call creates the folder and removes it again.
    scratchFolder().deleteRecursively();
    return 0;
}
