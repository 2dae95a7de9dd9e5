/*
 * Takes a block up through a chain of 2x stages and back down, each stage reading its neighbour's
 * buffer. The constructor fixes the design and the kernel tables, and initProcessing sizes the
 * buffers; until then neither processing call touches any samples. The up pass leaves its result
 * in the last stage's buffer, where the down pass picks it up, so the two calls belong together
 * with equal channel and frame counts. Filter states carry over from block to block until reset.
 */
#include "dsp/oversampling/HalfBandOversampler.h"

#include <algorithm>

HalfBandOversampler::HalfBandOversampler (size_t channels, size_t numStages, Path path)
    : numChannels (channels),
      design (HalfBandDesign::design ((int) numStages)),
      kernels (path == Path::scalar ? HalfBandKernels::scalar : HalfBandKernels::sse2),
      pairKernels (path == Path::scalar ? HalfBandKernels::monoPairScalar : HalfBandKernels::monoPairSse2)
{
    jassert (numChannels == 1 || numChannels == 2);

    for (int n = 0; n < design.numStages; ++n)
    {
        stages[(size_t) n].up.setCoefficients (design.stages[(size_t) n].up);
        stages[(size_t) n].down.setCoefficients (design.stages[(size_t) n].down);
    }

    fractionalDelay.alpha = design.fractionalDelayAlpha;
}

void HalfBandOversampler::initProcessing (size_t maxSamplesBeforeOversampling)
{
    size_t length = maxSamplesBeforeOversampling;

    for (int n = 0; n < design.numStages; ++n)
    {
        // Each buffer is twice as long as the one before: 512 samples and three stages give 1024,
        // 2048 and 4096. The pointers are taken after resize, which can move the storage.
        length *= 2;
        auto& stage = stages[(size_t) n];

        for (size_t c = 0; c < numChannels; ++c)
        {
            stage.samples[c].resize (length);
            stage.channels[c] = stage.samples[c].data();
        }
    }

    // Has to be set before reset, which skips the stages while it is false.
    isReady = true;
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    if (isReady)
    {
        for (int n = 0; n < design.numStages; ++n)
        {
            auto& stage = stages[(size_t) n];
            stage.up.clearState();
            stage.down.clearState();
            stage.downMemory = {};

            for (size_t c = 0; c < numChannels; ++c)
                std::fill (stage.samples[c].begin(), stage.samples[c].end(), 0.0f);
        }
    }

    fractionalDelay.lastInput[0] = fractionalDelay.lastInput[1] = 0.0f;
    fractionalDelay.lastOutput[0] = fractionalDelay.lastOutput[1] = 0.0f;
}

juce::dsp::AudioBlock<float> HalfBandOversampler::processedSamples (int stage, size_t channels,
                                                                    size_t numSamples) noexcept
{
    return juce::dsp::AudioBlock<float> (stages[(size_t) stage].channels, channels, numSamples);
}

juce::dsp::AudioBlock<float>
HalfBandOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& inputBlock) noexcept
{
    if (! isReady)
        return {};

    jassert (inputBlock.getNumChannels() <= numChannels);
    const bool stereo = inputBlock.getNumChannels() > 1;
    const int last = design.numStages - 1;
    int frames = (int) inputBlock.getNumSamples();

    if (stereo)
    {
        const float* in[2] = { inputBlock.getChannelPointer (0), inputBlock.getChannelPointer (1) };

        // frames counts a stage's input and doubles after each kernel: 256 samples enter the three
        // stages as 256, 512 and 1024 and leave as 2048. The block must not exceed the length
        // given to initProcessing.
        for (int n = 0; n <= last; ++n)
        {
            auto& stage = stages[(size_t) n];
            kernels.up (stage.up, in[0], in[1], stage.channels[0], stage.channels[1], frames);
            stage.up.snapToZero();
            in[0] = stage.channels[0];
            in[1] = stage.channels[1];
            frames *= 2;
        }

        return processedSamples (last, 2, (size_t) frames);
    }

    // Mono: the last two stages as a pair, the ones before stage by stage.
    const int firstPaired = design.numStages >= 2 ? last - 1 : design.numStages;
    const float* in = inputBlock.getChannelPointer (0);

    // Three stages give firstPaired 1, so stage 0 runs here and stages 1 and 2 as the pair. Two
    // stages skip this loop, and a single stage runs here and skips the pair.
    for (int n = 0; n < firstPaired; ++n)
    {
        auto& stage = stages[(size_t) n];
        kernels.up (stage.up, in, nullptr, stage.channels[0], nullptr, frames);
        stage.up.snapToZero();
        in = stage.channels[0];
        frames *= 2;
    }

    if (firstPaired < design.numStages)
    {
        auto& inner = stages[(size_t) firstPaired];
        auto& outer = stages[(size_t) last];
        // The inner stage's buffer takes its 2 * frames outputs and hands them to the outer stage,
        // which writes 4 * frames.
        pairKernels.up (inner.up, outer.up, in, inner.channels[0], outer.channels[0], frames);
        inner.up.snapToZero();
        outer.up.snapToZero();
        frames *= 4;
    }

    return processedSamples (last, 1, (size_t) frames);
}

void HalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& outputBlock) noexcept
{
    if (! isReady)
        return;

    jassert (outputBlock.getNumChannels() <= numChannels);
    const auto numFrames = (int) outputBlock.getNumSamples();
    const bool stereo = outputBlock.getNumChannels() > 1;
    auto* const delay = design.fractionalDelayActive ? &fractionalDelay : nullptr;

    // Where stage n's down output goes: the stage before's samples, or the block.
    const auto target = [&] (int n, size_t channel) noexcept {
        // The down pass overwrites what the up pass left in the earlier stages' buffers, which is
        // no longer needed by then.
        return n > 0 ? stages[(size_t) n - 1].channels[channel] : outputBlock.getChannelPointer (channel);
    };

    if (stereo)
    {
        // Runs from the highest rate down. numFrames << n is the stage's output count: for 256
        // frames, stage 2 turns 2048 samples into 1024. The fractional delay goes with stage 0
        // alone, so it works at the base rate.
        for (int n = design.numStages - 1; n >= 0; --n)
        {
            auto& stage = stages[(size_t) n];
            kernels.down (stage.down, stage.downMemory, n == 0 ? delay : nullptr, stage.channels[0], stage.channels[1],
                          target (n, 0), target (n, 1), numFrames << n);
            stage.down.snapToZero();
        }

        return;
    }

    int n = design.numStages - 1;

    // Three stages pair 2 with 1 and leave stage 0 to the loop below. Two stages pair 1 with 0, so
    // the pair takes the delay and n ends at -1. A single stage skips the pair.
    if (n >= 1)
    {
        auto& outer = stages[(size_t) n];
        auto& inner = stages[(size_t) n - 1];
        pairKernels.down (outer.down, outer.downMemory, inner.down, inner.downMemory, n == 1 ? delay : nullptr,
                          outer.channels[0], inner.channels[0], target (n - 1, 0), numFrames << (n - 1));
        outer.down.snapToZero();
        inner.down.snapToZero();
        n -= 2;
    }

    for (; n >= 0; --n)
    {
        auto& stage = stages[(size_t) n];
        kernels.down (stage.down, stage.downMemory, n == 0 ? delay : nullptr, stage.channels[0], nullptr, target (n, 0),
                      nullptr, numFrames << n);
        stage.down.snapToZero();
    }
}
