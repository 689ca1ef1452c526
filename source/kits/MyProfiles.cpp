/*
 * Keeps profiles as JSON files in one flat folder, where the file name without its extension is
 * the profile's id. Listing and renaming both go through the same checked read, and adding and
 * renaming share one write that replaces the file. Nothing is cached here, so each call works from
 * what the folder holds at that moment. Callers get false and a short phrase in error on failure.
 */
#include "MyProfiles.h"
#include "KitFiles.h"

#include "engine/FileReplacement.h"
#include "engine/ReferenceProfile.h"
#include "engine/TextBytes.h"

#include <fcntl.h>
#include <unistd.h>

const char* const MyProfiles::kitId = "local.my-profiles";
const char* const MyProfiles::kitName = "My profiles";

namespace
{
    const juce::String extension (".json");

    // The id must have passed isSafeId before it comes here: getChildFile resolves ".." and
    // absolute paths, so an unchecked id could name a file outside the folder.
    juce::File fileFor (const juce::File& folder, const juce::String& id)
    {
        return folder.getChildFile (id + extension);
    }

    bool fail (juce::String& error, const juce::String& message)
    {
        error = message;
        return false;
    }

    // Creates the file only when nothing of that name exists.
    bool reserve (const juce::File& file)
    {
        // O_EXCL makes the test and the creation one atomic step, so of two callers racing for a
        // name exactly one succeeds. The file stays empty until write replaces it.
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close (fd);
        return true;
    }

    bool write (const juce::File& file, const ProfileData& profile)
    {
        // Line endings become a bare "\n". The length is counted in UTF-8 bytes, not characters,
        // as names may hold non-ASCII text.
        const auto json = ReferenceProfile::toJson (profile).replace ("\r\n", "\n");
        juce::String reason;
        return FileReplacement::write (file, json.toRawUTF8(), json.getNumBytesAsUTF8(), reason);
    }
}

juce::File MyProfiles::folderBeside (const juce::File& kitRoot)
{
    return kitRoot.getSiblingFile ("My Profiles");
}

juce::String MyProfiles::cleanName (const juce::String& name)
{
    juce::String kept;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // Drops the C0 and C1 control ranges, DEL and the Unicode line and paragraph separators.
        // They are removed, not replaced by a space: "a", tab, "b" becomes "ab".
        if (c >= 0x20 && c != 0x7f && ! (c >= 0x80 && c < 0xa0) && c != 0x2028 && c != 0x2029)
            kept += juce::String::charToString (c);
    }
    // The second trim is needed because the cut can fall just after a space inside the name.
    return kept.trim().substring (0, maxNameLength).trim();
}

juce::String MyProfiles::nameForReferences (const juce::Array<juce::File>& references)
{
    if (references.size() == 1)
    {
        const auto name = cleanName (references.getFirst().getFileNameWithoutExtension());
        if (name.isNotEmpty())
            return name;
    }
    // Reached with no reference, with several, or with one whose file name cleans to nothing: "0
    // references", "3 references", "1 reference".
    return juce::String (references.size()) + (references.size() == 1 ? " reference" : " references");
}

bool MyProfiles::read (const juce::File& file, ProfileData& profile, juce::String& error)
{
    // Only the last extension is taken off, so "a.b.json" has the id "a.b". The suffix test is
    // case-sensitive: "song.JSON" is refused.
    const auto id = file.getFileNameWithoutExtension();
    if (! file.getFileName().endsWith (extension) || ! KitManifest::isSafeId (id))
        return fail (error, "not a profile file name");

    juce::MemoryBlock bytes;
    if (! KitFiles::readLimited (file, KitFiles::maxKitFileBytes, bytes))
        return fail (error, "the file can't be read");

    // Parsing fills a local copy, so the caller's profile is untouched on failure. A parse error
    // keeps the parser's own message.
    ProfileData parsed;
    if (! ProfileData::parse (TextBytes::toText (bytes), parsed, error))
        return false;
    if (! parsed.hasBands (BuiltInProfile::data().bandHz))
        return fail (error, "this profile uses different bands");
    // rename and remove find a file by its id alone, so a file copied under another name must not
    // be listed with the old id.
    if (parsed.id != id)
        return fail (error, "the file doesn't match the profile");

    // The file may have been edited by hand, so its name is cleaned again, with the id as
    // fallback, and a negative record count becomes 0.
    parsed.name = cleanName (parsed.name);
    if (parsed.name.isEmpty())
        parsed.name = id;
    parsed.records = juce::jmax (0, parsed.records);
    profile = parsed;
    return true;
}

