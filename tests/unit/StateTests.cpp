// The saved state through the processor's own getStateInformation and
// setStateInformation, with states written by us and states crafted the way
// a damaged project file or a hostile preset would carry them.
#include "EngineTestSupport.h"
#include "engine/StateXml.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <thread>
#include <vector>

using namespace EngineTestSupport;

namespace
{
    juce::MemoryBlock save (Processor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    void load (Processor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    std::unique_ptr<juce::XmlElement> parse (const juce::MemoryBlock& block)
    {
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    juce::MemoryBlock wrap (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    }

    juce::String key (const char* prefix, int band) { return juce::String (prefix) + juce::String (band); }

    float toneAt (int i) { return 9.0f * std::sin (0.7f * (float) i); }
    float widthAt (int i) { return (i % 2 == 0) ? 4.5f : -3.0f; }

    // A complete state as a later instance would save it: AMOUNT 100, a valid
    // correction, a source and the built-in labels, unless changed by the test.
    struct StateText
    {
        std::unique_ptr<juce::XmlElement> root;
        juce::XmlElement* profile = nullptr;
        juce::XmlElement* source = nullptr;

        StateText()
        {
            Processor fresh;
            setAmount (fresh, 100.0f);
            root = parse (save (fresh));
            profile = root->getChildByName ("PROFILE");
            profile->setAttribute ("valid", 1);
            profile->setAttribute ("name", "mix.wav");
            for (int i = 0; i < bands; ++i)
            {
                profile->setAttribute (key ("t", i), toneAt (i));
                profile->setAttribute (key ("w", i), widthAt (i));
            }
            source = profile->createNewChildElement ("SOURCE");
            for (int i = 0; i < bands; ++i)
            {
                source->setAttribute (key ("a", i), -2.0 - 0.25 * i);
                source->setAttribute (key ("m", i), 0.2 + 0.01 * i);
                source->setAttribute (key ("v", i), i != 5 ? 1 : 0);
            }
        }

        void labels (const juce::String& kitId, const juce::String& profileId)
        {
            profile->setAttribute ("kitId", kitId);
            profile->setAttribute ("kitName", "GONE KIT");
            profile->setAttribute ("kitVersion", "2.1.0");
            profile->setAttribute ("profileId", profileId);
            profile->setAttribute ("profileName", "GONE PROFILE");
            profile->setAttribute ("records", 42);
        }

        juce::XmlElement* parameter (const juce::String& id)
        {
            for (auto* child : root->getChildWithTagNameIterator ("PARAM"))
                if (child->getStringAttribute ("id") == id)
                    return child;
            return nullptr;
        }

        juce::MemoryBlock block() const { return wrap (*root); }
    };

    void prepare (Processor& p)
    {
        p.prepareToPlay (44100.0, 512);
    }

    // Runs the same noise through the processor and returns the last block.
    juce::AudioBuffer<float> run (Processor& p, int blocks = 20)
    {
        juce::Random random (1234);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, 512);
        for (int b = 0; b < blocks; ++b)
        {
            fillNoise (buffer, random, 0.25f);
            p.processBlock (buffer, midi);
        }
        return buffer;
    }

    juce::AudioBuffer<float> noiseInput (int blocks = 20)
    {
        juce::Random random (1234);
        juce::AudioBuffer<float> buffer (2, 512);
        for (int b = 0; b < blocks; ++b)
            fillNoise (buffer, random, 0.25f);
        return buffer;
    }

    float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float worst = 0.0f;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
        return worst;
    }

    bool allFinite (const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (! std::isfinite (b.getSample (ch, i)))
                    return false;
        return true;
    }

    // Gains handed to the audio thread that no block has taken yet: a save
    // then keeps the correction although none is applied.
    bool gainsWaiting (Processor& p)
    {
        return parse (save (p))->getChildByName ("PROFILE")->getBoolAttribute ("valid") && ! p.correctionActive.load();
    }

    // The gains the processor solves from `requests` at 44.1 kHz.
    GainSet solvedAt44k (const Requests& requests)
    {
        CorrectionSolver solver;
        solver.setTargets (BuiltInProfile::data(), true);
        solver.buildInteractionMatrix (44100.0);
        return solver.solve (requests);
    }

    Processor::BandReport report (const Processor& p)
    {
        return p.getBandReport();
    }

    Processor::ProfileData kitProfileLike (const Processor& p, float targetOffsetPerBand)
    {
        Processor::ProfileData profile = p.builtInProfile;
        profile.id = "deep";
        profile.name = "DEEP";
        for (int i = 0; i < bands; ++i)
            profile.targetDb[i] = targetOffsetPerBand * (float) i;
        return profile;
    }
}

//==============================================================================
TEST (StateSave, AfterConstructionWritesTheDocumentedDefaultsInOrder)
{
    Processor p;
    auto xml = parse (save (p));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PARAMETERS"));

    juce::StringArray params;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        params.add (child->getStringAttribute ("id") + "=" + juce::String (child->getDoubleAttribute ("value", -1.0)));
    params.sort (false);
    EXPECT_EQ (params.joinIntoString (","), "amount=0,bypass=0");

    auto* profile = xml->getChildByName ("PROFILE");
    ASSERT_NE (profile, nullptr);
    EXPECT_EQ (profile->getNumChildElements(), 0) << "no SOURCE without a source";

    juce::StringArray expectedOrder { "bands", "valid", "name" };
    for (int i = 0; i < bands; ++i)
        expectedOrder.addArray (juce::StringArray { key ("t", i), key ("w", i) });
    expectedOrder.addArray (juce::StringArray { "stateVersion", "kitId", "kitName", "kitVersion",
                                                "profileId", "profileName", "records" });
    juce::StringArray order;
    for (int i = 0; i < profile->getNumAttributes(); ++i)
        order.add (profile->getAttributeName (i));
    EXPECT_EQ (order, expectedOrder);

    EXPECT_EQ (profile->getIntAttribute ("bands"), 28);
    EXPECT_FALSE (profile->getBoolAttribute ("valid"));
    EXPECT_EQ (profile->getStringAttribute ("name"), "");
    for (int i = 0; i < bands; ++i)
    {
        EXPECT_EQ (profile->getDoubleAttribute (key ("t", i), 99.0), 0.0);
        EXPECT_EQ (profile->getDoubleAttribute (key ("w", i), 99.0), 0.0);
    }
    EXPECT_EQ (profile->getIntAttribute ("stateVersion"), 2);
    EXPECT_EQ (profile->getStringAttribute ("kitId"), Processor::builtInKitId);
    EXPECT_EQ (profile->getStringAttribute ("kitName"), "70s SOUL");
    EXPECT_EQ (profile->getStringAttribute ("kitVersion"), "1.0.0");
    EXPECT_EQ (profile->getStringAttribute ("profileId"), "70s-soul");
    EXPECT_EQ (profile->getStringAttribute ("profileName"), "70s SOUL");
    EXPECT_EQ (profile->getIntAttribute ("records"), 15);
}

TEST (StateSave, SourceBandsAreInterleavedAndValuesSurviveExactly)
{
    StateText text;
    Processor p;
    load (p, text.block());

    auto xml = parse (save (p));
    auto* source = xml->getChildByName ("PROFILE")->getChildByName ("SOURCE");
    ASSERT_NE (source, nullptr);
    ASSERT_EQ (source->getNumAttributes(), 3 * bands);
    for (int i = 0; i < bands; ++i)
    {
        EXPECT_EQ (source->getAttributeName (3 * i), key ("a", i));
        EXPECT_EQ (source->getAttributeName (3 * i + 1), key ("m", i));
        EXPECT_EQ (source->getAttributeName (3 * i + 2), key ("v", i));
    }

    // Every float is written with enough digits to come back bit for bit.
    for (int i = 0; i < bands; ++i)
    {
        EXPECT_EQ ((float) xml->getChildByName ("PROFILE")->getDoubleAttribute (key ("t", i)), report (p).requests.tone[(size_t) i]);
        EXPECT_EQ ((float) source->getDoubleAttribute (key ("m", i)), report (p).source.width[(size_t) i]);
    }
}

//==============================================================================
TEST (StateRestore, FortyBandsRestoreOnlyTheFirstTwentyEight)
{
    StateText text;
    text.profile->setAttribute ("bands", 40);
    for (int i = 0; i < 40; ++i)
    {
        text.profile->setAttribute (key ("t", i), 5.0);
        text.source->setAttribute (key ("a", i), -7.0);
    }

    Processor p;
    load (p, text.block());
    for (int i = 0; i < Processor::maxBands; ++i)
    {
        EXPECT_EQ (report (p).requests.tone[(size_t) i], i < bands ? 5.0f : 0.0f) << "band " << i;
        EXPECT_EQ (report (p).source.db[(size_t) i], i < bands ? -7.0f : 0.0f) << "band " << i;
    }
    EXPECT_TRUE (report (p).hasSource);
    EXPECT_EQ (parse (save (p))->getChildByName ("PROFILE")->getIntAttribute ("bands"), 28);
}

// Bands that a smaller state does not carry take the missing-value defaults,
// never what the state loaded before left in them.
TEST (StateRestore, BandsPastASmallerCountTakeTheDefaults)
{
    Processor p;
    load (p, StateText().block());

    StateText smaller;
    smaller.profile->setAttribute ("bands", 10);
    load (p, smaller.block());

    for (int i = 0; i < bands; ++i)
    {
        const bool saved = i < 10;
        EXPECT_FLOAT_EQ (report (p).requests.tone[(size_t) i], saved ? toneAt (i) : 0.0f) << i;
        EXPECT_FLOAT_EQ (report (p).requests.width[(size_t) i], saved ? widthAt (i) : 0.0f) << i;
        EXPECT_FLOAT_EQ (report (p).source.db[(size_t) i], saved ? (float) (-2.0 - 0.25 * i) : 0.0f) << i;
        EXPECT_FLOAT_EQ (report (p).source.width[(size_t) i], saved ? (float) (0.2 + 0.01 * i) : 1.0f) << i;
        EXPECT_EQ (report (p).source.valid[i], saved && i != 5) << i;
    }

    // No bands at all: nothing of the state's correction or source survives.
    StateText none;
    none.profile->setAttribute ("bands", 0);
    load (p, none.block());
    for (int i = 0; i < bands; ++i)
        EXPECT_EQ (report (p).requests.tone[(size_t) i], 0.0f);
    EXPECT_FALSE (report (p).hasSource);
    EXPECT_FALSE (gainsWaiting (p));
    EXPECT_NE (p.sourceState.load(), SourceState::ready);
}

TEST (StateRestore, RestoresRequestsSourceNameAndBuiltInLabels)
{
    Processor p;
    load (p, StateText().block());

    for (int i = 0; i < bands; ++i)
    {
        EXPECT_FLOAT_EQ (report (p).requests.tone[(size_t) i], toneAt (i));
        EXPECT_FLOAT_EQ (report (p).requests.width[(size_t) i], widthAt (i));
    }
    EXPECT_TRUE (report (p).hasSource);
    EXPECT_EQ (p.getAnalysedName(), "mix.wav");
    EXPECT_EQ (p.getCurrentLabels().profileId, "70s-soul");
    EXPECT_FALSE (p.profileMissing.load());
    EXPECT_EQ (p.sourceState.load(), SourceState::ready);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("amount")->load(), 100.0f);
}

