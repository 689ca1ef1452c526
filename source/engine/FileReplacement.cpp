/*
 * Replaces a file by writing a hidden sibling and renaming it over the target. The order is open,
 * write to the returned stream, then commit, which runs finish itself if the caller has not.
 * `temporary` names the file this object still has to clean up; each failure path after its
 * creation, and the destructor without a commit, removes it.
 */
#include "FileReplacement.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    constexpr size_t maxNameBytes = 255;  // NAME_MAX of every file system we write to
    constexpr int writeBufferSize = 16384;

    juce::String errnoText() { return juce::String (std::strerror (errno)); }
}

bool FileReplacement::syncToDisk (const juce::File& file)
{
    // fsync works on the file, not on one descriptor's writes, so a fresh read-only descriptor
    // will do.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync (fd) == 0;
    ::close (fd);
    return ok;
}

FileReplacement::FileReplacement (const juce::File& t, std::optional<int> m, Sync s) : target (t), mode (m), sync (s) {}

FileReplacement::~FileReplacement()
{
    if (! committed)
        discard();
}

void FileReplacement::discard()
{
    // The stream closes before its file is unlinked. Clearing `temporary` afterwards makes a
    // second call do nothing.
    stream.reset();
    if (temporary != juce::File())
        ::unlink (temporary.getFullPathName().toRawUTF8());
    temporary = juce::File();
}

juce::String FileReplacement::temporaryNameFor (const juce::String& targetName, juce::uint32 tag)
{
    // The suffix takes 13 bytes, for example ".0000001a.tmp" for tag 0x1a. With the leading dot
    // that leaves 241 bytes of the target's name.
    const auto suffix = "." + juce::String::toHexString ((juce::int64) tag).paddedLeft ('0', 8) + ".tmp";
    const auto room = maxNameBytes - 1 - (size_t) suffix.getNumBytesAsUTF8();

    const auto* bytes = targetName.toRawUTF8();
    // `length` indexes the first byte dropped. If a two-byte character sits at bytes 240 and 241,
    // a cut at 241 lands on its second byte and moves back to 240, dropping both.
    auto length = juce::jmin (room, targetName.getNumBytesAsUTF8());
    // Back off continuation bytes so no character is cut in two.
    while (length > 0 && length < targetName.getNumBytesAsUTF8() && (((unsigned char) bytes[length]) & 0xC0) == 0x80)
        --length;
    return "." + juce::String::fromUTF8 (bytes, (int) length) + suffix;
}

juce::OutputStream* FileReplacement::open (juce::String& reason)
{
    // Opening again drops whatever an earlier open left behind.
    discard();
    finished = committed = false;

    juce::Random random;
    const auto permissions = (mode_t) mode.value_or (0666);
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto file = target.getSiblingFile (temporaryNameFor (target.getFileName(), (juce::uint32) random.nextInt()));
        // Exclusive: two runs writing the same target never share a temporary file.
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, permissions);
        if (fd >= 0)
        {
            if (mode.has_value())
                ::fchmod (fd, permissions); // the umask may have taken bits the caller asked for
            ::close (fd);
            // Set only after the exclusive create succeeded, so discard cannot unlink a file that
            // belongs to someone else.
            temporary = file;
            break;
        }
        // Only a name already taken is worth another try; any other error would most likely
        // repeat.
        if (errno != EEXIST)
        {
            reason = "cannot create a file in " + target.getParentDirectory().getFullPathName() + ": " + errnoText();
            return nullptr;
        }
    }
    if (temporary == juce::File())
    {
        reason = "cannot create a file in " + target.getParentDirectory().getFullPathName();
        return nullptr;
    }

    stream = std::make_unique<juce::FileOutputStream> (temporary, writeBufferSize);
    if (! stream->openedOk())
    {
        reason = "cannot create a file in " + target.getParentDirectory().getFullPathName();
        discard();
        return nullptr;
    }
    return stream.get();
}

bool FileReplacement::finish (juce::String& reason)
{
    // Lets commit follow an explicit finish without flushing and syncing again.
    if (finished)
        return true;
    if (stream == nullptr)
    {
        reason = "nothing was written";
        return false;
    }

    // FileOutputStream reports a failed write only through its status, and its
    // destructor drops a failed final flush silently: both are checked here.
    stream->flush();
    // The status lives in the stream, so it is read before the reset.
    const bool written = stream->getStatus().wasOk();
    stream.reset();
    // The sync comes before any rename, so the target's name does not point at contents still
    // waiting to be written.
    if (! written || (sync == Sync::toDisk && ! syncToDisk (temporary)))
    {
        reason = "the file could not be written completely (is the disk full?)";
        discard();
        return false;
    }
    finished = true;
    return true;
}

bool FileReplacement::commit (juce::String& reason)
{
    if (! finish (reason))
        return false;

    // A replaced file keeps its permissions.
    struct stat old {};
    // Set on the temporary file, so the target has the old permissions from the moment of the
    // rename. The mask drops the file type bits from st_mode. Without an old file, stat fails and
    // the permissions from open stay.
    if (! mode.has_value() && ::stat (target.getFullPathName().toRawUTF8(), &old) == 0)
        ::chmod (temporary.getFullPathName().toRawUTF8(), old.st_mode & 07777);

    if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        reason = "cannot replace it: " + errnoText();
        discard();
        return false;
    }
    committed = true;
    // The name now belongs to no file, so a later discard has nothing to unlink.
    temporary = juce::File();
    return true;
}

bool FileReplacement::write (const juce::File& target, const std::function<bool (juce::OutputStream&)>& fill,
                             juce::String& reason, std::optional<int> mode, Sync sync)
{
    FileReplacement replacement (target, mode, sync);
    auto* out = replacement.open (reason);
    if (out == nullptr)
        return false;
    // On this return the destructor of `replacement` removes the partly filled file, and the
    // target is untouched.
    if (! fill (*out))
    {
        reason = "the file could not be written completely (is the disk full?)";
        return false;
    }
    return replacement.commit (reason);
}

bool FileReplacement::write (const juce::File& target, const void* data, size_t size, juce::String& reason,
                             std::optional<int> mode, Sync sync)
{
    // A size of 0 succeeds without touching `data` and leaves an empty target.
    return write (target, [data, size] (juce::OutputStream& out) { return size == 0 || out.write (data, size); },
                  reason, mode, sync);
}
