#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace EngineTestSupport;

namespace
{
    constexpr double rate = 48000.0;

    juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& set)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        return layout;
    }

    // A processor prepared at 48 kHz whose correction the audio thread has
    // already taken over (one silent block), at the given AMOUNT.
    struct Engine
    {
        explicit Engine (int channels = 2, float amount = 100.0f, int maxBlock = 512)
        {
            if (channels == 1)
                p.setBusesLayout (layoutOf (juce::AudioChannelSet::mono()));
            setAmount (p, amount);
            p.prepareToPlay (rate, maxBlock);
        }

        void correct (const float* tone, const float* width)
        {
            giveCorrection (p, tone, width);
            juce::AudioBuffer<float> silent (p.getTotalNumOutputChannels(), 64);
            silent.clear();
            run (silent);
        }

        void run (juce::AudioBuffer<float>& b)
        {
            p.processBlock (b, midi);
        }

        Processor p;
        juce::MidiBuffer midi;
    };

    // The correction chain alone, prepared at 48 kHz with the built-in layout,
    // fed gains solved as the processor solves them.
    struct Chain
    {
        explicit Chain (int channels = 2, float amountPercent = 100.0f, int maxBlock = 512)
            : amount (amountPercent * 0.01f)
        {
            solver.setTargets (BuiltInProfile::data(), true);
            solver.buildInteractionMatrix (rate);
            chain.setLayout (solver.layout());
            chain.prepare (rate, maxBlock, channels, amount, false);
            numChannels = channels;
        }

        void correct (const GainSet& gains)
        {
            chain.setGains (gains);
            juce::AudioBuffer<float> silent (numChannels, 64);
            silent.clear();
            run (silent);
        }

        GainSet correct (const float* tone, const float* width)
        {
            Requests requests;
            std::copy (tone, tone + bands, requests.tone.begin());
            std::copy (width, width + bands, requests.width.begin());
            const auto gains = solver.solve (requests);
            correct (gains);
            return gains;
        }

        void run (juce::AudioBuffer<float>& b)
        {
            chain.process (b, numChannels, amount, bypass);
        }

        CorrectionSolver solver;
        CorrectionChain chain;
        float amount;
        bool bypass = false;
        int numChannels = 2;
    };

    bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0)
    {
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = from; i < a.getNumSamples(); ++i)
                if (a.getSample (ch, i) != b.getSample (ch, i))
                    return false;
        return true;
    }
}

TEST (Processing, NothingHappensBeforeACorrection)
{
    Engine e;
    juce::Random r (1);
    juce::AudioBuffer<float> in (2, 512);
    fillNoise (in, r, 0.5f);
    auto out = in;
    e.run (out);
    EXPECT_TRUE (sameSamples (in, out));
    EXPECT_FALSE (e.p.correctionActive.load());
}

// Width gains only, tone flat: a stereo track changes, a mono track has no
// side to touch and passes.
TEST (Processing, MonoSkipsTheWidthStage)
{
    float tone[Processor::maxBands] {}, width[Processor::maxBands] {};
    for (int i = 0; i < bands; ++i)
        width[i] = 12.0f;

    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        Engine e (channels);
        e.correct (tone, width);

        juce::Random r (5);
        juce::AudioBuffer<float> in (channels, 512);
        fillNoise (in, r, 0.3f);
        auto out = in;
        e.run (out);

        // Flat bells are unity only within float rounding of their design.
        float change = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 512; ++i)
                change = juce::jmax (change, std::abs (out.getSample (ch, i) - in.getSample (ch, i)));
        if (channels == 1)
            EXPECT_LT (change, 1.0e-5f);
        else
            EXPECT_GT (change, 0.05f);
    }
}

TEST (Processing, MonoRunsTheToneStage)
{
    float tone[Processor::maxBands] {}, width[Processor::maxBands] {};
    tone[16] = 10.0f;
    Engine e (1);
    e.correct (tone, width);

    juce::AudioBuffer<float> in (1, 4800);
    fillSine (in, rate, 1007.94, 0.05f, 0);
    auto out = in;
    e.run (out);
    // A boost at 1 kHz, most of it removed again by the level match, but the
    // filter has clearly acted on the signal.
    EXPECT_FALSE (sameSamples (in, out));
    EXPECT_TRUE (std::isfinite (out.getMagnitude (0, 0, 4800)));
}