// The restored correction reaches the audio thread through the pending
// hand-over, the way an analysis delivers one; the restore itself never
// writes the gains the audio thread is using.
TEST (StateRestore, CorrectionIsHandedOverAndAppliedAtTheNextBlock)
{
    Processor p;
    prepare (p);
    load (p, StateText().block());

    EXPECT_FALSE (p.correctionActive.load()) << "only the audio thread turns the correction on";
    for (size_t i = 0; i < (size_t) bands; ++i)
        EXPECT_EQ (p.appliedToneDb[i].load(), 0.0f) << "the audio thread's gains were written by the restore";

    // A state saved before the audio thread took the gains keeps the correction.
    EXPECT_TRUE (gainsWaiting (p));

    const auto expected = solvedAt44k (report (p).requests);

    const auto out = run (p); // AMOUNT 100 from the state, reached within the run
    EXPECT_TRUE (p.correctionActive.load());
    for (size_t i = 0; i < (size_t) bands; ++i)
        EXPECT_FLOAT_EQ (p.appliedToneDb[i].load(), expected.tone[i]) << i;
    EXPECT_GT (maxDifference (out, noiseInput()), 0.01f) << "AMOUNT 100 with a correction changes the audio";
    EXPECT_TRUE (parse (save (p))->getChildByName ("PROFILE")->getBoolAttribute ("valid"));
}

