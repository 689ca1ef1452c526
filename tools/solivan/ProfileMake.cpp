// solivan profile make: a profile from reference tracks of the sound a kit
// maker wants, measured by the engine's own band analysis so that matching
// a track against it compares like with like.
#include "CommandLine.h"
#include "Commands.h"

#include "engine/PluginProcessor.h"
#include "kits/KitFiles.h"
#include "kits/KitLibrary.h"

#include <cmath>
#include <algorithm>
#include <cstring>

namespace
{
    using Processor = VellmoorAudioProcessor;
    constexpr int numBands = Processor::numBands;
    constexpr float minimumWidth = 0.01f; // as the solver floors a width

    juce::File fileFromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // One reference as the analysis measured it: levels relative to the
    // reference's own mean between 200 Hz and 4 kHz, so loud and quiet
    // references count alike.
    struct Measurement
    {
        float levelDb[numBands] {};
        float width[numBands] {};
        bool valid[numBands] {};
    };

    bool measure (const juce::String& path, Measurement& m)
    {
        const auto file = fileFromArgument (path);
        if (! file.existsAsFile())
        {
            std::cerr << "cannot read " << path << ": no such file\n";
            return false;
        }
        double rate = 0.0;
        {
            juce::String reason;
            const auto reader = Processor::openSourceFile (file, reason);
            if (reader == nullptr)
            {
                std::cerr << "cannot read " << path << ": " << reason << "\n";
                return false;
            }
            rate = reader->sampleRate;
        }

        Processor p;
        p.prepareToPlay (rate, 512);
        p.performAnalysis (file); // on this thread: the tool has nothing else to do meanwhile
        if (p.sourceState.load() != SourceState::ready)
        {
            std::cerr << "cannot analyse " << path
                      << ": it is shorter than two seconds or silent between 200 Hz and 4 kHz\n";
            return false;
        }
        const auto report = p.getBandReport();
        for (size_t b = 0; b < (size_t) numBands; ++b)
        {
            m.levelDb[b] = report.source.db[b];
            m.width[b] = report.source.width[b];
            m.valid[b] = report.source.valid[b];
        }
        return true;
    }

    // Each band is the mean over the references that measured it, levels in
    // dB and widths as dB ratios (so a doubled and a halved width average to
    // the same width). A band no reference measured (above every
    // reference's Nyquist frequency, say) takes the nearest measured band.
    bool combine (const std::vector<Measurement>& all, const float* bandHz, Processor::ProfileData& profile)
    {
        bool measured[numBands] {};
        for (int b = 0; b < numBands; ++b)
        {
            double level = 0.0, widthDb = 0.0;
            int count = 0;
            for (const auto& m : all)
                if (m.valid[b])
                {
                    level += m.levelDb[b];
                    widthDb += 20.0 * std::log10 (std::max (m.width[b], minimumWidth));
                    ++count;
                }
            measured[b] = count > 0;
            if (measured[b])
            {
                profile.targetDb[b] = (float) (level / count);
                profile.targetWidth[b] = (float) std::pow (10.0, widthDb / count / 20.0);
            }
        }

        for (int b = 0; b < numBands; ++b)
        {
            if (measured[b])
                continue;
            int nearest = -1;
            for (int d = 1; d < numBands && nearest < 0; ++d)
            {
                if (b - d >= 0 && measured[b - d])
                    nearest = b - d;
                else if (b + d < numBands && measured[b + d])
                    nearest = b + d;
            }
            if (nearest < 0)
                return false;
            profile.targetDb[b] = profile.targetDb[nearest];
            profile.targetWidth[b] = profile.targetWidth[nearest];
            std::cerr << "note: no reference has sound at " << juce::String (bandHz[b], 0) << " Hz; that band takes "
                      << juce::String (bandHz[nearest], 0) << " Hz's target\n";
        }
        return true;
    }

    juce::int64 bitsOf (float value)
    {
        juce::uint32 bits = 0;
        std::memcpy (&bits, &value, sizeof bits);
        return (juce::int64) bits;
    }

    // Both forms of an array, as the profile format has them: the decimal
    // one for reading, the bit patterns for the exact values.
    void setArray (juce::DynamicObject& object, const juce::String& key, const float* values, int decimals)
    {
        juce::Array<juce::var> plain, bits;
        for (int b = 0; b < numBands; ++b)
        {
            plain.add (juce::String (values[b], decimals).getDoubleValue());
            bits.add (bitsOf (values[b]));
        }
        object.setProperty (key, plain);
        object.setProperty (key + "Bits", bits);
    }

