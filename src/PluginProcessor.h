#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

#include "dsp/SaturationEngine.h"
#include "NonFiniteParameterGuard.h"
#include "Parameters.h"
#include "SharedLatencyPoll.h"
#include "presets/PresetManager.h"

class SaturatorProcessor : public juce::AudioProcessor, public juce::AsyncUpdater
{
public:
    SaturatorProcessor();
    ~SaturatorProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    juce::AudioProcessorValueTreeState apvts;
    PresetManager presetManager;

    std::atomic<float> meterPeakIn { 0.0f };
    std::atomic<float> meterPeakOut { 0.0f };

    // Message thread: hands the latency of the last oversampling switch to the host.
    void handleAsyncUpdate() override;

private:
    bool hostedAsLv2() const noexcept;
    void announceAllParameters();
    std::atomic<int> currentFactoryProgram { 0 };

    // The parameters' raw values, in the order of the parameter table.
    std::array<std::atomic<float>*, Parameters::kNumParameters> rawValues {};

    NonFiniteParameterGuard nonFiniteGuard { *this };

    std::atomic<int> pendingLatency { -1 };

    // The message thread collects a switch's latency from pendingLatency itself:
    // posting a message from the audio thread would take a lock and allocate. One
    // poll serves every instance of the process.
    struct LatencyPollClient : SharedLatencyPoll::Client
    {
        explicit LatencyPollClient (SaturatorProcessor& p)
            : owner (p)
        {
        }
        void pollFromMessageThread() override;
        SaturatorProcessor& owner;
    };
    LatencyPollClient latencyPollClient { *this };
    juce::SharedResourcePointer<SharedLatencyPoll> latencyPoll;

    SaturationEngine engine;

    // The parameters' raw values, one load each, in the order of the parameter table.
    using RawReading = std::array<float, Parameters::kNumParameters>;
    RawReading readRawValues() const noexcept;

    // The parameters in the engine's units, from one reading, at preparation and for
    // each block whose reading differs from the one before: a raw value that is not
    // finite reads as the parameter's default.
    EngineTargets parameterSnapshot() const noexcept;
    static EngineTargets targetsFrom (const RawReading& raw) noexcept;
    template <const char* const& id>
    static float rawValue (const RawReading& raw) noexcept;

    // Whether a block's reading differs, bit for bit, from the last one the engine's
    // targets were set from (none yet after a preparation); keeps it if so. A block
    // that reads the same leaves the targets, which would be set to what they are.
    bool readingChanged (const RawReading& reading) noexcept;
    RawReading lastReading {};
    bool lastReadingValid = false;

    // Hands the latency of a switch the engine made to the message thread.
    void publishLatencyChange() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaturatorProcessor)
};