// A state saved without a correction (an undo step, an A/B compare, a preset)
// loaded into an instance that has one removes it.
TEST (StateRestore, StateWithoutCorrectionRemovesTheCurrentOne)
{
    Processor withCorrection;
    prepare (withCorrection);
    load (withCorrection, StateText().block());
    run (withCorrection);
    ASSERT_TRUE (withCorrection.correctionActive.load());

    Processor fresh;
    setAmount (fresh, 100.0f);
    load (withCorrection, save (fresh));

    EXPECT_FALSE (withCorrection.correctionActive.load());
    EXPECT_FALSE (gainsWaiting (withCorrection));
    EXPECT_NE (withCorrection.sourceState.load(), SourceState::ready);
    EXPECT_FALSE (report (withCorrection).hasSource) << "a PROFILE without SOURCE clears the source";
    EXPECT_EQ (withCorrection.getAnalysedName(), "");

    EXPECT_EQ (maxDifference (run (withCorrection), noiseInput()), 0.0f) << "audio passes unchanged";
    for (size_t i = 0; i < (size_t) bands; ++i)
        EXPECT_EQ (withCorrection.appliedToneDb[i].load(), 0.0f);
    EXPECT_FALSE (parse (save (withCorrection))->getChildByName ("PROFILE")->getBoolAttribute ("valid"));
}