TEST (Processing, BypassCrossfadesWithinTenMillisecondsThenEqualsInput)
{
    float tone[Processor::maxBands] {}, width[Processor::maxBands] {};
    tiltedRequests (tone, width);
    Chain e;
    e.correct (tone, width);

    juce::Random r (9);
    const int block = 256;
    juce::AudioBuffer<float> in (2, block);
    for (int k = 0; k < 20; ++k)
    {
        fillNoise (in, r, 0.3f);
        auto out = in;
        e.run (out);
    }

    // Bypass on: samples 0 .. 479 (10 ms) may still blend, after that the
    // output is the input, exactly.
    e.bypass = true;
    const int rampSamples = (int) (0.01 * rate);
    int samplesSeen = 0;
    bool blendedAtStart = false;
    for (int k = 0; k < 8; ++k)
    {
        fillNoise (in, r, 0.3f);
        auto out = in;
        e.run (out);
        for (int i = 0; i < block; ++i, ++samplesSeen)
            for (int ch = 0; ch < 2; ++ch)
            {
                if (samplesSeen >= rampSamples)
                    ASSERT_EQ (out.getSample (ch, i), in.getSample (ch, i)) << "sample " << samplesSeen;
                else if (samplesSeen < 10 && out.getSample (ch, i) != in.getSample (ch, i))
                    blendedAtStart = true;
            }
    }
    EXPECT_TRUE (blendedAtStart);
    EXPECT_EQ (e.chain.bypassMix(), 1.0f);

    // Bypass off: the processed sound returns, again through a ramp.
    e.bypass = false;
    fillNoise (in, r, 0.3f);
    auto out = in;
    e.run (out);
    EXPECT_NE (out.getSample (0, 0), in.getSample (0, 0));
    for (int k = 0; k < 4; ++k)
    {
        fillNoise (in, r, 0.3f);
        out = in;
        e.run (out);
    }
    EXPECT_EQ (e.chain.bypassMix(), 0.0f);
    EXPECT_FALSE (sameSamples (in, out));
}

TEST (Processing, OversizedBlockWithBypassPassesUnchanged)
{
    float tone[Processor::maxBands] {}, width[Processor::maxBands] {};
    tiltedRequests (tone, width);
    Chain e (2, 100.0f, 512);
    e.correct (tone, width);

    juce::Random r (4);
    juce::AudioBuffer<float> big (2, 3 * e.chain.maxDryBlock());
    fillNoise (big, r, 0.4f);

    e.bypass = true;
    auto out = big;
    e.run (out);
    EXPECT_TRUE (sameSamples (big, out));

    // Without bypass the oversized block is processed (no dry copy needed).
    e.bypass = false;
    out = big;
    e.run (out);
    EXPECT_FALSE (sameSamples (big, out));
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LE (out.getMagnitude (ch, 0, out.getNumSamples()), 0.9886f);
}

TEST (Processing, FullScaleSineIsHeldNearTheCeilingAndNeverAboveTheClip)
{
    float flat[Processor::maxBands] {};
    Engine e;
    e.correct (flat, flat);

    const int block = 512;
    juce::AudioBuffer<float> b (2, block);
    float overall = 0.0f, settled = 0.0f;
    for (int k = 0; k < 200; ++k)
    {
        fillSine (b, rate, 1000.0, 1.0f, (juce::int64) k * block);
        e.run (b);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto m = b.getMagnitude (ch, 0, block);
            overall = juce::jmax (overall, m);
            if (k >= 100)
                settled = juce::jmax (settled, m);
        }
    }
    EXPECT_LE (overall, 0.9886f);
    EXPECT_NEAR (settled, 0.891f, 0.005f);
    EXPECT_NEAR (e.p.outputGainDb.load(), 20.0f * std::log10 (0.891f), 0.05f);
}

TEST (Processing, SilenceIsNeverAmplified)
{
    float tone[Processor::maxBands] {}, width[Processor::maxBands] {};
    tiltedRequests (tone, width);
    Chain e;
    e.correct (tone, width);

    juce::AudioBuffer<float> b (2, 512);
    for (int k = 0; k < 50; ++k)
    {
        b.clear();
        e.run (b);
        ASSERT_EQ (b.getMagnitude (0, 512), 0.0f);
    }
    EXPECT_EQ (e.chain.outputGain(), 1.0f);
    EXPECT_EQ (e.chain.meters().outputGainDb.load(), 0.0f);

    // After music stops, the fading tails are not pulled up either.
    juce::Random r (2);
    for (int k = 0; k < 20; ++k)
    {
        fillNoise (b, r, 0.3f);
        e.run (b);
    }
    // The level gain's curve still heads for the last target the music set.
    const auto gainWhilePlaying = juce::jmax (e.chain.outputGain(), e.chain.outputGainAim());
    float lastTail = 1.0f;
    for (int k = 0; k < 400; ++k)
    {
        b.clear();
        e.run (b);
        lastTail = b.getMagnitude (0, 512);
        EXPECT_LE (e.chain.outputGain(), juce::jmax (1.0f, gainWhilePlaying) + 1.0e-6f);
    }
    EXPECT_EQ (lastTail, 0.0f);
}

