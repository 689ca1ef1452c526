#include "StoreFetch.h"

#include <atomic>

namespace
{
    // libcurl's own time-out covers only the connection and a stall below 100
    // bytes a second, so a server that trickles could hold a fetch for ever.
    // This watchdog cancels the stream when the overall deadline passes, which
    // also ends a connect() or read() that is blocked at that moment.
    class Deadline : private juce::Thread
    {
    public:
        Deadline (juce::WebInputStream& streamToWatch, int milliseconds)
            : juce::Thread ("SOLIVAN fetch deadline", 256 * 1024), stream (streamToWatch), limitMs (juce::jmax (1, milliseconds))
        {
            startThread();
        }

        ~Deadline() override
        {
            finished.signal();
            stopThread (-1);
        }

        bool hasPassed() const { return passed.load(); }

    private:
        void run() override
        {
            if (! finished.wait (limitMs))
            {
                passed = true;
                stream.cancel();
            }
        }

        juce::WebInputStream& stream;
        const int limitMs;
        juce::WaitableEvent finished;
        std::atomic<bool> passed { false };
    };

    StoreCatalogue::HttpResult noResponse()
    {
        return { false, 0, {} };
    }
}

namespace StoreFetch
{
    StoreCatalogue::HttpResult fetch (const juce::String& url, int deadlineMs)
    {
        juce::WebInputStream stream (juce::URL (url), false);
        stream.withConnectionTimeout (connectionTimeoutMs);
        stream.withNumRedirectsToFollow (maxRedirects);

        juce::MemoryBlock body;
        int status = 0;
        {
            Deadline deadline (stream, deadlineMs);

            // One redirect too many leaves a 3xx status and an error: no response.
            if (! stream.connect (nullptr) || stream.isError() || deadline.hasPassed())
                return noResponse();
            status = stream.getStatusCode();

            constexpr int chunkBytes = 64 * 1024;
            juce::HeapBlock<char> chunk (chunkBytes);
            while (body.getSize() < bodyLimit && ! deadline.hasPassed())
            {
                const auto wanted = (int) juce::jmin ((size_t) chunkBytes, bodyLimit - body.getSize());
                const auto got = stream.read (chunk, wanted);
                if (got <= 0)
                    break;
                body.append (chunk, (size_t) got);
            }

            if (deadline.hasPassed())
                return noResponse();
        }

        // A transfer that broke off before the end is not a response; a body cut
        // at the limit is, so that the caller sees it is too large.
        if (body.getSize() < bodyLimit && stream.isError())
            return noResponse();

        return { true, status, std::move (body) };
    }
}
