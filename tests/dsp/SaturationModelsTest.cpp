/*
 * Pins the scalar saturation stages, the safety clipper and the common tail to expected values,
 * then runs the complete model step to check its output range. Filter memory, the tape lag and the
 * last transformer output live in a ChannelState that the calls update, so samples must be fed in
 * order, and two signals compared through designed filters need a state each. A default state has
 * pass-through filters and exposes the bare curve; configuredState() supplies designed filters
 * where their effect belongs to the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/CurveTables.h"
#include "dsp/SaturationModels.h"
#include "dsp/FilterDesigns.h"
#include "dsp/ModelFilterDesigns.h"
#include "support/SignalGenerator.h"

using namespace SaturationModels;
using ModelTail::safetyClip;

namespace
{
// The model filters as the engine designs them at 4 x 44.1 kHz, the
// drive-dependent ones settled at zero and half drive.
ChannelState configuredState (double fs = 176400.0)
{
    ChannelState s;
    ModelFilterDesigns::designFixedFilters (s, fs);
    s.tapeLowPass.setCoefficients (TapeModel::lowPassFor (0.0f, fs));
    s.tubeLowDip.setCoefficients (TubeModel::lowDipFor (0.5f, fs));
    return s;
}
} // namespace

TEST (SafetyClipper, KneeAndLimit)
{
    // Up to 0.85 the output must equal the input exactly. Beyond it the values follow 0.85 + 0.15
    // * tanh ((x - 0.85) / 0.15): for 1.0 that is 0.85 + 0.15 * 0.761594 = 0.964239.
    const struct
    {
        float in, out, tolerance;
    } cases[] = {
        { 0.0f, 0.0f, 0.0f },         { 0.5f, 0.5f, 0.0f },       { 0.85f, 0.85f, 0.0f },
        { 0.9f, 0.898227f, 1e-6f },   { 1.0f, 0.964239f, 1e-6f }, { 2.0f, 0.99999993f, 1e-7f },
        { -0.9f, -0.898227f, 1e-6f }, { -0.85f, -0.85f, 0.0f },   { -2.0f, -0.99999993f, 1e-7f },
        { 1.0e6f, 1.0f, 1e-7f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (safetyClip (c.in), c.out, c.tolerance) << c.in;
}

TEST (SafetyClipper, IsMonotonicAndJoinsTheLineSmoothly)
{
    float previous = -2.0f;

    for (float x = 0.0f; x < 3.0f; x += 0.001f)
    {
        const float y = safetyClip (x);
        ASSERT_GE (y, previous) << x;
        // 1.0f + 1e-7f rounds to the next float above 1, so the strict comparison still admits
        // exactly 1.
        ASSERT_LT (y, 1.0f + 1e-7f) << x;
        previous = y;
    }

    // Equal slope at the knee: just above 0.85 the curve still moves one for one.
    EXPECT_NEAR ((safetyClip (0.8501f) - 0.85f) / 0.0001f, 1.0f, 1e-2f);
}

TEST (Transistor, HardLimitsBeforeTheCrossover)
{
    // The limits are uneven because the input is shifted by 0.03 and the curve's value there,
    // 0.0449865, is subtracted: 1 - 0.0449865 = 0.9550135 above and -1 - 0.0449865 = -1.0449865
    // below. The inputs 0.97 and -1.03 land right on the limits, as 0.97 + 0.03 = 1 and -1.03 +
    // 0.03 = -1.
    const struct
    {
        float x, U, W, expected;
    } cases[] = {
        { 2.0f, 1.0f, 1.0f, 0.955013502f },          { 0.5f, 31.62f, 0.4f, 0.955013502f * 0.4f },
        { 0.97f, 1.0f, 1.0f, 0.955013502f },         { -2.0f, 1.0f, 1.0f, -1.0449865f },
        { -0.5f, 31.62f, 0.4f, -1.0449865f * 0.4f }, { -1.03f, 1.0f, 0.7f, -1.0449865f * 0.7f },
    };

    for (const auto& c : cases)
    {
        // d = 0 keeps the crossover out of the way.
        EXPECT_NEAR (TransistorModel::stage (c.x, c.U, 0.0f, c.W), c.expected, 2e-7f) << c.x << " x " << c.U;
        // At full drive the crossover only acts below 0.15, which the limits are far above.
        EXPECT_NEAR (TransistorModel::stage (c.x, c.U, 1.0f, c.W), c.expected, 2e-7f) << c.x << " x " << c.U;
    }
}

TEST (Transistor, CubicBetweenTheLimits)
{
    for (float x : { -0.9f, -0.3f, 0.0f, 0.2f, 0.6f })
    {
        // The subtracted constant is the cubic at the shift itself, 1.5 * 0.03 - 0.5 * 0.03^3 =
        // 0.0449865, so that zero in gives zero out.
        const float c = x + 0.03f;
        EXPECT_NEAR (TransistorModel::stage (x, 1.0f, 0.0f, 1.0f), 1.5f * c - 0.5f * c * c * c - 0.044986498f, 1e-6f)
            << x;
    }
}

TEST (Transistor, CrossoverDipsToOneMinusKAtZero)
{
    // Cancels the cubic's slope of about 1.5 near zero, so small outputs stay close to x and can
    // be set against the 0.15 edge.
    const float W = 1.0f / 1.5f;
    const float tiny = 1.0e-4f;
    const float plain = TransistorModel::stage (tiny, 1.0f, 0.0f, W);

    // Skipped at d = 0 and for k below 1e-6.
    EXPECT_EQ (TransistorModel::stage (tiny, 1.0f, 5.0e-6f, W), plain);

    // The ratio to the output at d = 0 isolates the dip: 0.975, 0.95 and 0.9 for the three values.
    // The input is tiny rather than zero because the ratio needs a nonzero divisor.
    for (float d : { 0.25f, 0.5f, 1.0f })
        EXPECT_NEAR (TransistorModel::stage (tiny, 1.0f, d, W) / plain, 1.0f - 0.1f * d, 1e-3f) << d;

    // Back to unity gain at |v| = 0.15 and beyond.
    for (float x : { 0.2f, -0.25f, 0.5f })
        EXPECT_EQ (TransistorModel::stage (x, 1.0f, 1.0f, W), TransistorModel::stage (x, 1.0f, 0.0f, W)) << x;

    // Continuous across the edge of the dip.
    const float justInside = TransistorModel::stage (0.1515f, 1.0f, 1.0f, W);
    // Without the dip, 0.1515 comes out near 0.1495 and 0.1525 near 0.1505, so the two points
    // straddle the edge at 0.15.
    const float justOutside = TransistorModel::stage (0.1525f, 1.0f, 1.0f, W);
    // About 1e-3 of the tolerance is used up by the difference between the two inputs; the rest
    // leaves little room for a jump.
    EXPECT_NEAR (justInside, justOutside, 2e-3f);
}

TEST (Tube, OddSymmetricWithoutHarmonics)
{
    auto positive = configuredState();
    auto negative = configuredState();
    const auto signal = emberline::test::noise (0.8f, 2000);

    for (float x : signal)
    {
        const float a = TubeModel::stage (positive, x, 7.0f, 0.0f, 0.6f);
        const float b = TubeModel::stage (negative, -x, 7.0f, 0.0f, 0.6f);
        // Exact equality is possible because rounding to nearest treats both signs alike, so
        // mirrored inputs and filter memories stay mirrored.
        ASSERT_EQ (a, -b) << x;
    }
}

TEST (Tube, HarmonicsMakeItAsymmetric)
{
    ChannelState s;
    const float up = TubeModel::stage (s, 0.5f, 4.0f, 1.0f, 1.0f);
    const float down = TubeModel::stage (s, -0.5f, 4.0f, 1.0f, 1.0f);
    // An odd curve would make the two outputs cancel to zero.
    EXPECT_GT (std::fabs (up + down), 0.05f);
}

TEST (Tube, SmallSignalGainIsWTimesU)
{
    for (float U : { 1.0f, 3.0f, 31.62f })
        for (float h : { 0.0f, 0.5f, 1.0f })
        {
            ChannelState s;              // pass-through filters
            // Dividing by U keeps x * U at 1e-3, so the curvature error is about the same share of
            // the gain for each U.
            const float x = 1.0e-3f / U; // small enough for the curvature, large enough for float
            EXPECT_NEAR (TubeModel::stage (s, x, U, h, 0.7f) / x, 0.7f * U, 0.7f * U * 1e-3f) << U << " " << h;
        }
}

TEST (Tape, WithoutDriveReducesToTheFilteredArctangent)
{
    auto s = configuredState();
    auto reference = configuredState();
    const auto signal = emberline::test::noise (0.9f, 4000);
    const float U = 1.0f, W = 1.0f;

    for (float x : signal)
    {
        // The reference repeats the stage by hand: two filters before the curve, two after it. The
        // comparison is exact, so the order of these operations matters as much as the operations.
        float y = reference.tapeLowPeak.process (x);
        y = reference.tapeHighBoost.process (y);
        float expected = TapeModel::curve (y * U) * W;
        // Taken before the high cut and low pass, because the follower is expected to hold the
        // curve's output, not the filtered one.
        const float sat = expected;
        expected = reference.tapeHighCut.process (expected);
        expected = reference.tapeLowPass.process (expected);

        ASSERT_EQ (TapeModel::stage (s, x, U, 0.0f, W), expected);
        ASSERT_EQ (s.tapeFollower, sat);
        ASSERT_EQ (s.tapeLag, 0.0f);
    }
}

TEST (Tape, LagLeftOverDecaysWithoutDrive)
{
    ChannelState s;
    // Set by hand, as no filter design runs on this state; the nonzero lag stands for what an
    // earlier driven passage leaves behind.
    s.tapeLagCoeff = 0.3f;
    s.tapeLag = 0.5f;

    for (int i = 0; i < 200; ++i)
        TapeModel::stage (s, 0.1f, 1.0f, 0.0f, 1.0f);

    // Falling from 0.5 to below 1e-9 in 200 calls takes an average factor of about 0.905 or less
    // per call.
    EXPECT_NEAR (s.tapeLag, 0.0f, 1e-9f);
    EXPECT_NEAR (TapeModel::stage (s, 0.1f, 1.0f, 0.0f, 1.0f), TapeModel::curve (0.1f), 1e-7f);
}

TEST (Tape, DriveOpensTheBacklashBand)
{
    auto withDrive = configuredState();
    auto without = configuredState();
    const auto signal = emberline::test::sine (300.0, 176400.0, 0.9f, 4000);
    double difference = 0.0;

    // Absolute differences are summed so that deviations of opposite sign can't cancel over the
    // sine's cycles.
    for (float x : signal)
        difference += std::fabs (TapeModel::stage (withDrive, x, 1.0f, 1.0f, 1.0f)
                                 - TapeModel::stage (without, x, 1.0f, 0.0f, 1.0f));

    EXPECT_GT (difference / signal.size(), 1e-4);
}

TEST (Transformer, StepLimitAt96kHz)
{
    // The limit is per sample, so it grows as the rate falls to keep the same slope in time: 0.5
    // at 176.4 kHz becomes 0.5 * 1.8375 = 0.91875 at 96 kHz.
    const float scale = (float) (176400.0 / 96000.0);
    EXPECT_FLOAT_EQ (scale, 1.8375f);

    const struct
    {
        // The limits follow (0.5 - 0.28 * d) * scale; at d = 0.5 that is 0.36 * 1.8375 = 0.6615.
        float d, limit;
    } cases[] = { { 0.0f, 0.91875f }, { 1.0f, 0.22f * 1.8375f }, { 0.5f, 0.36f * 1.8375f } };

    for (const auto& c : cases)
    {
        ChannelState s;       // pass-through filters, so v is visible
        const float W = 4.0f; // target about 3.8, far beyond one step

        // The three calls must run in this order, each stepping from the previous output: at d = 0
        // they give 0.91875, 1.8375, then 0.91875 again once the target turns negative.
        EXPECT_NEAR (TransformerModel::stage (s, 1.0f, 10.0f, c.d, W, scale), c.limit, 1e-6f) << c.d;
        EXPECT_NEAR (s.transformerLast, c.limit, 1e-6f);
        EXPECT_NEAR (TransformerModel::stage (s, 1.0f, 10.0f, c.d, W, scale), 2.0f * c.limit, 1e-6f) << c.d;
        EXPECT_NEAR (TransformerModel::stage (s, -1.0f, 10.0f, c.d, W, scale), c.limit, 1e-6f) << c.d;
    }

    // Steps within the limit pass unchanged.
    ChannelState s;
    EXPECT_NEAR (TransformerModel::stage (s, 0.1f, 1.0f, 0.0f, 1.0f, scale), TransformerModel::curve (0.1f), 1e-7f);
}

TEST (CommonTail, BlocksDcThenGainsThenClips)
{
    ChannelState s;
    const double R = 1.0 - 2.0 * FilterDesigns::kPi * 10.0 / 176400.0;
    float y = 0.0f;

    // One second at 176.4 kHz, ample for a 10 Hz blocker to settle. Constant input left in place
    // would come out near 1, since 0.5 * 4 = 2 is clipped.
    for (int i = 0; i < 176400; ++i)
        y = ModelTail::process (s, 0.5f, 4.0f, R);

    EXPECT_NEAR (y, 0.0f, 1e-4f);

    // A blocker without memory passes its first sample whole, so this shows the order of gain and
    // clip: clipping first would leave 0.5 unchanged and return 2.
    ChannelState fresh;
    EXPECT_NEAR (ModelTail::process (fresh, 0.5f, 4.0f, R), safetyClip (2.0f), 1e-7f);
}

TEST (ModelStep, EveryModelIsBoundedForLoudInput)
{
    const auto signal = emberline::test::noise (4.0f, 8000);

    for (int model = 0; model < kNumModelTypes; ++model)
    {
        const auto type = modelTypeAt (model);
        // A new state for each model keeps one model's filter memory out of the next one's result.
        auto s = configuredState();

        for (float x : signal)
        {
            const float y = modelStep (s, type, x, 31.62f, 1.0f, 1.0f, 1.0f, 4.0f, 0.9996, 1.0f);
            ASSERT_TRUE (std::isfinite (y) && std::fabs (y) <= 1.0f) << indexOf (type);
        }
    }
}

TEST (ModelStep, FullDriveSineFillsButNeverPassesFullScale)
{
    const double fs = 192000.0;
    const auto signal = emberline::test::sine (1000.0, fs, 1.0f, 19200);
    const double R = 1.0 - 2.0 * FilterDesigns::kPi * 10.0 / fs;

    for (int model = 0; model < kNumModelTypes; ++model)
    {
        const auto type = modelTypeAt (model);
        auto s = configuredState (fs);
        const float W = CurveTables::compensationGain (type, 1.0f, 1.0f);
        float p = 0.0f;

        for (size_t i = 0; i < signal.size(); ++i)
        {
            const float y = modelStep (s, type, signal[i], 31.622776f, 1.0f, 1.0f, W, 1.0f, R, 176400.0f / 192000.0f);

            // Only the second half counts, about 50 cycles of 1 kHz, so the start-up of the
            // filters doesn't set the peak.
            if (i > signal.size() / 2)
                p = std::max (p, std::fabs (y));
        }

        EXPECT_LE (p, 1.0f) << indexOf (type);
        // The lower bound catches a model that stays within full scale merely by being too quiet.
        EXPECT_GT (p, 0.8f) << indexOf (type);
    }
}
