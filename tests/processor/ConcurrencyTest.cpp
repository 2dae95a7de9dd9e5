// The audio thread keeps processing while the message thread does what hosts and
// users do meanwhile. Any data race here is found by the thread-sanitizer run
// (scripts/sanitize.sh), which runs every suite named Concurrency...; the plain
// build checks that the output stays finite throughout.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include "ProcessorTestSupport.h"
#include "support/TempPresetFolder.h"

using namespace emberline::test;

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 256;

// A host's audio thread: blocks of a sine, under the processor's callback lock
// as the plug-in wrapper takes it, with the host's automation of drive and tone
// delivered on this thread before each block, until told to stop.
class AudioThread
{
public:
    explicit AudioThread (SaturatorProcessor& p)
        : processor (p),
          thread ([this] { run(); })
    {
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        keepRunning.store (false);

        if (thread.joinable())
            thread.join();
    }

    // Waits (running the message loop) until the audio thread has processed this many more blocks.
    void waitForBlocks (long count)
    {
        const auto target = blocks.load() + count;
        const auto giveUp = juce::Time::getMillisecondCounter() + 60000;

        while (blocks.load() < target)
        {
            ASSERT_LT (juce::Time::getMillisecondCounter(), giveUp) << "the audio thread stopped";
            pumpMessagesFor (1);
        }
    }

    long blocksDone() const { return blocks.load(); }
    long nonFiniteBlocks() const { return nonFinite.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, kBlockSize);
        juce::MidiBuffer midi;
        int phase = 0;

        auto* drive = processor.apvts.getParameter ("drive");
        auto* tone = processor.apvts.getParameter ("tone");

        for (int block = 0; keepRunning.load(); ++block)
        {
            fillWithSine (buffer, phase);
            phase += kBlockSize;

            // Slow triangles, so the drive-dependent filters and gains keep moving.
            const auto ramp = (float) std::abs ((block % 200) - 100) / 100.0f;
            drive->setValueNotifyingHost (ramp);
            tone->setValueNotifyingHost (1.0f - ramp);

            {
                const juce::ScopedNoDenormals noDenormals;
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                    {
                        nonFinite.fetch_add (1);
                        c = buffer.getNumChannels();
                        break;
                    }

            blocks.fetch_add (1);
        }
    }

    SaturatorProcessor& processor;
    std::atomic<bool> keepRunning { true };
    std::atomic<long> blocks { 0 };
    std::atomic<long> nonFinite { 0 };
    std::thread thread;
};

// Opens the window as a host does, lets its timers run, draws it, and closes it.
void openAndCloseEditor (SaturatorProcessor& processor)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setVisible (true);

    pumpMessagesFor (30);

    if (auto* timer = dynamic_cast<juce::Timer*> (editor.get()))
        timer->timerCallback();

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_FALSE (image.isNull());
}

// A second instance, as a host adds one to another track: its construction must
// leave the shared curve tables alone while the first instance reads them.
void runSecondInstance()
{
    SaturatorProcessor second;
    second.prepareToPlay (kSampleRate, kBlockSize);

    juce::AudioBuffer<float> buffer (2, kBlockSize);
    juce::MidiBuffer midi;
    fillWithSine (buffer);
    second.processBlock (buffer, midi);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));

    second.releaseResources();
}
} // namespace

TEST (Concurrency, AudioThreadProcessesWhileTheMessageThreadSavesRestoresAppliesPresetsAndOpensTheEditor)
{
    TempPresetFolder temp;
    SaturatorProcessor processor;
    processor.prepareToPlay (kSampleRate, kBlockSize);

    juce::MemoryBlock firstState;
    processor.getStateInformation (firstState);

    const auto& factory = PresetManager::factory();
    ASSERT_FALSE (factory.empty());

    AudioThread audio (processor);
    audio.waitForBlocks (4);

    constexpr int kRounds = 12;

    for (int round = 0; round < kRounds; ++round)
    {
        // Factory presets switch model and oversampling, so the audio thread
        // changes its structure and the message thread reports the new latency.
        processor.presetManager.applyFactory ((round * 7) % (int) factory.size());
        audio.waitForBlocks (2);

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        processor.setStateInformation (firstState.getData(), (int) firstState.getSize());
        audio.waitForBlocks (1);
        processor.setStateInformation (state.getData(), (int) state.getSize());

        const auto name = "Concurrency " + juce::String (round % 3);
        ASSERT_TRUE (processor.presetManager.saveUserPreset (name));
        const auto file = processor.presetManager.findUserPresetFile (name);
        ASSERT_TRUE (file.existsAsFile()) << name;
        processor.presetManager.setParameterValue ("drive", (float) (round * 2));
        ASSERT_TRUE (processor.presetManager.loadUserPreset (file));

        openAndCloseEditor (processor);

        if (round % 4 == 0)
            runSecondInstance();

        // Latency reports and the parameter tree's own updates.
        pumpMessagesFor (20);
    }

    audio.waitForBlocks (4);
    audio.stop();

    EXPECT_EQ (audio.nonFiniteBlocks(), 0);
    EXPECT_GT (audio.blocksDone(), (long) (kRounds * 4));
}
