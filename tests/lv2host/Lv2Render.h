#pragma once

#include "FloatWav.h"
#include "Lv2Host.h"

namespace emberline::lv2host
{

// Silence processed before the input, so that parameter changes sent with the
// first block (smoothing, a model or oversampling switch) have settled: the
// render then starts from the state a host sees after setting up a session.
constexpr int kSettleFrames = 48 * Lv2Host::blockLength;

// A latency change reaches the port through the plug-in's message thread, in
// real time: after the settling silence the host goes on with silent blocks at
// a real-time pace until the reported latency has held for a while.
constexpr int kLatencyHoldMilliseconds = 400;

// Runs the input through the host in blocks of Lv2Host::blockLength after the
// settling silence, with the plug-in's latency removed: the output lines up
// with the input and has its length.
FloatAudio renderAligned (Lv2Host& host, const FloatAudio& input);

} // namespace emberline::lv2host