    juce::String profileJson (const Processor::ProfileData& p)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("format", 1);
        object->setProperty ("id", p.id);
        object->setProperty ("name", p.name);
        object->setProperty ("records", p.records);
        object->setProperty ("bands", numBands);
        setArray (*object, "bandHz", p.bandHz, 2);
        setArray (*object, "targetDb", p.targetDb, 4);
        setArray (*object, "targetWidth", p.targetWidth, 4);
        return juce::JSON::toString (juce::var (object)) + "\n";
    }

    // "Warm Tape 2" -> "warm-tape-2"
    juce::String idFromName (const juce::String& name)
    {
        juce::String id;
        for (auto c : name.toLowerCase())
        {
            const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
            if (keep)
                id += c;
            else if (id.isNotEmpty() && ! id.endsWithChar ('-'))
                id += '-';
        }
        return id.trimCharactersAtEnd ("-");
    }
}

int runProfileMake (const juce::StringArray& args)
{
    juce::StringArray paths;
    juce::String name, id;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--name")
        {
            if (! CommandLine::readTextOption (args, i, name))
                return Exit::usage;
        }
        else if (args[i] == "--id")
        {
            if (! CommandLine::readTextOption (args, i, id))
                return Exit::usage;
        }
        else if (args[i].startsWith ("--"))
        {
            std::cerr << "unknown option: " << args[i] << "\n";
            printUsage (std::cerr);
            return Exit::usage;
        }
        else
            paths.add (args[i]);
    }

    name = name.trim();
    if (paths.size() < 2 || name.isEmpty())
    {
        std::cerr << "profile make needs at least one reference, --name NAME and OUT.json\n";
        printUsage (std::cerr);
        return Exit::usage;
    }
    if (id.isEmpty())
        id = idFromName (name);
    if (! KitLibrary::isSafeId (id))
    {
        std::cerr << "the profile id '" << id << "' may hold only letters, digits, '.', '_' and '-'; choose one with --id\n";
        return Exit::usage;
    }

    const auto outPath = paths[paths.size() - 1];
    paths.remove (paths.size() - 1);
    const auto out = fileFromArgument (outPath);
    if (! out.getParentDirectory().isDirectory() || out.isDirectory())
    {
        std::cerr << "cannot write " << outPath << ": "
                  << (out.isDirectory() ? "a folder of that name is in the way" : "its folder does not exist") << "\n";
        return Exit::failed;
    }
    if (out.getFileExtension().toLowerCase() != ".json")
    {
        std::cerr << "cannot write " << outPath << ": a profile is a .json file\n";
        return Exit::failed;
    }

    std::vector<Measurement> measurements;
    for (const auto& path : paths)
    {
        if (fileFromArgument (path) == out)
        {
            std::cerr << "OUT must not be one of the references: " << outPath << "\n";
            return Exit::failed;
        }
        Measurement m;
        if (! measure (path, m))
            return Exit::failed;
        measurements.push_back (m);
    }

    // The band layout every profile must share, bit for bit.
    const Processor layout;
    Processor::ProfileData profile;
    profile.id = id;
    profile.name = name;
    profile.records = (int) measurements.size();
    const auto bandHz = layout.getBandReport().layout.hz;
    std::copy (bandHz.begin(), bandHz.end(), profile.bandHz);
    if (! combine (measurements, bandHz.data(), profile))
    {
        std::cerr << "no band was measured in any reference\n";
        return Exit::failed;
    }

    // What is written is what the plug-in reads back.
    const auto json = profileJson (profile);
    Processor::ProfileData check;
    juce::String error;
    if (! Processor::parseProfile (json, check, error) || ! layout.hasSameBands (check))
    {
        std::cerr << "the profile came out invalid: " << error << "\n";
        return Exit::failed;
    }

    if (! KitFiles::writeViaSibling (out, [&json] (juce::OutputStream& stream) { return stream.writeText (json, false, false, "\n"); }))
    {
        std::cerr << "cannot write " << outPath << "\n";
        return Exit::failed;
    }

    std::cout << "wrote " << outPath << ": " << name << " (id " << id << ") from " << profile.records
              << (profile.records == 1 ? " reference" : " references") << "\n";
    return Exit::ok;
}
