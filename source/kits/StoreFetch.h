#pragma once

#include "StoreCatalogue.h"

// The catalogue's built-in HTTP client: one GET through a juce::URL stream
// (libcurl on Linux) with limits on the connection, the redirects, the body
// and the whole exchange.
namespace StoreFetch
{
    constexpr int connectionTimeoutMs = 10 * 1000;
    constexpr int maxRedirects = 3;

    // One byte more than any caller accepts, so that an oversized body shows.
    constexpr size_t bodyLimit = StoreCatalogue::maxBodyBytes + 1;

    // Fetches url. ok is false, with status 0 and no body, when no complete
    // response arrived: no connection, too many redirects, a transfer that
    // broke off, or one still running when deadlineMs had passed. The caller
    // checks the address first.
    StoreCatalogue::HttpResult fetch (const juce::String& url, int deadlineMs);
}
