#include "KitArchive.h"
#include "engine/TextBytes.h"

#include <limits>

namespace
{
    constexpr juce::uint32 localHeaderSignature = 0x04034b50;
    constexpr juce::uint32 centralHeaderSignature = 0x02014b50;
    constexpr juce::uint32 endSignature = 0x06054b50;
    constexpr juce::uint32 zip64EndSignature = 0x06064b50;
    constexpr juce::uint32 zip64LocatorSignature = 0x07064b50;
    constexpr juce::uint16 zip64ExtraId = 0x0001;

    constexpr int endRecordSize = 22;
    constexpr int zip64LocatorSize = 20;
    constexpr int zip64EndRecordSize = 56;
    constexpr int centralHeaderSize = 46;
    constexpr int localHeaderSize = 30;
    constexpr int maxCommentSize = 65535;
    // Far above any kit's directory (200 entries of safe relative paths);
    // it only keeps a damaged size field from asking for gigabytes.
    constexpr juce::int64 maxDirectoryBytes = 16 * 1024 * 1024;
    // Deflate expands at most about 1032:1, so no entry of a file the size of
    // any kit inflates to this; a size above it is a damaged field.
    constexpr juce::int64 maxUncompressedBytes = (juce::int64) 1 << 40;

    juce::uint16 u16 (const juce::uint8* p) { return (juce::uint16) (p[0] | (p[1] << 8)); }
    juce::uint32 u32 (const juce::uint8* p) { return (juce::uint32) u16 (p) | ((juce::uint32) u16 (p + 2) << 16); }
    juce::uint64 u64 (const juce::uint8* p) { return (juce::uint64) u32 (p) | ((juce::uint64) u32 (p + 4) << 32); }

    // True when [offset, offset + length) lies within [0, limit), computed
    // without an addition that could overflow.
    bool fitsWithin (juce::int64 offset, juce::int64 length, juce::int64 limit)
    {
        return offset >= 0 && length >= 0 && offset <= limit && length <= limit - offset;
    }

    bool readAt (juce::InputStream& in, juce::int64 position, void* buffer, int size)
    {
        return position >= 0 && in.setPosition (position) && in.read (buffer, size) == size;
    }

    // Replaces the saturated 32-bit fields of a central header with the
    // values of its zip64 extra field, which lists only those, in this order.
    bool applyZip64Extra (const juce::uint8* extra, int length, KitArchive::Entry& entry, bool wideUncompressed,
                          bool wideCompressed, bool wideOffset)
    {
        for (int pos = 0; pos + 4 <= length;)
        {
            const auto id = u16 (extra + pos);
            const auto size = (int) u16 (extra + pos + 2);
            const auto* data = extra + pos + 4;
            if (pos + 4 + size > length)
                return false;

            if (id == zip64ExtraId)
            {
                int field = 0;
                const auto take = [&] (juce::int64& value) {
                    if (field + 8 > size)
                        return false;
                    const auto v = u64 (data + field);
                    field += 8;
                    if (v > (juce::uint64) std::numeric_limits<juce::int64>::max())
                        return false;
                    value = (juce::int64) v;
                    return true;
                };
                if (wideUncompressed && ! take (entry.uncompressedSize))
                    return false;
                if (wideCompressed && ! take (entry.compressedSize))
                    return false;
                if (wideOffset && ! take (entry.localHeaderOffset))
                    return false;
                return true;
            }
            pos += 4 + size;
        }
        // Saturated fields without their zip64 values.
        return ! (wideUncompressed || wideCompressed || wideOffset);
    }
}

KitArchive::KitArchive (const juce::File& f, int maxEntries) : file (f)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return;
    fileLength = in.getTotalLength();
    if (! readDirectory (in, maxEntries))
    {
        // A count above the limit is kept, so the caller can say why it
        // refuses, and so is the count of a directory with a damaged entry.
        entries.clear();
        if (declaredEntries <= maxEntries && ! damaged)
            declaredEntries = 0;
    }
}

