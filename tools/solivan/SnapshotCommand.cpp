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
    double time = -1.0;
    juce::String root, kitId, profileId;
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
        else if (args[i] == "--time")
            time = juce::jlimit (0.0, 86400.0, args[i + 1].getDoubleValue());
        else if (args[i] == "--root")
            root = args[i + 1];
        else if (args[i] == "--kit")
            kitId = args[i + 1];
        else if (args[i] == "--profile")
            profileId = args[i + 1];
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

    if (kitId.isEmpty() != profileId.isEmpty() || (root.isNotEmpty() && kitId.isEmpty()))
    {
        std::cerr << "--kit and --profile go together (and --root needs them)\n";
        printUsage (std::cerr);
        return Exit::usage;
    }

    SnapshotScenes::Stage stage;
    juce::String error;
    if (kitId.isNotEmpty()
        && ! stage.selectKitProfile (root.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (root),
                                     kitId, profileId, error))
    {
        std::cerr << "cannot select " << kitId << "/" << profileId << ": " << error << "\n";
        return Exit::failed;
    }
    if (! stage.enter (scene, amount, error) || ! stage.settleArt (time, error))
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
