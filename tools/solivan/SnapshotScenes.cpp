/*
 * Runs a processor without a host and walks it and its editor into a named screen, where they hold
 * still for a picture. Stage owns both, along with a temporary folder. enter makes the editor on a
 * clock of its own, clockMs, stops its timer, feeds it a generated chord through processBlock and
 * ticks it by hand. settleArt needs that editor and so follows enter, while selectKitProfile needs
 * only the processor and can come first.
 */
#include "SnapshotScenes.h"

#include <cmath>

namespace
{
    using Scene = SnapshotScenes::Scene;

    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;

    const std::pair<const char*, Scene> names[] = {
        { "idle", Scene::idle },           { "waitingForPlay", Scene::waitingForPlay },
        { "listening", Scene::listening }, { "paused", Scene::paused },
        { "analysing", Scene::analysing }, { "ready", Scene::ready },
        { "kitMissing", Scene::kitMissing }, { "dropHover", Scene::dropHover },
        { "cannotRead", Scene::cannotRead },
    };

    // A host transport that is either playing or stopped.
    struct Transport : juce::AudioPlayHead
    {
        bool playing = false;
        juce::int64 samplesPlayed = 0;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (playing);
            return info;
        }
    };

    // A chord with a little stereo spread, loud enough to count as audible.
    void play (VellmoorAudioProcessor& processor, Transport& transport, bool playing, double seconds)
    {
        // Picks up where the last call stopped, so the tones run on without a jump. The chord also
        // sounds when `playing` is false; only the transport flag tells the processor that the
        // host has stopped.
        juce::int64 position = transport.samplesPlayed;
        transport.playing = playing;
        processor.setPlayHead (&transport);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        // Rounded up to whole blocks: 3 s is 132300 samples, 258.4 blocks, so 259 are sent, and
        // 0.05 s becomes 5.
        const auto blocks = (int) std::ceil (seconds * sampleRate / blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i, ++position)
            {
                const auto t = (double) position / sampleRate;
                const auto mid = 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)
                                 + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t)
                                 + 0.05 * std::sin (2.0 * juce::MathConstants<double>::pi * 3000.0 * t);
                const auto side = 0.04 * std::sin (2.0 * juce::MathConstants<double>::pi * 1200.0 * t);
                // The sum of the channels carries only mid and their difference only side. The
                // peaks add up to at most 0.39, below full scale. Both channels are rewritten for
                // each block, so what processBlock leaves in the buffer is not fed back.
                buffer.setSample (0, i, (float) (mid + side));
                buffer.setSample (1, i, (float) (mid - side));
            }
            processor.processBlock (buffer, midi);
        }
        transport.samplesPlayed = position;
        // The transport belongs to the caller and may die before the processor, so the pointer is
        // taken back.
        processor.setPlayHead (nullptr);
    }

    // A saved project whose correction came from a kit that is not installed.
    bool restoreStateOfMissingKit (VellmoorAudioProcessor& processor)
    {
        // Starts from the processor's own saved state, so that only the profile has to be changed
        // and the rest stays as the processor wrote it. Whether it worked is read from
        // profileMissing after the restore.
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        auto* profile = xml != nullptr ? xml->getChildByName ("PROFILE") : nullptr;
        if (profile == nullptr)
            return false;

        profile->setAttribute ("kitId", "com.example.night-drive");
        profile->setAttribute ("kitName", "NIGHT DRIVE");
        profile->setAttribute ("kitVersion", "1.2.0");
        profile->setAttribute ("profileId", "neon");
        profile->setAttribute ("profileName", "Neon");
        profile->setAttribute ("records", 12);
        profile->setAttribute ("name", "Final mix.wav");
        profile->setAttribute ("valid", 1);
        for (int i = 0; i < VellmoorAudioProcessor::numBands; ++i)
        {
            profile->setAttribute ("t" + juce::String (i), 3.0 * std::sin (0.4 * i));
            profile->setAttribute ("w" + juce::String (i), 1.5 * std::cos (0.3 * i));
        }

        juce::MemoryBlock edited;
        juce::AudioProcessor::copyXmlToBinary (*xml, edited);
        processor.setStateInformation (edited.getData(), (int) edited.getSize());
        return processor.profileMissing.load();
    }

}

