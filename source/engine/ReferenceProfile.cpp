/*
 * Builds a target profile from a list of reference recordings and writes it as JSON. Each file is
 * measured on the band layout of the built-in profile, so a band index means the same frequency in
 * every measurement, and the measurements are then averaged band by band. A file that cannot be
 * measured is recorded with its reason and the rest go on. The stop callback is asked between
 * files and before each block read, and the progress values are atomics, so another thread can
 * watch the run.
 */
#include "ReferenceProfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    constexpr int numBands = Bands::count;
    constexpr float minimumWidth = 0.01f; // as the solver floors a width

    BandLayout builtInLayout()
    {
        BandLayout layout;
        std::copy (BuiltInProfile::data().bandHz, BuiltInProfile::data().bandHz + Bands::maxEntries, layout.hz.begin());
        return layout;
    }

    // A reader that gives up (and so ends the analysis) once asked to stop.
    BandAnalyser::BlockReader stoppable (BandAnalyser::BlockReader reader, const ReferenceProfile::ShouldStop& shouldStop)
    {
        // Without a stop callback the reader goes back unwrapped, since calling an empty
        // std::function would throw.
        if (! shouldStop)
            return reader;
        // The lambda holds its own copies because it outlives this call. A false result is how a
        // block reader says it cannot deliver.
        return [reader = std::move (reader), shouldStop] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
            return ! shouldStop() && reader (block, position, count);
        };
    }

    // Going through an unsigned type keeps the number non-negative: 1.0 becomes 1065353216 and
    // -1.0 becomes 3212836864.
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
            // Rounds through text so the file shows a short decimal: 0.123456 with 4 decimals is
            // stored as 0.1235.
            plain.add (juce::String (values[b], decimals).getDoubleValue());
            bits.add (bitsOf (values[b]));
        }
        object.setProperty (key, plain);
        object.setProperty (key + "Bits", bits);
    }
}

float ReferenceProfile::Progress::overall() const
{
    // With 4 references, 2 of them done and the third half way, this gives (2 + 0.5) / 4 = 0.625.
    // The count is 0 or less when there is nothing to divide by, so that case reports 0.
    const auto n = count.load();
    if (n <= 0)
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, ((float) reference.load() + juce::jlimit (0.0f, 1.0f, fraction.load())) / (float) n);
}

bool ReferenceProfile::measure (const juce::File& file, SourceBands& out, Failure& failure, std::atomic<float>& progress,
                                const ShouldStop& shouldStop)
{
    // Starts out as an unreadable file, so most exits below only add a reason. `out` is written on
    // success alone.
    failure = { file, Problem::unreadable, {} };
    if (! file.existsAsFile())
    {
        failure.reason = "no such file";
        return false;
    }

    juce::String reason;
    const auto reader = BandAnalyser::openSourceFile (file, reason);
    if (reader == nullptr)
    {
        failure.reason = reason;
        return false;
    }

    BandAnalyser analyser (builtInLayout());
    auto more = BandAnalyser::moreReadersOf (file, *reader);
    BandAnalyser::ReaderMaker moreReaders;
    // Extra readers get the same stop check as the first one. If the file offers none, the maker
    // stays empty.
    if (more)
        moreReaders = [more, shouldStop] { return stoppable (more(), shouldStop); };

    const auto outcome = analyser.measure ((int) reader->numChannels, reader->lengthInSamples, reader->sampleRate,
                                           stoppable (BandAnalyser::blocksOf (*reader), shouldStop), progress, moreReaders);
    if (outcome == BandAnalyser::Outcome::measured)
    {
        out = analyser.result();
        return true;
    }

    if (outcome == BandAnalyser::Outcome::unreadable)
        failure.reason = "the file could not be read to its end";
    else if (outcome == BandAnalyser::Outcome::outOfMemory)
        failure.reason = "there is not enough memory to analyse it";
    else if (outcome == BandAnalyser::Outcome::cancelled)
        failure.reason = "the analysis was stopped";
    else
    {
        // What remains is a file that was read but holds too little to measure, which is a
        // different problem from an unreadable one.
        failure.problem = Problem::unmeasurable;
        failure.reason = "it is shorter than two seconds or silent between 200 Hz and 4 kHz";
    }
    return false;
}

