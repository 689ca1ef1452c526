#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <vector>

// The summed power spectra of a stream's mid and side signals over
// Hann-windowed frames of 2^order samples, a frame every half frame.
//
// The stream is read on the calling thread, block by block, while up to
// `threads` workers transform; or, given a reader for each, up to `threads`
// threads (the calling thread among them) each read parts of the stream and
// transform them. Frames are grouped in runs of a fixed length;
// each run has its own sums, and the runs are added to the total in stream
// order, so the result is the same to the bit for every run and every number
// of threads. Memory stays bounded: a few runs are in flight at once.
class MidSideSpectrum
{
public:
    // False when the source cannot give the block (it ends early, or holds
    // samples that are not audio).
    using BlockReader = std::function<bool (juce::AudioBuffer<float>& block, juce::int64 position, int count)>;

    // Another reader of the same source, for another thread (it may be
    // called at the same time as the others), or an empty function when the
    // source gives no more.
    using ReaderMaker = std::function<BlockReader()>;

    static constexpr int maxThreads = 4;
    static constexpr int blockSamples = 16384;

    struct Result
    {
        int size = 0;       // transform points; the spectra have size / 2 + 1 bins
        double frames = 0.0;
        std::vector<double> midPower, sidePower;
    };

    enum class Outcome
    {
        measured, // `result` holds the sums (frames may be 0 for a stream shorter than a frame)
        stopped,  // shouldStop() said so before a block; `result` is untouched
        unreadable // the reader could not give a block; `result` is untouched
    };

    // blockChannels is 1 or 2: the reader fills that many channels of each
    // block (mono gives mid only). `progress` follows the fraction read.
    // Throws std::bad_alloc when the working memory cannot be had.
    static Outcome measure (int order, int blockChannels, juce::int64 numSamples, const BlockReader& reader,
                            const std::function<bool()>& shouldStop, std::atomic<float>& progress, Result& result,
                            int threads = maxThreads);

    // The same, read in parts on several threads when `moreReaders` gives
    // readers (the result is the same to the bit); then shouldStop() is
    // asked on each of those threads, before each block it reads.
    static Outcome measure (int order, int blockChannels, juce::int64 numSamples, const BlockReader& reader,
                            const ReaderMaker& moreReaders, const std::function<bool()>& shouldStop,
                            std::atomic<float>& progress, Result& result, int threads = maxThreads);
};