// A state with a correction but no valid flag also ends the correction that
// is still waiting for the audio thread.
TEST (StateRestore, ValidFalseCancelsPendingGains)
{
    Processor p;
    prepare (p);
    load (p, StateText().block());
    ASSERT_TRUE (gainsWaiting (p));

    StateText invalid;
    invalid.profile->setAttribute ("valid", 0);
    load (p, invalid.block());
    EXPECT_FALSE (gainsWaiting (p));
    EXPECT_EQ (maxDifference (run (p), noiseInput()), 0.0f);
    EXPECT_FALSE (p.correctionActive.load());
}

//==============================================================================
struct KitCase
{
    const char* what;
    bool lookupBound;
    bool kitPresent;
    bool sameBands;
    bool expectMissing;
};

class StateKitLookup : public ::testing::TestWithParam<KitCase> {};

TEST_P (StateKitLookup, SavedLabelsAlwaysShownTargetsOnlyFromAUsableProfile)
{
    const auto c = GetParam();
    Processor p;
    const auto kitProfile = kitProfileLike (p, 0.5f);
    const auto builtInTargets = report (p).targetDb;

    juce::String askedKit, askedProfile;
    p.profileLookup = nullptr;
    if (c.lookupBound)
        p.profileLookup = [&] (const juce::String& kitId, const juce::String& profileId,
                               Processor::ProfileData& out, Processor::ProfileLabels& labels)
        {
            askedKit = kitId;
            askedProfile = profileId;
            if (! c.kitPresent)
                return false;
            out = kitProfile;
            if (! c.sameBands)
                out.bandHz[3] = std::nextafter (out.bandHz[3], 1.0e6f);
            labels.kitId = kitId;
            labels.kitName = "NAME FROM THE LIBRARY";
            labels.profileId = profileId;
            return true;
        };

    StateText text;
    text.labels ("com.example.deep-kit", "deep");
    load (p, text.block());

    if (c.lookupBound)
    {
        EXPECT_EQ (askedKit, "com.example.deep-kit");
        EXPECT_EQ (askedProfile, "deep");
    }
    EXPECT_EQ (p.profileMissing.load(), c.expectMissing);
    EXPECT_EQ (p.getCurrentLabels().kitId, "com.example.deep-kit");
    EXPECT_EQ (p.getCurrentLabels().kitName, "GONE KIT");
    EXPECT_EQ (p.getCurrentLabels().kitVersion, "2.1.0");
    EXPECT_EQ (p.getCurrentLabels().profileId, "deep");
    EXPECT_EQ (p.getCurrentLabels().profileName, "GONE PROFILE");
    EXPECT_EQ (p.getCurrentLabels().records, 42);

    // Requests, source, name and the correction come back either way.
    EXPECT_FLOAT_EQ (report (p).requests.tone[(size_t) 3], toneAt (3));
    EXPECT_TRUE (report (p).hasSource);
    EXPECT_FLOAT_EQ (report (p).source.db[(size_t) 4], -3.0f);
    EXPECT_EQ (p.getAnalysedName(), "mix.wav");
    EXPECT_TRUE (gainsWaiting (p));

    // Found: the kit's targets, normalised (0.5 dB per band); missing: the old ones.
    const auto targets = report (p).targetDb;
    const auto step = targets[11] - targets[10];
    if (c.expectMissing)
        EXPECT_EQ (targets[10], builtInTargets[10]);
    else
        EXPECT_NEAR (step, 0.5f, 1.0e-5f);
}

INSTANTIATE_TEST_SUITE_P (Cases, StateKitLookup, ::testing::Values (
    KitCase { "no library bound", false, false, false, true },
    KitCase { "kit not installed", true, false, false, true },
    KitCase { "profile with other bands", true, true, false, true },
    KitCase { "kit installed", true, true, true, false }),
    [] (const ::testing::TestParamInfo<KitCase>& c) { return juce::String (c.param.what).removeCharacters (" ").toStdString(); });

TEST (StateRestore, BuiltInLabelsClearAMissingProfile)
{
    Processor p;
    StateText missing;
    missing.labels ("com.example.gone", "gone");
    load (p, missing.block());
    ASSERT_TRUE (p.profileMissing.load());

    load (p, StateText().block());
    EXPECT_FALSE (p.profileMissing.load());
    EXPECT_EQ (p.getCurrentLabels().kitName, "70s SOUL");
}

//==============================================================================
TEST (StateRestore, LoadingTwiceEqualsLoadingOnce)
{
    StateText text;
    text.labels ("com.example.gone", "gone");
    const auto block = text.block();

    Processor once;
    load (once, block);
    const auto savedOnce = save (once);

    Processor twice;
    load (twice, block);
    load (twice, block);
    EXPECT_EQ (save (twice), savedOnce);

    // And what we save loads back to the same bytes in a new instance.
    Processor next;
    load (next, savedOnce);
    EXPECT_EQ (save (next), savedOnce);
}

