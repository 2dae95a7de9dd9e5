#pragma once

#include "PluginProcessor.h"

// Reads the engine's state through its public inspection interface, under the
// names the processor's members have.
struct SaturatorProcessorProbe
{
    SaturatorProcessor& p;

    const SaturationEngine& engine() const { return p.getEngine(); }

    const auto& channelStates() { return engine().getChannelStates(); }
    const auto& oversamplingLatency() { return engine().getOversamplingLatency(); }
    const auto* currentOversampler() { return engine().getCurrentOversampler(); }
    const auto& oversamplers() { return engine().getOversamplers(); }
    int oversamplingIndex() { return engine().getOversamplingIndex(); }
    int oversamplingFactor() { return engine().getOversamplingFactor(); }
    int activeType() { return indexOf (engine().getActiveType()); }
    float switchFade() { return engine().getSwitchFade(); }
    float switchFadeTarget() { return engine().getSwitchFadeTarget(); }
    float switchFadeStep() { return engine().getSwitchFadeStep(); }
    float effectGainCoeff() { return engine().getEffectGainCoeff(); }
    double currentSampleRate() { return engine().getCurrentSampleRate(); }
    double oversampledRate() { return engine().getOversampledRate(); }
    double dcCoeffOversampled() { return engine().getDcCoeffOversampled(); }
    double dcCoeffOutput() { return engine().getDcCoeffOutput(); }
    float slewRateScale() { return engine().getSlewRateScale(); }
    float lastTone() { return engine().getLastTone(); }
    float lastDynamicDrive() { return engine().getLastDynamicDrive(); }
    const auto& dryDelay() { return engine().getDryDelay(); }
    const auto& driveSmoothed() { return engine().getDriveSmoothed(); }
    const auto& toneSmoothed() { return engine().getToneSmoothed(); }
    const auto& outputGainSmoothed() { return engine().getOutputGainSmoothed(); }
    const auto& mixSmoothed() { return engine().getMixSmoothed(); }
    const auto& tubeHarmSmoothed() { return engine().getTubeHarmSmoothed(); }
};
