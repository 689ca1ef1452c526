#include "AudioThreadProbe.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>

// glibc's own entry points, reached without going through our replacements.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);

namespace
{
    thread_local bool watching = false;
    thread_local long heapCalls = 0;
    thread_local long lockCalls = 0;

    inline void noteHeap() noexcept
    {
        if (watching)
            ++heapCalls;
    }

    using LockFn = int (*) (pthread_mutex_t*);

    LockFn realFunction (const char* name) noexcept
    {
        return reinterpret_cast<LockFn> (dlsym (RTLD_NEXT, name));
    }

    LockFn realLock = nullptr;
    LockFn realTryLock = nullptr;

    void* allocateAligned (size_t size, std::align_val_t alignment)
    {
        noteHeap();
        if (auto* p = __libc_memalign ((size_t) alignment, size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    void* allocate (size_t size)
    {
        noteHeap();
        if (auto* p = __libc_malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }
}

void AudioThreadProbe::begin()
{
    heapCalls = 0;
    lockCalls = 0;
    watching = true;
}

AudioThreadProbe::Counts AudioThreadProbe::end()
{
    watching = false;
    return { heapCalls, lockCalls };
}

// C allocation: JUCE's HeapBlock (and so AudioBuffer) uses these directly.
extern "C" void* malloc (size_t size)
{
    noteHeap();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size)
{
    noteHeap();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, size_t size)
{
    noteHeap();
    return __libc_realloc (p, size);
}

extern "C" void free (void* p)
{
    if (p != nullptr)
        noteHeap();
    __libc_free (p);
}

extern "C" int posix_memalign (void** out, size_t alignment, size_t size)
{
    noteHeap();
    auto* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}

extern "C" void* aligned_alloc (size_t alignment, size_t size)
{
    noteHeap();
    return __libc_memalign (alignment, size);
}

extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    if (watching)
        ++lockCalls;
    if (realLock == nullptr)
        realLock = realFunction ("pthread_mutex_lock");
    return realLock (m);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* m)
{
    if (watching)
        ++lockCalls;
    if (realTryLock == nullptr)
        realTryLock = realFunction ("pthread_mutex_trylock");
    return realTryLock (m);
}

// C++ allocation.
void* operator new (size_t size) { return allocate (size); }
void* operator new[] (size_t size) { return allocate (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    noteHeap();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    noteHeap();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new (size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (size_t size, std::align_val_t a) { return allocateAligned (size, a); }

void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, size_t) noexcept { free (p); }
void operator delete[] (void* p, size_t) noexcept { free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { free (p); }
void operator delete (void* p, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { free (p); }
