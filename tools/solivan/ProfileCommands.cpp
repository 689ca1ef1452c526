/*
 * Answers the info and profile commands. The info command prints the build, its formats and the
 * built-in profile. The profile command passes make on to runProfileMake, or reads and parses one
 * file for check. Both end in printProfile, so a checked file is laid out exactly like the
 * built-in one.
 */
#include "Commands.h"
#include "InputText.h"

#include "engine/PluginProcessor.h"
#include "kits/KitFiles.h"
#include "kits/KitLibrary.h"
#include "kits/KitPublicKey.h"
#include "kits/KitSignature.h"

#include "CommandLine.h"

#include <iomanip>

namespace
{
    void printProfile (const VellmoorAudioProcessor::ProfileData& p)
    {
        // Names come from files: terminal control characters are left out.
        std::cout << "id:      " << CommandLine::printable (p.id) << "\n"
                  << "name:    " << CommandLine::printable (p.name) << "\n"
                  << "records: " << p.records << "\n"
                  << "band         Hz   targetDb  targetWidth\n";
        // A width set with setw holds for one value only, while fixed and the precision stay on
        // the stream. Each row therefore sets 2 decimals for the frequency, then 4 for the level,
        // which the width value inherits.
        for (int i = 0; i < VellmoorAudioProcessor::numBands; ++i)
            std::cout << std::setw (4) << i << std::setw (11) << std::fixed << std::setprecision (2) << p.bandHz[i]
                      << std::setw (11) << std::setprecision (4) << p.targetDb[i]
                      << std::setw (13) << p.targetWidth[i] << "\n";
    }
}

int runInfoCommand (const juce::StringArray& args)
{
    if (! args.isEmpty())
    {
        printUsage (std::cerr);
        return Exit::usage;
    }

    // The built-in profile as the processor holds it, without building one
    // (its filter banks would load the vector kernels for nothing).
    const auto& labels = BuiltInProfile::labels();
    std::cout << "SOLIVAN " << KitPublicKey::buildVersion << " by " << JucePlugin_Manufacturer << "\n"
              << "format:  VST3 (" << SOLIVAN_SDK_VERSION_STRING << "), category " << JucePlugin_Vst3Category << "\n"
              << "         LV2 <" << JucePlugin_LV2URI << ">, and a standalone app\n"
              << "bundled kits: " << KitLibrary::bundledKitsDir().getFullPathName() << "\n"
              << (KitSignature::isDevelopmentBuild() ? "kits:    a development build: it takes development kits only\n"
                                                      : "kits:    official kits only\n")
              << "built-in profile (kit " << labels.kitId << " " << labels.kitVersion << "):\n";
    printProfile (BuiltInProfile::data());
    return Exit::ok;
}

int runProfileCommand (const juce::StringArray& args)
{
    if (args.size() > 0 && args[0] == "make")
    {
        auto rest = args;
        // With the word make removed, runProfileMake sees only options and paths; left in, it
        // would count as a path.
        rest.remove (0);
        return runProfileMake (rest);
    }

    if (args.size() != 2 || args[0] != "check")
    {
        printUsage (std::cerr);
        return Exit::usage;
    }

    // A relative path is taken from the working directory, and an absolute one is used as it
    // stands.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);
    juce::String text, error;
    if (! readInputText (file, KitFiles::maxKitFileBytes, text, error))
    {
        std::cerr << "cannot read " << args[1] << ": " << error << "\n";
        return Exit::failed;
    }

    // The profile is printed only after a successful parse, so a rejected file leaves nothing on
    // stdout.
    VellmoorAudioProcessor::ProfileData profile;
    if (! VellmoorAudioProcessor::parseProfile (text, profile, error))
    {
        std::cerr << error << "\n";
        return Exit::failed;
    }

    printProfile (profile);
    return Exit::ok;
}
