// The solivan tool judged from outside the engine: files in, files out, exit
// codes and messages, and band levels measured here with an FFT of our own.
#include "ToolRunner.h"
#include "AudioFileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace AudioFileTestSupport;

namespace
{
    constexpr int bands = 28;
    constexpr double rate = 44100.0;
    constexpr int order = 18; // 262144 samples, about 5.9 s

    using ToolRunner::runTool;

    // Holds the target curves in plain arrays so the tests can work out expected values without
    // calling the engine.
    struct Profile
    {
        float hz[bands] {};
        float targetDb[bands] {};
        // Side over mid as a plain amplitude ratio, not in dB; code that compares it with a
        // measured width must convert it first and needs it above zero.
        float targetWidth[bands] {};
    };

    // Reads the profile from the source tree at run time, so that folder must be present when the
    // tests run. The three arrays must each hold at least 28 entries.
    Profile builtInProfile()
    {
        Profile p;
        const auto json = juce::JSON::parse (juce::File (SOLIVAN_SOURCE_DIR).getChildFile ("resources/profile_70s_soul.json"));
        for (int b = 0; b < bands; ++b)
        {
            // Narrowing to float matters later: the JSON test converts the tool's band centres the
            // same way and compares them for exact equality.
            p.hz[b] = (float) (double) json["bandHz"][b];
            p.targetDb[b] = (float) (double) json["targetDb"][b];
            p.targetWidth[b] = (float) (double) json["targetWidth"][b];
        }
        return p;
    }

    // Linear in log frequency between band centres, flat beyond the ends.
    double interpolate (const Profile& p, const double* perBand, double hz)
    {
        // Also keeps 0 Hz away from the logarithm below.
        if (hz <= p.hz[0])
            return perBand[0];
        // The centres must rise with b, since the first one at or above hz ends the search.
        for (int b = 1; b < bands; ++b)
            if (hz <= p.hz[b])
            {
                // Runs from 0 at the lower centre to 1 at the upper. Between 100 and 200 Hz, 141.4
                // Hz gives 0.5, so levels of 0 and 6 dB yield 3 dB.
                const auto t = std::log (hz / p.hz[b - 1]) / std::log ((double) p.hz[b] / p.hz[b - 1]);
                return perBand[b - 1] + t * (perBand[b] - perBand[b - 1]);
            }
        return perBand[bands - 1];
    }

    // Noise whose mid spectrum follows levelDb and whose side follows
    // levelDb plus widthDb (20 log10 of side over mid), band by band.
    juce::AudioBuffer<float> shapedStereo (const Profile& p, const double* levelDb, const double* widthDb)
    {
        return shapedNoise (order, rate, 1 << order, 0.5f, 11,
                            [&] (double hz) { return interpolate (p, levelDb, hz); },
                            [&] (double hz) { return interpolate (p, widthDb, hz); });
    }

    // Third-octave levels (mean power per bin, dB relative to the mean over
    // 200 Hz to 4 kHz) and side-to-mid ratios of a stereo file, from one
    // Hann-windowed FFT over its first 2^order samples.
    struct Bands
    {
        double levelDb[bands] {};
        double widthDb[bands] {};
    };

