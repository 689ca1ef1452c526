// Wrote the state fixtures in this folder, once, as a unit test of the build
// named in README.md (copied into tests/unit/ there and run with
// --gtest_filter=WriteStateFixtures.*). Kept as the record of how each state
// was made; it is no part of the build, and the fixtures are never rewritten.
#include "AudioFileTestSupport.h"
#include "EngineTestSupport.h"
#include "StateFixtures.h"

#include <gtest/gtest.h>

namespace
{
    using Processor = VellmoorAudioProcessor;

    // kitProfileJson writes the profile id into the JSON, and the kit labels and bindKit's lookup
    // use the same pair, so data, labels and lookup agree on which profile is meant.
    const juce::String kitId = "com.example.fixture-kit";
    const juce::String kitProfileId = "bright-tilt";

    // The kit profile the kit states name: the built-in profile tilted by
    // +-3 dB from the lows to the highs and a little narrower.
    juce::String kitProfileJson()
    {
        // Read from the source tree, so the checkout must be in place. The file has to parse to an
        // object that holds targetDb and targetWidth as arrays, since all three are used directly.
        auto json = juce::JSON::parse (juce::File (SOLIVAN_SOURCE_DIR).getChildFile ("resources/profile_70s_soul.json"));
        // A var shares its object and arrays by reference, so edits made through these pointers
        // appear in json when it is turned back into text.
        auto* object = json.getDynamicObject();
        object->setProperty ("id", kitProfileId);
        object->setProperty ("name", "BRIGHT TILT");
        object->setProperty ("records", 4);
        auto* targets = object->getProperty ("targetDb").getArray();
        auto* widths = object->getProperty ("targetWidth").getArray();
        for (int i = 0; i < targets->size(); ++i)
        {
            // The tilt is linear in the band index: band 0 gets -3 dB, band 9 gets 6 * 9 / 27 - 3
            // = -1 dB, and band 27 gets +3 dB. The ends meet +-3 dB only with 28 bands.
            targets->set (i, (double) (*targets)[i] + (6.0 * i / 27.0 - 3.0));
            widths->set (i, (double) (*widths)[i] * 0.9);
        }
        return juce::JSON::toString (json);
    }

    void bindKit (Processor& p, const ProfileData& kitProfile, const ProfileLabels& kitLabels)
    {
        // Both structs are captured by value, so the lookup stays valid for as long as the
        // processor keeps it, whatever happens to the caller's copies.
        p.profileLookup = [kitProfile, kitLabels] (const juce::String& kit, const juce::String& profile,
                                                   ProfileData& outProfile, ProfileLabels& outLabels) {
            // Both ids must match. Any other pair returns false with the outputs left as they
            // were.
            if (kit != kitLabels.kitId || profile != kitLabels.profileId)
                return false;
            outProfile = kitProfile;
            outLabels = kitLabels;
            return true;
        };
    }

    juce::var floats (const float* values, int count)
    {
        return StateFixtures::toVar (std::vector<float> (values, values + count));
    }

    // What a fresh processor makes of `state`, with the kit installed or not.
    juce::var reading (const juce::MemoryBlock& state, bool kitPresent, const ProfileData& kitProfile,
                       const ProfileLabels& kitLabels)
    {
        Processor p;
        // Cleared first, so the kitMissing reading has no lookup at all. The lookup is settled
        // before the state is restored, so that restoring can already use it.
        p.profileLookup = nullptr;
        if (kitPresent)
            bindKit (p, kitProfile, kitLabels);
        p.setStateInformation (state.getData(), (int) state.getSize());

        // Nothing owns this object until the var made at the end takes a reference to it.
        auto* r = new juce::DynamicObject();
        // Raw parameter values are in the parameter's own units, not the normalised 0 to 1 that a
        // host sees.
        r->setProperty ("amount", (double) p.parameters.getRawParameterValue ("amount")->load());
        r->setProperty ("bypass", (double) p.parameters.getRawParameterValue ("bypass")->load());
        r->setProperty ("profileMissing", p.profileMissing.load());
        r->setProperty ("resultReady", p.sourceState.load() == SourceState::ready);
        const auto labels = p.getCurrentLabels();
        r->setProperty ("kitId", labels.kitId);
        r->setProperty ("kitName", labels.kitName);
        r->setProperty ("kitVersion", labels.kitVersion);
        r->setProperty ("profileId", labels.profileId);
        r->setProperty ("profileName", labels.profileName);
        r->setProperty ("records", labels.records);
        r->setProperty ("sourceName", p.getAnalysedName());

        // Taken before prepareToPlay and before any audio, so these figures come from the restored
        // state alone.
        const auto report = p.getBandReport();
        constexpr int n = Processor::numBands;
        r->setProperty ("hasSource", report.hasSource);
        r->setProperty ("targetDb", floats (report.targetDb.data(), n));
        r->setProperty ("targetWidth", floats (report.targetWidth.data(), n));
        r->setProperty ("toneRequest", floats (report.requests.tone.data(), n));
        r->setProperty ("widthRequest", floats (report.requests.width.data(), n));
        r->setProperty ("toneGain", floats (report.gains.tone.data(), n));
        r->setProperty ("widthGain", floats (report.gains.width.data(), n));
        r->setProperty ("sourceDb", floats (report.source.db.data(), n));
        r->setProperty ("sourceWidth", floats (report.source.width.data(), n));
        juce::Array<juce::var> valid;
        for (int i = 0; i < n; ++i)
            valid.add (report.source.valid[i]);
        r->setProperty ("sourceValid", valid);

        // From here on the readings depend on audio: the processor is prepared, plays the input,
        // and only then are its applied gains and the levels of the played buffer read.
        p.prepareToPlay (StateFixtures::rate, StateFixtures::block);
        auto audio = StateFixtures::input();
        StateFixtures::play (p, audio);
        std::vector<float> tone, width;
        for (int i = 0; i < n; ++i)
        {
            // Each band's value is a separate atomic, so it is loaded one by one into a plain
            // vector before being stored.
            tone.push_back (p.appliedToneDb[(size_t) i].load());
            width.push_back (p.appliedWidthDb[(size_t) i].load());
        }
        r->setProperty ("appliedToneDb", StateFixtures::toVar (tone));
        r->setProperty ("appliedWidthDb", StateFixtures::toVar (width));
        r->setProperty ("outputGainDb", (double) p.outputGainDb.load());
        r->setProperty ("correctionActive", p.correctionActive.load());
        r->setProperty ("bandLevels", StateFixtures::toVar (StateFixtures::bandLevels (audio)));
        return juce::var (r);
    }
}

