// solivan analyse / solivan match: the engine's main job on files, through
// the same processor a host runs (its file analysis, its processBlock).
#include "Commands.h"
#include "InputText.h"

#include "engine/PluginProcessor.h"
#include "engine/SourceFileReader.h"
#include "kits/KitFiles.h"

#include <cmath>
#include <filesystem>
#include <iomanip>
#include <system_error>

namespace
{
    using Processor = VellmoorAudioProcessor;

    constexpr int hostBlockSize = 512;
    constexpr double progressAfterSeconds = 10.0; // shorter files finish before progress would help
    constexpr float clampThresholdDb = 11.95f;
    constexpr juce::int64 analysisFrameSamples = 8192; // the shortest measurement; two seconds below 4096 Hz are less

    juce::File fileFromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // One line on stderr, "\r"-rewritten, only for long files.
    class Progress
    {
    public:
        Progress (const char* what, bool show) : label (what), enabled (show) {}

        void update (float fraction)
        {
            const auto percent = juce::jlimit (0, 100, (int) (fraction * 100.0f));
            if (! enabled || percent == last)
                return;
            last = percent;
            std::cerr << "\r" << label << " " << percent << "%" << std::flush;
        }

        void finish (bool complete)
        {
            if (complete)
                update (1.0f);
            if (enabled && last >= 0)
                std::cerr << "\n";
        }

    private:
        const char* label;
        bool enabled;
        int last = -1;
    };

    void setAmount (Processor& p, float amount)
    {
        auto* param = p.parameters.getParameter ("amount");
        param->setValueNotifyingHost (param->convertTo0to1 (amount));
    }

    // Prepares the processor for the file's rate and channels, so the
    // correction is solved and rendered exactly as a host at that rate would.
    void prepareFor (Processor& p, const juce::AudioFormatReader& reader)
    {
        if (reader.numChannels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            p.setBusesLayout (mono);
        }
        p.prepareToPlay (reader.sampleRate, hostBlockSize);
    }

    // Runs the processor's own file analysis and waits for it. False (with the
    // reason on stderr) when the file gives no result.
    bool analyse (Processor& p, const juce::File& file, const juce::String& shownName, juce::int64 length, bool longFile)
    {
        Progress progress ("analysing", longFile);
        p.analyseFile (file);
        while (p.analysing.load())
        {
            progress.update (p.analysisProgress.load());
            juce::Thread::sleep (20);
        }
        const bool ok = ! p.analysisFailed.load() && p.resultReady.load();
        progress.finish (ok);

        if (! ok)
        {
            const auto problem = SourceFileReader::check (file);
            if (problem != SourceFileReader::Problem::none)
            {
                std::cerr << "cannot analyse " << shownName << ": " << SourceFileReader::describe (problem) << "\n";
                return false;
            }
            std::cerr << "cannot analyse " << shownName << ": "
                      << (length < analysisFrameSamples ? "the file is shorter than one analysis frame (8192 samples)"
                                                        : "the file is silent (nothing to measure between 200 Hz and 4 kHz)")
                      << "\n";
            return false;
        }
        return true;
    }

    float rootMeanSquare (const float* values)
    {
        double sum = 0.0;
        for (int i = 0; i < Processor::numBands; ++i)
            sum += (double) values[i] * (double) values[i];
        return (float) std::sqrt (sum / Processor::numBands);
    }

    // The band a correction of AMOUNT 100 drives to the limit, or -1.
    int firstClampedBand (const Processor::BandReport& r)
    {
        for (size_t i = 0; i < (size_t) Processor::numBands; ++i)
            if (std::abs (r.gains.tone[i]) >= clampThresholdDb || std::abs (r.gains.width[i]) >= clampThresholdDb)
                return (int) i;
        return -1;
    }

    void printTable (const Processor& p)
    {
        const auto r = p.getBandReport();
        std::cout << "band       Hz  source dB  width  valid  target dB  tone req  width req  tone gain  width gain\n";
        for (size_t i = 0; i < (size_t) Processor::numBands; ++i)
        {
            std::cout << std::fixed << std::setw (4) << i << std::setw (9) << std::setprecision (1) << r.layout.hz[i]
                      << std::setprecision (2) << std::setw (11) << r.source.db[i] << std::setw (7) << r.source.width[i]
                      << std::setw (7) << (r.source.valid[i] ? "yes" : "no") << std::setw (11) << r.targetDb[i]
                      << std::setw (10) << r.requests.tone[i] << std::setw (11) << r.requests.width[i]
                      << std::setw (11) << r.gains.tone[i] << std::setw (12) << r.gains.width[i] << "\n";
        }

        const auto clamped = firstClampedBand (r);
        std::cout << std::setprecision (1) << "TONE " << rootMeanSquare (r.requests.tone.data()) << " dB, WIDTH "
                  << rootMeanSquare (r.requests.width.data()) << " dB at AMOUNT 100; CLAMP "
                  << (clamped < 0 ? juce::String ("off") : "on (band " + juce::String (clamped) + " reaches 12 dB)")
                  << "\n";
    }

