#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <mutex>

enum class LearnState
{
    idle,
    listening
};

// Captures a source from playback: while listening, every audible block the
// audio thread sees while the transport runs is appended to a 9-second
// buffer; from 8 seconds on the capture can be finished and handed over.
//
// The audio thread touches the buffer only between raising and clearing its
// capturing flag, and only while listening; every other thread stops the
// listening and waits for the flag to clear before it moves or frees the
// buffer. Those other threads (the message thread, a host's preparing thread)
// are ordered among themselves by a lock the audio thread never takes.
class SourceLearner
{
public:
    // What the screens read; written by the learner.
    struct Status
    {
        std::atomic<LearnState> state { LearnState::idle };
        std::atomic<float> listenSeconds { 0.0f };    // audio captured so far
        std::atomic<bool> transportRunning { false }; // the host plays (or renders offline)
        std::atomic<bool> bufferFull { false };
        std::atomic<bool> outOfMemory { false };      // the last start could not get its buffer
    };

    // What a finished learn hands over.
    struct Capture
    {
        juce::AudioBuffer<float> audio;
        juce::int64 numSamples = 0;
        double sampleRate = 44100.0;
    };

    static constexpr double captureSeconds = 9.0;
    static constexpr double learnSeconds = 8.0;

    // Starts listening with a buffer for `sampleRate`. False when already
    // listening or when the buffer cannot be had (status().outOfMemory).
    bool start (double sampleRate);

    // Audio thread: appends the block when listening, the transport runs and
    // one of its channels reaches -60 dB RMS. Never locks or allocates.
    void capture (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, bool running) noexcept;

    bool isListening() const noexcept { return state().load() == LearnState::listening; }
    bool canFinish() const;
    // True when the capture asks to be finished (its buffer is full) or has
    // reached 8 seconds; a request is taken by asking.
    bool isFinishDue();
    float getProgress() const; // 0 to 1, full at 8 seconds

    // Stops listening and hands the capture over. False (nothing changes)
    // when not listening or below 8 seconds.
    bool finish (Capture& out);

    // Stops listening and forgets the capture; false when it was not listening.
    bool cancel();

    // A capture at another rate than `sampleRate` (by more than 0.5 Hz) is
    // cancelled; true when that happened.
    bool cancelIfRateDiffers (double sampleRate);

    const Status& status() const noexcept { return published; }
    Status& status() noexcept { return published; }

private:
    const std::atomic<LearnState>& state() const noexcept { return published.state; }
    void stopCaptureAndWait();
    void cancelLocked();

    Status published;
    std::mutex controlLock; // orders the threads that are not the audio thread
    std::atomic<bool> capturing { false };
    std::atomic<bool> finishRequested { false };
    std::atomic<juce::int64> writePos { 0 };
    std::unique_ptr<juce::AudioBuffer<float>> buffer;
    juce::int64 capacity = 0;
    double sampleRate = 44100.0;
};
