/*
 * Builds throwaway kit archives for the benchmarks and supplies a main function that keeps JUCE
 * running around them. demoKitCopy rewrites the archive at demoKit entry by entry, replaces only
 * the manifest and its signature, and writes the result into a folder the caller supplies, such as
 * that of a TempRoot. The folder must outlive every use of the returned file, because a TempRoot
 * deletes it with all its contents when it is destroyed.
 */
#pragma once

// Kits for the benchmarks: scratch folders and copies of the demo kit under
// other ids, signed again with the development key.
#include "kits/KitLibrary.h"
#include "kits/KitSignature.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace BenchKits
{
    // The main function of a benchmark that needs JUCE's message manager.
    inline int runWithJuce (int argc, char** argv)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }

    inline const juce::File demoKit (SOLIVAN_DEMO_KIT);

    struct TempRoot
    {
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("solivan-bench-" + juce::Uuid().toString());
        TempRoot() { folder.createDirectory(); }
        ~TempRoot() { folder.deleteRecursively(); }
    };

    inline juce::File demoKitCopy (const juce::File& folder, int index)
    {
        juce::ZipFile demo (demoKit);
        juce::ZipFile::Builder zip;
        for (int i = 0; i < demo.getNumEntries(); ++i)
        {
            const auto name = demo.getEntry (i)->filename;
            // Both are added again below. The signature is made over the manifest's bytes, so a
            // changed id needs a new one.
            if (name == "manifest.json" || name == "manifest.sig")
                continue;
            juce::MemoryBlock bytes;
            std::unique_ptr<juce::InputStream> in (demo.createStreamForEntry (i));
            in->readIntoMemoryBlock (bytes);
            // The builder owns the stream and reads it only in writeToStream, so the stream keeps
            // its own copy of bytes, which dies with this pass. Level 0 stores the entry
            // uncompressed.
            zip.addEntry (new juce::MemoryInputStream (bytes, true), 0, name, demo.getEntry (i)->fileTime);
        }

        std::unique_ptr<juce::InputStream> in (demo.createStreamForEntry (demo.getIndexOfFileName ("manifest.json")));
        auto manifest = juce::JSON::parse (in->readEntireStreamAsString());
        manifest.getDynamicObject()->setProperty ("id", "com.orvantis.solivan.demo-" + juce::String (index));
        manifest.getDynamicObject()->setProperty ("name", "SOLIVAN Demo " + juce::String (index));
        const auto text = juce::JSON::toString (manifest);
        const juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
        const juce::RSAKey key (juce::File (SOLIVAN_DEMO_KIT_SIGNING_KEY).loadFileAsString().trim());
        const auto signature = KitSignature::sign (bytes, key);
        const auto now = juce::Time::getCurrentTime();
        zip.addEntry (new juce::MemoryInputStream (bytes, true), 0, "manifest.json", now);
        zip.addEntry (new juce::MemoryInputStream (signature.toRawUTF8(), signature.getNumBytesAsUTF8(), true), 0,
                      "manifest.sig", now);

        const auto file = folder.getChildFile ("demo-" + juce::String (index) + ".vkit");
        // Use each index once per folder: FileOutputStream appends to a file that already exists.
        juce::FileOutputStream out (file);
        zip.writeToStream (out, nullptr);
        return file;
    }
}
