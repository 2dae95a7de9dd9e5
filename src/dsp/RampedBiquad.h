#pragma once

// Second-order section in transposed direct form II, double precision, whose
// coefficients can glide linearly to a new design so that tone and drive
// changes never click.

struct BiquadCoeffs
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

struct RampedBiquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;
    double targetCoeffs[5] = { 1.0, 0.0, 0.0, 0.0, 0.0 };
    double startCoeffs[5] = { 1.0, 0.0, 0.0, 0.0, 0.0 };
    int rampLength = 0;
    int rampPosition = 0;

    // The ramp advances only on samples actually filtered, so an idle model's
    // filters resume their glide where they left it.
    inline void advanceRamp() noexcept
    {
        if (rampPosition < rampLength)
        {
            ++rampPosition;
            const double t = (double) rampPosition / (double) rampLength;
            b0 = startCoeffs[0] + (targetCoeffs[0] - startCoeffs[0]) * t;
            b1 = startCoeffs[1] + (targetCoeffs[1] - startCoeffs[1]) * t;
            b2 = startCoeffs[2] + (targetCoeffs[2] - startCoeffs[2]) * t;
            a1 = startCoeffs[3] + (targetCoeffs[3] - startCoeffs[3]) * t;
            a2 = startCoeffs[4] + (targetCoeffs[4] - startCoeffs[4]) * t;
        }
    }

    inline float process (float input) noexcept
    {
        advanceRamp();
        const double x = (double) input;
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return (float) y;
    }

    bool isRamping() const noexcept { return rampPosition < rampLength; }

    // Glide from wherever the coefficients are now; the filter memory is kept.
    void rampTo (const BiquadCoeffs& c, int lengthInSamples) noexcept
    {
        startCoeffs[0] = b0;
        startCoeffs[1] = b1;
        startCoeffs[2] = b2;
        startCoeffs[3] = a1;
        startCoeffs[4] = a2;
        targetCoeffs[0] = c.b0;
        targetCoeffs[1] = c.b1;
        targetCoeffs[2] = c.b2;
        targetCoeffs[3] = c.a1;
        targetCoeffs[4] = c.a2;
        rampLength = lengthInSamples;
        rampPosition = 0;
    }

    // Jump to a design at once, ending any glide in progress.
    void setCoefficients (const BiquadCoeffs& c) noexcept
    {
        b0 = c.b0;
        b1 = c.b1;
        b2 = c.b2;
        a1 = c.a1;
        a2 = c.a2;
        rampLength = 0;
        rampPosition = 0;
    }

    void clearState() noexcept { z1 = z2 = 0.0; }

    void reset() noexcept { *this = RampedBiquad(); }
};
