#pragma once

#include <cmath>

#include "dsp/FilterDesigns.h"
#include "dsp/models/Tape/TapeConstants.h"
#include "dsp/models/Tape/TapeState.h"

// Tape: a low peak and a high boost ahead of an arctangent, then memory (a
// level envelope, a backlash follower whose band widens with drive and level,
// and a smoothed lag), then a high cut and a drive-dependent low-pass.
namespace TapeModel
{
inline float curve (float a) noexcept { return std::atan (a * kHalfPi) * kTwoOverPi; }

// The model stage for one oversampled sample (the reference for the fast forms).
inline float stage (State& s, float x, float driveGain, float normalisedDrive, float compensation) noexcept
{
    float y = s.tapeLowPeak.process (x);
    y = s.tapeHighBoost.process (y);
    const float sat = curve (y * driveGain) * compensation;

    const float level = std::fabs (sat);
    const float coeff = level > s.tapeEnvelope ? s.tapeAttackCoeff : s.tapeReleaseCoeff;
    s.tapeEnvelope = s.tapeEnvelope + (level - s.tapeEnvelope) * coeff;

    // Backlash: the follower trails the signal by at most w either way.
    const float lvl = std::fmin (1.0f, s.tapeEnvelope);
    const float w = kBacklashWidth * normalisedDrive * lvl * lvl;

    if (sat - w > s.tapeFollower)
        s.tapeFollower = sat - w;
    else if (s.tapeFollower > sat + w)
        s.tapeFollower = sat + w;

    s.tapeLag = s.tapeLag + ((s.tapeFollower - sat) - s.tapeLag) * s.tapeLagCoeff;

    float v = sat + s.tapeLag;
    v = s.tapeHighCut.process (v);
    return s.tapeLowPass.process (v);
}

// The fixed filters and the envelope and lag coefficients; tapeLowPass only
// gets a starting point, its drive-dependent design follows at once.
inline void designFixedFilters (State& s, double fs)
{
    using namespace FilterDesigns;
    s.tapeLowPeak.setCoefficients (peaking (kLowPeakHz, fs, kLowPeakDivisor, kLowPeakDb));
    s.tapeHighBoost.setCoefficients (highShelf (kHighShelfHz, fs, kButterworthDivisor, kHighShelfDb));
    s.tapeHighCut.setCoefficients (highShelf (kHighShelfHz, fs, kButterworthDivisor, -kHighShelfDb));
    s.tapeLowPass.setCoefficients (lowPass (kLowPassStartHz, fs, kButterworthDivisor));

    s.tapeAttackCoeff = 1.0f - (float) std::exp (-1.0 / (kAttackSeconds * fs));
    s.tapeReleaseCoeff = 1.0f - (float) std::exp (-1.0 / (kReleaseSeconds * fs));
    s.tapeLagCoeff = 1.0f - (float) std::exp (-2.0 * kPi * kLagCutoffHz / fs);
}

// Tape darkens from 20 kHz to 14 kHz as the drive rises.
inline BiquadCoeffs lowPassFor (float normalisedDrive, double fs)
{
    return FilterDesigns::lowPass (kLowPassHz - kLowPassDropHz * normalisedDrive, fs,
                                   FilterDesigns::kButterworthDivisor);
}
} // namespace TapeModel
