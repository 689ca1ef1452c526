// Kit archives (.vkit): the first byte picks the unsigned check a maker's
// tool runs or the signed check installation runs; the rest is the archive.
#include "FuzzSupport.h"

#include "kits/KitLibrary.h"

#include <juce_events/juce_events.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Made once and never destroyed: libFuzzer ends the process from exit
    // handlers, where JUCE's shutdown order cannot be kept.
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    static auto& library = *new KitLibrary();
    juce::ignoreUnused (gui);
    static const auto root = [] {
        const auto folder = FuzzSupport::scratch().getChildFile ("kits");
        folder.createDirectory();
        library.setRoot (folder);
        return folder;
    }();

    const auto signedPath = (data[0] & 1) != 0;
    const auto archive = FuzzSupport::writeInput ("input.vkit", data + 1, size - 1);

    KitLibrary::InstallOutcome outcome;
    const auto accepted = library.checkArchive (archive, signedPath, outcome);

    // Checking writes nothing, whatever the verdict.
    FUZZ_CHECK (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles) == 0);
    FUZZ_CHECK (root.findChildFiles (juce::File::findFilesAndDirectories, false, ".*").isEmpty());

    if (! accepted)
    {
        FUZZ_CHECK (outcome.status == KitLibrary::InstallOutcome::Status::failed && outcome.message.isNotEmpty());
        return 0;
    }
    FUZZ_CHECK (KitLibrary::isSafeId (outcome.kitId) && outcome.kitName.isNotEmpty());

    KitLibrary::InstallOutcome again;
    FUZZ_CHECK (library.checkArchive (archive, signedPath, again) && again.kitId == outcome.kitId);
    return 0;
}
