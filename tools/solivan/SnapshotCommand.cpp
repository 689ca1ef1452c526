/*
 * Reads the snapshot command line, checks which options go together, then takes a stage through
 * its steps and writes one PNG. Arguments that do not fit return Exit::usage, a step that fails
 * Exit::failed. The order is fixed: kits and store, installed profile, screen, art, input mute,
 * picture. After that the editor is dropped before SnapshotBrowser::finish, and the failure paths
 * from prepare onwards call finish too.
 */
#include "CommandLine.h"
#include "Commands.h"

#include "editor/PluginEditor.h"
#include "SnapshotBrowser.h"
#include "SnapshotScenes.h"

// Renders the real editor of a real processor, brought into one of its
// screens through the processor's own operations, into a PNG file.
int runSnapshotCommand (const juce::StringArray& args)
{
    // The first argument is the output path, so an option in its place means the path was left
    // out.
    if (args.isEmpty() || args[0].startsWith ("--"))
    {
        printUsage (std::cerr);
        return Exit::usage;
    }

    juce::String screenName = "idle";
    float amount = 0.0f;
    float scale = 1.0f;
    // Negative means no --time was given, and settleArt then leaves the motion alone. The option
    // itself takes 0 or more, so the two cannot be confused.
    double time = -1.0;
    juce::String root, kitId, profileId;
    SnapshotBrowser::Options browser;
    bool inputMuted = false;
    // Options that take a value hand `i` to the reader, which has to move it on to the value: the
    // loop itself adds only one.
    for (int i = 1; i < args.size(); ++i)
    {
        double value = 0.0;
        juce::String text;
        if (args[i] == "--menu")
            browser.menu = true;
        else if (args[i] == "--input-muted")
            inputMuted = true;
        else if (args[i] == "--browser")
        {
            if (! CommandLine::readTextOption (args, i, text) || (text != "kits" && text != "store"))
            {
                printUsage (std::cerr);
                return Exit::usage;
            }
            browser.view = text;
        }
        else if (args[i] == "--store-state")
        {
            if (! CommandLine::readTextOption (args, i, text) || ! SnapshotBrowser::validStoreState (text))
            {
                printUsage (std::cerr);
                return Exit::usage;
            }
            browser.storeState = text;
        }
        else if (args[i] == "--catalogue")
        {
            if (! CommandLine::readTextOption (args, i, text))
                return Exit::usage;
            // getChildFile returns an absolute path as it is, so both kinds of path work here and
            // for the other files.
            browser.catalogue = juce::File::getCurrentWorkingDirectory().getChildFile (text);
        }
        else if (args[i] == "--kit")
        {
            // A .vkit file is installed into the snapshot's own kit root; anything
            // else names an installed kit whose profile --profile chooses.
            if (! CommandLine::readTextOption (args, i, text))
                return Exit::usage;
            if (text.endsWithIgnoreCase (".vkit"))
                browser.kit = juce::File::getCurrentWorkingDirectory().getChildFile (text);
            else
                kitId = text;
        }
        else if (args[i] == "--my-profile")
        {
            if (! CommandLine::readTextOption (args, i, text))
                return Exit::usage;
            browser.myProfiles.add (juce::File::getCurrentWorkingDirectory().getChildFile (text));
        }
        else if (args[i] == "--making")
        {
            if (! CommandLine::readNumberOption (args, i, 1.0, 32.0, value))
                return Exit::usage;
            // The cast drops a fraction: 2.7 becomes 2.
            browser.making = (int) value;
        }
        else if (args[i] == "--profile")
        {
            if (! CommandLine::readTextOption (args, i, profileId))
                return Exit::usage;
        }
        else if (args[i] == "--root")
        {
            if (! CommandLine::readTextOption (args, i, root))
                return Exit::usage;
        }
        else if (args[i] == "--time")
        {
            if (! CommandLine::readNumberOption (args, i, 0.0, 86400.0, value))
                return Exit::usage;
            time = value;
        }
        else if (args[i] == "--screen")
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

    // An installed profile is named by its kit's id and its own (a kit
    // archive given to --kit is installed instead, and its first profile chosen).
    if (kitId.isEmpty() != profileId.isEmpty() || (root.isNotEmpty() && kitId.isEmpty()))
    {
        std::cerr << "--kit ID and --profile ID go together (and --root needs them)\n";
        printUsage (std::cerr);
        return Exit::usage;
    }

    SnapshotScenes::Stage stage;
    juce::String error;
    // When none of these is asked for, prepare is skipped, so the shared library and catalogue
    // keep their own settings and finish finds nothing pinned.
    const bool withBrowser = browser.view.isNotEmpty() || browser.menu || browser.kit != juce::File()
                             || ! browser.myProfiles.isEmpty();
    if (browser.making > 0 && browser.view != "kits")
    {
        std::cerr << "--making shows the kit browser: give --browser kits\n";
        return Exit::usage;
    }
    if (withBrowser && ! SnapshotBrowser::prepare (stage, browser, error))
    {
        std::cerr << "cannot set up the kits: " << error << "\n";
        SnapshotBrowser::finish();
        return Exit::failed;
    }
    // Comes after prepare, so a profile named by id replaces the one chosen from an archive.
    // Without --root an empty File is passed, which keeps the library's present root.
    if (kitId.isNotEmpty()
        && ! stage.selectKitProfile (root.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (root),
                                     kitId, profileId, error))
    {
        std::cerr << "cannot select " << kitId << "/" << profileId << ": " << error << "\n";
        SnapshotBrowser::finish();
        return Exit::failed;
    }
    // enter makes the editor that settleArt works on, so the two cannot change places.
    if (! stage.enter (scene, amount, error) || ! stage.settleArt (time, error))
    {
        std::cerr << "cannot reach " << screenName << ": " << error << "\n";
        stage.editor.reset();
        SnapshotBrowser::finish();
        return Exit::failed;
    }

    // Set after the art has settled and followed by a tick, because the editor's own timer is
    // stopped and would not pick it up.
    if (inputMuted)
    {
        stage.editor->inputMuted = [] { return true; };
        stage.editor->timerCallback();
    }

    juce::Image image;
    // Kept in a variable so that the editor and the store are taken down in the same order whether
    // the picture succeeded or not.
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
