/*
 * Runs the kit subcommands: making a signing key pair, packing a folder into a signed archive,
 * checking or installing an archive, listing a kit root and drawing demo art. runKitCommand picks
 * the handler by the first argument and passes it the rest. Handlers with options take those out
 * first, so that what remains is positional and can be checked by count. Failures are told by a
 * printed message and an Exit code. Checking, installing and listing go through the shared
 * KitLibrary, which pack also uses to test its own archive before publishing it.
 */
#include "CommandLine.h"
#include "Commands.h"
#include "DemoArt.h"

#include "OutputFile.h"
#include "engine/FileReplacement.h"
#include "engine/InputFile.h"
#include "engine/JsonLimits.h"
#include "engine/TextBytes.h"
#include "kits/KitFiles.h"
#include "kits/KitLibrary.h"
#include "kits/KitSignature.h"
#include "kits/MyProfiles.h"

#include <juce_graphics/juce_graphics.h>

namespace
{
    constexpr int keyBits = 2048;
    constexpr juce::int64 maxKeyFileBytes = 64 * 1024;

    juce::File fileArgument (const juce::String& path)
    {
        // An absolute path comes back as it is; getChildFile resolves only relative ones against
        // the current folder.
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // Takes "--name VALUE" out of the arguments; returns false when the value is missing.
    bool takeOption (juce::StringArray& args, const juce::String& name, juce::String& value)
    {
        const auto index = args.indexOf (name);
        // An absent option is no error: value keeps what the caller put in it, so an empty string
        // there means "not given".
        if (index < 0)
            return true;
        if (index + 1 >= args.size())
            return false;
        value = args[index + 1];
        // Name and value leave together, so neither is counted as positional: "DIR OUT --key K"
        // shrinks from four arguments to two. Only the first occurrence is taken; a repeated
        // option stays behind and upsets the caller's count.
        args.removeRange (index, 2);
        return true;
    }

    bool takeFlag (juce::StringArray& args, const juce::String& name)
    {
        const auto index = args.indexOf (name);
        if (index < 0)
            return false;
        args.remove (index);
        return true;
    }

    // Names and versions come from kit files: terminal control characters are left out.
    juce::String printable (const juce::String& text) { return CommandLine::printable (text); }

    int usage()
    {
        printUsage (std::cerr);
        return Exit::usage;
    }

    //==============================================================================
    // The private key is restricted to its owner from the moment its
    // temporary file exists, before a byte of the key is in it.
    constexpr int privateKeyMode = 0600;

    // juce::Random seeds itself from clocks and an address, which leaves a key
    // guessable from the time it was made; the primes are seeded from the
    // system's random source instead (half of the seeds for each prime).
    constexpr int keySeedCount = 64;

    // Taking the array by reference keeps its length in the type, so sizeof gives the whole array
    // (256 bytes with 4-byte ints) and not the size of a pointer. A short read counts as failure,
    // so a key is never made from partly filled seeds.
    bool readKeySeeds (int (&seeds)[keySeedCount])
    {
        juce::FileInputStream in (juce::File ("/dev/urandom"));
        return in.openedOk() && in.read (seeds, (int) sizeof (seeds)) == (int) sizeof (seeds);
    }

    // Writes PREFIX.public and PREFIX.private side by side: "keys/a" gives keys/a.public and
    // keys/a.private. The suffix is added to the whole file name, so a dot already in the prefix
    // is kept. The refusals come before the seeds are read, so they leave an existing pair
    // untouched.
    int keygen (juce::StringArray args)
    {
        const auto force = takeFlag (args, "--force");
        if (args.size() != 1)
            return usage();

        const auto prefix = fileArgument (args[0]);
        const auto publicFile = prefix.getSiblingFile (prefix.getFileName() + ".public");
        const auto privateFile = prefix.getSiblingFile (prefix.getFileName() + ".private");

        // A key pair replaced by mistake cannot sign the kits already published.
        for (const auto& file : { publicFile, privateFile })
            if (! force && file.exists())
            {
                std::cerr << "cannot write " << file.getFullPathName()
                          << ": it exists; --force replaces the key pair\n";
                return Exit::failed;
            }
        if (! OutputFile::checkAll ({ publicFile, privateFile }, {}))
            return Exit::failed;

        int seeds[keySeedCount] {};
        if (! readKeySeeds (seeds))
        {
            std::cerr << "cannot read the system's random source\n";
            return Exit::failed;
        }

        juce::RSAKey publicKey, privateKey;
        juce::RSAKey::createKeyPair (publicKey, privateKey, keyBits, seeds, keySeedCount);
        std::fill (std::begin (seeds), std::end (seeds), 0);

        const auto privateText = privateKey.toString() + "\n", publicText = publicKey.toString() + "\n";
        juce::String reason;
        // The private key goes first, and the || stops at the first failure: a public key is not
        // written when its private half could not be saved.
        if (! FileReplacement::write (privateFile, privateText.toRawUTF8(), privateText.getNumBytesAsUTF8(), reason, privateKeyMode)
            || ! FileReplacement::write (publicFile, publicText.toRawUTF8(), publicText.getNumBytesAsUTF8(), reason))
        {
            std::cerr << "cannot write the key files: " << reason << "\n";
            return Exit::failed;
        }

        std::cout << "wrote " << publicFile.getFullPathName() << " and " << privateFile.getFullPathName() << "\n"
                  << privateFile.getFileName() << " is readable by you only. Keep it outside every repository and build\n"
                  << "folder (an encrypted drive or a secrets store): whoever holds it can sign kits that builds\n"
                  << "trusting " << publicFile.getFileName() << " call official. A release build reads it only while it signs:\n"
                  << "  scripts/package --kit-key " << publicFile.getFileName() << " --sign-with " << privateFile.getFileName()
                  << "\n";
        return Exit::ok;
    }

    //==============================================================================
    // Every file of a kit folder except the manifest pair, hidden files and
    // blur levels beside the covers (installation writes those itself), as kit paths.
    juce::StringArray kitFilesIn (const juce::File& folder, const juce::var& manifest)
    {
        // Special files (a FIFO, a socket) are listed too, so that reading them refuses the pack.
        juce::Array<juce::File> levels;
        // A manifest without a profiles array leaves levels empty, and then no blur file is
        // skipped. Otherwise each profile adds seven candidates, whether or not they exist on
        // disk: three profiles give 21.
        if (const auto* profiles = manifest.getProperty ("profiles", {}).getArray())
            for (const auto& p : *profiles)
                for (int level = 1; level <= 7; ++level)
                    levels.add (blurFileFor (folder.getChildFile (p.getProperty ("art", {}).toString()), level));

        juce::StringArray paths;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        {
            // Kit paths use forward slashes on every platform; the tests below and the names in
            // the archive rely on that.
            const auto path = entry.getFile().getRelativePathFrom (folder).replaceCharacter ('\\', '/');
            // A leading dot catches hidden entries at the top and "/." those deeper down, so both
            // ".git/config" and "covers/.DS_Store" are left out. The manifest pair is matched by
            // its full path: a "sub/manifest.json" is packed like any other file. The manifest
            // must stay out of the list because it cannot contain its own hash.
            if (entry.isDirectory() || path == "manifest.json" || path == "manifest.sig" || path.startsWithChar ('.')
                || path.contains ("/.") || levels.contains (entry.getFile()))
                continue;
            paths.add (path);
        }
        // The order of a directory scan depends on the file system; sorting gives the same file
        // order for the same folder. The false makes the sort case-sensitive.
        paths.sort (false);
        return paths;
    }

    // The archive holds the very bytes whose hashes the manifest lists,
    // read once: a file that changed in between cannot slip in unsigned.
    bool writeArchive (juce::OutputStream& stream, const juce::MemoryBlock& manifest, const juce::String& signature,
                       const juce::StringArray& paths, const std::vector<juce::MemoryBlock>& contents)
    {
        juce::ZipFile::Builder zip;
        const auto now = juce::Time::getCurrentTime();
        // The builder owns the streams it is given. The true makes a stream keep its own copy of
        // the data.
        zip.addEntry (new juce::MemoryInputStream (manifest, true), 9, "manifest.json", now);
        zip.addEntry (new juce::MemoryInputStream (signature.toRawUTF8(), signature.getNumBytesAsUTF8(), true), 9,
                      "manifest.sig", now);
        // The false makes these streams read the caller's blocks in place, which avoids a second
        // copy of every kit file, so contents must stay alive and unchanged until writeToStream
        // returns. paths[i] and contents[i] describe the same file.
        for (int i = 0; i < paths.size(); ++i)
            zip.addEntry (new juce::MemoryInputStream (contents[(size_t) i], false), 9, paths[i], now);
        return zip.writeToStream (stream, nullptr);
    }

    // The order of steps is what makes the signature hold: hashes go into the manifest, the
    // manifest is turned into bytes, those bytes are signed, and the same bytes go into the
    // archive. Formatting the manifest again after signing would break the match.
    int pack (juce::StringArray args)
    {
        juce::String keyPath;
        if (! takeOption (args, "--key", keyPath) || keyPath.isEmpty() || args.size() != 2)
            return usage();

        const auto folder = fileArgument (args[0]);
        const auto output = fileArgument (args[1]);
        if (! OutputFile::checkAll ({ output }, { fileArgument (keyPath), folder.getChildFile ("manifest.json") }, { args[1] }))
            return Exit::failed;
        // An archive inside the folder would be listed as a kit file by the next pack.
        if (output.isAChildOf (folder))
        {
            std::cerr << "cannot write " << args[1] << ": it lies inside the kit folder it packs\n";
            return Exit::failed;
        }
        juce::MemoryBlock keyBytes;
        // The result of the read is not looked at here; the decision rests on isValid() below. The
        // trim drops the newline that keygen writes after the key.
        KitFiles::readLimited (fileArgument (keyPath), maxKeyFileBytes, keyBytes);
        const juce::RSAKey privateKey (TextBytes::toText (keyBytes).trim());
        if (! privateKey.isValid())
        {
            std::cerr << "cannot read the private key " << keyPath << "\n";
            return Exit::failed;
        }

        juce::MemoryBlock manifestSource;
        KitFiles::readLimited (folder.getChildFile ("manifest.json"), KitFiles::maxManifestBytes, manifestSource);
        auto manifest = JsonLimits::parseBounded (manifestSource);
        // Null when the JSON is missing, malformed or not an object, for instance an array. The
        // pointer refers into manifest, which keeps ownership, so a property set through it
        // appears when manifest is written out.
        auto* object = manifest.getDynamicObject();
        if (object == nullptr)
        {
            std::cerr << "no readable manifest.json in " << folder.getFullPathName() << "\n";
            return Exit::failed;
        }

        const auto paths = kitFilesIn (folder, manifest);
        // Sized up front so that each file's bytes sit at the same index as its path, as
        // writeArchive expects. The whole kit is held in memory at once.
        std::vector<juce::MemoryBlock> contents ((size_t) paths.size());
        const juce::DynamicObject::Ptr files (new juce::DynamicObject()); // owned even when a read fails
        for (int i = 0; i < paths.size(); ++i)
        {
            auto& bytes = contents[(size_t) i];
            // One file that cannot be read ends the pack, before the archive has been opened.
            if (const auto read = InputFile::read (folder.getChildFile (paths[i]), KitFiles::maxKitFileBytes, bytes); ! read.ok())
            {
                std::cerr << "cannot read " << paths[i] << ": " << read.message << "\n";
                return Exit::failed;
            }
            files->setProperty (paths[i], KitFiles::sha256Hex (bytes));
        }
        // Replaces any "files" entry the source manifest had, so stale hashes are not carried
        // over.
        object->setProperty ("files", juce::var (files.get()));

        // Only the archive gets this text; the manifest.json in the folder stays as its author
        // wrote it, without the file hashes added here.
        const auto text = juce::JSON::toString (manifest, false) + "\n";
        const juce::MemoryBlock manifestBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
        const auto signature = KitSignature::sign (manifestBytes, privateKey);
        if (signature.isEmpty())
        {
            std::cerr << "the key cannot sign\n";
            return Exit::failed;
        }

        // Build beside the output and run the installer's checks on the result
        // first, so a kit the plug-in would refuse is never published.
        FileReplacement archive (output);
        // writeArchive gives no reason of its own, so after a failure this may still be empty; the
        // message below then falls back to general words.
        juce::String reason;
        auto* stream = archive.open (reason);
        if (stream == nullptr || ! writeArchive (*stream, manifestBytes, signature, paths, contents)
            || ! archive.finish (reason))
        {
            std::cerr << "cannot write " << output.getFullPathName() << ": "
                      << (reason.isNotEmpty() ? reason : juce::String ("the archive could not be written")) << "\n";
            return Exit::failed;
        }

        KitLibrary::InstallOutcome outcome;
        // Has to come after finish(), which completes the temporary file, and before commit(),
        // which puts it in place of the output. On success the outcome also supplies the name and
        // version printed at the end.
        if (! juce::SharedResourcePointer<KitLibrary>()->checkArchive (archive.getTemporary(), false, outcome))
        {
            std::cerr << outcome.message << "\n";
            return Exit::failed;
        }

        if (! archive.commit (reason))
        {
            std::cerr << "cannot write " << output.getFullPathName() << ": " << reason << "\n";
            return Exit::failed;
        }

        std::cout << "packed " << printable (outcome.kitName) << " " << printable (outcome.version) << " (" << paths.size()
                  << " files) into " << output.getFullPathName() << "\n";
        return Exit::ok;
    }

    //==============================================================================
    // A library pointed at the kit root of "--root DIR", or the default root.
    bool openLibrary (juce::StringArray& args, juce::SharedResourcePointer<KitLibrary>& library)
    {
        juce::String rootPath;
        // Takes --root and its value out of args, so callers count their positional arguments only
        // after this call. False means that --root came last, with no value after it.
        if (! takeOption (args, "--root", rootPath))
            return false;
        // The library is a shared object, so the root set here is the one the caller's later calls
        // use. An empty value leaves the root as it was.
        if (rootPath.isNotEmpty())
            library->setRoot (fileArgument (rootPath));
        return true;
    }

    // What the tool calls a kit whose signature this build accepted.
    const char* kindOf (KitSignature::Trust trust)
    {
        // There is no default label, so a compiler can warn when a new Trust value is not handled;
        // untrusted leaves the switch for the wording below.
        switch (trust)
        {
            case KitSignature::Trust::official: return "an official kit";
            case KitSignature::Trust::development: return "a development kit";
            case KitSignature::Trust::untrusted: break;
        }
        return "not a kit this build trusts";
    }

    // Checks an archive as installation would, against no kit root: nothing is written.
    int verify (const juce::StringArray& args)
    {
        if (args.size() != 1)
            return usage();

        juce::SharedResourcePointer<KitLibrary> library;
        KitLibrary::InstallOutcome outcome;
        if (! library->checkArchive (fileArgument (args[0]), true, outcome))
        {
            // A refusal is an answer as well, so it goes to standard output like the success line;
            // the exit code tells the two apart.
            std::cout << printable (outcome.message) << "\n";
            return Exit::failed;
        }
        std::cout << printable (outcome.kitName) << " " << printable (outcome.version) << " is " << kindOf (outcome.trust) << "\n";
        return Exit::ok;
    }

    int install (juce::StringArray args)
    {
        juce::SharedResourcePointer<KitLibrary> library;
        const auto reinstall = takeFlag (args, "--reinstall");
        // openLibrary must stay on the left of the ||: it shortens args before the count is
        // tested. "KIT --root DIR" has three arguments before the call and one after it.
        if (! openLibrary (args, library) || args.size() != 1)
            return usage();

        const auto outcome = library->installNow (fileArgument (args[0]), reinstall);
        std::cout << printable (outcome.message) << "\n";
        // Only the failed status gives a failing exit code; any other outcome counts as success,
        // with its message saying what happened.
        return outcome.status == KitLibrary::InstallOutcome::Status::failed ? Exit::failed : Exit::ok;
    }

    int list (juce::StringArray args)
    {
        juce::SharedResourcePointer<KitLibrary> library;
        // Must be asked before openLibrary, which removes --root from args.
        const bool defaultRoot = ! args.contains ("--root");
        if (! openLibrary (args, library) || ! args.isEmpty())
            return usage();

        // The user's own root holds the bundled kits, as the plug-in installs
        // them; a root that is not there yet holds no kits (and My profiles
        // beside it may have something to list).
        if (defaultRoot && library->installBundledKitsNow() > 0)
            library->rescan();
        const auto root = library->getRoot();
        // A root that does not exist passes this test and lists as empty. Something other than a
        // folder in its place is an error, unless My profiles has profiles to show.
        if (root.exists() && ! root.isDirectory() && library->getProfileCount (MyProfiles::kitId) == 0)
        {
            std::cerr << "cannot list kits: " << root.getFullPathName() << " is not a folder\n";
            return Exit::failed;
        }

        std::cout << "kits in " << library->getRoot().getFullPathName() << "\n";
        for (const auto& kit : library->getKits())
        {
            // My profiles is shown with its folder where other kits show a version.
            if (kit.id == MyProfiles::kitId)
                std::cout << printable (kit.id) << "  " << printable (kit.name) << "  (" << kit.folder.getFullPathName() << ")\n";
            else
                std::cout << printable (kit.id) << "  " << printable (kit.version) << "  " << printable (kit.name)
                          << (kit.trust == KitSignature::Trust::development ? "  (a development kit)" : "") << "\n";
            for (const auto& p : kit.profiles)
                std::cout << "    " << printable (p.id) << "  " << printable (p.name)
                          << (p.description.isEmpty() ? juce::String() : "  (" + printable (p.description) + ")") << "\n";
        }
        return Exit::ok;
    }

    //==============================================================================
    // Art for the demo kit, drawn here so the repository carries no pictures:
    // a cover for each NAME, and frame art for the --city and --liquid profiles.
    int demoArt (const juce::StringArray& arguments)
    {
        auto args = arguments;
        juce::String cityName, liquidName;
        if (! takeOption (args, "--city", cityName) || ! takeOption (args, "--liquid", liquidName) || args.isEmpty())
            return usage();

        const auto folder = fileArgument (args[0]);
        if (! folder.createDirectory())
        {
            std::cerr << "cannot create " << folder.getFullPathName() << "\n";
            return Exit::failed;
        }

        bool ok = true;
        // args[0] is the folder, so the cover names start at 1. The last argument differs for each
        // cover and depends only on its position: 7919 for the first name, 15838 for the second.
        // The loop ends at the first cover that cannot be written.
        for (int i = 1; i < args.size() && ok; ++i)
            ok = DemoArt::writeCover (folder, args[i], i * 7919);
        // Each later step runs only while ok holds, so one failure skips the rest; art written
        // before it stays in the folder.
        if (ok && cityName.isNotEmpty())
            ok = DemoArt::writeCity (folder, cityName);
        if (ok && liquidName.isNotEmpty())
            ok = DemoArt::writeLiquid (folder, liquidName);
        if (! ok)
        {
            std::cerr << "cannot write the art in " << folder.getFullPathName() << "\n";
            return Exit::failed;
        }
        return Exit::ok;
    }
}

int runKitCommand (const juce::StringArray& args)
{
    if (args.isEmpty())
        return usage();

    auto rest = args;
    // Without the subcommand's name, each handler finds its own first argument at index 0.
    rest.remove (0);
    const auto& sub = args[0];

    if (sub == "keygen")
        return keygen (rest);
    if (sub == "pack")
        return pack (rest);
    if (sub == "verify")
        return verify (rest);
    if (sub == "install")
        return install (rest);
    if (sub == "list")
        return list (rest);
    if (sub == "demo-art")
        return demoArt (rest);
    // An unknown subcommand ends like a missing one, with the usage text and Exit::usage. The
    // comparisons above are exact, so "Pack" is unknown too.
    return usage();
}
