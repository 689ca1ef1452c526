#pragma once

#include <juce_core/juce_core.h>

// Addresses that come from the store catalogue: which ones are accepted, and
// how a page is opened in the user's web browser.
namespace StoreUrl
{
    // True for an address that begins with "https://" (in any case) and is made
    // only of ASCII letters, digits and the characters -._~:/?#=&%+,@ . This
    // keeps out everything a shell or a quoted argument would give a meaning
    // to ($, `, quotes, spaces, backslashes, control characters, ...).
    bool isValid (const juce::String& url);

    // Opens a valid address in the default web browser without going through a
    // shell: on Linux, xdg-open is started with the address as its only
    // argument. Returns false, and starts nothing, for an address that is not
    // valid or when the launcher cannot be started.
    bool openPage (const juce::String& url);

    // As openPage, with the launcher program given (tests use a recording script).
    bool openPageWith (const juce::String& program, const juce::String& url);
}