// One bad sample from the host must not switch the level match off for good.
TEST (Processing, LevelMatchRecoversFromANonFiniteSample)
{
    float tone[Processor::maxBands] {}, width[Processor::maxBands] {};
    tiltedRequests (tone, width);
    Chain clean, hit;
    clean.correct (tone, width);
    hit.correct (tone, width);

    juce::Random r1 (5), r2 (5);
    juce::AudioBuffer<float> a (2, 512), b (2, 512);
    for (int k = 0; k < 600; ++k)
    {
        fillNoise (a, r1, 0.2f);
        fillNoise (b, r2, 0.2f);
        if (k == 10)
            b.setSample (0, 100, std::numeric_limits<float>::infinity());
        if (k == 11)
            b.setSample (1, 7, std::numeric_limits<float>::quiet_NaN());
        clean.run (a);
        hit.run (b);
    }
    EXPECT_TRUE (std::isfinite (hit.chain.outputGain()));
    EXPECT_NE (clean.chain.outputGain(), 1.0f);
    EXPECT_NEAR (hit.chain.outputGain(), clean.chain.outputGain(), 0.02f * clean.chain.outputGain());
}

TEST (Processing, AmountReachesFullCorrectionAfterFiftyMilliseconds)
{
    float tone[Processor::maxBands] {}, width[Processor::maxBands] {};
    tiltedRequests (tone, width);
    Chain e (2, 0.0f);
    const auto gains = e.correct (tone, width);
    for (size_t i = 0; i < (size_t) bands; ++i)
        ASSERT_EQ (e.chain.meters().toneDb[i].load(), 0.0f);

    e.amount = 1.0f;
    const int block = 512;
    const int ramp = (int) std::floor (0.05 * rate); // 2400 samples
    juce::AudioBuffer<float> b (2, block);
    juce::Random r (8);
    std::array<float, bands> before {};
    for (int done = block; done <= 6 * block; done += block)
    {
        fillNoise (b, r, 0.2f);
        e.run (b);
        SCOPED_TRACE (done);
        for (size_t i = 0; i < (size_t) bands; ++i)
        {
            const auto full = gains.tone[i];
            const auto& meters = e.chain.meters();
            const auto shown = meters.toneDb[i].load();
            if (done >= ramp)
            {
                ASSERT_EQ (shown, full);
                ASSERT_EQ (meters.widthDb[i].load(), gains.width[i]);
            }
            else if (full != 0.0f)
            {
                // On its way, along an S-shaped glide: it starts slower than
                // a straight ramp and only rises.
                const auto fraction = shown / full;
                ASSERT_GT (fraction, before[i]);
                ASSERT_LT (fraction, 1.0f);
                if (done == block)
                {
                    ASSERT_LT (fraction, (float) block / (float) ramp);
                }
                before[i] = fraction;
            }
        }
    }
}

