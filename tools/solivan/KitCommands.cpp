#include "Commands.h"
#include "DemoArt.h"

#include "engine/JsonLimits.h"
#include "engine/TextBytes.h"
#include "kits/KitFiles.h"
#include "kits/KitLibrary.h"
#include "kits/KitSignature.h"
#include "kits/MyProfiles.h"

#include <juce_graphics/juce_graphics.h>

#include <sys/stat.h>

namespace
{
    constexpr int keyBits = 2048;
    constexpr juce::int64 maxKeyFileBytes = 64 * 1024;

    juce::File fileArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // Takes "--name VALUE" out of the arguments; returns false when the value is missing.
    bool takeOption (juce::StringArray& args, const juce::String& name, juce::String& value)
    {
        const auto index = args.indexOf (name);
        if (index < 0)
            return true;
        if (index + 1 >= args.size())
            return false;
        value = args[index + 1];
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

    int usage()
    {
        printUsage (std::cerr);
        return Exit::usage;
    }

    //==============================================================================
    // The private key file is created empty, restricted to its owner, and only then filled.
    bool writePrivateKey (const juce::File& file, const juce::String& text)
    {
        if (file.exists() && ! file.deleteFile())
            return false;
        if (! file.create() || ::chmod (file.getFullPathName().toRawUTF8(), S_IRUSR | S_IWUSR) != 0)
            return false;
        juce::FileOutputStream out (file);
        if (! out.openedOk())
            return false;
        out.setPosition (0);
        out.writeText (text + "\n", false, false, nullptr);
        out.flush();
        return out.getStatus().wasOk();
    }

    // juce::Random seeds itself from clocks and an address, which leaves a key
    // guessable from the time it was made; the primes are seeded from the
    // system's random source instead (half of the seeds for each prime).
    constexpr int keySeedCount = 64;

    bool readKeySeeds (int (&seeds)[keySeedCount])
    {
        juce::FileInputStream in (juce::File ("/dev/urandom"));
        return in.openedOk() && in.read (seeds, (int) sizeof (seeds)) == (int) sizeof (seeds);
    }

    int keygen (const juce::StringArray& args)
    {
        if (args.size() != 1)
            return usage();

        const auto prefix = fileArgument (args[0]);
        const auto publicFile = prefix.getSiblingFile (prefix.getFileName() + ".public");
        const auto privateFile = prefix.getSiblingFile (prefix.getFileName() + ".private");

        int seeds[keySeedCount] {};
        if (! readKeySeeds (seeds))
        {
            std::cerr << "cannot read the system's random source\n";
            return Exit::failed;
        }

        juce::RSAKey publicKey, privateKey;
        juce::RSAKey::createKeyPair (publicKey, privateKey, keyBits, seeds, keySeedCount);
        std::fill (std::begin (seeds), std::end (seeds), 0);

        const auto publicText = publicKey.toString() + "\n";
        if (! KitFiles::writeChecked (publicFile, publicText.toRawUTF8(), publicText.getNumBytesAsUTF8())
            || ! writePrivateKey (privateFile, privateKey.toString()))
        {
            std::cerr << "cannot write the key files\n";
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
        juce::Array<juce::File> levels;
        if (const auto* profiles = manifest.getProperty ("profiles", {}).getArray())
            for (const auto& p : *profiles)
                for (int level = 1; level <= 7; ++level)
                    levels.add (blurFileFor (folder.getChildFile (p.getProperty ("art", {}).toString()), level));

        juce::StringArray paths;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        {
            const auto path = entry.getFile().getRelativePathFrom (folder).replaceCharacter ('\\', '/');
            if (path == "manifest.json" || path == "manifest.sig" || path.startsWithChar ('.')
                || path.contains ("/.") || levels.contains (entry.getFile()))
                continue;
            paths.add (path);
        }
        paths.sort (false);
        return paths;
    }

    bool writeArchive (const juce::File& out, const juce::MemoryBlock& manifest, const juce::String& signature,
                       const juce::File& folder, const juce::StringArray& paths)
    {
        juce::ZipFile::Builder zip;
        const auto now = juce::Time::getCurrentTime();
        zip.addEntry (new juce::MemoryInputStream (manifest, true), 9, "manifest.json", now);
        zip.addEntry (new juce::MemoryInputStream (signature.toRawUTF8(), signature.getNumBytesAsUTF8(), true), 9,
                      "manifest.sig", now);
        for (const auto& path : paths)
            zip.addFile (folder.getChildFile (path), 9, path);

        juce::FileOutputStream stream (out);
        if (! stream.openedOk() || ! zip.writeToStream (stream, nullptr))
            return false;
        stream.flush();
        return stream.getStatus().wasOk();
    }

    int pack (juce::StringArray args)
    {
        juce::String keyPath;
        if (! takeOption (args, "--key", keyPath) || keyPath.isEmpty() || args.size() != 2)
            return usage();

        const auto folder = fileArgument (args[0]);
        const auto output = fileArgument (args[1]);
        juce::MemoryBlock keyBytes;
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
        auto* object = manifest.getDynamicObject();
        if (object == nullptr)
        {
            std::cerr << "no readable manifest.json in " << folder.getFullPathName() << "\n";
            return Exit::failed;
        }

        const auto paths = kitFilesIn (folder, manifest);
        auto* files = new juce::DynamicObject();
        for (const auto& path : paths)
        {
            juce::MemoryBlock bytes;
            if (! folder.getChildFile (path).loadFileAsData (bytes))
            {
                std::cerr << "cannot read " << path << "\n";
                return Exit::failed;
            }
            files->setProperty (path, KitFiles::sha256Hex (bytes));
        }
        object->setProperty ("files", juce::var (files));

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
        const auto temp = output.getSiblingFile ("." + output.getFileName() + ".packing");
        temp.deleteFile();
        if (! writeArchive (temp, manifestBytes, signature, folder, paths))
        {
            temp.deleteFile();
            std::cerr << "cannot write " << output.getFullPathName() << "\n";
            return Exit::failed;
        }

        KitLibrary::InstallOutcome outcome;
        if (! juce::SharedResourcePointer<KitLibrary>()->checkArchive (temp, false, outcome))
        {
            temp.deleteFile();
            std::cerr << outcome.message << "\n";
            return Exit::failed;
        }

        if ((output.exists() && ! output.deleteFile()) || ! temp.moveFileTo (output))
        {
            temp.deleteFile();
            std::cerr << "cannot write " << output.getFullPathName() << "\n";
            return Exit::failed;
        }

        std::cout << "packed " << outcome.kitName << " " << outcome.version << " (" << paths.size()
                  << " files) into " << output.getFullPathName() << "\n";
        return Exit::ok;
    }

    //==============================================================================
    // A library pointed at the kit root of "--root DIR", or the default root.
    bool openLibrary (juce::StringArray& args, juce::SharedResourcePointer<KitLibrary>& library)
    {
        juce::String rootPath;
        if (! takeOption (args, "--root", rootPath))
            return false;
        if (rootPath.isNotEmpty())
            library->setRoot (fileArgument (rootPath));
        return true;
    }

    // What the tool calls a kit whose signature this build accepted.
    const char* kindOf (KitSignature::Trust trust)
    {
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
            std::cout << outcome.message << "\n";
            return Exit::failed;
        }
        std::cout << outcome.kitName << " " << outcome.version << " is " << kindOf (outcome.trust) << "\n";
        return Exit::ok;
    }

    int install (juce::StringArray args)
    {
        juce::SharedResourcePointer<KitLibrary> library;
        const auto reinstall = takeFlag (args, "--reinstall");
        if (! openLibrary (args, library) || args.size() != 1)
            return usage();

        const auto outcome = library->installNow (fileArgument (args[0]), reinstall);
        std::cout << outcome.message << "\n";
        return outcome.status == KitLibrary::InstallOutcome::Status::failed ? Exit::failed : Exit::ok;
    }

    int list (juce::StringArray args)
    {
        juce::SharedResourcePointer<KitLibrary> library;
        const bool defaultRoot = ! args.contains ("--root");
        if (! openLibrary (args, library) || ! args.isEmpty())
            return usage();

        // The user's own root holds the bundled kits, as the plug-in installs
        // them; a root that is not there yet holds no kits (and My profiles
        // beside it may have something to list).
        if (defaultRoot && library->installBundledKitsNow() > 0)
            library->rescan();
        const auto root = library->getRoot();
        if (root.exists() && ! root.isDirectory() && library->getProfileCount (MyProfiles::kitId) == 0)
        {
            std::cerr << "cannot list kits: " << root.getFullPathName() << " is not a folder\n";
            return Exit::failed;
        }

        std::cout << "kits in " << library->getRoot().getFullPathName() << "\n";
        for (const auto& kit : library->getKits())
        {
            if (kit.id == MyProfiles::kitId)
                std::cout << kit.id << "  " << kit.name << "  (" << kit.folder.getFullPathName() << ")\n";
            else
                std::cout << kit.id << "  " << kit.version << "  " << kit.name
                          << (kit.trust == KitSignature::Trust::development ? "  (a development kit)" : "") << "\n";
            for (const auto& p : kit.profiles)
                std::cout << "    " << p.id << "  " << p.name
                          << (p.description.isEmpty() ? juce::String() : "  (" + p.description + ")") << "\n";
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
        for (int i = 1; i < args.size() && ok; ++i)
            ok = DemoArt::writeCover (folder, args[i], i * 7919);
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
    return usage();
}