TEST (WriteStateFixtures, Write)
{
    const auto folder = StateFixtures::folder();
    ASSERT_TRUE (folder.createDirectory());

    const auto json = kitProfileJson();
    ASSERT_TRUE (folder.getChildFile ("kit-profile.json").replaceWithText (json));
    ProfileData kitProfile;
    juce::String error;
    // Parsed from the same text that was just written to kit-profile.json, so the file in the
    // folder and the profile the kit states are made with cannot differ.
    ASSERT_TRUE (ProfileData::parse (json, kitProfile, error)) << error;
    // The profile name and the record count repeat what kitProfileJson sets; change them together.
    const ProfileLabels kitLabels { kitId, "FIXTURE KIT", "2.3.0", kitProfileId, "BRIGHT TILT", 4 };

    struct Case
    {
        const char* name;
        bool kit;
        bool learned;
        float amount;
        bool bypass;
    };
    // The four cases cover built-in and kit profiles, each with and without a learned source. The
    // amounts all differ, and bypass is on in one case alone, so a reading that mixed up states
    // would show. Each name becomes both a file name and a key in expected.json.
    const Case cases[] = {
        { "builtin-plain", false, false, 37.5f, false },
        { "builtin-learned", false, true, 80.0f, false },
        { "kit-plain", true, false, 55.0f, true },
        { "kit-learned", true, true, 60.0f, false },
    };

    auto* expected = new juce::DynamicObject();
    for (const auto& c : cases)
    {
        // A new processor for each case, so no profile, source or parameter carries over from the
        // case before.
        Processor p;
        p.profileLookup = nullptr;
        if (c.kit)
        {
            bindKit (p, kitProfile, kitLabels);
            ASSERT_TRUE (p.selectProfile (kitProfile, kitLabels, error)) << error;
        }
        if (c.learned)
        {
            // A bounce of the track, analysed as the editor's Load source does.
            AudioFileTestSupport::ScratchFolder scratch;
            const auto bounce = scratch.file ("Track Bounce.wav");
            // Nine seconds of audio: 9 * 44100 = 396900 samples.
            ASSERT_TRUE (AudioFileTestSupport::writeAudio (bounce, AudioFileTestSupport::noiseWithWidth (9 * 44100, 0.2f, 0.05f), 44100.0));
            p.analyseFile (bounce);
            // The state must not be saved until the analysis has ended. Ending is not the same as
            // succeeding, so the source state is checked separately.
            ASSERT_TRUE (AudioFileTestSupport::waitForAnalysis (p));
            ASSERT_EQ (p.sourceState.load(), SourceState::ready);
        }
        EngineTestSupport::setAmount (p, c.amount);
        EngineTestSupport::setBypass (p, c.bypass);

        juce::MemoryBlock state;
        p.getStateInformation (state);
        // For example "kit-plain" is written to kit-plain.state.
        const auto file = folder.getChildFile (juce::String (c.name) + ".state");
        ASSERT_TRUE (file.replaceWithData (state.getData(), state.getSize()));

        auto* readings = new juce::DynamicObject();
        // The same bytes as in the file are read twice, each time by a fresh processor, once with
        // the kit's lookup and once without. The built-in cases get both readings too, which makes
        // eight in all.
        readings->setProperty ("kitPresent", reading (state, true, kitProfile, kitLabels));
        readings->setProperty ("kitMissing", reading (state, false, kitProfile, kitLabels));
        expected->setProperty (c.name, juce::var (readings));
    }
    // Written once after the loop, so a case that fails an assertion ends the test with
    // expected.json not written, though earlier .state files already are.
    ASSERT_TRUE (folder.getChildFile ("expected.json").replaceWithText (juce::JSON::toString (juce::var (expected))));
}
