#include "Commands.h"

#include "editor/PluginEditor.h"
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
    for (int i = 1; i < args.size(); i += 2)
    {
        if (i + 1 >= args.size())
        {
            printUsage (std::cerr);
            return Exit::usage;
        }
        if (args[i] == "--screen")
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
    if (! stage.enter (scene, amount, error))
    {
        std::cerr << "cannot reach " << screenName << ": " << error << "\n";
        return Exit::failed;
    }

    const auto image = stage.editor->createComponentSnapshot (stage.editor->getLocalBounds(), true, scale);
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    if (! writePng (image, file))
    {
        std::cerr << "cannot write " << args[0] << "\n";
        return Exit::failed;
    }
    return Exit::ok;
}
