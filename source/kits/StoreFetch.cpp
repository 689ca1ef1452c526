#include "StoreFetch.h"

#include "OwnedWorkers.h"

#include <curl/curl.h>

namespace
{
    // How often a waiting transfer looks at its thread's stop request.
    constexpr int pollMs = 20;

    // The body grows through a stream, which enlarges its block a share at a
    // time: MemoryBlock::append reallocates for every chunk libcurl hands
    // over (16 KiB each), which copies a body of megabytes hundreds of times
    // wherever realloc cannot grow in place.
    struct Transfer
    {
        juce::MemoryOutputStream body;
        bool cutAtLimit = false;
    };

    size_t receive (char* data, size_t size, size_t count, void* user)
    {
        auto& transfer = *static_cast<Transfer*> (user);
        const auto bytes = size * count;
        const auto room = StoreFetch::bodyLimit - transfer.body.getDataSize();
        if (bytes > room)
        {
            // Keep what fits, so the caller sees the body is too large, and end here.
            transfer.body.write (data, room);
            transfer.cutAtLimit = true;
            return 0;
        }
        return transfer.body.write (data, bytes) ? bytes : 0;
    }

    // libcurl calls this while it works, including while it connects:
    // a non-zero answer aborts the transfer.
    int progress (void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return OwnedWorkers::shouldStop() ? 1 : 0;
    }

    StoreCatalogue::HttpResult noResponse()
    {
        return { false, 0, {} };
    }

    struct EasyHandle
    {
        CURL* handle = curl_easy_init();
        ~EasyHandle() { if (handle != nullptr) curl_easy_cleanup (handle); }
    };

    struct MultiHandle
    {
        CURLM* handle = curl_multi_init();
        ~MultiHandle() { if (handle != nullptr) curl_multi_cleanup (handle); }
    };

    // curl_global_init is not thread-safe before libcurl 7.84: do it once.
    void initialiseCurl()
    {
        static const auto result = curl_global_init (CURL_GLOBAL_DEFAULT);
        juce::ignoreUnused (result);
    }
}

namespace StoreFetch
{
    StoreCatalogue::HttpResult fetch (const juce::String& url, int deadlineMs)
    {
        initialiseCurl();
        EasyHandle easy;
        MultiHandle multi;
        if (easy.handle == nullptr || multi.handle == nullptr)
            return noResponse();

        Transfer transfer;
        auto* h = easy.handle;
        const auto limitMs = (long) juce::jmax (1, deadlineMs);
        bool configured = curl_easy_setopt (h, CURLOPT_URL, url.toRawUTF8()) == CURLE_OK
            && curl_easy_setopt (h, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK
            && curl_easy_setopt (h, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK
            && curl_easy_setopt (h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK
            && curl_easy_setopt (h, CURLOPT_MAXREDIRS, (long) maxRedirects) == CURLE_OK
            && curl_easy_setopt (h, CURLOPT_CONNECTTIMEOUT_MS, (long) connectionTimeoutMs) == CURLE_OK
            && curl_easy_setopt (h, CURLOPT_TIMEOUT_MS, limitMs) == CURLE_OK
            && curl_easy_setopt (h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
            && curl_easy_setopt (h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK
            && curl_easy_setopt (h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK
            && curl_easy_setopt (h, CURLOPT_USERAGENT, "SOLIVAN") == CURLE_OK
            && curl_easy_setopt (h, CURLOPT_WRITEFUNCTION, receive) == CURLE_OK
            && curl_easy_setopt (h, CURLOPT_WRITEDATA, &transfer) == CURLE_OK
            && curl_easy_setopt (h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK
            && curl_easy_setopt (h, CURLOPT_XFERINFOFUNCTION, progress) == CURLE_OK;
        if (! configured || curl_multi_add_handle (multi.handle, h) != CURLM_OK)
            return noResponse();

        // Driven here rather than by curl_easy_perform, so a stop request is
        // seen within pollMs even while nothing arrives.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        CURLcode outcome = CURLE_OK;
        bool finished = false;
        while (! finished)
        {
            int running = 0;
            if (curl_multi_perform (multi.handle, &running) != CURLM_OK)
                break;

            int queued = 0;
            while (auto* message = curl_multi_info_read (multi.handle, &queued))
            {
                if (message->msg == CURLMSG_DONE && message->easy_handle == h)
                {
                    outcome = message->data.result;
                    finished = true;
                }
            }
            if (finished || running == 0)
                break;

            if (OwnedWorkers::shouldStop()
                || juce::Time::getMillisecondCounterHiRes() - started > (double) limitMs + 1000.0)
                break;
            curl_multi_poll (multi.handle, nullptr, 0, pollMs, nullptr);
        }
        curl_multi_remove_handle (multi.handle, h);

        if (! finished)
            return noResponse();

        // A body cut at the limit is a response, so that the caller sees it is
        // too large; any other error means no complete response arrived.
        if (outcome != CURLE_OK && ! (outcome == CURLE_WRITE_ERROR && transfer.cutAtLimit))
            return noResponse();

        long status = 0;
        curl_easy_getinfo (h, CURLINFO_RESPONSE_CODE, &status);
        return { true, (int) status, transfer.body.getMemoryBlock() };
    }
}
