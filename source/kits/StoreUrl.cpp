#include "StoreUrl.h"

#include <memory>

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace
{
    bool isAllowedCharacter (juce::juce_wchar c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || juce::String ("-._~:/?#=&%+,@").containsChar (c);
    }

   #if JUCE_LINUX || JUCE_BSD
    // Starts the program with the one argument, as a grandchild: the child in
    // between ends at once and is reaped here, so the launcher is adopted by
    // the system and neither a zombie nor a thread waiting for it stays
    // behind (a thread must not outlive the plug-in whose code it runs).
    // True once the program has been executed.
    bool startDetached (const juce::String& program, const juce::String& argument)
    {
        std::string path = program.toStdString(), arg = argument.toStdString();
        char* argv[] = { path.data(), arg.data(), nullptr };

        int report[2];
        if (::pipe2 (report, O_CLOEXEC) != 0)
            return false;

        const auto child = ::fork();
        if (child == 0)
        {
            ::setsid();
            if (::fork() == 0)
            {
                ::execvp (argv[0], argv);
                const int error = errno;
                (void) ::write (report[1], &error, sizeof (error));
                ::_exit (127);
            }
            ::_exit (0);
        }
        ::close (report[1]);
        if (child < 0)
        {
            ::close (report[0]);
            return false;
        }
        int status = 0;
        while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}

        // The write end closes on exec: nothing to read means the program runs.
        int error = 0;
        ssize_t got = 0;
        while ((got = ::read (report[0], &error, sizeof (error))) < 0 && errno == EINTR) {}
        ::close (report[0]);
        return got == 0;
    }
   #endif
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

       #if JUCE_LINUX || JUCE_BSD
        return startDetached (program, url);
       #else
        juce::ChildProcess process;
        return process.start (juce::StringArray { program, url }, 0);
       #endif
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