    juce::String toJson (const Processor& p, const juce::File& file, double sampleRate)
    {
        const auto r = p.getBandReport();
        juce::Array<juce::var> bands;
        for (size_t i = 0; i < (size_t) Processor::numBands; ++i)
        {
            auto* band = new juce::DynamicObject();
            band->setProperty ("hz", r.layout.hz[i]);
            band->setProperty ("sourceDb", r.source.db[i]);
            band->setProperty ("sourceWidth", r.source.width[i]);
            band->setProperty ("valid", r.source.valid[i]);
            band->setProperty ("targetDb", r.targetDb[i]);
            band->setProperty ("toneRequest", r.requests.tone[i]);
            band->setProperty ("widthRequest", r.requests.width[i]);
            band->setProperty ("toneGain", r.gains.tone[i]);
            band->setProperty ("widthGain", r.gains.width[i]);
            bands.add (juce::var (band));
        }

        auto* root = new juce::DynamicObject();
        root->setProperty ("file", file.getFileName());
        root->setProperty ("sampleRate", sampleRate);
        root->setProperty ("profile", p.currentLabels.profileName);
        root->setProperty ("bands", bands);
        root->setProperty ("tone", rootMeanSquare (r.requests.tone.data()));
        root->setProperty ("width", rootMeanSquare (r.requests.width.data()));
        root->setProperty ("clamp", firstClampedBand (r) >= 0);
        return juce::JSON::toString (juce::var (root));
    }

    std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& file, const juce::String& shownName)
    {
        juce::String reason;
        auto reader = Processor::openSourceFile (file, reason);
        if (reader == nullptr)
            std::cerr << "cannot read " << shownName << ": " << reason << "\n";
        return reader;
    }

    bool isLong (const juce::AudioFormatReader& reader)
    {
        return (double) reader.lengthInSamples > progressAfterSeconds * reader.sampleRate;
    }

    std::unique_ptr<juce::AudioFormat> formatForOutput (const juce::File& out)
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

    bool isSameFile (const juce::File& a, const juce::File& b)
    {
        if (a == b)
            return true;
        std::error_code ec;
        const auto same = std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), ec);
        return ! ec && same;
    }

    // Renders the input through processBlock in host-sized blocks into a
    // temporary file beside OUT, checks what was written, then moves it over OUT.
    bool render (Processor& p, juce::AudioFormatReader& reader, const juce::File& out, const juce::String& shownOut)
    {
        auto format = formatForOutput (out);
        const auto channels = (int) reader.numChannels;
        juce::TemporaryFile temp (out);

        std::unique_ptr<juce::AudioFormatWriter> writer;
        {
            auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile());
            if (stream->openedOk())
            {
                writer.reset (format->createWriterFor (stream.get(), reader.sampleRate, (unsigned int) channels, 24, {}, 0));
                if (writer != nullptr)
                    stream.release();
            }
        }
        if (writer == nullptr)
        {
            std::cerr << "cannot write " << shownOut << ": the format cannot hold this rate or channel count, or the file cannot be created\n";
            return false;
        }

        Progress progress ("rendering", isLong (reader));
        juce::AudioBuffer<float> block (channels, hostBlockSize);
        juce::MidiBuffer midi;
        const auto length = reader.lengthInSamples;
        bool ok = true;
        for (juce::int64 position = 0; position < length && ok; position += hostBlockSize)
        {
            const auto count = (int) juce::jmin ((juce::int64) hostBlockSize, length - position);
            block.setSize (channels, count, false, false, true);
            ok = reader.read (block.getArrayOfWritePointers(), channels, position, count);

            // The processor has one mono or stereo bus; further channels pass unchanged.
            juce::AudioBuffer<float> bus (block.getArrayOfWritePointers(), juce::jmin (channels, 2), count);
            p.processBlock (bus, midi);

            ok = ok && writer->writeFromAudioSampleBuffer (block, 0, count);
            progress.update ((float) ((double) (position + count) / (double) length));
        }
        progress.finish (ok);
        writer.reset(); // finishes the file; whether it all arrived is checked below

        // The input gave out while rendering: nothing replaces OUT.
        if (const auto problem = SourceFileReader::problemOf (reader); problem != SourceFileReader::Problem::none)
        {
            std::cerr << "cannot write " << shownOut << ": " << SourceFileReader::describe (problem) << "\n";
            return false;
        }

        // What is on disk must be the whole render before it replaces OUT.
        if (ok)
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            std::unique_ptr<juce::AudioFormatReader> check (formats.createReaderFor (temp.getFile()));
            ok = check != nullptr && check->lengthInSamples == length && (int) check->numChannels == channels;
        }
        if (! ok || ! temp.overwriteTargetFileWithTemporary())
        {
            std::cerr << "cannot write " << shownOut << "\n";
            return false;
        }
        return true;
    }

    bool parseAmount (const juce::String& text, float& amount)
    {
        if (! text.containsOnly ("0123456789.") || text.isEmpty())
            return false;
        amount = text.getFloatValue();
        return amount >= 0.0f && amount <= 100.0f;
    }

    bool useProfile (Processor& p, const juce::String& path)
    {
        const auto file = fileFromArgument (path);
        juce::String text, error;
        if (! readInputText (file, KitFiles::maxKitFileBytes, text, error))
        {
            std::cerr << "cannot read profile " << path << ": " << error << "\n";
            return false;
        }

        Processor::ProfileData profile;
        if (! Processor::parseProfile (text, profile, error))
        {
            std::cerr << "cannot use profile " << path << ": " << error << "\n";
            return false;
        }

        Processor::ProfileLabels labels;
        labels.kitName = file.getFileNameWithoutExtension();
        labels.profileId = profile.id;
        labels.profileName = profile.name;
        labels.records = profile.records;
        if (! p.selectProfile (profile, labels, error))
        {
            std::cerr << "cannot use profile " << path << ": " << error << "\n";
            return false;
        }
        return true;
    }
}

