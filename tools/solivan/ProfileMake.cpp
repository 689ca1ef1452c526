// solivan profile make: a profile from reference tracks of the sound a kit
// maker wants, measured by the engine's own band analysis so that matching
// a track against it compares like with like.
#include "CommandLine.h"
#include "Commands.h"

#include "OutputFile.h"
#include "engine/FileReplacement.h"
#include "engine/ReferenceProfile.h"
#include "kits/KitFiles.h"
#include "kits/KitLibrary.h"
#include "kits/MyProfiles.h"

namespace
{
    juce::File fileFromArgument (const juce::String& path)
    {
        // getChildFile returns an absolute path unchanged, so one call serves both kinds of
        // argument.
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    void reportFailure (const ReferenceProfile::Failure& failure, const juce::String& shown)
    {
        std::cerr << (failure.problem == ReferenceProfile::Problem::unmeasurable ? "cannot analyse " : "cannot read ")
                  << shown << ": " << failure.reason << "\n";
    }
}

int runProfileMake (const juce::StringArray& args)
{
    juce::StringArray paths;
    juce::String name, id, root;
    bool install = false;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--name")
        {
            if (! CommandLine::readTextOption (args, i, name))
                return Exit::usage;
        }
        else if (args[i] == "--id")
        {
            if (! CommandLine::readTextOption (args, i, id))
                return Exit::usage;
        }
        else if (args[i] == "--root")
        {
            if (! CommandLine::readTextOption (args, i, root))
                return Exit::usage;
        }
        else if (args[i] == "--install")
            install = true;
        else if (args[i].startsWith ("--"))
        {
            std::cerr << "unknown option: " << args[i] << "\n";
            printUsage (std::cerr);
            return Exit::usage;
        }
        else
            paths.add (args[i]);
    }

    // The name is cleaned or trimmed before the test below, so a name of nothing but spaces counts
    // as missing.
    name = install ? MyProfiles::cleanName (name) : name.trim();
    // Without --install the last path is the output, so two are needed: "a.wav out.json" has one
    // reference. With --install every path is a reference and one is enough.
    if (paths.size() < (install ? 1 : 2) || name.isEmpty())
    {
        std::cerr << (install ? "profile make --install needs at least one reference and --name NAME\n"
                              : "profile make needs at least one reference, --name NAME and OUT.json\n");
        printUsage (std::cerr);
        return Exit::usage;
    }
    if (root.isNotEmpty() && ! install)
    {
        std::cerr << "--root goes with --install\n";
        return Exit::usage;
    }
    // This is noted before an id is derived from the name, because afterwards a chosen id and a
    // derived one look alike; MyProfiles::add is told which it was.
    const bool idGiven = id.isNotEmpty();
    if (id.isEmpty())
        id = ReferenceProfile::idFromName (name);
    // A derived id goes through the same test as one given with --id, so a name can also fail
    // here, and the message points to --id as the way out.
    if (! KitManifest::isSafeId (id))
    {
        std::cerr << "the profile id '" << id << "' may hold only letters, digits, '.', '_' and '-'; choose one with --id\n";
        return Exit::usage;
    }

    juce::File out;
    juce::String outPath;
    if (! install)
    {
        // The output is taken off the list before the references are built from it; otherwise it
        // would be measured as a track and would clash with itself in checkAll.
        outPath = paths[paths.size() - 1];
        paths.remove (paths.size() - 1);
        out = fileFromArgument (outPath);
        if (out.getFileExtension().toLowerCase() != ".json")
        {
            std::cerr << "cannot write " << outPath << ": a profile is a .json file\n";
            return Exit::failed;
        }
    }

    // This list keeps the order of paths, so an index into one is valid for the other. The failure
    // report below relies on that to show a path as the user typed it.
    juce::Array<juce::File> references;
    for (const auto& path : paths)
        references.add (fileFromArgument (path));
    if (! install && ! OutputFile::checkAll ({ out }, references, { outPath }))
        return Exit::failed;

    // A maker wants every reference to count: one that cannot be measured
    // stops the make (the plug-in goes on without it).
    ReferenceProfile::Progress progress;
    auto made = ReferenceProfile::make (references, name, id, progress);
    for (const auto& failure : made.failures)
        reportFailure (failure, paths[references.indexOf (failure.file)]);
    // All failures are printed before the command stops, so one run names every reference that
    // needs attention.
    if (! made.failures.empty())
        return Exit::failed;
    if (made.outcome != ReferenceProfile::Outcome::made)
    {
        std::cerr << "no band was measured in any reference\n";
        return Exit::failed;
    }
    for (const auto& note : made.notes)
        std::cerr << "note: " << note << "\n";
    auto& profile = made.profile;

    // What is written is what the plug-in reads back.
    const auto json = ReferenceProfile::toJson (profile);
    // The JSON is parsed back and its bands compared with the built-in profile's before anything
    // is stored, so a profile that fails either test reaches neither the output file nor the
    // installed kit.
    ProfileData check;
    juce::String error;
    if (! ProfileData::parse (json, check, error) || ! check.hasBands (BuiltInProfile::data().bandHz))
    {
        std::cerr << "the profile came out invalid: " << error << "\n";
        return Exit::failed;
    }

    const auto count = juce::String (profile.records) + (profile.records == 1 ? " reference" : " references");
    if (install)
    {
        // The --root folder, when given, takes the place of the default kit root; the profile's
        // own folder is found beside it in both cases.
        const auto folder = root.isNotEmpty() ? MyProfiles::folderBeside (fileFromArgument (root))
                                              : MyProfiles::folderBeside (KitLibrary::defaultRoot());
        if (! MyProfiles::add (folder, profile, idGiven, error))
        {
            std::cerr << "cannot install the profile into " << folder.getFullPathName() << ": " << error << "\n";
            return Exit::failed;
        }
        std::cout << "installed " << profile.name << " (id " << profile.id << ") into " << MyProfiles::kitName << " ("
                  << MyProfiles::kitId << ", " << folder.getFullPathName() << ") from " << count << "\n";
        return Exit::ok;
    }

    // Line ends become plain LF. The result is held in a named string because toRawUTF8 points
    // into it, and that pointer must stay valid during the write.
    const auto bytes = json.replace ("\r\n", "\n");
    if (juce::String reason; ! FileReplacement::write (out, bytes.toRawUTF8(), bytes.getNumBytesAsUTF8(), reason))
    {
        std::cerr << "cannot write " << outPath << ": " << reason << "\n";
        return Exit::failed;
    }

    std::cout << "wrote " << outPath << ": " << name << " (id " << id << ") from " << count << "\n";
    return Exit::ok;
}
