#pragma once

#include <cmath>

#include "dsp/ChannelState.h"
#include "dsp/FilterDesigns.h"

// The designs of the models' filters at the oversampled rate fs.
namespace ModelFilterDesigns
{
// The fixed filters and Tape's envelope coefficients. tapeLowPass and tubeLowDip
// only get starting points here; their drive-dependent designs follow at once.
inline void designFixedFilters (ChannelState& s, double fs)
{
    using namespace FilterDesigns;
    s.tapeLowPeak.setCoefficients (peaking (75.0, fs, 1.6, 0.8));
    s.tapeHighBoost.setCoefficients (highShelf (3500.0, fs, kButterworthDivisor, 3.5));
    s.tapeHighCut.setCoefficients (highShelf (3500.0, fs, kButterworthDivisor, -3.5));
    s.tapeLowPass.setCoefficients (lowPass (15000.0, fs, kButterworthDivisor));
    s.transformerLowBoost.setCoefficients (lowShelf (110.0, fs, kButterworthDivisor, 5.0));
    s.transformerLowCut.setCoefficients (lowShelf (110.0, fs, kButterworthDivisor, -5.0));
    s.tubeLowPass.setCoefficients (lowPass (20000.0, fs, kButterworthDivisor));
    s.tubeLowDip.setCoefficients (peaking (40.0, fs, 1.414, 0.0));

    s.tapeAttackCoeff = 1.0f - (float) std::exp (-1.0 / (0.0005 * fs));
    s.tapeReleaseCoeff = 1.0f - (float) std::exp (-1.0 / (0.025 * fs));
    s.tapeLagCoeff = 1.0f - (float) std::exp (-2.0 * kPi * 12000.0 / fs);
}

// Tape darkens from 20 kHz to 14 kHz as the drive rises.
inline BiquadCoeffs tapeLowPass (float normalisedDrive, double fs)
{
    return FilterDesigns::lowPass (20000.0 - 6000.0 * normalisedDrive, fs, FilterDesigns::kButterworthDivisor);
}

// Tube loses up to 3 dB at 40 Hz as the drive rises.
inline BiquadCoeffs tubeLowDip (float normalisedDrive, double fs)
{
    return FilterDesigns::peaking (40.0, fs, 1.414, -3.0 * normalisedDrive);
}
} // namespace ModelFilterDesigns
