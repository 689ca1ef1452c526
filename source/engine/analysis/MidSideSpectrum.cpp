#include "MidSideSpectrum.h"

#include "ComplexTransform.h"
#include "engine/HandOffQueue.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace
{
    constexpr int framesPerRun = 32;

    // A run of consecutive frames: its samples (left and right, as read) and
    // its sums. The stream is read straight into a run, and mid and side are
    // worked out by the worker that transforms it, so the reading thread
    // does nothing but read.
    struct Run
    {
        Run (int samples, int bins)
            : left ((size_t) samples), right ((size_t) samples), midPower ((size_t) bins), sidePower ((size_t) bins),
              midBin ((size_t) bins), sideBin ((size_t) bins)
        {
        }

        juce::int64 index = 0;
        int frames = 0;
        std::vector<float> left, right; // right unused for a mono stream
        std::vector<double> midPower, sidePower;
        std::vector<float> midBin, sideBin; // one frame's powers
    };

    // Adds each frame's mid and side power spectra to the run's sums. Both
    // real frames go through one complex transform (mid as the real part,
    // side as the imaginary part) and are separated by the symmetry of real
    // spectra: M[k] = (X[k] + conj X[N-k]) / 2,  S[k] = (X[k] - conj X[N-k]) / 2j.
    void transformRun (Run& run, bool mono, ComplexTransform& fft, const std::vector<float>& window)
    {
        const auto size = fft.size();
        const auto hop = size / 2;
        std::fill (run.midPower.begin(), run.midPower.end(), 0.0);
        std::fill (run.sidePower.begin(), run.sidePower.end(), 0.0);

        auto* frame = fft.input();
        const auto* spectrum = reinterpret_cast<const float*> (fft.output()); // re, im, re, im, ...
        auto* midSum = run.midPower.data();
        auto* sideSum = run.sidePower.data();
        auto& midBin = run.midBin;
        auto& sideBin = run.sideBin;
        for (int f = 0; f < run.frames; ++f)
        {
            const auto* left = run.left.data() + (size_t) f * (size_t) hop;
            const auto* right = (mono ? run.left : run.right).data() + (size_t) f * (size_t) hop;
            std::uint32_t midBits = 0, sideBits = 0; // any nonzero sample sets bits here
            for (int i = 0; i < size; ++i)
            {
                const auto mid = (left[i] + right[i]) * 0.5f;
                const auto side = (left[i] - right[i]) * 0.5f;
                frame[i] = { mid * window[(size_t) i], side * window[(size_t) i] };
                std::uint32_t m, sd;
                std::memcpy (&m, &mid, sizeof m);
                std::memcpy (&sd, &side, sizeof sd);
                midBits |= m & 0x7fffffffu;
                sideBits |= sd & 0x7fffffffu;
            }
            fft.perform();

            // The separation leaves rounding noise of the other signal where
            // one is silent; a silent frame (a mono source has no side) adds
            // exactly nothing.
            const auto midScale = midBits != 0 ? 0.25 : 0.0;
            const auto sideScale = sideBits != 0 ? 0.25 : 0.0;

            // Bin k pairs with bin N - k (bin 0 with itself). The powers are
            // worked out in float (as precise as the transform itself) and
            // summed in double.
            auto power = [spectrum] (int k, int mirror, float& midPower, float& sidePower) {
                const auto ar = spectrum[2 * k], ai = spectrum[2 * k + 1];
                const auto br = spectrum[2 * mirror], bi = -spectrum[2 * mirror + 1];
                const auto mr = ar + br, mi = ai + bi;
                const auto sr = ar - br, si = ai - bi;
                midPower = mr * mr + mi * mi;
                sidePower = sr * sr + si * si;
            };
            power (0, 0, midBin[0], sideBin[0]);
            for (int k = 1; k <= size / 2; ++k)
                power (k, size - k, midBin[(size_t) k], sideBin[(size_t) k]);
            for (int k = 0; k <= size / 2; ++k)
            {
                midSum[k] += midScale * (double) midBin[(size_t) k];
                sideSum[k] += sideScale * (double) sideBin[(size_t) k];
            }
        }
    }

    // Runs pass from the reading thread to the workers through a hand-off
    // queue; finished runs wait until every earlier run has been added to
    // the total, then go back to be filled again.
    class Pipeline
    {
    public:
        Pipeline (int order, int workers, int runs, bool monoStream, MidSideSpectrum::Result& total)
            : size (1 << order), mono (monoStream), result (total)
        {
            const auto bins = size / 2 + 1;
            const auto runSamples = (framesPerRun + 1) * (size / 2);
            for (int i = 0; i < runs; ++i)
                queue.addSpare (std::make_unique<Run> (runSamples, bins));
            for (int i = 0; i < workers; ++i)
                transforms.push_back (std::make_unique<ComplexTransform> (order));

            // JUCE's normalised Hann window.
            window.assign ((size_t) size, 1.0f);
            juce::dsp::WindowingFunction<float> hann ((size_t) size, juce::dsp::WindowingFunction<float>::hann, true);
            hann.multiplyWithWindowingTable (window.data(), (size_t) size);

            result.size = size;
            result.frames = 0.0;
            result.midPower.assign ((size_t) bins, 0.0);
            result.sidePower.assign ((size_t) bins, 0.0);
        }

        ~Pipeline() { finish (true); }

        // Starts the workers; a system that cannot start even one thread
        // counts as out of memory.
        void start()
        {
            for (auto& t : transforms)
            {
                try
                {
                    threads.emplace_back ([this, fft = t.get()] { work (*fft); });
                }
                catch (const std::system_error&)
                {
                    break;
                }
            }
            if (threads.empty())
                throw std::bad_alloc();
        }

        // A run to fill, once one is free.
        std::unique_ptr<Run> takeSpare() { return queue.takeSpare(); }
        void submit (std::unique_ptr<Run> run) { queue.submit (std::move (run)); }

        // Waits for every submitted run to be added (or drops them when
        // cancelling), then ends the workers.
        void finish (bool cancel)
        {
            if (cancel)
                queue.stop();
            else
                queue.close();
            for (auto& t : threads)
                t.join();
            threads.clear();
        }

        const int size;
        const bool mono;

    private:
        void work (ComplexTransform& fft)
        {
            while (auto run = queue.takeFilled())
            {
                transformRun (*run, mono, fft, window);
                addInOrder (std::move (run));
            }
        }

        void addInOrder (std::unique_ptr<Run> run)
        {
            const std::lock_guard<std::mutex> hold (addLock);
            finished.push_back (std::move (run));
            for (bool found = true; found;)
            {
                found = false;
                for (auto it = finished.begin(); it != finished.end(); ++it)
                {
                    if ((*it)->index != nextToAdd)
                        continue;
                    auto& done = **it;
                    for (size_t k = 0; k < result.midPower.size(); ++k)
                    {
                        result.midPower[k] += done.midPower[k];
                        result.sidePower[k] += done.sidePower[k];
                    }
                    result.frames += done.frames;
                    ++nextToAdd;
                    queue.giveBack (std::move (*it));
                    finished.erase (it);
                    found = true;
                    break;
                }
            }
        }

        MidSideSpectrum::Result& result;
        std::vector<float> window;
        std::vector<std::unique_ptr<ComplexTransform>> transforms;
        std::vector<std::thread> threads;
        HandOffQueue<Run> queue;

        std::mutex addLock;
        std::vector<std::unique_ptr<Run>> finished;
        juce::int64 nextToAdd = 0;
    };
}

