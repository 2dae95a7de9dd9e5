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
// the same latency. A mono block leaves the second channel's state and samples
// as they were, in every stage (the framework runs its inner stages on both), so
// that channel goes on after a mono stretch as if the stretch had not been.
class HalfBandOversampler
{
public:
    enum class Path
    {
        scalar, // the plain reference
        sse2    // four lanes at once; every x86-64 processor has it
    };

    // The one place that picks the form used for processing. No AVX2 form: a
    // stereo stage has four independent recursions, one SSE2 register's worth;
    // eight lanes would need the stages of a block to run side by side, which
    // gained nothing measurable in four. Mono fills its register with the last
    // two stages side by side.
    static Path fastestPath() noexcept { return Path::sse2; }

    HalfBandOversampler (size_t numChannels, size_t numStages, Path path = fastestPath());

    // Not real-time: sizes the buffers for blocks of up to maxSamplesBeforeOversampling, then resets.
    void initProcessing (size_t maxSamplesBeforeOversampling);
    void reset() noexcept;

    // Whole samples once prepared; before that, like the framework, without the fractional delay.
    float getLatencyInSamples() const noexcept { return isReady ? design.latency : design.filterLatency; }
    size_t getOversamplingFactor() const noexcept { return (size_t) 1 << design.numStages; }

    // The oversampled block, with the input's channels, stays valid and may be
    // changed in place until processSamplesDown.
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

    juce::dsp::AudioBlock<float> processedSamples (int stage, size_t channels, size_t numSamples) noexcept;

    size_t numChannels;
    HalfBandDesign::Oversampler design;
    const HalfBandKernels::Table& kernels;
    const HalfBandKernels::MonoPairTable& pairKernels; // mono's last two stages
    std::array<Stage, HalfBandDesign::kMaxStages> stages;
    HalfBandKernels::FractionalDelay fractionalDelay;
    bool isReady = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalfBandOversampler)
};
