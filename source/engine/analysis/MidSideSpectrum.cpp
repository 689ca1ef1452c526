#include "MidSideSpectrum.h"

#include "ComplexTransform.h"
#include "engine/HandOffQueue.h"
#include "engine/ParallelTasks.h"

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
            : left ((size_t) samples), right ((size_t) samples), midPower ((size_t) bins), sidePower ((size_t) bins)
        {
        }

        juce::int64 index = 0;
        int frames = 0;
        std::vector<float> left, right; // right unused for a mono stream
        std::vector<double> midPower, sidePower;
    };

    // Four floats (two complex values) and two doubles, in the compiler's
    // vector types (SSE registers on x86-64, NEON on ARM).
    typedef float Floats __attribute__ ((vector_size (16)));
    typedef double Doubles __attribute__ ((vector_size (16)));

    template <typename Vector>
    Vector load (const void* from)
    {
        Vector v;
        std::memcpy (&v, from, sizeof v);
        return v;
    }

    template <typename Vector>
    void store (void* to, Vector v)
    {
        std::memcpy (to, &v, sizeof v);
    }

    // Adds the mid and side powers of bins 0 to N/2 of one frame's transform X
    // (interleaved re, im; N a power of two, at least 4) to the sums. Bin k
    // pairs with bin N - k, bin 0 with itself; each power is 4 times that of
    // the signal's own spectrum (the scales take the 1/4). The powers are
    // worked out in float (as precise as the transform itself) and summed in
    // double, two bins at a time with the operations one bin at a time would
    // do, so the bits are the same.
    void addPowers (const float* spectrum, int size, double midScale, double sideScale, double* midSum, double* sideSum)
    {
        auto addBin = [&] (int k, int mirror) {
            const auto ar = spectrum[2 * k], ai = spectrum[2 * k + 1];
            const auto br = spectrum[2 * mirror], bi = -spectrum[2 * mirror + 1];
            const auto mr = ar + br, mi = ai + bi;
            const auto sr = ar - br, si = ai - bi;
            midSum[k] += midScale * (double) (mr * mr + mi * mi);
            sideSum[k] += sideScale * (double) (sr * sr + si * si);
        };
        addBin (0, 0);

        const Floats conjugate = { 1.0f, -1.0f, 1.0f, -1.0f };
        const Doubles midScales = { midScale, midScale }, sideScales = { sideScale, sideScale };
        for (int k = 1; k < size / 2; k += 2)
        {
            // X[k], X[k+1] against conj X[N-k], conj X[N-k-1].
            const auto a = load<Floats> (spectrum + 2 * k);
            const auto m = load<Floats> (spectrum + 2 * (size - k - 1));
            const auto b = __builtin_shufflevector (m, m, 2, 3, 0, 1) * conjugate;
            const auto mid = a + b, side = a - b;
            const auto mid2 = mid * mid, side2 = side * side;
            // [mid k, mid k+1, side k, side k+1]: re^2 + im^2
            const auto powers = __builtin_shufflevector (mid2, side2, 0, 2, 4, 6)
                              + __builtin_shufflevector (mid2, side2, 1, 3, 5, 7);
            const auto midPowers = __builtin_convertvector (__builtin_shufflevector (powers, powers, 0, 1), Doubles);
            const auto sidePowers = __builtin_convertvector (__builtin_shufflevector (powers, powers, 2, 3), Doubles);
            store (midSum + k, load<Doubles> (midSum + k) + midScales * midPowers);
            store (sideSum + k, load<Doubles> (sideSum + k) + sideScales * sidePowers);
        }
    }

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

            addPowers (spectrum, size, midScale, sideScale, midSum, sideSum);
        }
    }

    // Where the runs lie: run r holds frames [r * framesPerRun, r * framesPerRun
    // + frames) of the stream, samples [start, start + (frames + 1) * hop).
    // Consecutive runs share a half frame.
    struct RunLayout
    {
        RunLayout (int transformOrder, juce::int64 numSamples)
            : order (transformOrder),
              size (1 << order),
              hop (size / 2),
              frames (numSamples >= size ? (numSamples - size) / hop + 1 : (juce::int64) 0),
              runs ((frames + framesPerRun - 1) / framesPerRun)
        {
        }

        int framesOf (juce::int64 run) const
        {
            return (int) juce::jmin ((juce::int64) framesPerRun, frames - run * framesPerRun);
        }
        juce::int64 startOf (juce::int64 run) const { return run * framesPerRun * hop; }
        int lengthOf (juce::int64 run) const { return (framesOf (run) + 1) * hop; }

        // The samples past the last whole frame.
        juce::int64 tailStart() const { return runs > 0 ? (frames + 1) * hop : 0; }

        const int order, size, hop;
        const juce::int64 frames, runs;
    };

    // The runs in circulation, a transform for each worker, and the total:
    // finished runs wait until every earlier run has been added to it, then
    // go back to be filled again.
    class RunSums
    {
    public:
        RunSums (int order, int workers, int runs, bool monoStream, MidSideSpectrum::Result& total)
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

        // Spares are taken and given back here; filled runs pass through it
        // when one thread reads for the others.
        HandOffQueue<Run> queue;

        int workers() const noexcept { return (int) transforms.size(); }

        void transformAndAdd (std::unique_ptr<Run> run, int worker)
        {
            transformRun (*run, mono, *transforms[(size_t) worker], window);
            addInOrder (std::move (run));
        }

    private:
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

        const int size;
        const bool mono;
        MidSideSpectrum::Result& result;
        std::vector<float> window;
        std::vector<std::unique_ptr<ComplexTransform>> transforms;

        std::mutex addLock;
        std::vector<std::unique_ptr<Run>> finished;
        juce::int64 nextToAdd = 0;
    };

    // Moves the progress on by `samples` more of `total`, never back (several
    // threads may report at once).
    void advance (std::atomic<juce::int64>& done, juce::int64 samples, juce::int64 total, std::atomic<float>& progress)
    {
        const auto now = (float) ((double) (done += samples) / (double) total);
        for (auto shown = progress.load(); shown < now && ! progress.compare_exchange_weak (shown, now);)
        {
        }
    }

    int workersFor (const RunLayout& layout, int threads)
    {
        return (int) juce::jlimit ((juce::int64) 1, (juce::int64) juce::jlimit (1, MidSideSpectrum::maxThreads, threads),
                                   juce::jmax ((juce::int64) 1, layout.runs));
    }

    // One thread reads the stream, straight into the runs, and hands them to
    // workers that transform.
    MidSideSpectrum::Outcome readOnOneThread (const RunLayout& layout, int blockChannels, juce::int64 numSamples,
                                              const MidSideSpectrum::BlockReader& reader,
                                              const std::function<bool()>& shouldStop, std::atomic<float>& progress,
                                              int threads, MidSideSpectrum::Result& sums)
    {
        const auto hop = layout.hop;
        const auto workers = workersFor (layout, threads);
        RunSums runs (layout.order, workers, 2 * workers + 1, blockChannels < 2, sums);
        juce::AudioBuffer<float> block (blockChannels, MidSideSpectrum::blockSamples);

        // The workers end when the queue is closed and empty, or stopped.
        struct Transformers
        {
            HandOffQueue<Run>& queue;
            std::vector<std::thread> threads;

            void end (MidSideSpectrum::Outcome outcome)
            {
                if (outcome == MidSideSpectrum::Outcome::measured)
                    queue.close();
                else
                    queue.stop();
                for (auto& t : threads)
                    t.join();
                threads.clear();
            }
            ~Transformers() { end (MidSideSpectrum::Outcome::stopped); }
        } transformers { runs.queue, {} };

        for (int w = 0; w < workers; ++w)
        {
            try
            {
                transformers.threads.emplace_back ([&runs, w] {
                    while (auto run = runs.queue.takeFilled())
                        runs.transformAndAdd (std::move (run), w);
                });
            }
            catch (const std::system_error&)
            {
                break;
            }
        }
        if (transformers.threads.empty())
            throw std::bad_alloc(); // a system that cannot start even one thread

        auto finish = [&transformers] (MidSideSpectrum::Outcome outcome) {
            transformers.end (outcome);
            return outcome;
        };

        // The run being filled, and how much of it is read.
        std::unique_ptr<Run> run;
        juce::int64 runIndex = 0;
        int filled = 0, runLength = 0;
        auto beginRun = [&] (int carried) {
            run->index = runIndex;
            run->frames = layout.framesOf (runIndex);
            runLength = layout.lengthOf (runIndex);
            filled = carried;
        };

        if (layout.runs > 0)
        {
            run = runs.queue.takeSpare();
            beginRun (0);
        }

        juce::int64 position = 0;
        while (position < numSamples)
        {
            if (shouldStop())
                return finish (MidSideSpectrum::Outcome::stopped);

            auto count = (int) juce::jmin ((juce::int64) MidSideSpectrum::blockSamples, numSamples - position);
            if (run == nullptr)
            {
                // Past the last whole frame: read on, for the progress and for
                // whatever the reader does with the samples.
                block.clear();
                if (! reader (block, position, count))
                    return finish (MidSideSpectrum::Outcome::unreadable);
            }
            else
            {
                // Straight into the run, up to its end.
                count = juce::jmin (count, runLength - filled);
                float* into[] = { run->left.data() + filled, run->right.data() + filled };
                juce::AudioBuffer<float> part (into, blockChannels, count);
                part.clear();
                if (! reader (part, position, count))
                    return finish (MidSideSpectrum::Outcome::unreadable);
                filled += count;

                if (filled == runLength)
                {
                    // The run is complete; the next one starts with its last half frame.
                    auto next = ++runIndex < layout.runs ? runs.queue.takeSpare() : nullptr;
                    if (next != nullptr)
                    {
                        std::copy (run->left.begin() + (runLength - hop), run->left.begin() + runLength, next->left.begin());
                        if (blockChannels > 1)
                            std::copy (run->right.begin() + (runLength - hop), run->right.begin() + runLength,
                                       next->right.begin());
                    }
                    runs.queue.submit (std::move (run));
                    run = std::move (next);
                    if (run != nullptr)
                        beginRun (hop);
                }
            }

            position += count;
            progress = (float) ((double) position / (double) numSamples);
        }

        return finish (MidSideSpectrum::Outcome::measured);
    }

    // Every worker reads runs of its own with a reader of its own and
    // transforms them: the runs are taken in stream order, the half frame two
    // runs share is read by both, and the samples past the last whole frame
    // are one more task. The calling thread is worker 0; every worker asks
    // shouldStop() before each block it reads.
    MidSideSpectrum::Outcome readInRuns (const RunLayout& layout, int blockChannels, juce::int64 numSamples,
                                         const std::vector<MidSideSpectrum::BlockReader>& readers,
                                         const std::function<bool()>& shouldStop, std::atomic<float>& progress,
                                         MidSideSpectrum::Result& sums)
    {
        const auto workers = (int) readers.size();
        RunSums runs (layout.order, workers, 2 * workers + 1, blockChannels < 2, sums);
        juce::AudioBuffer<float> tailBlock (blockChannels, MidSideSpectrum::blockSamples);
        ParallelTasks tasks (layout.runs + 1);
        std::atomic<bool> stopped { false }, unreadable { false };
        std::atomic<juce::int64> done { 0 };

        auto halt = [&] (std::atomic<bool>& why) {
            why = true;
            tasks.stop();
            runs.queue.stop(); // wakes a worker waiting for a spare run
        };

        // Reads [start, start + length) block by block into blockAt (offset,
        // count), the samples from freshFrom on counting towards the
        // progress; false when the work ends.
        auto readSpan = [&] (int worker, juce::int64 start, int length, juce::int64 freshFrom, const auto& blockAt) {
            const auto& reader = readers[(size_t) worker];
            for (int offset = 0; offset < length;)
            {
                if (shouldStop())
                    halt (stopped);
                if (tasks.stopped())
                    return false;
                const auto count = juce::jmin (MidSideSpectrum::blockSamples, length - offset);
                auto block = blockAt (offset, count);
                block.clear();
                const auto position = start + offset;
                if (! reader (block, position, count))
                {
                    halt (unreadable);
                    return false;
                }
                offset += count;
                advance (done, juce::jmax ((juce::int64) 0, position + count - juce::jmax (position, freshFrom)),
                         numSamples, progress);
            }
            return true;
        };

        tasks.run (workers, [&] (int worker) {
            for (;;)
            {
                // A spare before a task, so the earliest run in hand never waits.
                auto run = runs.queue.takeSpare();
                if (run == nullptr)
                    return;
                const auto task = tasks.take();
                if (task < 0)
                    return;

                if (task == layout.runs)
                {
                    const auto start = layout.tailStart();
                    if (! readSpan (worker, start, (int) (numSamples - start), start, [&] (int, int count) {
                            return juce::AudioBuffer<float> (tailBlock.getArrayOfWritePointers(), blockChannels, count);
                        }))
                        return;
                    runs.queue.giveBack (std::move (run));
                    continue;
                }

                run->index = task;
                run->frames = layout.framesOf (task);
                const auto start = layout.startOf (task);
                if (! readSpan (worker, start, layout.lengthOf (task), task > 0 ? start + layout.hop : 0,
                                [&] (int offset, int count) {
                                    float* into[] = { run->left.data() + offset, run->right.data() + offset };
                                    return juce::AudioBuffer<float> (into, blockChannels, count);
                                }))
                    return;
                runs.transformAndAdd (std::move (run), worker);
            }
        });

        if (unreadable)
            return MidSideSpectrum::Outcome::unreadable;
        if (stopped || ! tasks.completed())
            return MidSideSpectrum::Outcome::stopped;
        return MidSideSpectrum::Outcome::measured;
    }
}

