#include "Commands.h"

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
        { "store", runStoreCommand },
    };
}

void printUsage (std::ostream& out)
{
    out << "usage:\n"
           "  solivan info\n"
           "  solivan profile check FILE.json\n"
           "  solivan logo OUT.png\n"
           "  solivan snapshot OUT.png [--screen NAME] [--amount N] [--scale S]\n"
           "    NAME: idle, waitingForPlay, listening, paused, analysing, ready,\n"
           "          kitMissing, dropHover, cannotRead (default idle)\n"
           "    [--kit FILE.vkit] [--browser kits|store] [--store-state idle|loading|ready|failed]\n"
           "    [--catalogue FILE.json] [--menu]\n"
           "    --kit installs a kit into a kit root of the snapshot's own and chooses its\n"
           "    first profile; --browser opens the kit browser or its store view, whose\n"
           "    catalogue is read from --catalogue when ready; --menu opens the preset menu\n"
           "  solivan kit keygen PREFIX\n"
           "  solivan kit pack FOLDER OUT.vkit --key PREFIX.private\n"
           "  solivan kit verify FILE.vkit\n"
           "  solivan kit install FILE.vkit [--reinstall] [--root DIR]\n"
           "  solivan kit list [--root DIR]\n"
           "  solivan kit demo-art FOLDER NAME...\n"
           "  solivan analyse FILE [--json]\n"
           "  solivan match IN OUT [--amount N] [--profile FILE.json]\n"
           "  solivan store list [--url URL] [--json]\n";
}

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty())
    {
        printUsage (std::cerr);
        return Exit::usage;
    }

    for (const auto& command : commands)
        if (args[0] == command.name)
        {
            args.remove (0);
            return command.run (args);
        }

    std::cerr << "unknown command: " << args[0] << "\n";
    printUsage (std::cerr);
    return Exit::usage;
}
