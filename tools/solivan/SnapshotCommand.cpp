#include "CommandLine.h"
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
    for (int i = 1; i < args.size(); ++i)
    {
        double value = 0.0;
        if (args[i] == "--screen")
        {
            if (! CommandLine::readTextOption (args, i, screenName))
                return Exit::usage;
        }
        else if (args[i] == "--amount")
        {
            if (! CommandLine::readNumberOption (args, i, 0.0, 100.0, value))
                return Exit::usage;
            amount = (float) value;
        }
        else if (args[i] == "--scale")
        {
            if (! CommandLine::readNumberOption (args, i, 0.25, 4.0, value))
                return Exit::usage;
            scale = (float) value;
        }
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
