#include "StoreTestSupport.h"

#include "kits/StoreConfig.h"
#include "kits/StoreUrl.h"

#include <unistd.h>

using namespace StoreTest;

namespace
{
    // True while a process of that name, running or a zombie, has this test as its parent.
    bool hasChildNamed (const juce::String& name)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
            const auto command = stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), false);
            if (command == name && fields.size() > 1 && fields[1].getIntValue() == (int) getpid())
                return true;
        }
        return false;
    }
}

TEST (StoreUrl, AcceptsOnlyHttpsAddressesOfSafeCharacters)
{
    const char* const valid[] = { "https://store.example/kits/one", "HTTPS://STORE.EXAMPLE", "HtTpS://x",
                                  "https://user@store.example:8443/a-b_c.d~e/f?g=h&i=j%20k+l,m#n" };
    for (const auto* url : valid)
        EXPECT_TRUE (StoreUrl::isValid (url)) << url;

    const juce::String invalid[] = {
        "", "http://store.example", "https:/store.example", "ftp://store.example", " https://store.example",
        "file:///etc/passwd", "javascript:alert(1)",
        // The nine characters that never belong in an address.
        "https://a b", "https://a\"b", "https://a'b", "https://a<b", "https://a>b", "https://a\\b",
        "https://a\nb", "https://a\rb", "https://a\tb",
        // What a shell would act on, even inside double quotes.
        "https://x/$(touch /tmp/owned)", "https://x/${HOME}", "https://x/`id`", "https://x/a;b", "https://x/a|b",
        "https://x/a!b", "https://x/a*b", "https://x/a(b)", "https://x/[::1]", "https://x/{a}", "https://x/a^b",
        juce::String::fromUTF8 ("https://caf\xc3\xa9.example"),
    };
    for (const auto& url : invalid)
        EXPECT_FALSE (StoreUrl::isValid (url)) << url;
}

TEST (StoreUrl, CompiledInAddressesAreValid)
{
    EXPECT_TRUE (StoreUrl::isValid (StoreConfig::catalogueUrl)) << StoreConfig::catalogueUrl;
    EXPECT_TRUE (juce::String (StoreConfig::catalogueUrl).endsWith ("/catalogue.json"));
    EXPECT_TRUE (StoreUrl::isValid (StoreConfig::websiteUrl)) << StoreConfig::websiteUrl;
}

// The launcher must receive the address as one argument, untouched, with no
// shell in between; an address that is not valid must start nothing.
TEST (StoreUrl, OpensPagesWithoutAShell)
{
    TemporaryFolder temp;
    const auto launcher = temp.folder.getChildFile ("launcher");
    const auto record = temp.folder.getChildFile ("arguments");
    const auto marker = temp.folder.getChildFile ("owned");
    launcher.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record.getFullPathName()
                              + ".tmp\"\nmv \"" + record.getFullPathName() + ".tmp\" \"" + record.getFullPathName() + "\"\n", false, false, "\n");
    ASSERT_TRUE (launcher.setExecutePermission (true));

    const juce::String page = "https://store.example/kit?a=1&b=2;#x%20y+z,@~";
    const juce::String validPage = "https://store.example/kit?a=1&b=2#x%20y+z,@~";
    EXPECT_FALSE (StoreUrl::openPageWith (launcher.getFullPathName(), page)); // ";" is not allowed
    EXPECT_FALSE (StoreUrl::openPageWith (launcher.getFullPathName(), "https://x/$(touch " + marker.getFullPathName() + ")"));
    EXPECT_FALSE (StoreUrl::openPageWith (launcher.getFullPathName(), "https://x/`touch " + marker.getFullPathName() + "`"));

    ASSERT_TRUE (StoreUrl::openPageWith (launcher.getFullPathName(), validPage));
    ASSERT_TRUE (pumpUntil ([&] { return record.existsAsFile(); }));
    EXPECT_EQ (record.loadFileAsString(), validPage + "\n");
    EXPECT_FALSE (marker.exists());

    // The launcher is waited for, so no zombie is left behind for each page opened.
    EXPECT_TRUE (pumpUntil ([] { return ! hasChildNamed ("launcher"); }, 5000));
}
