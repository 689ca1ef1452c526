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

void printUsage (std::ostream& out)
{
    out << "usage:\n"
           "  solivan --help (-h) | --version\n"
           "  solivan info\n"
           "  solivan profile check FILE.json\n"
           "  solivan profile make REF... --name NAME [--id ID] OUT.json\n"
           "  solivan profile make REF... --name NAME [--id ID] --install [--root DIR]\n"
           "    a profile from reference tracks (WAV, AIFF, FLAC), each counting alike;\n"
           "    --install puts it into My profiles (local.my-profiles) beside the kit root\n"
           "  solivan logo OUT.png\n"
           "  solivan snapshot OUT.png [--screen NAME] [--amount N] [--scale S] [--time SECONDS]\n"
           "                   [--root DIR] [--kit ID --profile ID]\n"
           "    NAME: idle, waitingForPlay, listening, paused, analysing, ready,\n"
           "          kitMissing, dropHover, cannotRead (default idle)\n"
           "    [--kit FILE.vkit] [--browser kits|store] [--store-state idle|loading|ready|failed]\n"
           "    [--catalogue FILE.json] [--menu] [--my-profile FILE.json]... [--making N] [--input-muted]\n"
           "    --kit installs a kit into a kit root of the snapshot's own and chooses its\n"
           "    first profile; --browser opens the kit browser or its store view, whose\n"
           "    catalogue is read from --catalogue when ready; --menu opens the preset menu;\n"           "    --my-profile adds a profile to the snapshot's own My profiles; --making N\n"
           "    shows a profile being made from N tracks, half way through the second;\n"
           "    --kit ID --profile ID chooses a profile of a kit installed in DIR (default:\n"
           "    the user's kit folder; local.my-profiles for My profiles); --time sets the\n"
           "    art's animation clock in seconds; --input-muted shows the window as the\n"
           "    standalone app does while it mutes its input\n"
           "  solivan kit keygen PREFIX [--force]\n"
           "  solivan kit pack FOLDER OUT.vkit --key PREFIX.private\n"
           "  solivan kit verify FILE.vkit\n"
           "  solivan kit install FILE.vkit [--reinstall] [--root DIR]\n"
           "  solivan kit list [--root DIR]\n"
           "  solivan kit demo-art FOLDER NAME... [--city NAME] [--liquid NAME]\n"
           "  solivan analyse FILE [--json] [--profile FILE.json] [--quiet] [--report OUT.png]\n"
           "  solivan match IN OUT [--amount N] [--profile FILE.json] [--bits 16|24|32f] [--quiet]\n"
           "                [--kit ID --profile ID [--root DIR]]\n"
           "                [--tone-amount N] [--width-amount N] [--solve standard|precise]\n"
           "                [--report OUT.png] [--save-correction C.json]\n"
           "  solivan match IN... --out-dir DIR [--jobs N] [same options but --report and --save-correction]\n"
           "    writes each IN to DIR under its own name, N files at once (one per core\n"
           "    by default, fewer when memory is short); --bits sets OUT's depth\n"
           "    (24 by default; 16 is dithered)\n"
           "  solivan apply C.json IN --out OUT [--amount N] [--tone-amount N] [--width-amount N]\n"
           "                [--bits 16|24|32f] [--quiet]\n"
           "  solivan apply C.json IN... --out-dir DIR [--jobs N] [same options]\n"
           "  solivan store list [--url URL] [--json]\n"
           "  FILE, IN or OUT given as - is standard input or standard output (WAV);\n"
           "  -q is short for --quiet\n";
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
            args.remove (0);
            if (CommandLine::asksForHelp (args))
            {
                printUsage (std::cout);
                return Exit::ok;
            }
            return StandardStreams::finish (command.run (args));
        }

    std::cerr << "unknown command: " << args[0] << "\n";
    printUsage (std::cerr);
    return Exit::usage;
}
