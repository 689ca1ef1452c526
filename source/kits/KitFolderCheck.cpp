/*
 * Decides whether an installed kit folder can be used and, if so, describes it in a VerifiedKit.
 * The order of the steps matters: the signature vouches for the manifest bytes, the manifest's
 * digests vouch for the files, and the profile data is parsed after both. The first failure ends
 * the check with a reason in error.
 */
#include "KitFolderCheck.h"
#include "BlurLevels.h"
#include "KitFiles.h"
#include "KitManifest.h"
#include "engine/TextBytes.h"

namespace KitFolderCheck
{
    bool check (const juce::File& folder, VerifiedKit& kit, juce::String& error, bool writeMissingLevels)
    {
        juce::MemoryBlock manifestBytes;
        // A failed read is not reported separately; whatever bytes are there go to the signature
        // check.
        KitFiles::readLimited (folder.getChildFile ("manifest.json"), KitFiles::maxManifestBytes, manifestBytes);
        const auto signature = KitFiles::readText (folder.getChildFile ("manifest.sig"), KitFiles::maxSignatureBytes);

        const auto trust = KitSignature::trustOf (manifestBytes, signature);
        if (trust == KitSignature::Trust::untrusted)
        {
            error = "not signed by Orvantis";
            return false;
        }

        KitManifest manifest;
        if (const auto parsed = manifest.parse (TextBytes::toText (manifestBytes)); ! parsed.accepted())
        {
            error = parsed.message;
            return false;
        }

        // The installer names a kit's folder after its id, so a renamed or copied folder is
        // refused, and so is a staging folder.
        if (folder.getFileName() != manifest.getId())
        {
            error = "the folder doesn't match the kit";
            return false;
        }

        // Files outside the manifest, such as generated blur levels, have no digest here and do
        // not fail the check.
        for (const auto& [path, digest] : manifest.getFiles())
        {
            const auto file = KitFiles::childInside (folder, path);
            juce::MemoryBlock bytes;
            if (file == juce::File() || ! KitFiles::readLimited (file, KitFiles::maxKitFileBytes, bytes)
                || KitFiles::sha256Hex (bytes) != digest)
            {
                error = "a file has changed since the kit was installed: " + path;
                return false;
            }
        }

        // The failures above leave kit as it was, but a profile that fails below leaves it partly
        // filled, so callers may use it just when the result is true.
        kit = {};
        kit.id = manifest.getId();
        kit.name = manifest.getName();
        kit.version = manifest.getVersion();
        kit.folder = folder;
        kit.trust = trust;

        for (const auto& p : manifest.getProfiles())
        {
            ProfileData data;
            juce::String profileError;
            const auto dataFile = KitFiles::childInside (folder, p.data);
            if (! ProfileData::parse (KitFiles::readText (dataFile, KitFiles::maxKitFileBytes), data, profileError)
                || ! sameBandsAsBuiltIn (data))
            {
                error = "a profile can't be used: " + p.id;
                return false;
            }

            const auto artFile = KitFiles::childInside (folder, p.art);
            if (writeMissingLevels && ! BlurLevels::allPresent (artFile))
                BlurLevels::write (artFile);

            KitProfileEntry entry;
            entry.id = p.id;
            entry.name = p.name;
            entry.records = p.records;
            entry.dataFile = dataFile;
            entry.artFile = artFile;
            for (const auto& f : p.artFrames)
                entry.frameFiles.add (KitFiles::childInside (folder, f));
            entry.motion = p.motion;
            // titleFile keeps its default when the profile has no title art.
            if (p.artTitle.isNotEmpty())
                entry.titleFile = KitFiles::childInside (folder, p.artTitle);
            for (const auto& l : p.artLights)
                entry.lightFiles.add (KitFiles::childInside (folder, l));
            entry.description = p.description;
            kit.profiles.push_back (std::move (entry));
        }

        return true;
    }

    bool sameBandsAsBuiltIn (const ProfileData& profile)
    {
        return profile.hasBands (BuiltInProfile::data().bandHz);
    }
}
