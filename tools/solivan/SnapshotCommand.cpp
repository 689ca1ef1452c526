#include "Commands.h"

#include "editor/PluginEditor.h"
#include "SnapshotBrowser.h"
#include "SnapshotScenes.h"

// Renders the real editor of a real processor, brought into one of its
// screens through the processor's own operations, into a PNG file.
int runSnapshotCommand (const juce::StringArray& args)
{
    if (args.isEmpty() || args[0].startsWith ("--"))
    {
        printUsage (std::cerr);
        return Exit::usage;
    }

    juce::String screenName = "idle";
    float amount = 0.0f;
    float scale = 1.0f;
    SnapshotBrowser::Options browser;
    for (int i = 1; i < args.size(); i += 2)
    {
        if (args[i] == "--menu")
        {
            browser.menu = true;
            --i;
            continue;
        }
        if (i + 1 >= args.size())
        {
            printUsage (std::cerr);
            return Exit::usage;
        }
        if (args[i] == "--browser" && (args[i + 1] == "kits" || args[i + 1] == "store"))
            browser.view = args[i + 1];
        else if (args[i] == "--store-state" && SnapshotBrowser::validStoreState (args[i + 1]))
            browser.storeState = args[i + 1];
        else if (args[i] == "--catalogue")
            browser.catalogue = juce::File::getCurrentWorkingDirectory().getChildFile (args[i + 1]);
        else if (args[i] == "--kit")
            browser.kit = juce::File::getCurrentWorkingDirectory().getChildFile (args[i + 1]);
        else if (args[i] == "--screen")
            screenName = args[i + 1];
        else if (args[i] == "--amount")
            amount = juce::jlimit (0.0f, 100.0f, args[i + 1].getFloatValue());
        else if (args[i] == "--scale")
            scale = juce::jlimit (0.25f, 4.0f, args[i + 1].getFloatValue());
        else
        {
            printUsage (std::cerr);
            return Exit::usage;
        }
    }

    SnapshotScenes::Scene scene;
    if (! SnapshotScenes::parse (screenName, scene))
    {
        std::cerr << "unknown screen: " << screenName << "\n";
        printUsage (std::cerr);
        return Exit::usage;
    }

    SnapshotScenes::Stage stage;
    juce::String error;
    const bool withBrowser = browser.view.isNotEmpty() || browser.menu || browser.kit != juce::File();
    if (withBrowser && ! SnapshotBrowser::prepare (stage, browser, error))
    {
        std::cerr << "cannot set up the kits: " << error << "\n";
        SnapshotBrowser::finish();
        return Exit::failed;
    }
    if (! stage.enter (scene, amount, error))
    {
        std::cerr << "cannot reach " << screenName << ": " << error << "\n";
        stage.editor.reset();
        SnapshotBrowser::finish();
        return Exit::failed;
    }

    juce::Image image;
    const bool rendered = SnapshotBrowser::render (stage, browser, scale, image, error);
    stage.editor.reset(); // its browser lets go of the store before the stand-in network ends
    SnapshotBrowser::finish();
    if (! rendered)
    {
        std::cerr << "cannot show " << browser.view << ": " << error << "\n";
        return Exit::failed;
    }
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    if (! writePng (image, file))
    {
        std::cerr << "cannot write " << args[0] << "\n";
        return Exit::failed;
    }
    return Exit::ok;
}
