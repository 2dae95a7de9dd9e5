#pragma once

#include "HostedPlugin.h"

namespace emberline
{

// Identity, parameters with their current values, and the latency of every
// oversampling choice, as text for --info. Leaves "oversampling" as it found it.
juce::String describePlugin (HostedPlugin& plugin, const juce::File& bundle, double sampleRate, int blockSize);

} // namespace emberline