KitLibrary::Kit MyProfiles::scan (const juce::File& folder)
{
    KitLibrary::Kit kit;
    kit.id = kitId;
    kit.name = kitName;
    kit.folder = folder;

    juce::Array<juce::File> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*" + extension, juce::File::findFiles))
        if (! entry.getFile().getFileName().startsWithChar ('.'))
            files.add (entry.getFile());
    // Sorted before the limit applies, so the same files are kept whatever order the directory
    // lists them in. Only files that pass read count towards maxProfiles.
    files.sort();

    for (const auto& file : files)
    {
        if ((int) kit.profiles.size() >= maxProfiles)
            break;
        ProfileData profile;
        juce::String error;
        if (! read (file, profile, error))
            continue;

        KitLibrary::ProfileEntry entry;
        entry.id = profile.id;
        entry.name = profile.name;
        entry.records = profile.records;
        entry.dataFile = file;
        // These profiles have no art files, so the entry carries a copy of the whole profile to be
        // drawn from.
        entry.targets = std::make_shared<const ProfileData> (profile);
        kit.profiles.push_back (std::move (entry));
    }

    // Names that differ only in case compare equal, so the id decides. Ids are unique within the
    // folder, which makes the order fully determined.
    std::sort (kit.profiles.begin(), kit.profiles.end(), [] (const auto& a, const auto& b) {
        const auto byName = a.name.compareIgnoreCase (b.name);
        return byName != 0 ? byName < 0 : a.id < b.id;
    });
    return kit;
}

bool MyProfiles::add (const juce::File& folder, ProfileData& profile, bool replace, juce::String& error)
{
    // The cleaned name is stored in the caller's profile at once and stays there even if a later
    // step fails.
    profile.name = cleanName (profile.name);
    if (profile.name.isEmpty())
        return fail (error, "a profile needs a name");

    auto base = profile.id.isNotEmpty() ? profile.id : ReferenceProfile::idFromName (profile.name);
    if (base.isEmpty())
        base = "profile";
    // Cut before the check, so the check sees the id that is used. A number added later brings in
    // only "-" and digits.
    base = base.substring (0, 100);
    if (! KitManifest::isSafeId (base))
        return fail (error, "the profile id may hold only letters, digits, '.', '_' and '-'");
    if (! profile.hasBands (BuiltInProfile::data().bandHz))
        return fail (error, "this profile uses different bands");

    // Another make may create the folder at the same moment.
    if (! folder.createDirectory() && ! folder.isDirectory())
        return fail (error, "the folder for my profiles can't be made");

    // A new id is taken by creating its file exclusively, so two makes at
    // once (two plug-ins, or the plug-in and the tool) never share one.
    auto id = base;
    // With "song" and "song-2" taken, the first two reservations fail and the third claims
    // "song-3". With replace set nothing is reserved, and the write goes to the base id whether or
    // not its file exists.
    for (int n = 2; ! replace && ! reserve (fileFor (folder, id)); ++n)
    {
        if (n > maxProfiles + 1)
            return fail (error, "there are too many profiles of that name");
        id = base + "-" + juce::String (n);
    }

    // The id goes into the JSON as well as the file name, since read requires the two to match.
    // The earlier id is kept so a failed write can restore it.
    const auto before = profile.id;
    profile.id = id;
    if (! write (fileFor (folder, id), profile))
    {
        // Removes the file reserved above, which would otherwise keep the id taken. With replace
        // set the file may be an earlier profile, so it is left alone.
        if (! replace)
            fileFor (folder, id).deleteFile();
        profile.id = before;
        return fail (error, "the profile can't be written");
    }
    return true;
}

bool MyProfiles::rename (const juce::File& folder, const juce::String& id, const juce::String& newName, juce::String& error)
{
    const auto name = cleanName (newName);
    if (name.isEmpty())
        return fail (error, "a profile needs a name");
    if (! KitManifest::isSafeId (id))
        return fail (error, "there is no such profile");

    // Only the name inside the file changes. The id and file name stay, so whatever refers to the
    // profile by id still finds it.
    const auto file = fileFor (folder, id);
    ProfileData profile;
    if (! read (file, profile, error))
        return fail (error, "that profile can't be read");
    profile.name = name;
    if (! write (file, profile))
        return fail (error, "the profile can't be written");
    return true;
}

bool MyProfiles::remove (const juce::File& folder, const juce::String& id, juce::String& error)
{
    if (! KitManifest::isSafeId (id))
        return fail (error, "there is no such profile");
    const auto file = fileFor (folder, id);
    // deleteFile also reports success for a file that doesn't exist, so a missing profile has to
    // be caught here.
    if (! file.existsAsFile())
        return fail (error, "there is no such profile");
    if (! file.deleteFile())
        return fail (error, "the profile can't be deleted");
    return true;
}
