#include "DecodeMemory.h"

#include <sys/mman.h>

DecodeMemory::~DecodeMemory()
{
    release();
}

void* DecodeMemory::reserve (size_t bytes)
{
    if (address != nullptr && bytes <= size)
        return address;
    release();

    // Mapped apart from the heap, so that the pages go back to the system
    // as soon as they are released.
    const auto length = bytes > 0 ? bytes : 1;
    auto* mapped = ::mmap (nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    address = mapped;
    size = length;
    return address;
}

void DecodeMemory::release()
{
    if (address != nullptr)
        ::munmap (address, size);
    address = nullptr;
    size = 0;
}
