#pragma once

// The waits of the tests end on their event; their bound only catches a hang.
// Sanitizers slow the work being waited for several times over (installing
// the bundled kits takes about 17 s under AddressSanitizer), so the bound
// stretches with them instead of failing a test that is merely slow.
namespace TestTimeouts
{
   #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    constexpr int slowdown = 10;
   #elif defined (__has_feature)
    #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
    constexpr int slowdown = 10;
    #else
    constexpr int slowdown = 1;
    #endif
   #else
    constexpr int slowdown = 1;
   #endif

    constexpr int scaled (int milliseconds) { return milliseconds * slowdown; }
}
