/*
 * Forwards every read to the engine the processor holds at the time of the call, through a const
 * reference, so a test sees live values and keeps no copy of its own.
 */
#pragma once

#include "PluginProcessor.h"

// Reads the engine's state through its public inspection interface, under the
// names the processor's members have.
struct SaturatorProcessorProbe
{
    // Held by reference, so the processor must outlive the probe.
    SaturatorProcessor& p;

    const SaturationEngine& engine() const { return p.getEngine(); }

    const auto& channelStates() { return engine().getChannelStates(); }
    const auto* currentOversampler() { return engine().getCurrentOversampler(); }
    int oversamplingIndex() { return engine().getOversamplingIndex(); }
    int oversamplingFactor() { return engine().getOversamplingFactor(); }
    // Goes through indexOf so that tests can compare the type with a plain integer.
    int activeType() { return indexOf (engine().getActiveType()); }
    float switchFade() { return engine().getSwitchFade(); }
    float switchFadeTarget() { return engine().getSwitchFadeTarget(); }
    float lastTone() { return engine().getLastTone(); }
    float lastDynamicDrive() { return engine().getLastDynamicDrive(); }
    const auto& driveSmoothed() { return engine().getDriveSmoothed(); }
};
