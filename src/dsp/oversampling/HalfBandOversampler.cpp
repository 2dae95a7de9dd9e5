#include "dsp/oversampling/HalfBandOversampler.h"

#include <algorithm>

HalfBandOversampler::HalfBandOversampler (size_t channels, size_t numStages, Path path)
    : numChannels (channels),
      design (HalfBandDesign::design ((int) numStages)),
      kernels (path == Path::scalar ? HalfBandKernels::scalar : HalfBandKernels::sse2)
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
        length *= 2;
        auto& stage = stages[(size_t) n];

        for (size_t c = 0; c < numChannels; ++c)
        {
            stage.samples[c].resize (length);
            stage.channels[c] = stage.samples[c].data();
        }
    }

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

juce::dsp::AudioBlock<float> HalfBandOversampler::processedSamples (int stage, size_t numSamples) noexcept
{
    return juce::dsp::AudioBlock<float> (stages[(size_t) stage].channels, numChannels, numSamples);
}

juce::dsp::AudioBlock<float>
HalfBandOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& inputBlock) noexcept
{
    if (! isReady)
        return {};

    jassert (inputBlock.getNumChannels() <= numChannels);
    const bool stereoInput = inputBlock.getNumChannels() > 1;
    const auto numFrames = (int) inputBlock.getNumSamples();

    // The first stage takes the channels it is given; the later ones, like the
    // framework's, run over every channel of the stage before.
    auto& first = stages[0];
    kernels.up (first.up, inputBlock.getChannelPointer (0), stereoInput ? inputBlock.getChannelPointer (1) : nullptr,
                first.channels[0], stereoInput ? first.channels[1] : nullptr, numFrames);
    first.up.snapToZero();

    int frames = numFrames * 2;

    for (int n = 1; n < design.numStages; ++n)
    {
        auto& previous = stages[(size_t) n - 1];
        auto& stage = stages[(size_t) n];
        kernels.up (stage.up, previous.channels[0], previous.channels[1], stage.channels[0], stage.channels[1], frames);
        stage.up.snapToZero();
        frames *= 2;
    }

    return processedSamples (design.numStages - 1, (size_t) frames);
}

void HalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& outputBlock) noexcept
{
    if (! isReady)
        return;

    jassert (outputBlock.getNumChannels() <= numChannels);
    const auto numFrames = (int) outputBlock.getNumSamples();

    for (int n = design.numStages - 1; n > 0; --n)
    {
        auto& stage = stages[(size_t) n];
        auto& previous = stages[(size_t) n - 1];
        kernels.down (stage.down, stage.downMemory, nullptr, stage.channels[0], stage.channels[1], previous.channels[0],
                      previous.channels[1], numFrames << n);
        stage.down.snapToZero();
    }

    const bool stereoOutput = outputBlock.getNumChannels() > 1;
    auto& first = stages[0];
    kernels.down (first.down, first.downMemory, design.fractionalDelayActive ? &fractionalDelay : nullptr,
                  first.channels[0], stereoOutput ? first.channels[1] : nullptr, outputBlock.getChannelPointer (0),
                  stereoOutput ? outputBlock.getChannelPointer (1) : nullptr, numFrames);
    first.down.snapToZero();
}
