#pragma once

#include "PluginProcessor.h"

// Read and poke the engine's private state from tests.
struct SaturatorProcessorProbe
{
    SaturatorProcessor& p;

    auto& channelStates() { return p.channelStates; }
    auto& oversamplingLatency() { return p.oversamplingLatency; }
    auto* currentOversampler() { return p.currentOversampler; }
    auto& oversamplers() { return p.oversamplers; }
    int& oversamplingIndex() { return p.oversamplingIndex; }
    int& oversamplingFactor() { return p.oversamplingFactor; }
    int& activeType() { return p.activeType; }
    int& requestedType() { return p.requestedType; }
    int& requestedOversampling() { return p.requestedOversampling; }
    float& switchFade() { return p.switchFade; }
    float& switchFadeTarget() { return p.switchFadeTarget; }
    float& switchFadeStep() { return p.switchFadeStep; }
    float& effectGain() { return p.effectGain; }
    float& effectGainTarget() { return p.effectGainTarget; }
    float& effectGainCoeff() { return p.effectGainCoeff; }
    double& currentSampleRate() { return p.currentSampleRate; }
    double& oversampledRate() { return p.oversampledRate; }
    double& dcCoeffOversampled() { return p.dcCoeffOversampled; }
    double& dcCoeffOutput() { return p.dcCoeffOutput; }
    float& slewRateScale() { return p.slewRateScale; }
    int& maxBlockSize() { return p.maxBlockSize; }
    float& lastTone() { return p.lastTone; }
    float& lastDynamicDrive() { return p.lastDynamicDrive; }
    std::atomic<int>& pendingLatency() { return p.pendingLatency; }
    auto& dryDelay() { return p.dryDelay; }
    auto& dryBuffer() { return p.dryBuffer; }
    auto& outputGainBuffer() { return p.outputGainBuffer; }
    auto& driveSmoothed() { return p.driveSmoothed; }
    auto& toneSmoothed() { return p.toneSmoothed; }
    auto& outputGainSmoothed() { return p.outputGainSmoothed; }
    auto& mixSmoothed() { return p.mixSmoothed; }
    auto& tubeHarmSmoothed() { return p.tubeHarmSmoothed; }
};
