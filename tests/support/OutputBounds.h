#pragma once

// The largest output magnitude the signal path can give for a given input, whatever
// the parameters do. Shared by the hosted stress test, which checks every output
// sample against it, and by tests/dsp/OutputBoundsTest.cpp, which checks the constants
// against the filters they describe.
//
// Per channel, with x the host input (non-finite samples count as silence, which is
// what the plug-in makes of them), L the dry delay, g <= +12 dB the output gain,
// m in [0, 1] the wet share and e in [0, 1] the effect share of the bypass crossfade:
//
//   wet   = downsampled clipper output            |wet|   <= kDownsamplerGain
//   mixed = x[n - L] g (1 - m) + wet m           |mixed| <= g |x[n - L]| + kDownsamplerGain
//   y     = DC blocker (tilt (mixed))
//   out   = y e + x[n - L] (1 - e)               |out|   <= max (|y|, |x[n - L]|)
//
// The host-rate stage (tilt and DC blocker) is linear, so |y| is at most its impulse
// response's absolute sum times the largest |mixed| it has seen; since the DC blocker
// remembers for long, the input is tracked by an envelope that decays at
// envelopeDecay per sample and the impulse response is weighted by its inverse.
// That gives, for every output sample,
//
//   |out[n]| <= kOutputStageGain (kDownsamplerGain + kHighestOutputGain decay^-L X[n]),
//   X[n] = max (|x[n]|, decay X[n - 1]).
//
// Sound, and therefore loose: it catches instability, lost clipping and gain errors
// of several times, not a fraction of a decibel.

#include <algorithm>
#include <cmath>

namespace emberline::test::outputBounds
{
// The clipper's output never exceeds 1; the framework's half-band downsamplers raise
// a worst-case sequence by the absolute sum of their impulse response, about 3.23 for
// 2x, 3.10 for 4x and 3.22 for 8x.
inline constexpr double kDownsamplerGain = 3.5;

// Weighted absolute sum of the tilt and DC blocker's impulse response: at most 4.81
// for any tone at any rate (DC blocker alone: exactly 3 with this decay); a glide
// between two tilt designs is allowed this much more.
inline constexpr double kGlideAllowance = 1.35;
inline constexpr double kOutputStageGain = 6.5;

inline constexpr double kHighestOutputGain = 3.98107171; // +12 dB
inline constexpr int kLongestLatency = 8;

// Half as fast as the 5 Hz output DC blocker's pole moves towards 1.
inline double envelopeDecay (double sampleRate) { return 1.0 - 3.14159265358979323846 * 5.0 / sampleRate; }

class ChannelBound
{
public:
    explicit ChannelBound (double sampleRate)
        : decay (envelopeDecay (sampleRate)),
          dryFactor (kOutputStageGain * kHighestOutputGain * std::pow (decay, -(double) kLongestLatency))
    {
    }

    // Takes the next input sample; returns the largest output magnitude possible now.
    double next (float input)
    {
        const double magnitude = std::isfinite (input) ? std::fabs ((double) input) : 0.0;
        envelope = std::max (magnitude, decay * envelope);
        return kOutputStageGain * kDownsamplerGain + dryFactor * envelope;
    }

private:
    double decay;
    double dryFactor;
    double envelope = 0.0;
};
} // namespace emberline::test::outputBounds