    // Gets both spectra from a single complex transform by carrying mid in the real part and side
    // in the imaginary part. The audio needs two channels and must be at 44.1 kHz, because bin
    // frequencies come from the constant rate.
    Bands measure (const Profile& p, const juce::AudioBuffer<float>& audio)
    {
        const int n = 1 << order;
        juce::dsp::FFT fft (order);
        std::vector<std::complex<float>> in ((size_t) n), spectrum ((size_t) n);
        // Audio shorter than the transform leaves the remaining inputs at zero.
        for (int i = 0; i < n && i < audio.getNumSamples(); ++i)
        {
            // The window is 0 at the start and 1 in the middle, which limits leakage from strong
            // bands into weak ones. Mid and side get the same weight, so their ratio is
            // unaffected.
            const auto w = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) n);
            const auto l = audio.getSample (0, i), r = audio.getSample (1, i);
            // With l = 0.6 and r = 0.2, mid is 0.4 and side is 0.2 before windowing.
            in[(size_t) i] = { w * 0.5f * (l + r), w * 0.5f * (l - r) };
        }
        fft.perform (in.data(), spectrum.data(), false);

        Bands result;
        double reference = 0.0;
        int referenceBands = 0;
        for (int b = 0; b < bands; ++b)
        {
            double midPower = 0.0, sidePower = 0.0;
            int bins = 0;
            // Bin 0 (DC) and bin n / 2 are left out; every k visited has a separate mirror bin n -
            // k.
            for (int k = 1; k < n / 2; ++k)
            {
                const auto hz = k * rate / n;
                // A band reaches a sixth of an octave to each side: around 1000 Hz it covers about
                // 890.9 to 1122.5 Hz. The lower edge is included and the upper is not, so a bin
                // exactly on a shared edge counts once.
                if (hz < p.hz[b] / std::pow (2.0, 1.0 / 6.0) || hz >= p.hz[b] * std::pow (2.0, 1.0 / 6.0))
                    continue;
                // For real mid M and side S the bin is M + jS and its conjugated mirror is M - jS.
                // The sum is therefore 2M and the difference 2jS. The factor 2 cancels in the
                // width ratio and, being equal in all bands, drops out of the levels with the
                // reference.
                const auto a = spectrum[(size_t) k], c = std::conj (spectrum[(size_t) (n - k)]);
                midPower += std::norm (a + c);
                sidePower += std::norm (a - c);
                ++bins;
            }
            // Dividing by the bin count keeps wide treble bands from reading louder just for
            // having more bins. The width below needs no such division, as both sums cover the
            // same bins.
            result.levelDb[b] = 10.0 * std::log10 (midPower / bins);
            result.widthDb[b] = 10.0 * std::log10 (sidePower / midPower);
            if (p.hz[b] >= 200.0f && p.hz[b] <= 4000.0f)
            {
                reference += result.levelDb[b];
                ++referenceBands;
            }
        }
        // Takes out overall gain, so a plain level change made by the tool does not count as a
        // change of tone.
        for (auto& level : result.levelDb)
            level -= reference / referenceBands;
        return result;
    }

    // Root mean square of the dB errors over the bands. The targets are first referred to their
    // own mean over the same 200 Hz to 4 kHz bands, so a constant offset in the profile has no
    // effect.
    double toneDistance (const Profile& p, const Bands& measured)
    {
        double reference = 0.0;
        int referenceBands = 0;
        for (int b = 0; b < bands; ++b)
            if (p.hz[b] >= 200.0f && p.hz[b] <= 4000.0f)
            {
                reference += p.targetDb[b];
                ++referenceBands;
            }
        double sum = 0.0;
        for (int b = 0; b < bands; ++b)
        {
            const auto d = measured.levelDb[b] - (p.targetDb[b] - reference / referenceBands);
            sum += d * d;
        }
        return std::sqrt (sum / bands);
    }

    // Unlike the tone distance this removes no reference, because a side-to-mid ratio does not
    // depend on overall gain. A target width of 0.5 becomes about -6.02 dB.
    double widthDistance (const Profile& p, const Bands& measured)
    {
        double sum = 0.0;
        for (int b = 0; b < bands; ++b)
        {
            const auto d = measured.widthDb[b] - 20.0 * std::log10 (p.targetWidth[b]);
            sum += d * d;
        }
        return std::sqrt (sum / bands);
    }

    int lineCount (const juce::String& text)
    {
        // Trimming comes first so that the newline ending a message does not count as a further,
        // empty line. Empty output gives 0, which fails the one-line checks.
        return juce::StringArray::fromLines (text.trimEnd()).size();
    }
}

