#include "StoreTestSupport.h"

using namespace StoreTest;

// Failures the tool reports without touching the network (the successful
// listing is checked against a local HTTPS server in StoreHttpsTests).
TEST (StoreTool, ExplainsAFailedListingInOneLine)
{
    const auto plainHttp = runTool ({ "store", "list", "--url", "http://store.example/catalogue.json" });
    EXPECT_EQ (plainHttp.exitCode, 1);
    EXPECT_EQ (plainHttp.output, "store list: the store address is not a valid https address\n");

    // An empty address is not the built-in store's.
    // (through a shell: juce::ChildProcess drops empty arguments)
    juce::ChildProcess empty;
    ASSERT_TRUE (empty.start (juce::StringArray { "/bin/sh", "-c", "exec \"$0\" store list --url '' 2>&1", SOLIVAN_TOOL_PATH }));
    EXPECT_EQ (empty.readAllProcessOutput(), "store list: the store address is not a valid https address\n");
    ASSERT_TRUE (empty.waitForProcessToFinish (30000));
    EXPECT_EQ (empty.getExitCode(), 1u);

    const auto nobodyListening = runTool ({ "store", "list", "--url", "https://127.0.0.1:1/catalogue.json", "--json" });
    EXPECT_EQ (nobodyListening.exitCode, 1);
    EXPECT_EQ (nobodyListening.output, "store list: no response from the store\n");

    for (const auto& args : { juce::StringArray { "store" }, juce::StringArray { "store", "list", "--url" },
                              juce::StringArray { "store", "list", "--xml" } })
        EXPECT_EQ (runTool (args).exitCode, 2) << args.joinIntoString (" ");
}
