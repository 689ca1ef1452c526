#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

// An audio file the tool writes. Everything that can be known before the
// work starts is checked first; the samples go to a temporary file beside
// OUT, which replaces OUT in one rename only once it is complete, so a
// failed or interrupted run leaves an existing OUT exactly as it was.
class OutputFile
{
public:
    enum class Depth
    {
        int16,   // TPDF-dithered from the float render
        int24,
        float32
    };

    // "16", "24" or "32f".
    static bool parseDepth (const juce::String& text, Depth& depth);

    // The format OUT's extension names (.wav, .flac, .aif, .aiff), or null.
    static std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& out);

    // True when IN and OUT are the same file, also through a link.
    static bool isSameFile (const juce::File& a, const juce::File& b);

    // Whether a command may replace `out` with a file it writes (audio or
    // not): its folder exists and may be written, it is no folder, no
    // special file and not read-only, and it is none of the inputs (also
    // through symbolic or hard links). On failure, reason completes
    // "cannot write OUT: ...".
    static bool checkReplaceable (const juce::File& out, const juce::Array<juce::File>& inputs, juce::String& reason);

    // Every output of a command checked before its work starts: each one is
    // replaceable, none is an input and no two are the same file. False after
    // printing "cannot write NAME: reason" for the first that is not.
    static bool checkAll (const juce::Array<juce::File>& outputs, const juce::Array<juce::File>& inputs,
                          const juce::StringArray& shownOutputs = {});

    // Whether OUT can be written with this rate, channel count and depth:
    // replaceable, and its format can hold the audio.
    static bool check (const juce::File& out, const juce::Array<juce::File>& inputs, double sampleRate, int numChannels,
                       Depth depth, juce::String& reason);

    explicit OutputFile (const juce::File& target);
    ~OutputFile(); // removes the temporary file unless it was committed

    // Creates the temporary file and its writer.
    bool open (double sampleRate, int numChannels, Depth depth, juce::String& reason);

    // Appends numSamples of every channel of block (dithered when the depth
    // is 16 bits; block itself is left as it was). Given `asRead`, it also
    // receives every channel's samples as a reader of the finished file will
    // decode them, bit for bit. The file's pages start on their way to the
    // disk as they are written, so the sync at commit has little left to do.
    bool write (const juce::AudioBuffer<float>& block, int numSamples, float* const* asRead = nullptr);

    // Finishes the temporary file, checks that it holds expectedLength
    // frames, and moves it over OUT.
    bool commit (juce::int64 expectedLength, juce::String& reason);

    // Removes every open temporary file when the tool is interrupted
    // (SIGINT, SIGTERM, SIGHUP), then ends the tool as the signal would.
    static void removeTemporariesOnSignal();

private:
    juce::File target;
    juce::File temporary;
    int signalSlot = -1;
    Depth depth = Depth::int24;
    int channels = 0;
    std::unique_ptr<juce::FileOutputStream> stream;
    std::unique_ptr<juce::AudioFormatWriter> writer; // writes to stream
    std::vector<int> sampleScratch;
    std::vector<int*> rowScratch;
    int writeBackFd = -1;              // the temporary file, for starting its write-back
    juce::int64 writeBackStart = 0;    // where the next write-back starts
    juce::uint32 ditherState = 0x9E3779B9u;
    bool committed = false;

    void discard();
    void closeWriteBack();
    void startWriteBack();

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};
