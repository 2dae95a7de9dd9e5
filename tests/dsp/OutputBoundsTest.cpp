// The constants of the hosted stress test's output bound, checked against the
// filters they stand for.

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <limits>

#include "dsp/DcBlocker.h"
#include "dsp/FilterDesigns.h"
#include "dsp/RampedBiquad.h"
#include "dsp/SaturationModels.h"
#include "support/OutputBounds.h"

namespace bounds = emberline::test::outputBounds;

namespace
{
// Absolute sum of the downsampler's impulse response: one impulse at every phase of
// the oversampled block, as the processor builds the oversampler.
double downsamplerAbsoluteSum (int stages)
{
    const int factor = 1 << stages;
    constexpr int blockSize = 256;
    double sum = 0.0;

    for (int phase = 0; phase < factor; ++phase)
    {
        juce::dsp::Oversampling<float> oversampler (1, (size_t) stages,
                                                    juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                                    true);
        oversampler.initProcessing (blockSize);
        oversampler.reset();
        juce::AudioBuffer<float> base (1, blockSize);

        for (int b = 0; b < 64; ++b)
        {
            base.clear();
            juce::dsp::AudioBlock<float> block (base);
            auto up = oversampler.processSamplesUp (block);
            up.clear();

            if (b == 0)
                up.setSample (0, 8 * factor + phase, 1.0f);

            oversampler.processSamplesDown (block);

            for (int i = 0; i < blockSize; ++i)
                sum += std::abs (base.getSample (0, i));
        }
    }

    return sum;
}
} // namespace

TEST (OutputBounds, ClipperNeverExceedsOne)
{
    for (float x : { 0.5f, 0.85f, 1.0f, 2.0f, 1.0e6f, std::numeric_limits<float>::max() })
    {
        EXPECT_LE (std::abs (ModelTail::safetyClip (x)), 1.0f) << x;
        EXPECT_LE (std::abs (ModelTail::safetyClip (-x)), 1.0f) << x;
    }
}

TEST (OutputBounds, DownsamplerGainCoversEveryFactor)
{
    for (int stages = 1; stages <= 3; ++stages)
    {
        const auto sum = downsamplerAbsoluteSum (stages);
        EXPECT_LE (sum, bounds::kDownsamplerGain) << (1 << stages) << "x";
        EXPECT_GT (sum, 1.0) << "the impulse went missing at " << (1 << stages) << "x";
    }
}

TEST (OutputBounds, OutputStageGainCoversEveryToneAndRate)
{
    using namespace FilterDesigns;

    for (double fs : { 8000.0, 44100.0, 96000.0, 384000.0, 768000.0 })
        for (int step = -8; step <= 8; ++step)
        {
            const double tone = step / 8.0;
            SCOPED_TRACE (std::to_string (fs) + " Hz, tone " + std::to_string (tone));

            // The tilt as the processor designs it, then the 5 Hz DC blocker.
            RampedBiquad low, high;
            DcBlocker dc;
            low.setCoefficients (lowShelf (700.0, fs, kButterworthDivisor, -4.0 * tone));
            high.setCoefficients (highShelf (700.0, fs, kButterworthDivisor, 4.0 * tone));
            const double R = 1.0 - 2.0 * kPi * 5.0 / fs;
            const double decay = bounds::envelopeDecay (fs);

            // Long enough for the weighted DC tail, (R / decay)^k, to fall below 1e-13.
            const int length = (int) (30.0 / (1.0 - R / decay));
            double weighted = 0.0, weight = 1.0;

            for (int k = 0; k < length; ++k)
            {
                const float y = dc.process (high.process (low.process (k == 0 ? 1.0f : 0.0f)), R);
                weighted += std::abs ((double) y) * weight;
                weight /= decay;
            }

            EXPECT_LE (weighted * bounds::kGlideAllowance, bounds::kOutputStageGain);
            EXPECT_GE (weighted, 3.0 - 1.0e-6); // the DC blocker alone, at tone 0
        }
}
