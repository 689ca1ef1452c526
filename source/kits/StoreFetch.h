#pragma once

#include "StoreCatalogue.h"

// The catalogue's built-in HTTP client: one GET through libcurl, driven here
// so that every limit holds from inside the transfer. Only https is spoken,
// on the first request and on every redirect; the connection, the redirects,
// the body and the whole exchange are limited; and a transfer ends soon after
// its thread is asked to stop (juce::Thread::currentThreadShouldExit), so the
// thread can be joined at once. No other thread ever touches the transfer.
namespace StoreFetch
{
    constexpr int connectionTimeoutMs = 10 * 1000;
    constexpr int maxRedirects = 3;

    // One byte more than any caller accepts, so that an oversized body shows.
    constexpr size_t bodyLimit = StoreCatalogue::maxBodyBytes + 1;

    // Fetches url. ok is false, with status 0 and no body, when no complete
    // response arrived: no connection, too many redirects, a redirect to
    // anything but https, a transfer that broke off, one still running when
    // deadlineMs had passed, or one whose thread was asked to stop. The caller
    // checks the address first.
    StoreCatalogue::HttpResult fetch (const juce::String& url, int deadlineMs);
}