// A state that leaves a parameter out, gives it no value, or carries an
// unknown element that once named it (the last from the state fuzzer) sets
// it to its default, and what is saved then restores to itself.
TEST (StateRestore, AParameterTheStateLeavesOutTakesItsDefault)
{
    Processor reference;
    const auto saved = save (reference);

    auto withoutBypass = [&] (auto&& change) {
        auto xml = parse (saved);
        auto* bypass = xml->getChildByAttribute ("id", "bypass");
        change (*xml, *bypass);
        return wrap (*xml);
    };
    const juce::MemoryBlock states[] = {
        withoutBypass ([] (juce::XmlElement& root, juce::XmlElement& bypass) { root.removeChildElement (&bypass, true); }),
        withoutBypass ([] (juce::XmlElement&, juce::XmlElement& bypass) { bypass.removeAttribute ("value"); }),
        withoutBypass ([] (juce::XmlElement&, juce::XmlElement& bypass) {
            bypass.setTagName ("AR");
            bypass.removeAttribute ("value");
        }),
    };
    for (const auto& state : states)
    {
        Processor p;
        setBypass (p, true);
        load (p, state);
        EXPECT_EQ (p.parameters.getRawParameterValue ("bypass")->load(), 0.0f);
        const auto once = save (p);
        load (p, once);
        EXPECT_EQ (save (p), once);
    }

    const auto fuzzed = juce::String (R"(<?xml version="1.0" encon=di"gUTF-8"?>)") + "\n"
                        + R"(<PARAMETERS><PARAM id="amount" value="42.0"/>MAP<AR id="bypass" id="amou.0"/></PARETMAERS>)";
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (fuzzed), block);
    Processor p;
    load (p, block);
    const auto once = save (p);
    load (p, once);
    EXPECT_EQ (save (p), once);
}

//==============================================================================
// Data that is not one of our states changes nothing and never crashes.
TEST (StateRestore, RandomTruncatedAndForeignDataChangeNothing)
{
    Processor p;
    prepare (p);
    load (p, StateText().block());
    run (p, 2);
    const auto before = save (p);
    p.startLearn();
    ASSERT_EQ (p.learnState.load(), LearnState::listening);

    auto expectUnchanged = [&] (const void* data, int size, const std::string& what)
    {
        p.setStateInformation (data, size);
        EXPECT_EQ (save (p), before) << what;
        EXPECT_TRUE (p.correctionActive.load()) << what;
        run (p, 1); // no reset is waiting for the next block either
        EXPECT_TRUE (p.correctionActive.load()) << what;
        EXPECT_EQ (p.learnState.load(), LearnState::listening) << what << ": a learn ended";
    };

    std::mt19937 random (99);
    for (int n = 0; n < 300; ++n)
    {
        juce::MemoryBlock junk ((size_t) (random() % 4096));
        for (size_t i = 0; i < junk.getSize(); ++i)
            junk[i] = (char) random();
        if (n % 2 == 0 && junk.getSize() >= 8)
        {
            // Our marker with a random length, so the parser really runs.
            junk[0] = 0x56; junk[1] = 0x43; junk[2] = 0x32; junk[3] = 0x21;
        }
        expectUnchanged (junk.getData(), (int) junk.getSize(), "random " + std::to_string (n));
    }

    // Every truncation of a real state that cuts into its markup.
    const auto whole = StateText().block();
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (whole.getData()) + 8, (int) whole.getSize() - 9);
    const auto lastTag = 8 + text.lastIndexOfChar ('<');
    for (int size = 0; size <= lastTag; ++size)
        expectUnchanged (whole.getData(), size, "cut at " + std::to_string (size));

    expectUnchanged (nullptr, 100, "null pointer");
    expectUnchanged (whole.getData(), -5, "negative size");

    // Well-formed XML that is not a state of ours.
    auto foreign = juce::parseXML ("<OTHER><PROFILE bands=\"28\" valid=\"0\"/></OTHER>");
    const auto foreignBlock = wrap (*foreign);
    expectUnchanged (foreignBlock.getData(), (int) foreignBlock.getSize(), "other root type");

    StateText lowerCase;
    lowerCase.root->setTagName ("parameters");
    lowerCase.profile->setAttribute ("valid", 0);
    const auto lowerCaseBlock = lowerCase.block();
    expectUnchanged (lowerCaseBlock.getData(), (int) lowerCaseBlock.getSize(), "root type in other case");
}

// JUCE's XML parser recurses per level; a deeply nested state from outside
// is refused before it is parsed.
TEST (StateRestore, DeeplyNestedDataIsRefusedWithoutCrashing)
{
    Processor p;
    setAmount (p, 40.0f);
    const auto before = save (p);

    juce::MemoryOutputStream text;
    text << "<PARAMETERS>";
    for (int i = 0; i < 300000; ++i)
        text << "<a>";
    for (int i = 0; i < 300000; ++i)
        text << "</a>";
    text << "</PARAMETERS>";

    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getDataSize());
        out.write (text.getData(), text.getDataSize());
        out.writeByte (0);
    }
    load (p, block);
    EXPECT_EQ (save (p), before);
}

