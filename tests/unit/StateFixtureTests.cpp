// Projects saved by an earlier build must reopen as they were saved. The
// states in tests/data/state were written by such a build, with what it read
// them to beside them: the parameters, the profile and its labels, the
// source and its correction, and the sound of a fixed input played through
// the restored processor. A change to how a state is read shows here even
// when it still reads its own states back.
#include "EngineTestSupport.h"
#include "StateFixtures.h"

#include <gtest/gtest.h>

namespace
{
    using Processor = VellmoorAudioProcessor;

    // The saved solves are solved again by this build's solver, and its
    // output measured by a meter; both may move by rounding, not by more.
    constexpr float gainToleranceDb = 0.01f;
    constexpr float levelToleranceDb = 0.05f;

    juce::var expectedReadings()
    {
        return juce::JSON::parse (StateFixtures::folder().getChildFile ("expected.json"));
    }

    // The kit the kit states name, when it is installed.
    void bindFixtureKit (Processor& p)
    {
        ProfileData profile;
        juce::String error;
        const auto parsed = ProfileData::parse (StateFixtures::folder().getChildFile ("kit-profile.json").loadFileAsString(),
                                                profile, error);
        ASSERT_TRUE (parsed) << error;
        const ProfileLabels labels { "com.example.fixture-kit", "FIXTURE KIT", "2.3.0", profile.id, profile.name, 4 };
        p.profileLookup = [profile, labels] (const juce::String& kitId, const juce::String& profileId,
                                             ProfileData& outProfile, ProfileLabels& outLabels) {
            if (kitId != labels.kitId || profileId != labels.profileId)
                return false;
            outProfile = profile;
            outLabels = labels;
            return true;
        };
    }

    template <typename Array>
    void expectValues (const Array& actual, const juce::var& expected, float tolerance, const std::string& what)
    {
        const auto values = StateFixtures::fromVar (expected);
        ASSERT_EQ (values.size(), (size_t) Processor::numBands) << what;
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR (actual[i], values[i], tolerance) << what << " band " << i;
    }
}

TEST (StateFixtures, EverySavedStateReadsToTheParametersCorrectionAndSoundItWasSavedWith)
{
    const auto expected = expectedReadings();
    auto* fixtures = expected.getDynamicObject();
    ASSERT_NE (fixtures, nullptr) << "no expected.json in " << StateFixtures::folder().getFullPathName();
    ASSERT_EQ (fixtures->getProperties().size(), 4) << "the plain and learned states, with the built-in and a kit profile";

    for (const auto& fixture : fixtures->getProperties())
    {
        const auto state = StateFixtures::read (fixture.name.toString() + ".state");
        ASSERT_GT (state.getSize(), 0u) << fixture.name.toString();

        for (const bool kitPresent : { true, false })
        {
            const auto& want = fixture.value[kitPresent ? "kitPresent" : "kitMissing"];
            const auto what = fixture.name.toString().toStdString() + (kitPresent ? " (kit present)" : " (kit missing)");

            Processor p;
            p.profileLookup = nullptr;
            if (kitPresent)
                bindFixtureKit (p);
            p.setStateInformation (state.getData(), (int) state.getSize());

            // The parameters.
            EXPECT_EQ (p.parameters.getRawParameterValue ("amount")->load(), (float) (double) want["amount"]) << what;
            EXPECT_EQ (p.parameters.getRawParameterValue ("bypass")->load(), (float) (double) want["bypass"]) << what;

            // The profile and the source.
            EXPECT_EQ (p.profileMissing.load(), (bool) want["profileMissing"]) << what;
            EXPECT_EQ (p.sourceState.load() == SourceState::ready, (bool) want["resultReady"]) << what;
            const auto labels = p.getCurrentLabels();
            EXPECT_EQ (labels.kitId, want["kitId"].toString()) << what;
            EXPECT_EQ (labels.kitName, want["kitName"].toString()) << what;
            EXPECT_EQ (labels.kitVersion, want["kitVersion"].toString()) << what;
            EXPECT_EQ (labels.profileId, want["profileId"].toString()) << what;
            EXPECT_EQ (labels.profileName, want["profileName"].toString()) << what;
            EXPECT_EQ (labels.records, (int) want["records"]) << what;
            EXPECT_EQ (p.getAnalysedName(), want["sourceName"].toString()) << what;

            const auto report = p.getBandReport();
            EXPECT_EQ (report.hasSource, (bool) want["hasSource"]) << what;
            expectValues (report.targetDb, want["targetDb"], 1.0e-6f, what + " target level");
            expectValues (report.targetWidth, want["targetWidth"], 1.0e-6f, what + " target width");
            expectValues (report.source.db, want["sourceDb"], 1.0e-6f, what + " source level");
            expectValues (report.source.width, want["sourceWidth"], 1.0e-6f, what + " source width");
            for (int i = 0; i < Processor::numBands; ++i)
                EXPECT_EQ (report.source.valid[i], (bool) want["sourceValid"][i]) << what << " band " << i;

            // The correction: the saved requests, solved again.
            expectValues (report.requests.tone, want["toneRequest"], 1.0e-6f, what + " tone request");
            expectValues (report.requests.width, want["widthRequest"], 1.0e-6f, what + " width request");
            expectValues (report.gains.tone, want["toneGain"], gainToleranceDb, what + " tone gain");
            expectValues (report.gains.width, want["widthGain"], gainToleranceDb, what + " width gain");

            // The sound.
            p.prepareToPlay (StateFixtures::rate, StateFixtures::block);
            auto audio = StateFixtures::input();
            StateFixtures::play (p, audio);
            EXPECT_EQ (p.correctionActive.load(), (bool) want["correctionActive"]) << what;
            expectValues (p.appliedToneDb, want["appliedToneDb"], gainToleranceDb, what + " applied tone");
            expectValues (p.appliedWidthDb, want["appliedWidthDb"], gainToleranceDb, what + " applied width");
            EXPECT_NEAR (p.outputGainDb.load(), (float) (double) want["outputGainDb"], StateFixtures::levelMatchChangeDb)
                << what;

            const auto levels = StateFixtures::bandLevels (audio);
            const auto wantLevels = StateFixtures::fromVar (want["bandLevels"]);
            ASSERT_EQ (levels.size(), wantLevels.size()) << what;
            const auto offset = StateFixtures::meanOf (levels) - StateFixtures::meanOf (wantLevels);
            EXPECT_LE (std::abs (offset), StateFixtures::levelMatchChangeDb) << what;
            for (size_t i = 0; i < levels.size(); ++i)
                EXPECT_NEAR (levels[i] - offset, wantLevels[i], StateFixtures::bandToleranceDb (i, levelToleranceDb)) << what << " output band " << i;
        }
    }
}
