/*
 * Runs one command per process: the first argument selects an entry in a fixed table, and that
 * entry's function gets the remaining arguments. Its result passes through StandardStreams::finish
 * to become the exit code. Help, version and usage errors return from here directly.
 */
#include "CommandLine.h"
#include "Commands.h"
#include "StandardStreams.h"

#include "kits/KitPublicKey.h"

#include <juce_events/juce_events.h>

namespace
{
    struct Command
    {
        const char* name;
        CommandFunction run;
    };

    const Command commands[] = {
        { "info", runInfoCommand },
        { "profile", runProfileCommand },
        { "logo", runLogoCommand },
        { "snapshot", runSnapshotCommand },
        { "kit", runKitCommand },
        { "analyse", runAnalyseCommand },
        { "match", runMatchCommand },
        { "apply", runApplyCommand },
        { "store", runStoreCommand },
    };
}

int main (int argc, char* argv[])
{
    // Lives until main returns, so JUCE stays initialised while a command runs.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    // Skips the program name: `solivan kit x` gives { "kit", "x" }.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty())
    {
        printUsage (std::cerr);
        return Exit::usage;
    }

    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help")
    {
        printUsage (std::cout);
        return Exit::ok;
    }
    if (args[0] == "--version")
    {
        std::cout << "solivan " << KitPublicKey::buildVersion << "\n";
        return Exit::ok;
    }

    for (const auto& command : commands)
        if (args[0] == command.name)
        {
            // Commands see only what follows their name, so `match --help` leaves { "--help" } for
            // the test below.
            args.remove (0);
            if (CommandLine::asksForHelp (args))
            {
                printUsage (std::cout);
                return Exit::ok;
            }
            return StandardStreams::finish (command.run (args));
        }

    // Names match exactly, including case, so `Info` ends here.
    std::cerr << "unknown command: " << args[0] << "\n";
    printUsage (std::cerr);
    return Exit::usage;
}