TEST (StateXmlLimits, AcceptsWhatWeWriteRefusesWhatWeNeverWrite)
{
    const auto ours = StateText().block();
    EXPECT_TRUE (StateXml::fitsLimits (static_cast<const char*> (ours.getData()) + 8, ours.getSize() - 9));

    auto nested = [] (int depth)
    {
        juce::String s;
        for (int i = 0; i < depth; ++i) s << "<a x=\"1\">";
        s << "<leaf></leaf>";
        for (int i = 0; i < depth; ++i) s << "</a>";
        return s;
    };

    struct Case { juce::String text; bool fits; };
    const Case cases[] = {
        { "<?xml version=\"1.0\"?><PARAMETERS a=\"x&gt;y\"/>", true },
        { nested (31), true },  // with the leaf: 32 levels
        { nested (32), false },
        { "<PARAMETERS><!-- note --></PARAMETERS>", false },
        { "<PARAMETERS><![CDATA[<a><a>]]></PARAMETERS>", false },
        { "<PARAMETERS><?pi?></PARAMETERS>", false },
        { "<PARAMETERS><!DOCTYPE x></PARAMETERS>", false },
        { "<PARAMETERS x=\"<a>\"></PARAMETERS>", false },       // '<' inside a tag
        { "<PARAMETERS x=\"/>\"></PARAMETERS>", true },          // quoted '>' does not end the tag
        { "<PARAMETERS", false },                                // tag never ends
    };
    for (const auto& c : cases)
        EXPECT_EQ (StateXml::fitsLimits (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8(), StateXml::maxDepth), c.fits)
            << c.text.substring (0, 80);

    // A quoted "/>" never hides an opened level.
    juce::String hidden;
    for (int i = 0; i < 40; ++i) hidden << "<a x=\"/>\">";
    EXPECT_FALSE (StateXml::fitsLimits (hidden.toRawUTF8(), hidden.getNumBytesAsUTF8(), StateXml::maxDepth));
}

//==============================================================================
// Numbers that are not finite take the missing-value default; requests are
// clamped to the correction limit and source widths to at least 0. None of
// it may reach the filters: the output equals that of the clean state.
TEST (StateRestore, NonFiniteAndOutOfRangeNumbersNeverReachTheFilters)
{
    const char* nonFinite[] = { "nan", "inf", "-inf", "1e39", "-1e39" };

    for (const auto* bad : nonFinite)
    {
        StateText dirty, clean;
        dirty.profile->setAttribute ("t3", bad);
        dirty.profile->setAttribute ("w4", bad);
        dirty.source->setAttribute ("a5", bad);
        dirty.source->setAttribute ("m6", bad);
        dirty.parameter ("amount")->setAttribute ("value", bad);
        clean.profile->setAttribute ("t3", 0.0);
        clean.profile->setAttribute ("w4", 0.0);
        clean.source->setAttribute ("a5", 0.0);
        clean.source->setAttribute ("m6", 1.0);
        clean.parameter ("amount")->setAttribute ("value", 0.0);
        // AMOUNT itself must be clean for the filters to show the gains.
        dirty.parameter ("bypass")->setAttribute ("value", bad);
        clean.parameter ("bypass")->setAttribute ("value", 0.0);

        Processor p;
        prepare (p);
        load (p, dirty.block());
        EXPECT_EQ (report (p).requests.tone[(size_t) 3], 0.0f) << bad;
        EXPECT_EQ (report (p).requests.width[(size_t) 4], 0.0f) << bad;
        EXPECT_EQ (report (p).source.db[(size_t) 5], 0.0f) << bad;
        EXPECT_EQ (report (p).source.width[(size_t) 6], 1.0f) << bad;
        EXPECT_EQ (p.parameters.getRawParameterValue ("amount")->load(), 0.0f) << bad;
        EXPECT_EQ (p.parameters.getRawParameterValue ("bypass")->load(), 0.0f) << bad;

        Processor reference;
        prepare (reference);
        load (reference, clean.block());

        // Turn AMOUNT up on both, so the filters carry the restored gains.
        setAmount (p, 100.0f);
        setAmount (reference, 100.0f);
        const auto out = run (p);
        EXPECT_TRUE (allFinite (out)) << bad;
        EXPECT_EQ (maxDifference (out, run (reference)), 0.0f) << bad;
        for (int i = 0; i < bands; ++i)
        {
            EXPECT_TRUE (std::isfinite (p.appliedToneDb[(size_t) i].load())) << bad << " band " << i;
            EXPECT_TRUE (std::isfinite (p.appliedWidthDb[(size_t) i].load())) << bad << " band " << i;
        }
        EXPECT_TRUE (std::isfinite (p.outputGainDb.load())) << bad;
    }
}