// The condition is tested before the time, so one that already holds returns at once. In between
// the message loop runs, which a plain sleep would block: results posted to the message thread
// would then not arrive. Call it on the message thread.
bool SnapshotScenes::waitFor (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

bool SnapshotScenes::parse (const juce::String& name, Scene& scene)
{
    for (const auto& [text, value] : names)
        if (name == text)
        {
            scene = value;
            return true;
        }
    return false;
}

SnapshotScenes::Stage::Stage()
    : processor (std::make_unique<VellmoorAudioProcessor>()),
      folder (juce::File::createTempFile ("solivan-snapshot"))
{
    folder.createDirectory();
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
}

SnapshotScenes::Stage::~Stage()
{
    // An editor refers to its processor and must go first; the folder goes last, after both of its
    // users.
    editor.reset();
    processor.reset();
    folder.deleteRecursively();
}

bool SnapshotScenes::Stage::selectKitProfile (const juce::File& root, const juce::String& kitId,
                                              const juce::String& profileId, juce::String& error)
{
    if (root != juce::File())
    {
        if (! root.isDirectory())
        {
            error = "the kit root is not a folder";
            return false;
        }
        library->setRoot (root);
    }

    VellmoorAudioProcessor::ProfileData data;
    VellmoorAudioProcessor::ProfileLabels labels;
    if (! library->findProfile (kitId, profileId, data, labels))
    {
        error = "no such installed profile";
        return false;
    }
    return processor->selectProfile (data, labels, error);
}

bool SnapshotScenes::Stage::settleArt (double time, juce::String& error)
{
    editor->reloadArtwork();
    if (! editor->artwork.waitUntilLoaded (20000))
    {
        error = "the art did not load";
        return false;
    }
    editor->timerCallback();

    if (time >= 0.0)
    {
        editor->motion.setTime (time);
        const auto amount01 = processor->parameters.getRawParameterValue ("amount")->load() * 0.01f;
        // The sunburst builds up its motion step by step, so the time is walked in steps of at
        // most 0.1 s: 0.25 s is 0.1, 0.1 and 0.05.
        for (double t = 0.0; t < time; t += 0.1)
            editor->sunburst.advance (juce::jmin (0.1, time - t), amount01);
    }
    return true;
}

bool SnapshotScenes::Stage::enter (Scene scene, float amount, juce::String& error)
{
    if (auto* p = processor->parameters.getParameter ("amount"))
        p->setValueNotifyingHost (p->convertTo0to1 (amount));

    // The clock reads this stage's clockMs, so the stage must outlive the editor and time moves
    // only by hand.
    editor = std::make_unique<VellmoorAudioProcessorEditor> (*processor, [this] { return clockMs; });
    // waitFor runs the message loop, and a tick arriving there would come at an unplanned moment;
    // from here on the ticks are the explicit calls.
    editor->stopTimer();

    Transport transport;
    const auto bounce = folder.getChildFile ("My track bounce.wav");

    switch (scene)
    {
        case Scene::idle: break;
        case Scene::waitingForPlay: processor->startLearn(); break;
        case Scene::listening:
        case Scene::paused:
            processor->startLearn();
            play (*processor, transport, true, 3.0);
            if (scene == Scene::paused)
                play (*processor, transport, false, 0.05);
            break;
        case Scene::analysing:
        case Scene::ready:
        {
            const auto generation = processor->learnGeneration.load();
            processor->startLearn();
            // The waits below send no audio, so these 8.2 s must be enough for the learn to finish
            // by itself.
            play (*processor, transport, true, 8.2);
            if (! SnapshotScenes::waitFor ([&] { return processor->learnGeneration.load() != generation; }, 3000))
            {
                error = "the learn did not finish";
                return false;
            }
            editor->timerCallback(); // the hold starts here
            if (! SnapshotScenes::waitFor ([&] { return processor->sourceState.load() != SourceState::analysing; }, 10000))
            {
                error = "the analysis did not end";
                return false;
            }
            play (*processor, transport, false, 0.2); // the audio thread takes the new gains
            // The analysing screen is drawn when the processor is already done; the editor's hold
            // keeps it up. Counting from the hold's start, analysing is drawn at 100 + 460 = 560
            // ms, while ready ticks at 1460 ms and is drawn at 4660 ms.
            clockMs += 100.0;
            editor->timerCallback();
            clockMs += 460.0; // the first step is ticked, the second one spins
            if (scene == Scene::ready)
            {
                clockMs += 900.0;
                editor->timerCallback(); // the hold ends and the reveal window opens
                clockMs += 3200.0;       // and closes again
            }
            break;
        }
        case Scene::kitMissing:
            if (! restoreStateOfMissingKit (*processor))
            {
                error = "the saved state was not restored";
                return false;
            }
            break;
        case Scene::dropHover:
            editor->fileDragEnter ({ bounce.getFullPathName() }, 400, 300);
            break;
        case Scene::cannotRead:
            // A text file under an audio name: it exists, so the analysis has something to open
            // and fails on the contents.
            bounce.replaceWithText ("this is not audio");
            editor->filesDropped ({ bounce.getFullPathName() }, 400, 300);
            if (! SnapshotScenes::waitFor ([&] { return processor->sourceState.load() == SourceState::failed; }, 10000))
            {
                error = "the file analysis did not fail";
                return false;
            }
            break;
    }

    editor->timerCallback();
    return true;
}
