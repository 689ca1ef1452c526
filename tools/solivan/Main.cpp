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
        { "analyse", runAnalyseCommand },
        { "match", runMatchCommand },
        { "store", runStoreCommand },
        { "kit", runKitCommand },
    };
}

void printUsage (std::ostream& out)
{
    out << "usage:\n"
           "  solivan info\n"
           "  solivan profile check FILE.json\n"
           "  solivan analyse FILE [--json]\n"
           "  solivan match IN OUT [--amount N] [--profile FILE.json]\n"
           "  solivan store list [--url URL] [--json]\n"
           "  solivan kit keygen PREFIX\n"
           "  solivan kit pack FOLDER OUT.vkit --key PREFIX.private\n"
           "  solivan kit verify FILE.vkit\n"
           "  solivan kit install FILE.vkit [--reinstall] [--root DIR]\n"
           "  solivan kit list [--root DIR]\n"
           "  solivan kit demo-art FOLDER NAME...\n";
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
