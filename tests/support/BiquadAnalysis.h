#pragma once

#include <cmath>
#include <complex>

#include "dsp/RampedBiquad.h"

namespace emberline::test
{
// Magnitude of b0 + b1 z^-1 + b2 z^-2 over 1 + a1 z^-1 + a2 z^-2 at frequency f.
inline double magnitudeAt (const BiquadCoeffs& c, double f, double fs)
{
    const auto z1 = std::polar (1.0, -2.0 * 3.14159265358979323846 * f / fs);
    const auto z2 = z1 * z1;
    return std::abs ((c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2));
}

inline double magnitudeDbAt (const BiquadCoeffs& c, double f, double fs)
{
    return 20.0 * std::log10 (magnitudeAt (c, f, fs));
}

// Both poles of z^2 + a1 z + a2 strictly inside the unit circle (the stability triangle).
inline bool polesInsideUnitCircle (const BiquadCoeffs& c)
{
    return std::isfinite (c.a1) && std::isfinite (c.a2) && std::abs (c.a2) < 1.0 && std::abs (c.a1) < 1.0 + c.a2;
}

inline BiquadCoeffs current (const RampedBiquad& f) { return { f.b0, f.b1, f.b2, f.a1, f.a2 }; }

inline BiquadCoeffs target (const RampedBiquad& f)
{
    return { f.targetCoeffs[0], f.targetCoeffs[1], f.targetCoeffs[2], f.targetCoeffs[3], f.targetCoeffs[4] };
}

inline bool finite (const BiquadCoeffs& c)
{
    return std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2) && std::isfinite (c.a1)
           && std::isfinite (c.a2);
}
} // namespace emberline::test