// A source tilted by up to 6 dB against the profile (bass up, treble down)
// and twice as wide as the targets comes out of `solivan match` at AMOUNT 100
// at most half as far from the targets, in tone and in width.
TEST (EndToEnd, MatchBringsATiltedSourceHalfwayOrCloserToTheProfile)
{
    ScratchFolder scratch;
    const auto profile = builtInProfile();
    double levelDb[bands], widthDb[bands];
    for (int b = 0; b < bands; ++b)
    {
        // 13.5 is the middle of the indices 0 to 27, so the tilt runs from +6 dB at band 0 to -6
        // dB at band 27 and averages zero.
        levelDb[b] = profile.targetDb[b] + 6.0 * (13.5 - b) / 13.5;
        // Doubling the ratio adds about 6.02 dB in each band.
        widthDb[b] = 20.0 * std::log10 (2.0 * profile.targetWidth[b]);
    }
    const auto source = shapedStereo (profile, levelDb, widthDb);
    const auto in = scratch.file ("tilted.wav");
    const auto out = scratch.file ("matched.wav");
    ASSERT_TRUE (writeAudio (in, source, rate));

    // Neither --amount nor --profile is given, so this run relies on the tool's defaults.
    const auto result = runTool ({ "match", in.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    double outRate = 0.0;
    const auto matched = readAudio (out, &outRate);
    ASSERT_EQ (matched.getNumChannels(), 2);
    // Equal lengths let both measurements below window the same span of audio.
    ASSERT_EQ (matched.getNumSamples(), source.getNumSamples());
    EXPECT_EQ (outRate, rate);

    // The source is measured from its file rather than from the buffer, so both readings include
    // the effect of being stored.
    const auto before = measure (profile, readAudio (in));
    const auto after = measure (profile, matched);
    const auto toneBefore = toneDistance (profile, before), toneAfter = toneDistance (profile, after);
    const auto widthBefore = widthDistance (profile, before), widthAfter = widthDistance (profile, after);
    // Makes sure the source really is off target; otherwise halving the distance would prove
    // little. The tilt alone has a root mean square of about 3.59 dB.
    EXPECT_GT (toneBefore, 3.0);
    EXPECT_LE (toneAfter, 0.5 * toneBefore) << toneBefore << " -> " << toneAfter;
    EXPECT_LE (widthAfter, 0.5 * widthBefore) << widthBefore << " -> " << widthAfter;
}

// At AMOUNT 0 the filters are flat: the output is the input (the level match
// has nothing to match and nothing reaches the clipper).
TEST (EndToEnd, AmountZeroLeavesTheAudioAlone)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("in.wav");
    const auto out = scratch.file ("out.wav");
    const auto audio = noiseWithWidth (3 * 44100, 0.2f, 0.05f);
    ASSERT_TRUE (writeAudio (in, audio, rate));

    const auto result = runTool ({ "match", in.getFullPathName(), out.getFullPathName(), "--amount", "0" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    // Comparing with the file as read back keeps the rounding of the first write out of the
    // difference.
    const auto original = readAudio (in);
    const auto matched = readAudio (out);
    // Must stop the test on a mismatch, since the loop below indexes both buffers by the
    // original's length.
    ASSERT_EQ (matched.getNumSamples(), original.getNumSamples());
    float largest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < original.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (matched.getSample (ch, i) - original.getSample (ch, i)));
    // The bound applies to the largest single sample error in either channel and lies 80 dB below
    // full scale.
    EXPECT_LT (largest, 1.0e-4f);
}

// OUT's extension picks the format; rate and channel count are IN's.
TEST (EndToEnd, WritesFlacAndAiffWithTheInputsRateAndChannels)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("mono-48k.flac");
    // Mono at 48 kHz differs from the stereo 44.1 kHz used by the other tests, so a fixed output
    // layout would show up here. IN stays FLAC for all three outputs.
    ASSERT_TRUE (writeAudio (in, monoNoise (3 * 48000, 0.2f), 48000.0));
    for (const auto* name : { "out.flac", "out.aiff", "out.wav" })
    {
        SCOPED_TRACE (name);
        const auto out = scratch.file (name);
        const auto result = runTool ({ "match", in.getFullPathName(), out.getFullPathName(), "--amount", "50" });
        ASSERT_EQ (result.exitCode, 0) << result.output;

        // Opens the result with a reader directly because the checks need header fields as well as
        // samples.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (out));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), formatFor (out)->getFormatName());
        EXPECT_EQ (reader->numChannels, 1u);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        // The count is exact, 144000 samples, so padding or a lost tail fails in any of the
        // formats.
        EXPECT_EQ (reader->lengthInSamples, 3 * 48000);
    }
}

// Unusable input: a one-line reason and exit code 1, and no OUT file.
TEST (EndToEnd, UnusableInputGivesOneLineAndExitOne)
{
    ScratchFolder scratch;
    const auto text = scratch.file ("words.wav");
    // The name ends in .wav, so the refusal has to come from the contents.
    text.replaceWithText ("not audio\n");
    const auto shortFile = scratch.file ("short.wav");
    // One sample short of two seconds, which is 88200 at this rate.
    ASSERT_TRUE (writeAudio (shortFile, noiseWithWidth (88199, 0.2f, 0.05f), rate));
    const auto silent = scratch.file ("silent.wav");
    // Three seconds long, so the file is refused for its silence and not for its length.
    juce::AudioBuffer<float> zeros (2, 3 * 44100);
    zeros.clear();
    ASSERT_TRUE (writeAudio (silent, zeros, rate));
    // Two and a half seconds at 3 kHz: long enough, yet fewer samples than one 8192-point frame.
    const auto lowRate = scratch.file ("low-rate.wav");
    ASSERT_TRUE (writeAudio (lowRate, noiseWithWidth (7500, 0.2f, 0.05f), 3000.0));

    struct Case
    {
        juce::File file;
        const char* reason;
    };
    // The last file is never created, which makes it the missing-input case.
    const Case cases[] = { { text, "not a readable audio file" },
                           { shortFile, "shorter than two seconds" },
                           { silent, "silent" },
                           { lowRate, "shorter than one analysis frame" },
                           { scratch.file ("absent.wav"), "no such file" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        // All cases share this name, which works because no run may create it; a file left by one
        // case would fail the later ones too.
        const auto out = scratch.file ("out.wav");
        for (const auto& args : { juce::StringArray { "analyse", c.file.getFullPathName() },
                                  juce::StringArray { "match", c.file.getFullPathName(), out.getFullPathName() } })
        {
            const auto result = runTool (args);
            EXPECT_EQ (result.exitCode, 1);
            EXPECT_EQ (lineCount (result.output), 1) << result.output;
            EXPECT_TRUE (result.output.contains (c.reason)) << result.output;
            EXPECT_FALSE (out.exists());
        }
    }
}

// OUT may not be IN, by the same name or through a link; IN stays untouched.
TEST (EndToEnd, NeverOverwritesTheInput)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("in.wav");
    ASSERT_TRUE (writeAudio (in, noiseWithWidth (3 * 44100, 0.2f, 0.05f), rate));
    // Keeps the raw bytes, so even a rewrite with identical audio but a different header would be
    // noticed.
    juce::MemoryBlock original;
    ASSERT_TRUE (in.loadFileAsData (original));
    const auto link = scratch.file ("link.wav");
    // Needs a file system that permits symbolic links; without one the test stops here.
    ASSERT_TRUE (in.createSymbolicLink (link, true));

    // The link has a path of its own, so comparing path names alone would not catch the second
    // pass.
    for (const auto& out : { in, link })
    {
        SCOPED_TRACE (out.getFileName());
        const auto result = runTool ({ "match", in.getFullPathName(), out.getFullPathName() });
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_EQ (lineCount (result.output), 1) << result.output;
        juce::MemoryBlock now;
        ASSERT_TRUE (in.loadFileAsData (now));
        EXPECT_TRUE (now == original);
    }
}

// --json gives every band and the readouts, computed from the requests.
TEST (EndToEnd, AnalyseJsonCarriesBandsAndReadouts)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("in.aiff");
    ASSERT_TRUE (writeAudio (in, noiseWithWidth (3 * 44100, 0.2f, 0.05f), rate));

    const auto result = runTool ({ "analyse", in.getFullPathName(), "--json" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto json = juce::JSON::parse (result.output);
    const auto* list = json["bands"].getArray();
    // Output that does not parse as JSON, or has no such array, ends up as a null pointer here.
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->size(), bands);

    const auto profile = builtInProfile();
    double squares = 0.0;
    for (int b = 0; b < bands; ++b)
    {
        const auto& band = list->getReference (b);
        EXPECT_EQ ((float) (double) band["hz"], profile.hz[b]);
        EXPECT_TRUE ((bool) band["valid"]);
        // The noise is made with 0.2 and 0.05, and 0.05 / 0.2 = 0.25.
        EXPECT_NEAR ((double) band["sourceWidth"], 0.25, 0.05);
        const auto request = (double) band["toneRequest"];
        // The request is target minus source, held within 12 dB either way: a target of -3 and a
        // source of 12 give -15, reported as -12. The small tolerance covers rounding in the
        // printed numbers.
        EXPECT_NEAR (request, juce::jlimit (-12.0, 12.0, (double) band["targetDb"] - (double) band["sourceDb"]), 1.0e-4);
        squares += request * request;
    }
    // The overall tone readout is the root mean square of the band requests after that limit, over
    // all 28 bands.
    EXPECT_NEAR ((double) json["tone"], std::sqrt (squares / bands), 1.0e-3);
    EXPECT_FALSE ((bool) json["clamp"]);
}

// A profile with other bands cannot be used for matching.
TEST (EndToEnd, ProfileWithOtherBandsIsRefused)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("in.wav");
    ASSERT_TRUE (writeAudio (in, noiseWithWidth (3 * 44100, 0.2f, 0.05f), rate));
    auto json = juce::JSON::parse (juce::File (SOLIVAN_SOURCE_DIR).getChildFile ("resources/profile_70s_soul.json"));
    auto* object = json.getDynamicObject();
    // Dropped so that the bandHz array changed next does not stand beside this unchanged entry.
    object->removeProperty ("bandHzBits");
    // Edits the array inside json in place. Only the first value changes and the count stays at
    // 28, so the refusal has to come from comparing the band values.
    object->getProperty ("bandHz").getArray()->set (0, 26.0);
    const auto profile = scratch.file ("other.json");
    profile.replaceWithText (juce::JSON::toString (json));

    const auto out = scratch.file ("out.wav");
    const auto result = runTool ({ "match", in.getFullPathName(), out.getFullPathName(), "--profile", profile.getFullPathName() });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (result.output.contains ("this profile uses different bands")) << result.output;
    // The refusal must come before OUT is created.
    EXPECT_FALSE (out.exists());
}
