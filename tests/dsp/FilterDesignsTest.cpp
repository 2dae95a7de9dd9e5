/*
 * Checks the filter design functions, the ramped filter section that runs them and the DC blocker,
 * by numeric comparison. Designs are judged as plain coefficient sets, through their magnitude
 * response at chosen frequencies and their pole positions. The section tests then hand such
 * designs to rampTo or setCoefficients, feed samples through process and read the public
 * coefficients, ramp position and memory directly. Coefficients move only while samples are
 * processed, so the number of process calls before each check decides the expected value.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/DcBlocker.h"
#include "dsp/FilterDesigns.h"
#include "dsp/RampedBiquad.h"
#include "support/BiquadAnalysis.h"

using namespace FilterDesigns;
using emberline::test::magnitudeAt;
using emberline::test::magnitudeDbAt;
using emberline::test::polesInsideUnitCircle;

namespace
{
double coefficient (const RampedBiquad& f, int i)
{
    // The order here must match startCoeffs, because the ramp tests compare the two index by
    // index. The index is not checked, so callers must stay within 0 to 4.
    const double c[5] = { f.b0, f.b1, f.b2, f.a1, f.a2 };
    return c[i];
}
} // namespace

TEST (FilterDesigns, ZeroDecibelsPassesThrough)
{
    for (double fs : { 44100.0, 96000.0, 352800.0 })
        for (double f0 : { 40.0, 700.0, 3500.0 })
        {
            for (const auto& c : { peaking (f0, fs, 1.414, 0.0), lowShelf (f0, fs, kButterworthDivisor, 0.0),
                                   highShelf (f0, fs, kButterworthDivisor, 0.0) })
            {
                // At 0 dB the numerator equals the denominator, with a0 normalised to 1. The two
                // cancel, which gives unity gain at every frequency rather than only at the
                // corner.
                EXPECT_NEAR (c.b0, 1.0, 1e-15);
                EXPECT_NEAR (c.b1, c.a1, 1e-15);
                EXPECT_NEAR (c.b2, c.a2, 1e-15);

                for (double f : { 0.0, f0, 0.49 * fs })
                    EXPECT_NEAR (magnitudeAt (c, f, fs), 1.0, 1e-12);
            }

            // Running a signal through the 0 dB design changes nothing.
            RampedBiquad section;
            section.setCoefficients (peaking (f0, fs, 1.414, 0.0));

            for (int i = 0; i < 500; ++i)
            {
                const float x = std::sin (0.37f * (float) i);
                // An ASSERT ends the whole test at the first bad sample, so one broken design does
                // not print hundreds of failures.
                ASSERT_NEAR (section.process (x), x, 1e-6f);
            }
        }
}

TEST (FilterDesigns, TiltShelvesAtFullTone)
{
    // Tone +1: low shelf -4 dB, high shelf +4 dB, both turning over at 700 Hz.
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        const auto low = lowShelf (700.0, fs, kButterworthDivisor, -4.0);
        const auto high = highShelf (700.0, fs, kButterworthDivisor, 4.0);

        EXPECT_NEAR (magnitudeDbAt (low, 0.0, fs), -4.0, 1e-9);
        EXPECT_NEAR (magnitudeDbAt (low, 0.5 * fs, fs), 0.0, 0.05);
        // A shelf reaches half its decibel gain at the corner: -4 dB at DC and 0 dB at the top
        // give -2 dB at 700 Hz.
        EXPECT_NEAR (magnitudeDbAt (low, 700.0, fs), -2.0, 1e-6);
        EXPECT_NEAR (magnitudeDbAt (high, 0.0, fs), 0.0, 1e-9);
        EXPECT_NEAR (magnitudeDbAt (high, 0.5 * fs, fs), 4.0, 0.05);
        EXPECT_NEAR (magnitudeDbAt (high, 700.0, fs), 2.0, 1e-6);

        // Tone -1 is the mirror image.
        EXPECT_NEAR (magnitudeDbAt (lowShelf (700.0, fs, kButterworthDivisor, 4.0), 0.0, fs), 4.0, 1e-9);
        EXPECT_NEAR (magnitudeDbAt (highShelf (700.0, fs, kButterworthDivisor, -4.0), 0.5 * fs, fs), -4.0, 0.05);
    }
}

TEST (FilterDesigns, PeakAndLowPassLandWhereTheyShould)
{
    const double fs = 176400.0;
    EXPECT_NEAR (magnitudeDbAt (peaking (40.0, fs, 1.414, -3.0), 40.0, fs), -3.0, 1e-9);
    EXPECT_NEAR (magnitudeDbAt (peaking (75.0, fs, 1.6, 0.8), 75.0, fs), 0.8, 1e-9);
    EXPECT_NEAR (magnitudeDbAt (lowPass (14000.0, fs, kButterworthDivisor), 0.0, fs), 0.0, 1e-9);
    // -3.0103 dB is 10 * log10(0.5), the half-power point that a Butterworth low-pass has at its
    // corner.
    EXPECT_NEAR (magnitudeDbAt (lowPass (14000.0, fs, kButterworthDivisor), 14000.0, fs), -3.0103, 1e-3);
}

TEST (FilterDesigns, RampLengths)
{
    // The expected lengths are 20 ms of samples: 0.02 * 44100 = 882.
    EXPECT_EQ (rampLengthFor (44100.0), 882);
    EXPECT_EQ (rampLengthFor (4.0 * 44100.0), 3528);
    EXPECT_EQ (rampLengthFor (48000.0), 960);
    // 20 ms at 100 Hz would be just 2 samples, yet 8 is expected, so very low rates get a minimum
    // length.
    EXPECT_EQ (rampLengthFor (100.0), 8);
}

// At host rates of 20 kHz and below the oversampled rate can sit under twice a
// 20 kHz corner; every design must still be a stable filter.
TEST (FilterDesigns, CornersAboveNyquistStayStable)
{
    // At 8000 Hz Nyquist is 4000 Hz, so both low-pass corners lie far above it, while at 32000 Hz
    // only the 20 kHz one does.
    for (double fs : { 16000.0, 22050.0, 32000.0, 8000.0, 11025.0 })
    {
        for (const auto& c :
             { lowPass (20000.0, fs, kButterworthDivisor), lowPass (14000.0, fs, kButterworthDivisor),
               peaking (40.0, fs, 1.414, -3.0), peaking (75.0, fs, 1.6, 0.8),
               highShelf (3500.0, fs, kButterworthDivisor, 3.5), highShelf (3500.0, fs, kButterworthDivisor, -3.5),
               lowShelf (110.0, fs, kButterworthDivisor, 5.0), lowShelf (700.0, fs, kButterworthDivisor, -4.0),
               highShelf (700.0, fs, kButterworthDivisor, 4.0) })
        {
            EXPECT_TRUE (emberline::test::finite (c)) << fs;
            EXPECT_TRUE (polesInsideUnitCircle (c)) << fs;
        }

        // A limited low-pass still passes the lows at unity and cuts towards Nyquist.
        const auto lp = lowPass (20000.0, fs, kButterworthDivisor);
        EXPECT_NEAR (magnitudeAt (lp, 0.0, fs), 1.0, 1e-9) << fs;
        EXPECT_NEAR (magnitudeAt (lp, 0.05 * fs, fs), 1.0, 0.01) << fs;
        EXPECT_LT (magnitudeAt (lp, 0.5 * fs, fs), 0.5) << fs;
    }
}

TEST (RampedBiquad, FreshSectionIsAPassThrough)
{
    RampedBiquad f;

    // Exact equality holds because a fresh section has b0 = 1, its other coefficients at 0 and an
    // empty memory.
    for (float x : { 1.0f, -0.25f, 0.0f, 3.5f })
        EXPECT_EQ (f.process (x), x);
}

TEST (RampedBiquad, RampReachesTheTargetOnItsLastSample)
{
    RampedBiquad f;
    const auto target = lowPass (1000.0, 48000.0, kButterworthDivisor);
    f.rampTo (target, 10);

    for (int i = 1; i <= 10; ++i)
    {
        f.process (0.0f);
        // b1 starts at 0, so a linear ramp gives a plain fraction of the target: after 3 of 10
        // samples it is 0.3 * target.b1.
        EXPECT_NEAR (f.b1, target.b1 * i / 10.0, 1e-15) << i;
    }

    EXPECT_NEAR (f.b0, target.b0, 1e-15);
    EXPECT_NEAR (f.a1, target.a1, 1e-15);
    EXPECT_NEAR (f.a2, target.a2, 1e-15);
    // The ramp must report its end on the tenth sample itself, without needing an eleventh call.
    EXPECT_FALSE (f.isRamping());
}

TEST (RampedBiquad, NewDesignHalfWayStartsFromTheHalfWayCoefficients)
{
    RampedBiquad f;
    const auto first = peaking (40.0, 176400.0, 1.414, -3.0);
    const auto second = lowPass (14000.0, 176400.0, kButterworthDivisor);
    const int length = 3528;
    f.rampTo (first, length);

    for (int i = 0; i < length / 2; ++i)
        f.process (0.1f);

    // The pass-through coefficients of a fresh section, in the order used by coefficient(), are
    // where the first ramp begins.
    const double start[5] = { 1.0, 0.0, 0.0, 0.0, 0.0 };
    const double firstC[5] = { first.b0, first.b1, first.b2, first.a1, first.a2 };
    double halfWay[5];

    for (int i = 0; i < 5; ++i)
    {
        halfWay[i] = coefficient (f, i);
        // After 1764 of 3528 samples each coefficient is midway, so b0 is 1 + 0.5 * (first.b0 -
        // 1).
        EXPECT_NEAR (halfWay[i], start[i] + 0.5 * (firstC[i] - start[i]), 1e-12) << i;
    }

    // Taken before rampTo and compared before the next process call, since processing a sample
    // updates the memory too.
    const double z1 = f.z1, z2 = f.z2;
    f.rampTo (second, length);

    // Nothing jumps: the new glide starts exactly where the old one stood, the memory is kept.
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (f.startCoeffs[i], halfWay[i]) << i;
        EXPECT_EQ (coefficient (f, i), halfWay[i]) << i;
    }

    EXPECT_EQ (f.z1, z1);
    EXPECT_EQ (f.z2, z2);

    f.process (0.1f);
    const double secondC[5] = { second.b0, second.b1, second.b2, second.a1, second.a2 };

    // One sample into the new ramp, each coefficient has covered 1/3528 of the distance from its
    // halfway value to the second design.
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (coefficient (f, i), halfWay[i] + (secondC[i] - halfWay[i]) / length, 1e-14) << i;
}

TEST (RampedBiquad, RampAdvancesOnlyOnProcessedSamples)
{
    RampedBiquad f;
    f.rampTo (lowPass (1000.0, 48000.0, kButterworthDivisor), 100);

    EXPECT_EQ (f.rampPosition, 0);
    // rampTo alone leaves the coefficients where they were; the first step comes with the first
    // processed sample.
    EXPECT_EQ (f.b0, 1.0);

    for (int i = 0; i < 30; ++i)
        f.process (0.0f);

    EXPECT_EQ (f.rampPosition, 30);
}

TEST (RampedBiquad, SettingADesignEndsTheRampAndKeepsTheMemory)
{
    RampedBiquad f;
    f.rampTo (lowPass (1000.0, 48000.0, kButterworthDivisor), 100);

    for (int i = 0; i < 30; ++i)
        f.process (0.5f);

    const double z1 = f.z1, z2 = f.z2;
    const auto design = highShelf (3500.0, 48000.0, kButterworthDivisor, 3.5);
    f.setCoefficients (design);

    EXPECT_FALSE (f.isRamping());
    EXPECT_EQ (f.b0, design.b0);
    EXPECT_EQ (f.a2, design.a2);
    EXPECT_EQ (f.z1, z1);
    EXPECT_EQ (f.z2, z2);
    f.process (0.5f);
    // The old ramp had 70 samples left. One more sample shows that it does not resume and pull b0
    // away from the new design.
    EXPECT_EQ (f.b0, design.b0);
}

TEST (DcBlocker, RemovesDcAndPassesAudio)
{
    // Puts the corner near 5 Hz at 48 kHz, with R about 0.99935. R to the power 96000 is roughly
    // e^-63, so two seconds is ample for the step to die away.
    const double R = 1.0 - 2.0 * kPi * 5.0 / 48000.0;
    DcBlocker dc;
    float y = 0.0f;

    for (int i = 0; i < 96000; ++i)
        y = dc.process (0.3f, R);

    EXPECT_NEAR (y, 0.0f, 1e-6f);

    DcBlocker ac;
    double in = 0.0, out = 0.0;

    for (int i = 0; i < 96000; ++i)
    {
        const float x = std::sin (2.0f * (float) kPi * 1000.0f * (float) i / 48000.0f);
        const float o = ac.process (x, R);

        // Skipping the first second keeps the start-up transient out of both sums, which then span
        // 1000 whole cycles.
        if (i >= 48000)
            in += (double) x * x, out += (double) o * o;
    }

    // The root of the energy ratio is the RMS gain, which ignores any phase shift between input
    // and output.
    EXPECT_NEAR (std::sqrt (out / in), 1.0, 1e-3);
}
