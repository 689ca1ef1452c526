#pragma once

#include <dlfcn.h>

// A shared library opened when it is first needed rather than when the
// program (or the plug-in bundle) is loaded, so runs that never use it
// neither load it nor run its start-up code. The link leaves the library out;
// forwarders stand in for the functions called. Once open it stays open, also
// after a host unloads the bundle that opened it: threads may still hold its
// thread-local storage.
class OnDemandLibrary
{
public:
    explicit OnDemandLibrary (const char* soname) : handle (::dlopen (soname, RTLD_NOW | RTLD_LOCAL)) {}
    ~OnDemandLibrary() = default; // kept open: see above

    bool isOpen() const noexcept { return handle != nullptr; }

    // The function `symbol` (its mangled name for C++), or null.
    template <typename Function>
    Function find (const char* symbol) const noexcept
    {
        return handle != nullptr ? reinterpret_cast<Function> (::dlsym (handle, symbol)) : nullptr;
    }

private:
    void* handle;
};
