#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

#include "dsp/ChannelState.h"
#include "dsp/stages/HostRateKernels.h"

// The last stage of a chunk, at the host rate: dry and wet mixed (the wet share
// faded out and in around a switch), the tilt tone control, the 5 Hz DC
// blocker, the bypass crossfade and the output peak.
class HostRateStage
{
public:
    void prepare (double sampleRate, int maxBlockSize);

    // Jumps to the values, without fades; the tilt glides from where it is to its design.
    void startSteady (ChannelState* states, float tone, float mix, bool bypassed) noexcept;

    void setTargets (float tone, float mix, bool bypassed) noexcept;

    // The switch fade of the wet share: towards 1 (in) or 0 (out), and restarted from 0.
    void fadeWetTowards (float target) noexcept { switchFadeTarget = target; }
    void restartWetFadeIn() noexcept
    {
        switchFade = 0.0f;
        switchFadeTarget = 1.0f;
    }
    float getSwitchFade() const noexcept { return switchFade; }

    // Mixes the chunk's dry samples (per channel, from index 0) into the wet ones
    // in the buffer, in place, with the output gain of each host sample.
    // steadyOutputGain: every entry of outputGain holds the same value.
    void process (ChannelState* states, juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                  int numChannels, const float* const* dry, const float* outputGain, bool steadyOutputGain,
                  float& outputPeak) noexcept;

private:
    void updateTilt (ChannelState* states, float tone) noexcept;

    double sampleRate = 44100.0;
    double dcCoeffOutput = 0.999;
    juce::SmoothedValue<float> toneSmoothed, mixSmoothed;
    float lastTone = 1e9f;

    float switchFade = 1.0f;
    float switchFadeTarget = 1.0f;
    float switchFadeStep = 0.01f;

    float effectGain = 1.0f;
    float effectGainTarget = 1.0f;
    float effectGainCoeff = 0.99f;

    // Working space, with the second lane's input, output and state when only one channel runs.
    HostRateKernels::Scratch scratch;
    std::vector<float> silence, discard;
    HostRateState spareState;

    // Whether the tilt of the channels the last chunk ran passes through; cleared by a
    // redesign and by a change between mono and stereo.
    bool flatTilt = false;
    bool flatTiltStereo = false;
};
