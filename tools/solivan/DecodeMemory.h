#pragma once

#include <cstddef>

// The memory a file's decoded audio lives in, kept by whoever decodes one
// file after another (each worker of a batch), so that the next file decodes
// into pages already mapped: no page faults, and no fresh pages for the
// kernel to clear.
//
// The pages are ordinary ones. Huge pages fault less, but many of them at
// once must come from memory nobody used lately, and on a virtual machine
// that hands free memory back to its host such pages cost about four times
// as much to clear: a batch of eight four-minute files spent 1.9-2.0 s of
// system time in huge pages against 0.8 s in ordinary ones, and only a batch
// run again within seconds got its huge pages back cheaply (0.5 s).
class DecodeMemory
{
public:
    DecodeMemory() = default;
    ~DecodeMemory();

    // At least `bytes` of writable memory: the mapping so far when it is
    // large enough (holding what was written into it before), else a new
    // one; null when the memory cannot be had. Valid until the next call.
    void* reserve (size_t bytes);

    DecodeMemory (const DecodeMemory&) = delete;
    DecodeMemory& operator= (const DecodeMemory&) = delete;

private:
    void release();

    void* address = nullptr;
    size_t size = 0;
};