MidSideSpectrum::Outcome MidSideSpectrum::measure (int order, int blockChannels, juce::int64 numSamples,
                                                   const BlockReader& reader, const std::function<bool()>& shouldStop,
                                                   std::atomic<float>& progress, Result& result, int threads)
{
    return measure (order, blockChannels, numSamples, reader, {}, shouldStop, progress, result, threads);
}

MidSideSpectrum::Outcome MidSideSpectrum::measure (int order, int blockChannels, juce::int64 numSamples,
                                                   const BlockReader& reader, const ReaderMaker& moreReaders,
                                                   const std::function<bool()>& shouldStop,
                                                   std::atomic<float>& progress, Result& result, int threads)
{
    const RunLayout layout (order, numSamples);
    Result sums;
    Outcome outcome;
    if (moreReaders)
    {
        // As many readers as workers, as far as the source gives them.
        std::vector<BlockReader> readers { reader };
        while ((int) readers.size() < workersFor (layout, threads))
        {
            auto another = moreReaders();
            if (! another)
                break;
            readers.push_back (std::move (another));
        }
        outcome = readInRuns (layout, blockChannels, numSamples, readers, shouldStop, progress, sums);
    }
    else
    {
        outcome = readOnOneThread (layout, blockChannels, numSamples, reader, shouldStop, progress, threads, sums);
    }

    if (outcome == Outcome::measured)
        result = std::move (sums);
    return outcome;
}
