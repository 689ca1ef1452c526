/*
 * Builds what the kit tests run on: keys read from the source tree, signed kits held in memory,
 * and ZIP archives written field by field. Tests edit a Kit's public members; its digests,
 * signature and entry list are computed from them on every call, so edits made before writing are
 * covered by the signature. The same entry list feeds an archive, an installed folder or a RawZip.
 * A static initializer moves HOME and the configuration folder to a private place, and it must run
 * before anything resolves a path through them.
 */
#include "KitTestSupport.h"
#include "../TestTimeouts.h"

#include "kits/KitFiles.h"
#include "kits/KitSignature.h"

#include <BinaryData.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

namespace
{
    // Kit tests must never touch the user's real folders: the library's
    // default root and every tool started by the tests resolve through HOME and
    // XDG_CONFIG_HOME, which point at a private folder for this process.
    const bool homeRedirected = []
    {
        // The temporary folder is looked up before HOME changes, and the random Uuid keeps test
        // processes that run side by side apart.
        const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("solivan-test-home-" + juce::Uuid().toString());
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        // atexit takes a plain function pointer, so the lambda can capture nothing and reads the
        // folder back from HOME. HOME must therefore keep this value until the process ends, as
        // the folder it names then is deleted with all its contents.
        std::atexit ([] { juce::File (std::getenv ("HOME")).deleteRecursively(); });
        return true;
    }();

    juce::String keyText (const char* name)
    {
        // A line break at the end of the key file is not part of the key, hence the trim. A file
        // that cannot be read gives an empty text.
        return juce::File (SOLIVAN_SOURCE_DIR).getChildFile ("tests/keys").getChildFile (name).loadFileAsString().trim();
    }

    // Both helpers write the low byte first, as ZIP fields need: 0x04034b50 becomes the bytes 50
    // 4b 03 04. The casts keep the bit pattern of values above the signed range.
    void putInt (juce::MemoryOutputStream& out, juce::uint32 v) { out.writeInt ((int) v); }
    void putShort (juce::MemoryOutputStream& out, int v) { out.writeShort ((short) v); }

    // The checksum of the ZIP format, computed bit by bit: it starts from all ones and is inverted
    // at the end. Empty data gives 0, since ~0xffffffff is 0.
    juce::uint32 crc32 (const juce::MemoryBlock& data)
    {
        juce::uint32 crc = 0xffffffffu;
        const auto* p = static_cast<const juce::uint8*> (data.getData());
        for (size_t i = 0; i < data.getSize(); ++i)
        {
            crc ^= p[i];
            // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the mask
            // applies the polynomial only to a set bit.
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }
}

namespace KitTest
{
    TempFolder::TempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("solivan-kit-test-" + juce::Uuid().toString()))
    {
        // The flag is still false while static objects of other files that are initialised earlier
        // run. A TempFolder made there stops a debug build here.
        jassert (homeRedirected);
        folder.createDirectory();
    }

    TempFolder::~TempFolder()
    {
        folder.deleteRecursively();
    }

    juce::RSAKey testPrivateKey() { return juce::RSAKey (keyText ("test.private")); }
    juce::RSAKey testPublicKey() { return juce::RSAKey (keyText ("test.public")); }

    juce::RSAKey devPrivateKey()
    {
        return juce::RSAKey (juce::File (SOLIVAN_SOURCE_DIR).getChildFile ("keys/dev.private").loadFileAsString().trim());
    }

    juce::String builtInProfileText()
    {
        // getNamedResource fills in the length in bytes, and passing it on keeps fromUTF8 from
        // searching for a terminator.
        int size = 0;
        const auto* data = BinaryData::getNamedResource ("profile_70s_soul_json", size);
        return juce::String::fromUTF8 (data, size);
    }

    juce::String profileText (const juce::String& id, const juce::String& name)
    {
        // The var holds its object by reference count, so setting a property through the pointer
        // changes the tree that is printed below. Everything but the id and the name stays as it
        // is in the built-in profile.
        auto json = juce::JSON::parse (builtInProfileText());
        json.getDynamicObject()->setProperty ("id", id);
        json.getDynamicObject()->setProperty ("name", name);
        return juce::JSON::toString (json);
    }

