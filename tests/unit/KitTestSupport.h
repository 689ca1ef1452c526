#pragma once

#include "kits/KitLibrary.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_graphics/juce_graphics.h>

#include <map>
#include <optional>
#include <vector>

// Helpers shared by the kit tests: temporary folders, real signed kits built
// as archives or installed folders, and hand-made ZIP archives for the
// attacks that juce::ZipFile::Builder cannot produce.
namespace KitTest
{
    // A fresh folder under the system temporary folder, deleted at the end of the test.
    class TempFolder
    {
    public:
        TempFolder();
        ~TempFolder();
        const juce::File& get() const { return folder; }
        juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

    private:
        juce::File folder;
        JUCE_DECLARE_NON_COPYABLE (TempFolder)
    };

    juce::RSAKey testPrivateKey();
    juce::RSAKey testPublicKey();
    // The committed development key pair of keys/.
    juce::RSAKey devPrivateKey();

    juce::String builtInProfileText();
    // The built-in profile with the given id and name.
    juce::String profileText (const juce::String& id, const juce::String& name);
    // A valid profile whose last band frequency differs in its lowest bit.
    juce::String otherBandsProfileText();

    juce::MemoryBlock jpegBytes (int width, int height, juce::Colour colour);
    juce::MemoryBlock textBytes (const juce::String& text);

    // Every file and folder below root, as relative paths; compares whole trees.
    juce::StringArray treeOf (const juce::File& root);

    // A kit: its manifest (without "files"), its files, and what goes into an archive.
    struct Kit
    {
        juce::var manifest;                             // "files" is filled from `files` unless set here
        std::map<juce::String, juce::MemoryBlock> files; // path -> bytes, listed with their digests
        std::vector<std::pair<juce::String, juce::MemoryBlock>> extraEntries; // archive only, not listed
        juce::StringArray leaveOut;                     // listed files missing from the archive
        bool sign = true;
        juce::String signatureOverride;                 // used instead of the real signature when not empty
        juce::RSAKey signingKey;                        // signs the manifest when valid; else the test key

        // A kit with the given number of valid profiles p1, p2, ...
        static Kit make (const juce::String& id, const juce::String& name, const juce::String& version,
                         int profiles = 1);

        juce::var& profile (int index);
        juce::MemoryBlock manifestBytes() const;
        juce::String signature() const;

        // All archive entries in order: manifest.json, manifest.sig, files, extra entries.
        std::vector<std::pair<juce::String, juce::MemoryBlock>> entries() const;
        juce::File writeArchive (const juce::File& file) const;
        // Writes the installed layout (no blur levels) into root/folderName.
        juce::File writeFolder (const juce::File& root, const juce::String& folderName) const;
    };

    // A ZIP archive written byte by byte.
    struct RawZip
    {
        struct Entry
        {
            juce::String name;
            juce::MemoryBlock data;   // stored bytes (already deflated when deflated is true)
            bool deflated = false;
            juce::int64 declaredSize = -1; // -1: the real uncompressed size
            bool symlink = false;
            juce::int64 realSize = 0;
            juce::MemoryBlock rawName {}; // the name's bytes as stored, when not empty (need not be UTF-8)
            // Values for a zip64 extra field; a field given here is saturated
            // (0xffffffff) in the central header and read from the extra field.
            std::optional<juce::uint64> zip64Uncompressed {}, zip64Compressed {}, zip64Offset {};
        };

        std::vector<Entry> entries;

        void addStored (const juce::String& name, const juce::MemoryBlock& bytes);
        void addDeflated (const juce::String& name, const juce::MemoryBlock& bytes, juce::int64 declaredSize = -1);
        void addEntry (Entry e) { entries.push_back (std::move (e)); }
        void addKit (const Kit& kit);
        juce::File write (const juce::File& file) const;
    };

    juce::MemoryBlock deflate (const juce::MemoryBlock& bytes);
    // A raw deflate stream of `size` zero bytes, built in chunks.
    juce::MemoryBlock deflatedZeros (juce::int64 size);

    // Runs the message loop until the predicate holds or the time runs out.
    bool waitFor (const std::function<bool()>& done, int timeoutMs = 20000);
}
