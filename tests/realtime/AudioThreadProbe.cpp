#include "AudioThreadProbe.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#if defined (__SANITIZE_THREAD__) || defined (__SANITIZE_ADDRESS__)
 #define SOLIVAN_SANITIZER_OWNS_HEAP 1
#elif defined (__has_feature)
 #if __has_feature (thread_sanitizer) || __has_feature (address_sanitizer)
  #define SOLIVAN_SANITIZER_OWNS_HEAP 1
 #endif
#endif
#ifndef SOLIVAN_SANITIZER_OWNS_HEAP
 #define SOLIVAN_SANITIZER_OWNS_HEAP 0
#endif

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

    // The definition the replaced function passes the call on to. Under a
    // sanitizer that is its interceptor, which records the lock and then calls
    // glibc's (g++ links the runtime as a library that comes next; clang links
    // it into the executable, where only the interceptor's own name finds it).
    LockFn resolve (const char* name) noexcept
    {
       #if SOLIVAN_SANITIZER_OWNS_HEAP
        char interceptor[64];
        std::snprintf (interceptor, sizeof (interceptor), "__interceptor_%s", name);
        if (auto* fn = dlsym (RTLD_DEFAULT, interceptor))
            return reinterpret_cast<LockFn> (fn);
       #endif
        return reinterpret_cast<LockFn> (dlsym (RTLD_NEXT, name));
    }

    // Any thread may make the first lock call, so the resolved function is
    // published atomically; every thread that resolves it finds the same one.
    LockFn realFunction (std::atomic<LockFn>& slot, const char* name) noexcept
    {
        auto fn = slot.load (std::memory_order_acquire);
        if (fn == nullptr)
        {
            fn = resolve (name);
            slot.store (fn, std::memory_order_release);
        }
        return fn;
    }

    std::atomic<LockFn> realLock { nullptr };
    std::atomic<LockFn> realTryLock { nullptr };
}

#if SOLIVAN_SANITIZER_OWNS_HEAP
// The sanitizer's runtime replaces malloc and the global operator new with its
// own allocator, so the probe cannot replace them too; that allocator calls
// these hooks for every allocation and release instead, C and C++ alike.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                          void (*) (const volatile void*));

namespace
{
    void onAllocate (const volatile void*, size_t) { noteHeap(); }

    void onRelease (const volatile void* p)
    {
        if (p != nullptr)
            noteHeap();
    }

    // Installed before main; the probe's own tests show that the hooks count.
    [[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocate, onRelease);
}
#endif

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

// pthread_mutex_lock is counted and passed on: to glibc's, or to the
// sanitizer's interceptor.
extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    if (watching)
        ++lockCalls;
    return realFunction (realLock, "pthread_mutex_lock") (m);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* m)
{
    if (watching)
        ++lockCalls;
    return realFunction (realTryLock, "pthread_mutex_trylock") (m);
}

#if ! SOLIVAN_SANITIZER_OWNS_HEAP
// glibc's own entry points, reached without going through our replacements.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);

namespace
{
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
#endif
