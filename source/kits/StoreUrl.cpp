#include "StoreUrl.h"

#include <memory>

namespace
{
    bool isAllowedCharacter (juce::juce_wchar c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || juce::String ("-._~:/?#=&%+,@").containsChar (c);
    }

    // The launcher is waited for on a worker so that it is reaped (no zombie
    // per click); a launcher that lingers is simply left running.
    void reapWhenDone (std::shared_ptr<juce::ChildProcess> process)
    {
        juce::Thread::launch ([process] { process->waitForProcessToFinish (60 * 1000); });
    }
}

namespace StoreUrl
{
    bool isValid (const juce::String& url)
    {
        if (! url.startsWithIgnoreCase ("https://"))
            return false;

        for (auto p = url.getCharPointer(); ! p.isEmpty(); ++p)
            if (! isAllowedCharacter (*p))
                return false;

        return true;
    }

    bool openPageWith (const juce::String& program, const juce::String& url)
    {
        if (! isValid (url) || program.isEmpty())
            return false;

        auto process = std::make_shared<juce::ChildProcess>();
        if (! process->start (juce::StringArray { program, url }, 0))
            return false;

        reapWhenDone (std::move (process));
        return true;
    }

    bool openPage (const juce::String& url)
    {
       #if JUCE_LINUX || JUCE_BSD
        // juce::URL::launchInDefaultBrowser would hand the address to /bin/sh here.
        return openPageWith ("xdg-open", url);
       #else
        return isValid (url) && juce::URL (url).launchInDefaultBrowser();
       #endif
    }
}