// Each band is the mean over the references that measured it, levels in dB
// and widths as dB ratios (so a doubled and a halved width average to the
// same width). A band no reference measured (above every reference's
// Nyquist frequency, say) takes the nearest measured band.
bool ReferenceProfile::combine (const std::vector<SourceBands>& all, ProfileData& profile, juce::StringArray& notes)
{
    const auto& bandHz = BuiltInProfile::data().bandHz;
    std::copy (bandHz, bandHz + Bands::maxEntries, profile.bandHz);

    bool measured[numBands] {};
    for (int b = 0; b < numBands; ++b)
    {
        double level = 0.0, widthDb = 0.0;
        int count = 0;
        for (const auto& m : all)
            if (m.valid[b])
            {
                level += m.db[(size_t) b];
                // Widths 0.5 and 2 are about -6 and +6 dB, so they average to 0 dB, a width of 1;
                // a plain mean would give 1.25. The floor turns a width of 0 into -40 dB, as the
                // logarithm of 0 would drag the whole mean to minus infinity.
                widthDb += 20.0 * std::log10 (std::max (m.width[(size_t) b], minimumWidth));
                ++count;
            }
        measured[b] = count > 0;
        if (measured[b])
        {
            profile.targetDb[b] = (float) (level / count);
            profile.targetWidth[b] = (float) std::pow (10.0, widthDb / count / 20.0);
        }
    }

    // Filled bands are not marked as measured, so a gap is only ever filled from a real
    // measurement and never from another filled band.
    for (int b = 0; b < numBands; ++b)
    {
        if (measured[b])
            continue;
        int nearest = -1;
        // Searches outwards by band index, lower side first, so a tie goes to the lower band. With
        // only bands 5 and 9 measured, band 7 takes 5 and band 8 takes 9.
        for (int d = 1; d < numBands && nearest < 0; ++d)
        {
            if (b - d >= 0 && measured[b - d])
                nearest = b - d;
            else if (b + d < numBands && measured[b + d])
                nearest = b + d;
        }
        // The search reaches every other band, so finding none means that no band was measured at
        // all.
        if (nearest < 0)
            return false;
        profile.targetDb[b] = profile.targetDb[nearest];
        profile.targetWidth[b] = profile.targetWidth[nearest];
        notes.add ("no reference has sound at " + juce::String (bandHz[b], 0) + " Hz; that band takes "
                   + juce::String (bandHz[nearest], 0) + " Hz's target");
    }
    return true;
}

ReferenceProfile::Result ReferenceProfile::make (const juce::Array<juce::File>& references, const juce::String& name,
                                                 const juce::String& id, Progress& progress, const ShouldStop& shouldStop)
{
    Result result;
    progress.count = references.size();
    std::vector<SourceBands> measurements;
    for (int i = 0; i < references.size(); ++i)
    {
        progress.reference = i;
        progress.fraction = 0.0f;
        if (shouldStop && shouldStop())
        {
            result.outcome = Outcome::cancelled;
            return result;
        }

        SourceBands bands;
        Failure failure;
        // A stop also makes the measurement fail. Asking again tells the two apart, so a cancelled
        // file is not listed as a failure; this needs a callback that keeps returning true once it
        // has done so.
        if (measure (references[i], bands, failure, progress.fraction, shouldStop))
            measurements.push_back (bands);
        else if (shouldStop && shouldStop())
        {
            result.outcome = Outcome::cancelled;
            return result;
        }
        else
            result.failures.push_back (failure);
    }
    // The index now equals the count, so the overall progress comes to exactly 1.
    progress.reference = references.size();
    progress.fraction = 0.0f;

    result.profile.id = id;
    result.profile.name = name;
    // Counts the references that were measured, not those given: five files with two failures make
    // 3.
    result.profile.records = (int) measurements.size();
    if (measurements.empty() || ! combine (measurements, result.profile, result.notes))
    {
        result.outcome = Outcome::noneMeasured;
        return result;
    }
    result.outcome = Outcome::made;
    return result;
}

juce::String ReferenceProfile::toJson (const ProfileData& p)
{
    // The var built in the return statement takes over this reference-counted object and frees it.
    auto* object = new juce::DynamicObject();
    object->setProperty ("format", 1);
    object->setProperty ("id", p.id);
    object->setProperty ("name", p.name);
    object->setProperty ("records", p.records);
    object->setProperty ("bands", numBands);
    // The key names and the format number must match what ProfileData::parse looks for. The
    // decimals here only affect the readable form.
    setArray (*object, "bandHz", p.bandHz, 2);
    setArray (*object, "targetDb", p.targetDb, 4);
    setArray (*object, "targetWidth", p.targetWidth, 4);
    return juce::JSON::toString (juce::var (object)) + "\n";
}

juce::String ReferenceProfile::idFromName (const juce::String& name)
{
    juce::String id;
    // Each run of other characters becomes a single dash, with none at the start or end: "Live Mix
    // (2)!" gives "live-mix-2". Letters outside a to z count as other characters, so a name
    // without any plain letter or digit gives an empty id.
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
