#include "GainHandOver.h"

void GainHandOver::publish (const GainSet& gains)
{
    const std::lock_guard<std::mutex> lock (writerLock);
    slots[writeSlot] = gains;
    // Release: the slot's content is visible to whoever acquires the index.
    const auto previous = latest.exchange (writeSlot | freshBit, std::memory_order_acq_rel);
    writeSlot = previous & indexMask;
}

void GainHandOver::withdraw() noexcept
{
    latest.fetch_and (~freshBit, std::memory_order_acq_rel);
}

bool GainHandOver::isPending() const noexcept
{
    return (latest.load (std::memory_order_acquire) & freshBit) != 0;
}

const GainSet* GainHandOver::take() noexcept
{
    if ((latest.load (std::memory_order_relaxed) & freshBit) == 0)
        return nullptr;

    const auto previous = latest.exchange (readSlot, std::memory_order_acq_rel);
    readSlot = previous & indexMask;

    // Withdrawn between the look and the exchange: the slot came over, but
    // its set is not to be used.
    return (previous & freshBit) != 0 ? &slots[readSlot] : nullptr;
}