TEST (StateRestore, RequestsAreClampedAndSourceWidthsKeptNonNegative)
{
    StateText text;
    text.profile->setAttribute ("t0", 50.0);
    text.profile->setAttribute ("t1", -50.0);
    text.profile->setAttribute ("w2", 1.0e30);
    text.profile->setAttribute ("w3", -13.0);
    text.source->setAttribute ("m7", -0.5);

    Processor p;
    load (p, text.block());
    EXPECT_EQ (report (p).requests.tone[(size_t) 0], 12.0f);
    EXPECT_EQ (report (p).requests.tone[(size_t) 1], -12.0f);
    EXPECT_EQ (report (p).requests.width[(size_t) 2], 12.0f);
    EXPECT_EQ (report (p).requests.width[(size_t) 3], -12.0f);
    EXPECT_EQ (report (p).source.width[(size_t) 7], 0.0f);
}

//==============================================================================
// A restore replaces the source and the correction, so a learn in progress is
// cancelled and a running analysis stopped before it could overwrite them.
TEST (StateRestore, CancelsALearnFirst)
{
    Processor p;
    prepare (p);
    p.startLearn();
    ASSERT_EQ (p.learnState.load(), LearnState::listening);

    load (p, StateText().block());
    EXPECT_EQ (p.learnState.load(), LearnState::idle);
    EXPECT_EQ (p.listenSeconds.load(), 0.0f);
    EXPECT_FALSE (p.transportRunning.load());
    EXPECT_FLOAT_EQ (report (p).requests.tone[(size_t) 2], toneAt (2));
}

TEST (StateRestore, StopsARunningAnalysisWhoseResultNeverArrives)
{
    const auto file = juce::File::createTempFile (".wav");
    {
        // A minute of stereo noise: long enough that its analysis is still
        // running when the state arrives.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::Random random (5);
        juce::AudioBuffer<float> chunk (2, 44100);
        for (int second = 0; second < 60; ++second)
        {
            fillNoise (chunk, random, 0.3f);
            writer->writeFromAudioSampleBuffer (chunk, 0, chunk.getNumSamples());
        }
    }

    Processor p;
    prepare (p);
    p.analyseFile (file);
    load (p, StateText().block());

    EXPECT_NE (p.sourceState.load(), SourceState::analysing) << "the analysis is still running after the restore";

    // Nothing the analysis measured replaces what the state restored.
    juce::Thread::sleep (200);
    EXPECT_EQ (p.getAnalysedName(), "mix.wav");
    for (int i = 0; i < bands; ++i)
        EXPECT_FLOAT_EQ (report (p).requests.tone[(size_t) i], toneAt (i)) << i;
    EXPECT_FLOAT_EQ (report (p).source.db[(size_t) 3], -2.75f);
    file.deleteFile();
}

// A host may restore while its audio thread plays. Every restore posts its
// gains through the hand-over, and the last one posted is the one in use.
TEST (StateRestore, RestoresWhileAudioRunsEndWithTheLastState)
{
    Processor p;
    prepare (p);
    setAmount (p, 100.0f);

    std::atomic<bool> running { true };
    std::atomic<bool> finite { true };
    std::thread audio ([&]
    {
        juce::Random random (3);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, 512);
        while (running.load())
        {
            fillNoise (buffer, random, 0.25f);
            p.processBlock (buffer, midi);
            if (! allFinite (buffer))
                finite = false;
        }
    });

    StateText other, none, last;
    for (int i = 0; i < bands; ++i)
        other.profile->setAttribute (key ("t", i), -toneAt (i));
    none.profile->setAttribute ("valid", 0);
    for (int i = 0; i < bands; ++i)
        last.profile->setAttribute (key ("t", i), 0.5 * i - 6.0);

    const juce::MemoryBlock states[] = { StateText().block(), other.block(), none.block() };
    for (int n = 0; n < 150; ++n)
        load (p, states[n % 3]);
    load (p, last.block());

    const auto expected = solvedAt44k (report (p).requests);
    auto inUse = [&] {
        for (size_t i = 0; i < (size_t) bands; ++i)
            if (p.appliedToneDb[i].load() != expected.tone[i])
                return false;
        return p.correctionActive.load();
    };
    for (int wait = 0; wait < 2000 && ! inUse(); ++wait)
        juce::Thread::sleep (1);
    juce::Thread::sleep (20);
    running = false;
    audio.join();

    EXPECT_TRUE (finite.load());
    EXPECT_TRUE (inUse()) << "the audio thread does not use the last gains";
    const auto requests = report (p).requests;
    for (size_t i = 0; i < (size_t) bands; ++i)
        EXPECT_FLOAT_EQ (requests.tone[i], 0.5f * (float) i - 6.0f);
}