int runAnalyseCommand (const juce::StringArray& args)
{
    const bool json = args.contains ("--json");
    auto rest = args;
    rest.removeString ("--json");
    if (rest.size() != 1)
    {
        printUsage (std::cerr);
        return Exit::usage;
    }

    const auto file = fileFromArgument (rest[0]);
    auto reader = openInput (file, rest[0]);
    if (reader == nullptr)
        return Exit::failed;

    Processor p;
    prepareFor (p, *reader);
    const auto sampleRate = reader->sampleRate;
    const auto longFile = isLong (*reader);
    const auto length = reader->lengthInSamples;
    reader.reset();

    if (! analyse (p, file, rest[0], length, longFile))
        return Exit::failed;

    if (json)
        std::cout << toJson (p, file, sampleRate) << "\n";
    else
        printTable (p);
    return Exit::ok;
}

int runMatchCommand (const juce::StringArray& args)
{
    juce::StringArray paths;
    float amount = 100.0f;
    juce::String profilePath;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--amount" && i + 1 < args.size())
        {
            if (! parseAmount (args[++i], amount))
            {
                std::cerr << "--amount takes a number from 0 to 100\n";
                return Exit::usage;
            }
        }
        else if (args[i] == "--profile" && i + 1 < args.size())
            profilePath = args[++i];
        else if (args[i].startsWith ("--"))
        {
            printUsage (std::cerr);
            return Exit::usage;
        }
        else
            paths.add (args[i]);
    }
    if (paths.size() != 2)
    {
        printUsage (std::cerr);
        return Exit::usage;
    }

    const auto in = fileFromArgument (paths[0]);
    const auto out = fileFromArgument (paths[1]);
    if (isSameFile (in, out))
    {
        std::cerr << "OUT must not be IN: " << paths[1] << " would overwrite " << paths[0] << "\n";
        return Exit::failed;
    }
    if (formatForOutput (out) == nullptr)
    {
        std::cerr << "cannot write " << paths[1] << ": OUT must end in .wav, .flac or .aiff\n";
        return Exit::failed;
    }

    auto reader = openInput (in, paths[0]);
    if (reader == nullptr)
        return Exit::failed;

    Processor p;
    if (profilePath.isNotEmpty() && ! useProfile (p, profilePath))
        return Exit::failed;

    setAmount (p, amount);
    prepareFor (p, *reader);
    if (! analyse (p, in, paths[0], reader->lengthInSamples, isLong (*reader)))
        return Exit::failed;

    if (! render (p, *reader, out, paths[1]))
        return Exit::failed;

    printTable (p);
    std::cout << std::setprecision (1) << "wrote " << paths[1] << " at AMOUNT " << amount << " with "
              << p.currentLabels.profileName << "; output level match " << p.outputGainDb.load() << " dB\n";
    return Exit::ok;
}
