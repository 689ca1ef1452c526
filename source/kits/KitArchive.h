#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// The directory of a kit archive (a ZIP file) and streams of its entries.
// Reads classic archives and those with zip64 records, which Info-ZIP's
// "-fz" and several other tools write even for small files. Nothing is
// read past the entry count the caller allows.
class KitArchive
{
public:
    struct Entry
    {
        juce::String filename;           // as stored, decoded as UTF-8
        juce::int64 uncompressedSize = 0;
        juce::int64 compressedSize = 0;
        juce::int64 localHeaderOffset = 0;
        int method = 0;                  // 0 stored, 8 deflated
        bool encrypted = false;
        bool isSymbolicLink = false;
    };

    // Reads the archive's directory when it declares at most maxEntries.
    KitArchive (const juce::File& file, int maxEntries);

    // Entries declared by the archive: 0 when it is no readable ZIP archive.
    // Above the caller's limit only the count is known and no entry is read.
    juce::int64 getDeclaredEntries() const { return declaredEntries; }

    // True when the directory was found but an entry in it is damaged: a
    // name that is not UTF-8, sizes or offsets beyond the file, a directory
    // entry with data. Then no entry is listed.
    bool isDamaged() const { return damaged; }

    int getNumEntries() const { return (int) entries.size(); }
    const Entry* getEntry (int index) const;
    int getIndexOfFileName (const juce::String& name) const;

    // The entry's uncompressed bytes; null for an entry that cannot be read
    // (encrypted, an unknown method, a damaged local header). The stream of
    // a deflated entry does not stop at the declared size by itself.
    std::unique_ptr<juce::InputStream> createStreamForEntry (int index) const;

private:
    juce::File file;
    juce::int64 fileLength = 0;
    juce::int64 declaredEntries = 0;
    std::vector<Entry> entries;
    bool damaged = false;

    bool readDirectory (juce::FileInputStream& in, int maxEntries);
    bool refuseAsDamaged();
};
