/*
 * Sets up and runs the host-rate output stage, holding the smoothers, fades and tilt redesign
 * while HostRateKernels does the per-sample arithmetic. prepare comes before startSteady, which
 * derives its fade rates from sampleRate; setTargets then moves only targets, and each process
 * call advances towards them. The filter memories live in the caller's states, which must hold two
 * channels even for mono, as updateTilt redesigns both.
 */
#include "dsp/stages/HostRateStage.h"

#include <cmath>

#include "dsp/FilterDesigns.h"

void HostRateStage::prepare (double rate, int maxBlockSize)
{
    sampleRate = rate;
    // At 48 kHz this gives 1 - 2 pi x 5 / 48000, about 0.99935.
    dcCoeffOutput = 1.0 - 2.0 * juce::MathConstants<double>::pi * 5.0 / sampleRate;
    // Mono uses these as its second lane, so a chunk must not exceed maxBlockSize samples.
    silence.assign ((size_t) maxBlockSize, 0.0f);
    discard.assign ((size_t) maxBlockSize, 0.0f);

    toneSmoothed.reset ((int) std::floor (0.05 * sampleRate));
    mixSmoothed.reset ((int) std::floor (0.03 * sampleRate));
}

void HostRateStage::startSteady (ChannelState* states, float tone, float mix, bool bypassed) noexcept
{
    toneSmoothed.setCurrentAndTargetValue (tone);
    mixSmoothed.setCurrentAndTargetValue (mix);

    // Far from the tone, so that the threshold in updateTilt cannot skip the redesign.
    lastTone = 1e9f;
    updateTilt (states, tone);

    switchFade = switchFadeTarget = 1.0f;
    // At 48 kHz a full fade takes 0.006 x 48000 = 288 samples.
    switchFadeStep = (float) (1.0 / (0.006 * sampleRate));

    // A bypassed instance starts bypassed, without a crossfade.
    effectGain = effectGainTarget = bypassed ? 0.0f : 1.0f;
    effectGainCoeff = std::exp (-1.0f / (0.005f * (float) sampleRate));
}

void HostRateStage::setTargets (float tone, float mix, bool bypassed) noexcept
{
    effectGainTarget = bypassed ? 0.0f : 1.0f;
    toneSmoothed.setTargetValue (tone);
    mixSmoothed.setTargetValue (mix);
}

// Mono runs the second lane on silence through a spare state, so that the
// second channel's state stays untouched.
void HostRateStage::process (ChannelState* states, juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                             int numChannels, const float* const* dry, const float* outputGain, bool steadyOutputGain,
                             float& outputPeak) noexcept
{
    // The tone of a chunk is the value at its start.
    const float tone = toneSmoothed.getCurrentValue();
    toneSmoothed.skip (numSamples);
    updateTilt (states, tone);

    const bool stereo = numChannels > 1;

    if (! stereo)
        spareState = HostRateState();

    // The remembered answer was for a different second lane, so it is found again.
    if (stereo != flatTiltStereo)
    {
        flatTilt = false;
        flatTiltStereo = stereo;
    }

    float* const wet[2] = { buffer.getWritePointer (0, startSample),
                            stereo ? buffer.getWritePointer (1, startSample) : discard.data() };
    const float* const dryLanes[2] = { dry[0], stereo ? dry[1] : silence.data() };

    // effectGain and switchFade are bound by reference, so their progress carries into the next
    // chunk.
    HostRateKernels::process (states[0], stereo ? states[1] : spareState, wet, dryLanes, outputGain, steadyOutputGain,
                              numSamples, dcCoeffOutput, { effectGain, effectGainTarget, effectGainCoeff },
                              { switchFade, switchFadeTarget, switchFadeStep }, mixSmoothed, scratch, flatTilt,
                              outputPeak);
}

void HostRateStage::updateTilt (ChannelState* states, float tone) noexcept
{
    // lastTone moves only with a redesign, so small steps add up until they reach the threshold.
    if (std::fabs (tone - lastTone) < 0.0001f)
        return;

    lastTone = tone;
    flatTilt = false;
    const double fs = sampleRate;
    const int length = FilterDesigns::rampLengthFor (fs);
    const auto lowDesign = FilterDesigns::tiltLowShelf (tone, fs);
    const auto highDesign = FilterDesigns::tiltHighShelf (tone, fs);

    for (int c = 0; c < 2; ++c)
    {
        states[c].tiltLow.rampTo (lowDesign, length);
        states[c].tiltHigh.rampTo (highDesign, length);
    }
}