MidSideSpectrum::Outcome MidSideSpectrum::measure (int order, int blockChannels, juce::int64 numSamples,
                                                   const BlockReader& reader, const std::function<bool()>& shouldStop,
                                                   std::atomic<float>& progress, Result& result, int threads)
{
    const auto size = 1 << order;
    const auto hop = size / 2;
    const auto totalFrames = numSamples >= size ? (numSamples - size) / hop + 1 : (juce::int64) 0;
    const auto totalRuns = (totalFrames + framesPerRun - 1) / framesPerRun;
    const auto workers = (int) juce::jlimit ((juce::int64) 1, (juce::int64) juce::jlimit (1, maxThreads, threads),
                                             juce::jmax ((juce::int64) 1, totalRuns));

    Result sums;
    Pipeline pipeline (order, workers, 2 * workers + 1, blockChannels < 2, sums);
    juce::AudioBuffer<float> block (blockChannels, blockSamples);
    pipeline.start();

    // The run being filled: frames [first, first + frames) of the stream,
    // samples [first * hop, first * hop + (frames + 1) * hop).
    std::unique_ptr<Run> run;
    juce::int64 runIndex = 0;
    int filled = 0, runLength = 0; // samples of the run read so far, and in all
    auto beginRun = [&] (int carried) {
        const auto firstFrame = runIndex * framesPerRun;
        run->index = runIndex;
        run->frames = (int) juce::jmin ((juce::int64) framesPerRun, totalFrames - firstFrame);
        runLength = (run->frames + 1) * hop;
        filled = carried;
    };

    if (totalRuns > 0)
    {
        run = pipeline.takeSpare();
        beginRun (0);
    }

    juce::int64 position = 0;
    while (position < numSamples)
    {
        if (shouldStop())
        {
            pipeline.finish (true);
            return Outcome::stopped;
        }

        auto count = (int) juce::jmin ((juce::int64) blockSamples, numSamples - position);
        if (run == nullptr)
        {
            // Past the last whole frame: read on, for the progress and for
            // whatever the reader does with the samples.
            block.clear();
            if (! reader (block, position, count))
            {
                pipeline.finish (true);
                return Outcome::unreadable;
            }
        }
        else
        {
            // Straight into the run, up to its end.
            count = juce::jmin (count, runLength - filled);
            float* into[] = { run->left.data() + filled, run->right.data() + filled };
            juce::AudioBuffer<float> part (into, blockChannels, count);
            part.clear();
            if (! reader (part, position, count))
            {
                pipeline.finish (true);
                return Outcome::unreadable;
            }
            filled += count;

            if (filled == runLength)
            {
                // The run is complete; the next one starts with its last half frame.
                auto next = ++runIndex < totalRuns ? pipeline.takeSpare() : nullptr;
                if (next != nullptr)
                {
                    std::copy (run->left.begin() + (runLength - hop), run->left.begin() + runLength, next->left.begin());
                    if (blockChannels > 1)
                        std::copy (run->right.begin() + (runLength - hop), run->right.begin() + runLength,
                                   next->right.begin());
                }
                pipeline.submit (std::move (run));
                run = std::move (next);
                if (run != nullptr)
                    beginRun (hop);
            }
        }

        position += count;
        progress = (float) ((double) position / (double) numSamples);
    }

    pipeline.finish (false);
    result = std::move (sums);
    return Outcome::measured;
}
