#include "OutputFile.h"
#include "JobOutput.h"
#include "engine/FileReplacement.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace
{
    int bitsOf (OutputFile::Depth depth)
    {
        switch (depth)
        {
            case OutputFile::Depth::int16: return 16;
            case OutputFile::Depth::int24: return 24;
            case OutputFile::Depth::float32: return 32;
        }
        return 24;
    }

    juce::String depthName (OutputFile::Depth depth)
    {
        return depth == OutputFile::Depth::float32 ? "32-bit float" : juce::String (bitsOf (depth)) + "-bit";
    }

    // JUCE writes 32-bit WAV as float; its AIFF and FLAC writers have no
    // float samples, so 32 bits there would be integers, not what was asked.
    bool formatHoldsDepth (const juce::File& out, OutputFile::Depth depth)
    {
        if (depth != OutputFile::Depth::float32)
            return true;
        const auto ext = out.getFileExtension().toLowerCase();
        return ext == ".wav" || ext == ".wave";
    }

    struct stat statOf (const juce::File& f, bool& exists)
    {
        struct stat st {};
        exists = ::stat (f.getFullPathName().toRawUTF8(), &st) == 0;
        return st;
    }

    // Writable for this user, and not marked read-only for everybody: root
    // may write anywhere, yet a file or folder its owner made read-only is
    // kept as it is.
    bool mayWrite (const juce::File& f, const struct stat& st)
    {
        return (st.st_mode & 0222) != 0 && ::access (f.getFullPathName().toRawUTF8(), W_OK) == 0;
    }

    //==============================================================================
    // Paths of the temporary files being written, for the signal handler. A
    // handler may only use async-signal-safe calls, so the paths are plain
    // character arrays claimed through atomics.
    constexpr int maxSlots = 64; // one per file a batch writes at once
    constexpr size_t maxPath = 4096;
    char slotPaths[maxSlots][maxPath];
    std::atomic<bool> slotUsed[maxSlots];

    int claimSlot (const juce::File& file)
    {
        const auto path = file.getFullPathName().toStdString();
        if (path.size() >= maxPath)
            return -1;
        for (int i = 0; i < maxSlots; ++i)
        {
            bool expected = false;
            if (slotUsed[i].load() || ! slotUsed[i].compare_exchange_strong (expected, true))
                continue;
            std::memcpy (slotPaths[i], path.c_str(), path.size() + 1);
            return i;
        }
        return -1;
    }

    void releaseSlot (int slot)
    {
        if (slot >= 0)
            slotUsed[slot].store (false);
    }

    extern "C" void removeTemporariesAndExit (int signalNumber)
    {
        for (int i = 0; i < maxSlots; ++i)
            if (slotUsed[i].load())
                ::unlink (slotPaths[i]);
        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }

    // A temporary name beside OUT (within the name limit, as every file
    // replacement's), created exclusively so that two runs never share one.
    juce::File createTemporaryBeside (const juce::File& target)
    {
        juce::Random random;
        for (int attempt = 0; attempt < 16; ++attempt)
        {
            const auto name = FileReplacement::temporaryNameFor (target.getFileName(), (juce::uint32) random.nextInt());
            const auto file = target.getSiblingFile (name);
            const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
            if (fd >= 0)
            {
                ::close (fd);
                return file;
            }
            if (errno != EEXIST)
                break;
        }
        return {};
    }

    // Lets the writer own a stream while the file stream stays ours: the
    // writer deletes what it was given, and its destructor would hide a
    // failed final flush of the file.
    class ForwardingStream : public juce::OutputStream
    {
    public:
        explicit ForwardingStream (juce::OutputStream& t) : target (t) {}
        void flush() override { target.flush(); }
        bool setPosition (juce::int64 position) override { return target.setPosition (position); }
        juce::int64 getPosition() override { return target.getPosition(); }
        bool write (const void* data, size_t size) override { return target.write (data, size); }

    private:
        juce::OutputStream& target;
    };

    // Pages are handed to the disk in steps of this many bytes while the
    // render goes on; a step starts a little before the last one ended, since
    // the file stream may still have held those bytes then.
    constexpr juce::int64 writeBackStep = 8 << 20;
    constexpr juce::int64 writeBackOverlap = 1 << 16;

    // As JUCE's writers turn floats into the left-justified 32-bit integers
    // they store, so the file holds what writing the floats would give.
    int toFixed (float sample)
    {
        const double s = sample;
        if (s <= -1.0)
            return std::numeric_limits<int>::min();
        if (s >= 1.0)
            return std::numeric_limits<int>::max();
        return juce::roundToInt (std::numeric_limits<int>::max() * s);
    }

    // A small, fast generator for the dither; quality beyond white noise is
    // not needed there.
    float nextUniform (juce::uint32& state)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (float) (state >> 8) * (1.0f / 16777216.0f);
    }
}

//==============================================================================
bool OutputFile::parseDepth (const juce::String& text, Depth& depth)
{
    if (text == "16")
        depth = Depth::int16;
    else if (text == "24")
        depth = Depth::int24;
    else if (text == "32f")
        depth = Depth::float32;
    else
        return false;
    return true;
}

