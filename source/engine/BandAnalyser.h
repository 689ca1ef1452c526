#pragma once

#include "Bands.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <memory>

// Measures a source in the bands of a layout: the mid and side power spectra
// of 50 % overlapping Hann frames, summed over a sixth of an octave around each
// centre, give a level (relative to the source's mean over 200 Hz to 4 kHz)
// and a side-to-mid width per band. The calling thread reads the source block
// by block while worker threads transform, or, given more readers, every
// thread reads parts of it and transforms them (see MidSideSpectrum); memory
// does not grow with its length, and the calling thread may be asked to exit
// between blocks.
class BandAnalyser
{
public:
    // Fills `block` (cleared, one or two channels) with `count` samples from
    // `position`; false when the source cannot give them (it ends early, or
    // holds samples that are not audio).
    using BlockReader = std::function<bool (juce::AudioBuffer<float>& block, juce::int64 position, int count)>;

    // Another reader of the same source for another thread, or an empty
    // function when there is none; given one, the source is read in parts on
    // several threads (with the same result).
    using ReaderMaker = std::function<BlockReader()>;

    enum class Outcome
    {
        measured,
        tooShort,    // shorter than one analysis frame
        silent,      // no usable band between 200 Hz and 4 kHz
        outOfMemory,
        cancelled,   // the thread was asked to exit
        unreadable   // the reader could not give every block
    };

    explicit BandAnalyser (const BandLayout& layout) : bands (layout) {}

    // Measures `numSamples` samples; `progress` goes from 0 to 1 as blocks are read.
    Outcome measure (int numChannels, juce::int64 numSamples, double sampleRate, const BlockReader& reader,
                     std::atomic<float>& progress, const ReaderMaker& moreReaders = {});

    // The measurement after `measure` returned measured.
    const SourceBands& result() const noexcept { return measured; }

    // Opens an audio file the analysis can read (WAV, AIFF, FLAC and the other
    // basic formats), or gives a short reason why not.
    static std::unique_ptr<juce::AudioFormatReader> openSourceFile (const juce::File& file, juce::String& reason);

    // Reads blocks of an opened source file (left and right filled from a
    // mono file).
    static BlockReader blocksOf (juce::AudioFormatReader& reader);

    // More readers of the file `first` reads (the maker refers to `first`),
    // where reading it in parts gives exactly what reading it through does;
    // else an empty function.
    static ReaderMaker moreReadersOf (const juce::File& file, const juce::AudioFormatReader& first);

private:
    BandLayout bands;
    SourceBands measured;
};