bool KitArchive::readDirectory (juce::FileInputStream& in, int maxEntries)
{
    // The end record sits in the last 22 + 65535 bytes; the last signature
    // whose comment fits in the file is the one.
    const auto tailSize = (int) juce::jmin (fileLength, (juce::int64) (endRecordSize + maxCommentSize));
    if (tailSize < endRecordSize)
        return false;
    juce::HeapBlock<juce::uint8> tail ((size_t) tailSize);
    const auto tailStart = fileLength - tailSize;
    if (! readAt (in, tailStart, tail.get(), tailSize))
        return false;

    int end = -1;
    for (int i = tailSize - endRecordSize; i >= 0 && end < 0; --i)
        if (u32 (tail + i) == endSignature && i + endRecordSize + (int) u16 (tail + i + 20) <= tailSize)
            end = i;
    if (end < 0)
        return false;

    const auto endPosition = tailStart + end;
    juce::int64 count = u16 (tail + end + 10);
    juce::int64 directorySize = u32 (tail + end + 12);
    juce::int64 directoryOffset = u32 (tail + end + 16);

    // A zip64 locator just before the end record points at the zip64 end
    // record, whose 64-bit fields hold what the classic ones could not.
    juce::uint8 locator[zip64LocatorSize];
    if (endPosition >= zip64LocatorSize && readAt (in, endPosition - zip64LocatorSize, locator, zip64LocatorSize)
        && u32 (locator) == zip64LocatorSignature)
    {
        juce::uint8 record[zip64EndRecordSize];
        const auto recordOffset = u64 (locator + 8);
        const auto lastRecordOffset = endPosition - zip64LocatorSize - zip64EndRecordSize;
        if (lastRecordOffset < 0 || recordOffset > (juce::uint64) lastRecordOffset
            || ! readAt (in, (juce::int64) recordOffset, record, zip64EndRecordSize) || u32 (record) != zip64EndSignature)
            return false;
        const auto count64 = u64 (record + 32), size64 = u64 (record + 40), offset64 = u64 (record + 48);
        if (count64 > (juce::uint64) fileLength || size64 > (juce::uint64) fileLength || offset64 > (juce::uint64) fileLength)
            return false;
        count = (juce::int64) count64;
        directorySize = (juce::int64) size64;
        directoryOffset = (juce::int64) offset64;
    }

    declaredEntries = count;
    if (count > maxEntries || count < 1)
        return false;
    if (directorySize > maxDirectoryBytes || ! fitsWithin (directoryOffset, directorySize, endPosition + 1))
        return false;

    // Some writers point just past the first header's signature.
    juce::uint8 signature[4];
    if (directoryOffset >= 4 && readAt (in, directoryOffset, signature, 4) && u32 (signature) != centralHeaderSignature
        && readAt (in, directoryOffset - 4, signature, 4) && u32 (signature) == centralHeaderSignature)
        directoryOffset -= 4;

    const auto available = (int) juce::jmin ((juce::int64) maxDirectoryBytes, endPosition - directoryOffset);
    juce::HeapBlock<juce::uint8> directory ((size_t) juce::jmax (available, 1));
    if (! readAt (in, directoryOffset, directory.get(), available))
        return false;

    int pos = 0;
    for (juce::int64 i = 0; i < count; ++i)
    {
        if (pos + centralHeaderSize > available || u32 (directory + pos) != centralHeaderSignature)
            return false;
        const auto* h = directory + pos;
        const auto nameLength = (int) u16 (h + 28);
        const auto extraLength = (int) u16 (h + 30);
        const auto commentLength = (int) u16 (h + 32);
        if (pos + centralHeaderSize + nameLength + extraLength + commentLength > available)
            return false;

        Entry entry;
        const auto flags = u16 (h + 8);
        entry.encrypted = (flags & 1) != 0;
        entry.method = u16 (h + 10);
        const auto compressed32 = u32 (h + 20), uncompressed32 = u32 (h + 24), offset32 = u32 (h + 42);
        entry.compressedSize = compressed32;
        entry.uncompressedSize = uncompressed32;
        entry.localHeaderOffset = offset32;
        entry.isSymbolicLink = ((u32 (h + 38) >> 28) & 0xf) == 0xA;
        // juce::String trusts each UTF-8 lead byte and would read past the
        // name; a name that is not strict UTF-8 damages the whole archive.
        const auto* name = h + centralHeaderSize;
        if (nameLength == 0 || ! TextBytes::isUtf8 (name, (size_t) nameLength))
            return refuseAsDamaged();
        entry.filename = juce::String::fromUTF8 (reinterpret_cast<const char*> (name), nameLength);

        if (! applyZip64Extra (h + centralHeaderSize + nameLength, extraLength, entry, uncompressed32 == 0xffffffffu,
                               compressed32 == 0xffffffffu, offset32 == 0xffffffffu))
            return refuseAsDamaged();

        // Every entry's data lies within the file; its inflated size may be
        // larger, but never beyond what any data could inflate to.
        if (! fitsWithin (entry.localHeaderOffset, entry.compressedSize, fileLength)
            || entry.uncompressedSize < 0 || entry.uncompressedSize > maxUncompressedBytes)
            return refuseAsDamaged();

        // A directory entry carries nothing.
        if (entry.filename.endsWithChar ('/') && (entry.compressedSize != 0 || entry.uncompressedSize != 0))
            return refuseAsDamaged();

        entries.push_back (entry);
        pos += centralHeaderSize + nameLength + extraLength + commentLength;
    }
    return true;
}

bool KitArchive::refuseAsDamaged()
{
    damaged = true;
    return false;
}

const KitArchive::Entry* KitArchive::getEntry (int index) const
{
    return juce::isPositiveAndBelow (index, getNumEntries()) ? &entries[(size_t) index] : nullptr;
}

int KitArchive::getIndexOfFileName (const juce::String& name) const
{
    for (int i = 0; i < getNumEntries(); ++i)
        if (entries[(size_t) i].filename == name)
            return i;
    return -1;
}

std::unique_ptr<juce::InputStream> KitArchive::createStreamForEntry (int index) const
{
    const auto* entry = getEntry (index);
    if (entry == nullptr || entry->encrypted || (entry->method != 0 && entry->method != 8))
        return nullptr;

    auto in = std::make_unique<juce::FileInputStream> (file);
    juce::uint8 header[localHeaderSize];
    if (! in->openedOk() || ! readAt (*in, entry->localHeaderOffset, header, localHeaderSize)
        || u32 (header) != localHeaderSignature)
        return nullptr;

    const auto dataStart = entry->localHeaderOffset + localHeaderSize + u16 (header + 26) + u16 (header + 28);
    if (! fitsWithin (dataStart, entry->compressedSize, fileLength))
        return nullptr;

    auto data = std::make_unique<juce::SubregionStream> (in.release(), dataStart, entry->compressedSize, true);
    if (entry->method == 0)
        return data;
    return std::make_unique<juce::GZIPDecompressorInputStream> (data.release(), true,
                                                                 juce::GZIPDecompressorInputStream::deflateFormat,
                                                                 entry->uncompressedSize);
}