std::unique_ptr<juce::AudioFormat> OutputFile::formatFor (const juce::File& out)
{
    const auto ext = out.getFileExtension().toLowerCase();
    if (ext == ".wav" || ext == ".wave")
        return std::make_unique<juce::WavAudioFormat>();
    if (ext == ".flac")
        return std::make_unique<juce::FlacAudioFormat>();
    if (ext == ".aif" || ext == ".aiff")
        return std::make_unique<juce::AiffAudioFormat>();
    return nullptr;
}

bool OutputFile::isSameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    std::error_code ec;
    const auto same = std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), ec);
    return ! ec && same;
}

bool OutputFile::checkReplaceable (const juce::File& out, const juce::Array<juce::File>& inputs, juce::String& reason)
{
    const auto folder = out.getParentDirectory();
    bool folderExists = false;
    const auto folderStat = statOf (folder, folderExists);
    if (! folderExists)
    {
        reason = "its folder does not exist";
        return false;
    }
    if (! S_ISDIR (folderStat.st_mode))
    {
        reason = folder.getFullPathName() + " is not a folder";
        return false;
    }
    for (const auto& input : inputs)
        if (isSameFile (input, out))
        {
            reason = "it would overwrite " + input.getFileName() + ", which this command reads";
            return false;
        }

    bool outExists = false;
    const auto outStat = statOf (out, outExists);
    if (outExists && S_ISDIR (outStat.st_mode))
    {
        reason = "a folder of that name is in the way";
        return false;
    }
    if (outExists && ! S_ISREG (outStat.st_mode))
    {
        reason = "it exists and is not an ordinary file";
        return false;
    }
    if (outExists && ! mayWrite (out, outStat))
    {
        reason = "the file is read-only";
        return false;
    }
    if (! mayWrite (folder, folderStat))
    {
        reason = "the folder " + folder.getFullPathName() + " is not writable";
        return false;
    }
    return true;
}

bool OutputFile::checkAll (const juce::Array<juce::File>& outputs, const juce::Array<juce::File>& inputs,
                           const juce::StringArray& shownOutputs)
{
    for (int i = 0; i < outputs.size(); ++i)
    {
        const auto shown = shownOutputs[i].isNotEmpty() ? shownOutputs[i] : outputs[i].getFullPathName();
        juce::String reason;
        for (int j = 0; j < i && reason.isEmpty(); ++j)
            if (isSameFile (outputs[i], outputs[j]))
                reason = "it is also written as " + (shownOutputs[j].isNotEmpty() ? shownOutputs[j] : outputs[j].getFullPathName());
        if (reason.isNotEmpty() || ! checkReplaceable (outputs[i], inputs, reason))
        {
            JobOutput::err() << "cannot write " << shown << ": " << reason << "\n";
            return false;
        }
    }
    return true;
}

bool OutputFile::check (const juce::File& out, const juce::Array<juce::File>& inputs, double sampleRate, int numChannels,
                        Depth d, juce::String& reason)
{
    if (! checkReplaceable (out, inputs, reason))
        return false;

    auto format = formatFor (out);
    if (format == nullptr)
    {
        reason = "OUT must end in .wav, .flac or .aiff";
        return false;
    }

    const auto formatName = out.getFileExtension().toLowerCase().substring (1).toUpperCase();
    if (! formatHoldsDepth (out, d))
    {
        reason = formatName + " cannot hold " + depthName (d) + " samples";
        return false;
    }

    // The format's own writer decides what it can hold; a writer on a
    // memory stream costs nothing and touches no file.
    auto probe = std::make_unique<juce::MemoryOutputStream>();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (probe.get(), sampleRate, (unsigned int) numChannels, bitsOf (d), {}, 0));
    if (writer == nullptr)
    {
        reason = formatName + " cannot hold " + juce::String (numChannels) + " channels at "
                 + juce::String (sampleRate, 0) + " Hz in " + depthName (d);
        return false;
    }
    probe.release();
    return true;
}

//==============================================================================
OutputFile::OutputFile (const juce::File& t) : target (t) {}

OutputFile::~OutputFile()
{
    if (! committed)
        discard();
}

void OutputFile::closeWriteBack()
{
    if (writeBackFd >= 0)
        ::close (writeBackFd);
    writeBackFd = -1;
}

void OutputFile::startWriteBack()
{
#ifdef __linux__
    const auto written = stream->getPosition();
    if (writeBackFd < 0 || written - writeBackStart < writeBackStep)
        return;
    // Starts the write-out of the dirty pages and returns; the sync at commit
    // waits for them.
    ::sync_file_range (writeBackFd, writeBackStart, written - writeBackStart, SYNC_FILE_RANGE_WRITE);
    writeBackStart = juce::jmax ((juce::int64) 0, written - writeBackOverlap);
#endif
}

