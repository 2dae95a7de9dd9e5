#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <vector>

#include "dsp/ChannelState.h"
#include "dsp/DryDelay.h"
#include "dsp/HostRateStage.h"
#include "dsp/ModelKernels.h"
#include "dsp/oversampling/HalfBandOversampler.h"
#include "NonFiniteParameterGuard.h"
#include "SharedLatencyPoll.h"
#include "presets/PresetManager.h"

class SaturatorProcessor : public juce::AudioProcessor,
                           public juce::AsyncUpdater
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

    // The framework's half-band IIR oversampler, sample for sample, at a fraction of its cost.
    using Oversampler = HalfBandOversampler;

    // Audio thread only: called at the start of every chunk.
    void updateConfiguration();
    void applyOversamplingChange (int index);

    void configureFilters();
    void updateTilt (float tone);
    void updateDynamicFilters (float normalisedDrive);

    void processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels,
                       float& inputPeak, float& outputPeak);

    juce::AudioProcessorValueTreeState apvts;
    PresetManager presetManager;

    std::atomic<float> meterPeakIn { 0.0f };
    std::atomic<float> meterPeakOut { 0.0f };

    // Message thread: hands the latency of the last oversampling switch to the host.
    void handleAsyncUpdate() override;

private:
    // Friends that need to look inside the engine in tests.
    friend struct SaturatorProcessorProbe;

    std::atomic<float>* bypassParam = nullptr;
    std::atomic<float>* typeParam = nullptr;
    std::atomic<float>* driveParam = nullptr;
    std::atomic<float>* toneParam = nullptr;
    std::atomic<float>* outputParam = nullptr;
    std::atomic<float>* mixParam = nullptr;
    std::atomic<float>* oversamplingParam = nullptr;
    std::atomic<float>* tubeHarmParam = nullptr;

    NonFiniteParameterGuard nonFiniteGuard { *this };

    // The raw values as the engine takes them, at preparation and once per block:
    // one that is not finite reads as the parameter's default.
    struct ParameterSnapshot
    {
        float bypass, type, drive, tone, output, mix, oversampling, tubeHarm;
    };

    ParameterSnapshot readParameters() const noexcept;

    std::atomic<int> pendingLatency { -1 };

    // The message thread collects a switch's latency from pendingLatency itself:
    // posting a message from the audio thread would take a lock and allocate. One
    // poll serves every instance of the process.
    struct LatencyPollClient : SharedLatencyPoll::Client
    {
        explicit LatencyPollClient (SaturatorProcessor& p) : owner (p) {}
        void pollFromMessageThread() override;
        SaturatorProcessor& owner;
    };
    LatencyPollClient latencyPollClient { *this };
    juce::SharedResourcePointer<SharedLatencyPoll> latencyPoll;

    int oversamplingFactor = 4;
    std::array<std::unique_ptr<Oversampler>, 3> oversamplers;
    int oversamplingLatency[3] = { 0, 0, 0 };
    Oversampler* currentOversampler = nullptr;
    int oversamplingIndex = 1;

    DryDelay dryDelay;
    juce::AudioBuffer<float> dryBuffer;
    std::vector<float> outputGainBuffer;

    ChannelState channelStates[2];

    juce::SmoothedValue<float> driveSmoothed, toneSmoothed, outputGainSmoothed, mixSmoothed, tubeHarmSmoothed;

    double currentSampleRate = 44100.0;
    double oversampledRate = 176400.0;
    double dcCoeffOversampled = 0.999;
    double dcCoeffOutput = 0.999;
    float slewRateScale = 1.0f;
    int maxBlockSize = 512;

    float lastTone = 1e9f;
    float lastDynamicDrive = -1.0f;

    int activeType = 0;
    int requestedType = 0;
    int requestedOversampling = 1;

    float switchFade = 1.0f;
    float switchFadeTarget = 1.0f;
    float switchFadeStep = 0.01f;

    float effectGain = 1.0f;
    float effectGainTarget = 1.0f;
    float effectGainCoeff = 0.99f;

    void updateRateDependentValues();
    void mixStereo (float* const* wet, const float* const* dry, int numSamples, float& outputPeak) noexcept;

    // Working space of the oversampled model step; fixed size, so the oversampled path never allocates.
    ModelKernels::BaseRateValues kernelValues;
    ModelKernels::Scratch kernelScratch;

    // Working space of the host-rate output stage for two channels.
    HostRateStage::Scratch hostScratch;

    // The drive gain and compensation of the last base-rate sample: recomputed
    // only when the smoothed values move.
    float cachedDrive = std::numeric_limits<float>::quiet_NaN();
    float cachedDriveGain = 1.0f;
    float cachedCompDrive = std::numeric_limits<float>::quiet_NaN();
    float cachedCompHarm = 0.0f;
    int cachedCompType = -1;
    float cachedComp = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaturatorProcessor)
};
