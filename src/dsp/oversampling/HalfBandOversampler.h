#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

#include "dsp/oversampling/HalfBandDesign.h"
#include "dsp/oversampling/HalfBandKernels.h"

// 2x, 4x or 8x oversampling for one or two channels, sample for sample what
// juce::dsp::Oversampling<float> gives with filterHalfBandPolyphaseIIR, maximum
// quality and integer latency: the same designs, the same float operations in
// the same order, the same snap to zero after every block, the same Thiran delay,
// the same latency. It keeps the framework's buffers too, so even a channel it
// is not given behaves the same (mono runs the inner stages on both channels).
class HalfBandOversampler
{
public:
    enum class Path
    {
        scalar, // the plain reference
        sse2    // four lanes at once; every x86-64 processor has it
    };

    // The one place that picks the form used for processing. No AVX2 form: a
    // stage has four independent recursions, one SSE2 register's worth; eight
    // lanes would need the stages of a block to run side by side, which gained
    // nothing measurable in four.
    static Path fastestPath() noexcept { return Path::sse2; }

    HalfBandOversampler (size_t numChannels, size_t numStages, Path path = fastestPath());

    // Not real-time: sizes the buffers for blocks of up to maxSamplesBeforeOversampling, then resets.
    void initProcessing (size_t maxSamplesBeforeOversampling);
    void reset() noexcept;

    // Whole samples once prepared; before that, like the framework, without the fractional delay.
    float getLatencyInSamples() const noexcept { return isReady ? design.latency : design.filterLatency; }
    size_t getOversamplingFactor() const noexcept { return (size_t) 1 << design.numStages; }

    // The oversampled block stays valid, and may be changed in place, until processSamplesDown.
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& inputBlock) noexcept;
    void processSamplesDown (juce::dsp::AudioBlock<float>& outputBlock) noexcept;

private:
    struct Stage
    {
        HalfBandKernels::AllpassLanes up, down;
        HalfBandKernels::DownMemory downMemory;

        // This stage's oversampled output, per channel.
        std::vector<float> samples[2];
        float* channels[2] = { nullptr, nullptr };
    };

    juce::dsp::AudioBlock<float> processedSamples (int stage, size_t numSamples) noexcept;

    size_t numChannels;
    HalfBandDesign::Oversampler design;
    const HalfBandKernels::Table& kernels;
    std::array<Stage, HalfBandDesign::kMaxStages> stages;
    HalfBandKernels::FractionalDelay fractionalDelay;
    bool isReady = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalfBandOversampler)
};
