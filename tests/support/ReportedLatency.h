#pragma once

#include "PluginProcessor.h"
#include "Parameters.h"

namespace emberline::test
{
// The latency a new instance prepared at an oversampling choice (0..2) reports to the host.
inline int reportedLatencyAt (int choice)
{
    SaturatorProcessor p;
    auto* parameter = p.apvts.getParameter (ParameterIds::oversampling);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) choice));
    p.prepareToPlay (48000.0, 256);
    return p.getLatencySamples();
}
} // namespace emberline::test