// The processor's audio path against a reference built from JUCE's own
// filters with the processor's coefficients: tone bank per channel, side
// through the width filters sample by sample, then the level-match gain.
// The peaks' first state is rounded differently from JUCE's filters (see
// PeakCascadeTests), which the low, narrow peaks carry to about 1e-3 of the
// peak; a section missing, out of order or on the wrong signal is off by far
// more.
TEST (Processing, MatchesAReferenceChainOfJuceFilters)
{
    float tone[Processor::maxBands] {}, width[Processor::maxBands] {};
    tiltedRequests (tone, width);
    Chain e;
    const auto gains = e.correct (tone, width);

    // JUCE's own filters, designed as the audio path designs its bands.
    const auto& layout = e.solver.layout();
    auto design = [&] (int band, float db) {
        const auto hz = juce::jlimit (20.0f, (float) (0.45 * rate), layout.hz[(size_t) band]);
        return juce::dsp::IIR::Coefficients<float>::makePeakFilter (rate, hz, layout.q, juce::Decibels::decibelsToGain (db));
    };
    std::array<std::array<juce::dsp::IIR::Filter<float>, bands>, 2> toneRef;
    std::array<juce::dsp::IIR::Filter<float>, bands> widthRef;
    for (int k = 0; k < bands; ++k)
    {
        for (auto& channel : toneRef)
        {
            channel[(size_t) k].coefficients = design (k, gains.tone[(size_t) k]);
            channel[(size_t) k].reset();
        }
        widthRef[(size_t) k].coefficients = design (k, gains.width[(size_t) k]);
        widthRef[(size_t) k].reset();
    }

    // The silent block left all filter states at zero, as the reference's are.
    juce::Random r (12);
    const int n = 512;
    juce::AudioBuffer<float> in (2, n);
    fillNoise (in, r, 0.05f);
    auto out = in;
    e.run (out);

    auto ref = in;
    for (int k = 0; k < bands; ++k)
        for (int c = 0; c < 2; ++c)
        {
            float* chan[] = { ref.getWritePointer (c) };
            juce::dsp::AudioBlock<float> blk (chan, 1, (size_t) n);
            toneRef[(size_t) c][(size_t) k].process (juce::dsp::ProcessContextReplacing<float> (blk));
        }
    for (int i = 0; i < n; ++i)
    {
        const auto l = ref.getSample (0, i), rr = ref.getSample (1, i);
        const auto mid = (l + rr) * 0.5f;
        auto side = (l - rr) * 0.5f;
        for (auto& f : widthRef)
            side = f.processSample (side);
        const auto g = e.chain.levelGainAt (i);
        ref.setSample (0, i, (mid + side) * g);
        ref.setSample (1, i, (mid - side) * g);
    }

    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            worst = juce::jmax (worst, std::abs (out.getSample (ch, i) - ref.getSample (ch, i)));
    const auto peak = juce::jmax (ref.getMagnitude (0, 0, n), ref.getMagnitude (1, 0, n));
    EXPECT_LE (worst, 2.0e-3f * peak);
    EXPECT_GT (std::abs (out.getSample (0, 100) - in.getSample (0, 100)), 1.0e-4f);
}

// Removing the source ends the correction on the audio side at once.
TEST (Processing, ResetClearsTheCorrection)
{
    float tone[Processor::maxBands] {}, width[Processor::maxBands] {};
    tiltedRequests (tone, width);
    Engine e;
    e.correct (tone, width);
    ASSERT_TRUE (e.p.correctionActive.load());

    e.p.removeSource();
    juce::Random r (6);
    juce::AudioBuffer<float> in (2, 512);
    fillNoise (in, r, 0.3f);
    auto out = in;
    e.run (out);

    EXPECT_FALSE (e.p.correctionActive.load());
    EXPECT_TRUE (sameSamples (in, out));
    for (size_t i = 0; i < (size_t) bands; ++i)
    {
        EXPECT_EQ (e.p.appliedToneDb[i].load(), 0.0f);
        EXPECT_EQ (e.p.appliedWidthDb[i].load(), 0.0f);
    }
}

// A learn holds audio of one rate; a prepare at a clearly different rate
// ends it, a rounding difference in the host's rate does not.
TEST (Processing, PrepareAtAnotherRateCancelsALearn)
{
    struct Case { double rate; bool cancels; };
    for (const auto& c : { Case { 48001.0, true }, Case { 44100.0, true }, Case { 48000.4, false }, Case { 47999.6, false } })
    {
        SCOPED_TRACE (c.rate);
        Processor p;
        p.prepareToPlay (48000.0, 512);
        p.startLearn();
        juce::Random r (3);
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        for (int k = 0; k < 10; ++k)
        {
            fillNoise (block, r, 0.3f);
            p.processBlock (block, midi);
        }
        ASSERT_GT (p.listenSeconds.load(), 0.0f);
        ASSERT_TRUE (p.transportRunning.load());

        p.prepareToPlay (c.rate, 512);

        EXPECT_EQ (p.learnState.load(), c.cancels ? LearnState::idle : LearnState::listening);
        EXPECT_EQ (p.listenSeconds.load() == 0.0f, c.cancels);
        EXPECT_EQ (p.transportRunning.load(), ! c.cancels);
    }
}

// A gain of -100 dB or less means a gain factor of 0, which JUCE's design
// turns into infinities; the filters must stay finite.
TEST (Processing, VeryDeepCutsGiveFiniteFilters)
{
    Chain e;
    GainSet deep;
    for (size_t i = 0; i < (size_t) bands; ++i)
    {
        deep.tone[i] = -150.0f;
        deep.width[i] = -100.0f;
    }
    e.correct (deep);
    ASSERT_TRUE (e.chain.meters().active.load());

    juce::Random r (21);
    juce::AudioBuffer<float> b (2, 512);
    for (int k = 0; k < 4; ++k)
    {
        fillNoise (b, r, 0.3f);
        e.run (b);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (b.getSample (ch, i)));
    }
}
