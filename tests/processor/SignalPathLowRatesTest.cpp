/*
 * Exercises the filter designs and the whole engine at host rates from 8 to 16 kHz, where filter
 * corners can lie close to or beyond Nyquist. One test builds the filters directly over a grid of
 * drive and tone and inspects their coefficients. The other plays a quiet and a loud sine through
 * every model and judges the level that comes out. Both draw their rate and oversampling pairs
 * from the list at the end.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/Drive.h"
#include "dsp/FilterDesigns.h"
#include "dsp/ModelFilterDesigns.h"
#include "support/BiquadAnalysis.h"
#include "support/EngineHarness.h"
#include "support/SignalGenerator.h"

using namespace emberline::test;

namespace
{
struct LowRate
{
    double sampleRate;
    int oversampling;
};

std::string describe (const LowRate& r)
{
    // The choice is an index, not a factor: 0, 1 and 2 shift to 2x, 4x and 8x.
    return std::to_string ((int) r.sampleRate) + " Hz at " + std::to_string (2 << r.oversampling) + "x";
}

class LowHostRates : public ::testing::TestWithParam<LowRate>
{
};

// Checks both ends of the ramp, since a filter may run at its starting coefficients as well as at
// those it is heading for.
void expectStable (const RampedBiquad& f, const std::string& where)
{
    for (const auto& c : { current (f), target (f) })
    {
        EXPECT_TRUE (finite (c)) << where;
        EXPECT_TRUE (polesInsideUnitCircle (c)) << where;
    }
}
} // namespace

// Below about 20 kHz the oversampled rate can put a 20 kHz corner past Nyquist;
// every design the models and the tilt make there must still be a stable filter.
TEST_P (LowHostRates, EveryDesignIsStable)
{
    const auto rate = GetParam();
    // For example, 8000 Hz at choice 0 gives 16000 Hz, whose Nyquist of 8 kHz is far below a 20
    // kHz corner; 11025 Hz at choice 1 gives 44100 Hz, which just clears it.
    const double oversampledRate = rate.sampleRate * (2 << rate.oversampling);

    for (float drive : { 0.0f, 15.0f, 30.0f })
        for (float tone : { -1.0f, 0.0f, 1.0f })
        {
            // A fresh state for each pair, so no design ramps from the previous pair's
            // coefficients.
            ChannelState s;
            ModelFilterDesigns::designFixedFilters (s, oversampledRate);
            ModelFilterDesigns::followDrive (s, normalisedDrive (drive), oversampledRate,
                                             FilterDesigns::rampLengthFor (oversampledRate));
            // The tilt is designed at the host rate, unlike the model filters above, so its
            // Nyquist is as low as 4 kHz here.
            s.tiltLow.rampTo (FilterDesigns::tiltLowShelf (tone, rate.sampleRate), 8);
            s.tiltHigh.rampTo (FilterDesigns::tiltHighShelf (tone, rate.sampleRate), 8);
            const auto where = describe (rate) + ", drive " + std::to_string (drive) + ", tone "
                               + std::to_string (tone);

            // A filter added to the channel state is checked only once it is listed here.
            for (auto member : std::initializer_list<RampedBiquad ChannelState::*> {
                     &ChannelState::tapeLowPeak, &ChannelState::tapeHighBoost, &ChannelState::tapeHighCut,
                     &ChannelState::tapeLowPass, &ChannelState::transformerLowBoost, &ChannelState::transformerLowCut,
                     &ChannelState::tubeLowPass, &ChannelState::tubeLowDip, &ChannelState::tiltLow,
                     &ChannelState::tiltHigh })
                expectStable (s.*member, where);
        }
}

TEST_P (LowHostRates, EveryModelGivesFiniteSensibleOutput)
{
    const auto rate = GetParam();
    const double sr = rate.sampleRate;
    const int n = (int) sr; // one second
    // Sixteen samples per cycle at every rate, for example 500 Hz at 8 kHz.
    const double frequency = sr / 16.0;

    for (int type = 0; type < kNumModelTypes; ++type)
    {
        const auto where = describe (rate) + ", type " + std::to_string (type);

        {
            EngineHarness h (
                { { "type", (float) type }, { "oversampling", (float) rate.oversampling }, { "drive", 0.0f } });
            h.prepare (sr, 256);
            const auto input = sine (frequency, sr, 0.01f, n);
            auto buffer = toBuffer (input, 2);
            h.processInBlocks (buffer);
            ASSERT_TRUE (allFinite (buffer)) << where;

            // Only the second half is measured, which leaves out the latency and the settling at
            // the start. RMS ignores the phase shift between input and output.
            const double gainDb = 20.0
                                  * std::log10 (rms (buffer.getReadPointer (0) + n / 2, n / 2)
                                                / rms (input.data() + n / 2, n / 2));
            EXPECT_NEAR (gainDb, 0.0, 0.5) << where;
        }

        {
            EngineHarness h (
                { { "type", (float) type }, { "oversampling", (float) rate.oversampling }, { "drive", 30.0f } });
            h.prepare (sr, 256);
            auto buffer = toBuffer (sine (frequency, sr, 1.0f, n), 2);
            h.processInBlocks (buffer);
            ASSERT_TRUE (allFinite (buffer)) << where;
            EXPECT_LT (buffer.getMagnitude (0, n), 1.6f) << where;
            // The ceiling covers the whole second, onset included; this floor looks at the second
            // half alone, so a model that dies away fails.
            EXPECT_GT (buffer.getMagnitude (0, n / 2, n / 2), 0.4f) << where;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, LowHostRates,
                          ::testing::Values (LowRate { 8000.0, 0 }, LowRate { 11025.0, 0 }, LowRate { 16000.0, 0 },
                                             LowRate { 8000.0, 1 }, LowRate { 8000.0, 2 }, LowRate { 11025.0, 1 }));
