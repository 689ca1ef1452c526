#pragma once

#include <dlfcn.h>

// A shared library the tool opens when a command first needs it rather than
// when the tool starts, so commands that never use it neither load it nor
// run its start-up code. The tool's link leaves the library out; these
// forwarders stand in for the functions the tool calls.
class OnDemandLibrary
{
public:
    explicit OnDemandLibrary (const char* soname) : handle (::dlopen (soname, RTLD_NOW | RTLD_LOCAL)) {}
    ~OnDemandLibrary() = default; // kept open: its functions may run until the process ends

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
