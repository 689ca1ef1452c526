#pragma once

#include "Bands.h"

#include <atomic>
#include <mutex>

// A complete correction for the audio thread: one gain per band for the tone
// bank and one for the width bank, in dB, before AMOUNT.
struct GainSet
{
    BandValues tone {};
    BandValues width {};
};

// The one way gain sets reach the audio thread. A triple buffer: writers fill
// a slot of their own and swap it in as the latest; the audio thread swaps the
// latest out for its own slot. The audio thread sees either the whole old set
// or the whole new one, never a mix, and never waits: taking is one atomic
// exchange. Writers (message, analysis or preparing threads) are ordered by a
// mutex among themselves only.
class GainHandOver
{
public:
    // Any thread but the audio thread: makes `gains` the latest set.
    void publish (const GainSet& gains);

    // Any thread but the audio thread: a set not taken yet is dropped.
    void withdraw() noexcept;

    // True while a published set waits for the audio thread.
    bool isPending() const noexcept;

    // Audio thread: the set published since the last take, or nullptr. The
    // set stays valid until the next call.
    const GainSet* take() noexcept;

private:
    static constexpr unsigned int indexMask = 3u;
    static constexpr unsigned int freshBit = 4u;

    GainSet slots[3];
    std::mutex writerLock;
    unsigned int writeSlot = 0;            // the writers' slot, under writerLock
    std::atomic<unsigned int> latest { 1 }; // slot index, plus freshBit while not taken
    unsigned int readSlot = 2;             // the audio thread's slot
};
