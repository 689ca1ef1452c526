#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>

// A file replaced in one step. The new contents go to a temporary file beside
// the target (so the rename cannot cross file systems), which is flushed,
// checked and synced, and only then renamed over the target: a failed write
// (a full disk, a vanished folder) leaves the old file exactly as it was.
// JUCE's convenience writers report success on a full disk and its
// File::replaceFileIn falls back to delete-and-copy, so neither is used here.
class FileReplacement
{
public:
    // Whether the new contents reach the disk before the rename. A file that
    // can be made again (a cache, a blur level) may skip the sync: a crash
    // can then lose the new contents, though never leave a part of them.
    enum class Sync
    {
        toDisk,
        skip
    };

    // The replaced file keeps its old permissions; a new one gets the usual
    // ones (0666 less the umask) unless `mode` is given, which then holds from
    // the moment the temporary file is created.
    explicit FileReplacement (const juce::File& target, std::optional<int> mode = std::nullopt, Sync sync = Sync::toDisk);
    ~FileReplacement(); // removes the temporary file unless it was committed

    // Creates the temporary file; null (with the reason) when it cannot.
    juce::OutputStream* open (juce::String& reason);

    // The temporary file, once open: for a caller that reads back what it wrote.
    const juce::File& getTemporary() const { return temporary; }

    // Flushes and closes the stream and syncs the file; false when any byte
    // did not reach the disk. Called by commit when the caller did not.
    bool finish (juce::String& reason);

    // Moves the finished temporary file over the target.
    bool commit (juce::String& reason);

    // The whole replacement: open, fill, finish, commit.
    static bool write (const juce::File& target, const std::function<bool (juce::OutputStream&)>& fill,
                       juce::String& reason, std::optional<int> mode = std::nullopt, Sync sync = Sync::toDisk);
    static bool write (const juce::File& target, const void* data, size_t size, juce::String& reason,
                       std::optional<int> mode = std::nullopt, Sync sync = Sync::toDisk);

    // Waits until the file's contents are on the disk; false when they are not.
    static bool syncToDisk (const juce::File& file);

    // ".NAME.XXXXXXXX.tmp" beside the target, with NAME shortened (at a UTF-8
    // character boundary) so the whole name stays within the file system's
    // limit of 255 bytes for any target name that is itself legal.
    static juce::String temporaryNameFor (const juce::String& targetName, juce::uint32 tag);

private:
    juce::File target;
    juce::File temporary;
    std::optional<int> mode;
    Sync sync;
    std::unique_ptr<juce::FileOutputStream> stream;
    bool finished = false, committed = false;

    void discard();

    JUCE_DECLARE_NON_COPYABLE (FileReplacement)
};