//==============================================================================
// A host may save the state on a thread of its own while the user picks a
// profile or removes the source. Every save is one consistent picture: the
// labels, the requests and the name all from before the change or all from
// after it.
TEST (StateSave, SavesWhileTheProfileOrSourceChangesAreConsistent)
{
    struct Case
    {
        const char* what;
        std::function<void (Processor&)> arrange;
        std::function<void (Processor&)> change;
        // From a saved "PROFILE": -1 when it mixes before and after, else 0
        // (before) or 1 (after).
        std::function<int (const juce::XmlElement&)> side;
    };

    auto agree = [] (bool a, bool b, bool c) { return a == b && b == c ? (a ? 1 : 0) : -1; };

    const Case cases[] = {
        { "selectProfile with a source",
          [] (Processor& p) { load (p, StateText().block()); },
          [] (Processor& p)
          {
              auto profile = kitProfileLike (p, 0.5f);
              Processor::ProfileLabels labels;
              labels.kitId = "com.example.deep-kit";
              labels.profileId = profile.id;
              labels.profileName = profile.name;
              juce::String error;
              p.selectProfile (profile, labels, error);
          },
          [agree] (const juce::XmlElement& profile)
          {
              // Band 0 has a valid source, so its request follows the new targets.
              const bool newName = profile.getStringAttribute ("profileName") == "DEEP";
              const bool newRequest = ! juce::approximatelyEqual ((float) profile.getDoubleAttribute ("t0"), toneAt (0));
              return agree (newName, newRequest, newName);
          } },
        { "removeSource with a missing profile",
          [] (Processor& p)
          {
              StateText missing;
              missing.labels ("com.example.gone", "gone");
              load (p, missing.block());
          },
          [] (Processor& p) { p.removeSource(); },
          [agree] (const juce::XmlElement& profile)
          {
              return agree (profile.getStringAttribute ("kitName") == "70s SOUL", profile.getDoubleAttribute ("t3") == 0.0,
                            profile.getStringAttribute ("name").isEmpty());
          } },
    };

    for (const auto& c : cases)
    {
        for (int round = 0; round < 20; ++round)
        {
            Processor p;
            p.profileLookup = nullptr;
            c.arrange (p);
            ASSERT_EQ (c.side (*parse (save (p))->getChildByName ("PROFILE")), 0) << c.what;

            std::atomic<bool> changed { false };
            std::vector<juce::MemoryBlock> saves;
            std::thread host ([&]
            {
                for (int n = 0; n < 2000 && (n < 20 || ! changed.load()); ++n)
                    saves.push_back (save (p));
                saves.push_back (save (p));
            });
            c.change (p);
            changed = true;
            host.join();

            for (const auto& saved : saves)
                ASSERT_NE (c.side (*parse (saved)->getChildByName ("PROFILE")), -1) << c.what << ": a mixed save";
            EXPECT_EQ (c.side (*parse (saves.back())->getChildByName ("PROFILE")), 1) << c.what;
        }
    }
}

// An element that names an attribute twice is read one way by the parser's
// lookups and another by the value tree: such a state is refused as a whole,
// and whatever is restored, the state saved after it restores to itself
// through two more round trips.
TEST (StateRestore, AttributesGivenTwiceRefuseTheState)
{
    const auto raw = [] (const juce::String& xml)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) xml.getNumBytesAsUTF8()); // the length leaves out the closing zero
        out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8() + 1);
        return block;
    };
    const juce::String head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const juce::String states[] = {
        head + R"(<PARAMETERS><PARAM id="amount" id="bypass" value="42.0"/></PARAMETERS>)",
        head + R"(<PARAMETERS><PARAM id="amount" value="42.0" value="7.0"/><PARAM id="bypass" value="0.0"/></PARAMETERS>)",
        head + R"(<PARAMETERS x="1" x="2"><PARAM id="amount" value="42.0"/></PARAMETERS>)",
    };
    for (const auto& text : states)
    {
        SCOPED_TRACE (text);
        Processor p;
        setAmount (p, 30.0f);
        const auto before = save (p);
        const auto state = raw (text);
        EXPECT_EQ (StateXml::read (state.getData(), (int) state.getSize()), nullptr);
        load (p, state);
        const auto once = save (p);
        EXPECT_EQ (once, before);
        for (int trip = 0; trip < 2; ++trip)
        {
            load (p, once);
            EXPECT_EQ (save (p), once) << "round trip " << trip;
        }
    }

    // The same state with each attribute once is ours and restores AMOUNT.
    Processor p;
    const auto state = raw (head + R"(<PARAMETERS><PARAM id="amount" value="42.0"/></PARAMETERS>)");
    load (p, state);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("amount")->load(), 42.0f);
}