    juce::String otherBandsProfileText()
    {
        auto json = juce::JSON::parse (builtInProfileText());
        // The var returned by getProperty shares its array with json, so the pointer stays valid
        // after that temporary is gone, and set edits the tree itself.
        auto* bits = json.getProperty ("bandHzBits", {}).getArray();
        // Index 27 is the last of 28 bands. The integer is the bit pattern of the frequency, so
        // adding 1 moves it by the smallest possible step.
        bits->set (27, (juce::int64) bits->getReference (27) + 1);
        return juce::JSON::toString (json);
    }

    juce::MemoryBlock jpegBytes (int width, int height, juce::Colour colour)
    {
        // The pixels start out uninitialised, which is fine because clear fills the whole image.
        juce::Image image (juce::Image::RGB, width, height, false);
        image.clear (image.getBounds(), colour);
        juce::MemoryOutputStream out;
        juce::JPEGImageFormat jpeg;
        jpeg.setQuality (0.9f);
        jpeg.writeImageToStream (image, out);
        return out.getMemoryBlock();
    }

    juce::MemoryBlock textBytes (const juce::String& text)
    {
        // The byte count leaves out the terminating null, which would otherwise be hashed and
        // signed as part of the text.
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    juce::StringArray treeOf (const juce::File& root)
    {
        juce::StringArray paths;
        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
            paths.add (entry.getFile().getRelativePathFrom (root));
        // Directory iteration has no fixed order; sorting, with case respected, lets two trees be
        // compared as lists.
        paths.sort (false);
        return paths;
    }

    //==============================================================================
    Kit Kit::make (const juce::String& id, const juce::String& name, const juce::String& version, int profiles)
    {
        // Encoded once per process and shared by all profiles of all kits. The size matters: the
        // pack test in KitToolTest.cpp gets its refusal from a cover just one pixel narrower.
        static const auto cover = jpegBytes (1256, 672, juce::Colour (0xff336699));

        Kit kit;
        // The object is reference-counted and gets its owner when it is wrapped in a var, here at
        // the end of the method. The same holds for each profile object below.
        auto* m = new juce::DynamicObject();
        m->setProperty ("format", 1);
        m->setProperty ("id", id);
        m->setProperty ("name", name);
        m->setProperty ("version", version);

        juce::Array<juce::var> list;
        // Ids count from 1: with two profiles the kit holds p1 and p2, whose records are 11 and
        // 12. The id and name are written into the profile's own JSON too, so that it agrees with
        // the manifest.
        for (int i = 1; i <= profiles; ++i)
        {
            const auto pid = "p" + juce::String (i);
            auto* p = new juce::DynamicObject();
            p->setProperty ("id", pid);
            p->setProperty ("name", "Profile " + juce::String (i));
            p->setProperty ("data", "profiles/" + pid + ".json");
            p->setProperty ("art", "art/" + pid + ".jpg");
            p->setProperty ("bands", 28);
            p->setProperty ("records", 10 + i);
            list.add (juce::var (p));
            kit.files["profiles/" + pid + ".json"] = textBytes (profileText (pid, "Profile " + juce::String (i)));
            kit.files["art/" + pid + ".jpg"] = cover;
        }
        m->setProperty ("profiles", list);
        kit.manifest = juce::var (m);
        return kit;
    }

    juce::var& Kit::profile (int index)
    {
        // The index counts from 0, so profile (0) is p1, and it must lie within the list. The
        // reference points into the array the manifest holds, so a change through it reaches the
        // next manifestBytes.
        return manifest.getProperty ("profiles", {}).getArray()->getReference (index);
    }

    juce::MemoryBlock Kit::manifestBytes() const
    {
        // A plain copy of a var would share the object, and the digests added below would then
        // stay in the manifest. Later calls would find "files" present and miss any change to the
        // file bytes.
        auto copy = manifest.clone();
        if (! copy.hasProperty ("files"))
        {
            auto* listed = new juce::DynamicObject();
            for (const auto& [path, bytes] : files)
                listed->setProperty (path, KitFiles::sha256Hex (bytes));
            copy.getDynamicObject()->setProperty ("files", juce::var (listed));
        }
        return textBytes (juce::JSON::toString (copy));
    }

    juce::String Kit::signature() const
    {
        if (signatureOverride.isNotEmpty())
            return signatureOverride;
        // This builds the manifest text a second time, apart from the one stored as manifest.json.
        // The signature fits only because both come out byte for byte the same: the map yields its
        // paths in a fixed order.
        return KitSignature::sign (manifestBytes(), signingKey.isValid() ? signingKey : testPrivateKey());
    }

    std::vector<std::pair<juce::String, juce::MemoryBlock>> Kit::entries() const
    {
        std::vector<std::pair<juce::String, juce::MemoryBlock>> all;
        all.emplace_back ("manifest.json", manifestBytes());
        if (sign)
            all.emplace_back ("manifest.sig", textBytes (signature()));
        // The digests come from files and not from this list, so a path in leaveOut is still named
        // in the manifest. Extra entries are not checked for names already in use, so a test can
        // add a duplicate.
        for (const auto& [path, bytes] : files)
            if (! leaveOut.contains (path))
                all.emplace_back (path, bytes);
        for (const auto& e : extraEntries)
            all.push_back (e);
        return all;
    }

    juce::File Kit::writeArchive (const juce::File& file) const
    {
        juce::ZipFile::Builder zip;
        // The builder owns each stream and reads it only in writeToStream, when the entry list is
        // gone. The true makes the stream keep its own copy of the bytes.
        for (const auto& [name, bytes] : entries())
            zip.addEntry (new juce::MemoryInputStream (bytes, true), 6, name, juce::Time::getCurrentTime());

        // A FileOutputStream continues at the end of an existing file, so an old archive must go
        // first. The stream writes out its buffer when it is destroyed on return, so the caller
        // finds a complete file.
        file.deleteFile();
        juce::FileOutputStream out (file);
        zip.writeToStream (out, nullptr);
        return file;
    }

    juce::File Kit::writeFolder (const juce::File& root, const juce::String& folderName) const
    {
        const auto folder = root.getChildFile (folderName);
        folder.createDirectory();
        for (const auto& [name, bytes] : entries())
        {
            const auto file = folder.getChildFile (name);
            // Names such as art/p1.jpg need their folder first. A target folder that already
            // exists is not emptied, and of two entries with one name the later wins.
            file.getParentDirectory().createDirectory();
            file.replaceWithData (bytes.getData(), bytes.getSize());
        }
        return folder;
    }

    //==============================================================================
    void RawZip::addStored (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        // The bytes are copied by construction: juce::MemoryBlock's copy
        // assignment hands memcpy a null pointer when the block is empty, as a
        // directory entry's is.
        Entry e { name, bytes };
        e.realSize = (juce::int64) bytes.getSize();
        entries.push_back (std::move (e));
    }

    void RawZip::addDeflated (const juce::String& name, const juce::MemoryBlock& bytes, juce::int64 declaredSize)
    {
        Entry e;
        e.name = name;
        e.data = deflate (bytes);
        e.deflated = true;
        e.realSize = (juce::int64) bytes.getSize();
        e.declaredSize = declaredSize;
        entries.push_back (std::move (e));
    }

    void RawZip::addKit (const Kit& kit)
    {
        for (const auto& [name, bytes] : kit.entries())
            addStored (name, bytes);
    }

    juce::File RawZip::write (const juce::File& file) const
    {
        juce::MemoryOutputStream out;
        juce::MemoryOutputStream directory;
        for (const auto& e : entries)
        {
            // Taken before the local header is written, because the central record must point at
            // the start of that header.
            const auto offset = (juce::uint32) out.getPosition();
            const auto name = e.rawName.isEmpty() ? textBytes (e.name) : e.rawName;
            // A declared size of 0 or more is written as given, true or not: 1000 real bytes
            // declared as 5 are listed as 5, while -1 lists them as 1000.
            const auto declared = (juce::uint32) (e.declaredSize >= 0 ? e.declaredSize : e.realSize);
            // For a deflated entry data holds compressed bytes, while the ZIP checksum is defined
            // over the uncompressed ones, so the field is written as 0.
            const auto crc = e.deflated ? 0u : crc32 (e.data);
            const auto method = e.deflated ? 8 : 0;

            // The local header always carries the plain 32-bit sizes; the zip64 values appear in
            // the central record only. The date 0x21 is month 1 and day 1 of year 0, which in ZIP
            // is 1 January 1980.
            putInt (out, 0x04034b50);
            putShort (out, 20);
            putShort (out, 0);
            putShort (out, method);
            putShort (out, 0);
            putShort (out, 0x21);
            putInt (out, crc);
            putInt (out, (juce::uint32) e.data.getSize());
            putInt (out, declared);
            putShort (out, (int) name.getSize());
            putShort (out, 0);
            out.write (name.getData(), name.getSize());
            out.write (e.data.getData(), e.data.getSize());

            putInt (directory, 0x02014b50);
            // The upper byte 3 marks the entry as made on Unix. A reader then takes the upper half
            // of the attributes below as the file mode, where 0xA1FF is octal 120777, a symbolic
            // link.
            putShort (directory, e.symlink ? 0x0314 : 0x0014);
            putShort (directory, 20);
            putShort (directory, 0);
            putShort (directory, method);
            putShort (directory, 0);
            putShort (directory, 0x21);
            // The zip64 extra field lists the saturated fields only, in this order.
            juce::MemoryOutputStream extra;
            for (const auto& field : { e.zip64Uncompressed, e.zip64Compressed, e.zip64Offset })
                if (field.has_value())
                    extra.writeInt64 ((juce::int64) *field);
            const auto saturated = [] (const std::optional<juce::uint64>& field, juce::uint32 value)
            { return field.has_value() ? 0xffffffffu : value; };

            putInt (directory, crc);
            putInt (directory, saturated (e.zip64Compressed, (juce::uint32) e.data.getSize()));
            putInt (directory, saturated (e.zip64Uncompressed, declared));
            putShort (directory, (int) name.getSize());
            // The length includes 4 bytes for the field's tag and size: two saturated fields give
            // 2 * 8 + 4 = 20. Without any, no extra field is written.
            putShort (directory, extra.getDataSize() > 0 ? (int) extra.getDataSize() + 4 : 0);
            putShort (directory, 0);
            putShort (directory, 0);
            putShort (directory, 0);
            putInt (directory, e.symlink ? 0xA1FF0000u : 0u);
            putInt (directory, saturated (e.zip64Offset, offset));
            directory.write (name.getData(), name.getSize());
            if (extra.getDataSize() > 0)
            {
                putShort (directory, 1);
                putShort (directory, (int) extra.getDataSize());
                directory.write (extra.getData(), extra.getDataSize());
            }
        }

        // The central records are gathered in a stream of their own because they must follow all
        // local entries. Their offset is known only now.
        const auto directoryOffset = (juce::uint32) out.getPosition();
        out.write (directory.getData(), directory.getDataSize());
        putInt (out, 0x06054b50);
        putShort (out, 0);
        putShort (out, 0);
        // The format wants the count twice, for this disk and in total. Both are 16-bit fields, so
        // they hold at most 65535 entries.
        putShort (out, (int) entries.size());
        putShort (out, (int) entries.size());
        putInt (out, (juce::uint32) directory.getDataSize());
        putInt (out, directoryOffset);
        putShort (out, 0);

        file.replaceWithData (out.getData(), out.getDataSize());
        return file;
    }

    juce::MemoryBlock deflate (const juce::MemoryBlock& bytes)
    {
        juce::MemoryOutputStream out;
        {
            // ZIP entries hold raw deflate data without the zlib header, hence windowBitsRaw. The
            // flush ends the compressed stream, and the inner scope closes the compressor before
            // out is read.
            juce::GZIPCompressorOutputStream zip (out, 6, juce::GZIPCompressorOutputStream::windowBitsRaw);
            zip.write (bytes.getData(), bytes.getSize());
            zip.flush();
        }
        return out.getMemoryBlock();
    }

    juce::MemoryBlock deflatedZeros (juce::int64 size)
    {
        const juce::MemoryBlock chunk (1 << 20, true);
        juce::MemoryOutputStream out;
        {
            juce::GZIPCompressorOutputStream zip (out, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
            // The last round writes only what is left: for 1572864 bytes the rounds are 1048576
            // and 524288. Memory use stays at one chunk plus the compressed output.
            for (juce::int64 written = 0; written < size; written += (juce::int64) chunk.getSize())
                zip.write (chunk.getData(), (size_t) juce::jmin ((juce::int64) chunk.getSize(), size - written));
            zip.flush();
        }
        return out.getMemoryBlock();
    }

    bool waitFor (const std::function<bool()>& done, int timeoutMs)
    {
        // The predicate is asked before the clock, so it runs at least once and a condition that
        // already holds returns at once. Call this on the message thread, since it dispatches the
        // pending messages in slices of 10 ms.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) TestTimeouts::scaled (timeoutMs);
        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        return true;
    }
}