void OutputFile::discard()
{
    closeWriteBack();
    writer.reset();
    stream.reset();
    if (temporary != juce::File())
        temporary.deleteFile();
    releaseSlot (signalSlot);
    signalSlot = -1;
    temporary = juce::File();
}

bool OutputFile::open (double sampleRate, int numChannels, Depth d, juce::String& reason)
{
    depth = d;
    channels = numChannels;
    auto format = formatFor (target);
    if (format == nullptr)
    {
        reason = "OUT must end in .wav, .flac or .aiff";
        return false;
    }

    temporary = createTemporaryBeside (target);
    if (temporary == juce::File())
    {
        reason = "cannot create a file in " + target.getParentDirectory().getFullPathName();
        return false;
    }
    signalSlot = claimSlot (temporary);

    stream = std::make_unique<juce::FileOutputStream> (temporary);
    if (! stream->openedOk())
    {
        reason = "cannot create a file in " + target.getParentDirectory().getFullPathName();
        discard();
        return false;
    }
    auto forwarding = std::make_unique<ForwardingStream> (*stream);
    writer.reset (format->createWriterFor (forwarding.get(), sampleRate, (unsigned int) numChannels, bitsOf (d), {}, 0));
    if (writer == nullptr)
    {
        reason = "the format cannot hold this audio";
        discard();
        return false;
    }
    forwarding.release();
    writeBackFd = ::open (temporary.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    writeBackStart = 0;
    return true;
}

bool OutputFile::write (const juce::AudioBuffer<float>& block, int numSamples, float* const* asRead)
{
    if (writer == nullptr)
        return false;

    if (depth == Depth::float32)
    {
        if (! writer->writeFromAudioSampleBuffer (block, 0, numSamples))
            return false;
        if (asRead != nullptr)
            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::copy (asRead[c], block.getReadPointer (c), numSamples);
        startWriteBack();
        return true;
    }

    // The samples are turned into the writers' left-justified 32-bit
    // integers here, so what the file holds is known. 24 bits: the top bits
    // of JUCE's own conversion. 16 bits: a TPDF dither of one step peak (the
    // sum of two uniform values decorrelates the rounding error from the
    // signal), rounded once.
    sampleScratch.resize ((size_t) channels * (size_t) numSamples);
    rowScratch.assign ((size_t) channels + 1, nullptr); // null-terminated, as the writers expect
    auto* rows = rowScratch.data();
    for (int c = 0; c < channels; ++c)
    {
        const auto* in = block.getReadPointer (c);
        auto* out = sampleScratch.data() + (size_t) c * (size_t) numSamples;
        rows[c] = out;
        if (depth == Depth::int24)
            for (int i = 0; i < numSamples; ++i)
                out[i] = (int) ((unsigned) toFixed (in[i]) & 0xffffff00u);
        else
            for (int i = 0; i < numSamples; ++i)
            {
                const auto d = nextUniform (ditherState) + nextUniform (ditherState) - 1.0f;
                const auto k = juce::jlimit (-32768, 32767, juce::roundToInt (in[i] * 32768.0f + d));
                out[i] = k * 65536;
            }
    }
    if (! writer->write (const_cast<const int**> (rows), numSamples))
        return false;

    // What a reader gives for those integers (JUCE's readers of every format
    // scale the left-justified value the same way).
    if (asRead != nullptr)
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::convertFixedToFloat (asRead[c], rows[c], 1.0f / (float) 0x7fffffff, numSamples);
    startWriteBack();
    return true;
}

bool OutputFile::commit (juce::int64 expectedLength, juce::String& reason)
{
    if (writer == nullptr)
    {
        reason = "nothing was written";
        return false;
    }

    // Finishing the writer writes the header; then the file itself is
    // flushed (JUCE's flush also syncs it) and its status checked, which no
    // destructor would report.
    closeWriteBack();
    writer.reset();
    stream->flush();
    bool ok = stream->getStatus().wasOk();
    stream.reset();

    if (ok)
    {
        auto format = formatFor (target);
        std::unique_ptr<juce::AudioFormatReader> check (
            format->createReaderFor (new juce::FileInputStream (temporary), true));
        ok = check != nullptr && check->lengthInSamples == expectedLength && (int) check->numChannels == channels;
    }
    if (! ok || ! FileReplacement::syncToDisk (temporary))
    {
        reason = "the file could not be written completely (is the disk full?)";
        discard();
        return false;
    }

    // A replaced OUT keeps its permissions.
    bool outExists = false;
    const auto outStat = statOf (target, outExists);
    if (outExists)
        ::chmod (temporary.getFullPathName().toRawUTF8(), outStat.st_mode & 07777);

    if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        reason = "cannot replace it: " + juce::String (std::strerror (errno));
        discard();
        return false;
    }

    committed = true;
    releaseSlot (signalSlot);
    signalSlot = -1;
    return true;
}

void OutputFile::removeTemporariesOnSignal()
{
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndExit;
    sigemptyset (&action.sa_mask);
    for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
        ::sigaction (signalNumber, &action, nullptr);
}
