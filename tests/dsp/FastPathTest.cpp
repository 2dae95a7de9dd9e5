/*
 * Runs the vectorised, run-at-a-time processing and plain per-sample code on the same input from
 * the same starting states, then compares both the samples and the states they leave. The
 * parameterised model tests go through render and expectClose, which allow a few ulp, while the
 * FastPathExact and wide-loop tests demand equal values. States are carried from one run to the
 * next, so a wrong state left by one run also shows in the samples of a later one. Tests that call
 * the AVX2 loops directly skip themselves on a processor without AVX2.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "PluginProcessor.h"
#include "dsp/CurveTables.h"
#include "dsp/FilterDesigns.h"
#include "dsp/ModelFilterDesigns.h"
#include "dsp/stages/HostRateKernels.h"
#include "dsp/ModelKernels.h"
#include "dsp/SaturationModels.h"
#include "dsp/VectorMath.h"
#include "dsp/models/Tape/TapeAvx2.h"
#include "dsp/models/Transformer/TransformerAvx2.h"

// The run-at-a-time engine against the plain per-sample model step.
namespace
{
constexpr double kBaseRate = 48000.0;

// The model filters as the engine designs them, with the drive-dependent ones
// part-way through a glide, so that ramps are exercised too.
ChannelState designedState (double fs, float normalisedDrive, int rampDone)
{
    ChannelState s;
    ModelFilterDesigns::designFixedFilters (s, fs);

    const int length = FilterDesigns::rampLengthFor (fs);
    s.tapeLowPass.rampTo (TapeModel::lowPassFor (normalisedDrive, fs), length);
    s.tubeLowDip.rampTo (TubeModel::lowDipFor (normalisedDrive, fs), length);

    // The glide is advanced by hand to the wanted point. Callers that want it finished pass a
    // count at least as long as the ramp.
    for (int i = 0; i < rampDone; ++i)
    {
        s.tapeLowPass.advanceRamp();
        s.tubeLowDip.advanceRamp();
    }

    return s;
}

struct Case
{
    // The type is an index for modelTypeAt and the factor is the oversampling factor. The drive
    // runs linearly in decibels from start to end over the whole signal; equal values hold it
    // still.
    int type;
    int factor;
    float startDriveDb, endDriveDb;
    float harm;
    float outputGain;
    float amplitude;
};

// Per-base-rate values as the model step derives them from the smoothed parameters.
void fillValues (BaseRateValues& v, const Case& c, int first, int count, int total)
{
    for (int j = 0; j < count; ++j)
    {
        // The position counts from the start of the signal, not of the run, so a drive ramp goes
        // on smoothly across runs. With 3 to 27 dB over 191 base samples, the second run starts at
        // t = 64 / 191, or 0.335: about 11.04 dB, a normalised drive of 0.368 and a gain of about
        // 3.57.
        const float t = (float) (first + j) / (float) total;
        const float drive = c.startDriveDb + (c.endDriveDb - c.startDriveDb) * t;
        v.normalisedDrive[j] = juce::jlimit (0.0f, 1.0f, drive / 30.0f);
        v.tubeHarmonics[j] = c.harm;
        v.driveGain[j] = std::pow (10.0f, drive / 20.0f);
        v.outputGain[j] = c.outputGain;
        v.compensation[j] = CurveTables::compensationGain (modelTypeAt (c.type), v.normalisedDrive[j],
                                                           v.tubeHarmonics[j]);
    }
}

std::vector<float> programme (int length, float amplitude, double phase)
{
    // The weights 0.6, 0.3 and 0.1 add up to 1, so no sample exceeds the amplitude. The phase
    // shifts the first and last sine but not the middle one, which makes channels with different
    // phases differ without being unrelated.
    std::vector<float> x ((size_t) length);

    for (int i = 0; i < length; ++i)
        x[(size_t) i] = amplitude
                        * (float) (0.6 * std::sin (0.0131 * i + phase) + 0.3 * std::sin (0.171 * i)
                                   + 0.1 * std::sin (1.37 * i + 2.0 * phase));

    return x;
}

struct Runs
{
    // Both sets of buffers start as the input and are overwritten with the output. In mono the
    // second buffers stay empty and the second reference state keeps its designed values, which
    // the mono test uses as a record of the state before rendering.
    std::vector<float> fast[2], reference[2];
    ChannelState fastStates[2], referenceStates[2];
};

// Runs of 64, 64, 13 and 50 base samples, like chunks cut into kernel runs;
// each run hands the next to the kernels, except where a chunk would end
// (after the second run) and, when chained is false, everywhere.
Runs render (const Case& c, int numChannels, int leftRampDone, int rightRampDone, bool chained = true)
{
    const int runs[] = { 64, 64, 13, 50 };
    // The last entry must stay true: it keeps the look-ahead below from reading a fifth run length
    // that does not exist.
    const bool chunkEndsAfter[] = { false, true, false, true };
    const int totalBase = 64 + 64 + 13 + 50;
    const double fs = kBaseRate * c.factor;
    // The pole of a 10 Hz DC blocker at the oversampled rate: at 2x, 1 - 62.83 / 96000 is about
    // 0.99935.
    const double dcCoeff = 1.0 - 2.0 * FilterDesigns::kPi * 10.0 / fs;
    // The scale falls as the rate rises: 1.8375 at 96 kHz and about 0.459 at 384 kHz.
    const float slewRateScale = (float) (176400.0 / fs);

    Runs r;
    const float d0 = juce::jlimit (0.0f, 1.0f, c.startDriveDb / 30.0f);
    // The fast and the reference state are copies of one design, so a later difference can only
    // come from the processing. The channels may be at different points of their glide.
    r.fastStates[0] = r.referenceStates[0] = designedState (fs, d0, leftRampDone);
    r.fastStates[1] = r.referenceStates[1] = designedState (fs, d0, rightRampDone);

    for (int ch = 0; ch < numChannels; ++ch)
        r.fast[ch] = r.reference[ch] = programme (totalBase * c.factor, c.amplitude, 0.7 * ch);

    BaseRateValues values;
    ModelKernels::Scratch scratch;
    int first = 0;

    for (int run = 0; run < 4; ++run)
    {
        const int count = runs[run];
        fillValues (values, c, first, count, totalBase);
        const int offset = first * c.factor;
        float* const channels[2] = { r.fast[0].data() + offset, numChannels > 1 ? r.fast[1].data() + offset : nullptr };
        const int nextOffset = offset + count * c.factor;
        float* const nextChannels[2] = { r.fast[0].data() + nextOffset,
                                         numChannels > 1 ? r.fast[1].data() + nextOffset : nullptr };
        // A default NextRun announces no successor. Runs 0 and 2 announce theirs when chained; run
        // 1 ends a chunk and run 3 ends the signal, so they do not.
        ModelKernels::NextRun next;

        if (chained && ! chunkEndsAfter[run])
            next = { nextChannels, runs[run + 1] };

        // The kernels work in place and may also touch the samples of the announced next run, so
        // nothing else may write to the fast buffers between runs. The model step below has
        // buffers and states of its own.
        ModelKernels::process (ModelKernels::tableFor (chooseInstructionSet()), r.fastStates, numChannels,
                               modelTypeAt (c.type), channels, count, c.factor, values, dcCoeff, slewRateScale, scratch,
                               next);

        // Each base-rate value is held for factor oversampled samples. At 4x, the third run starts
        // at offset 128 * 4 = 512, so j = 2 and k = 1 address sample 521.
        for (int j = 0; j < count; ++j)
            for (int k = 0; k < c.factor; ++k)
                for (int ch = 0; ch < numChannels; ++ch)
                {
                    float& x = r.reference[ch][(size_t) (offset + j * c.factor + k)];
                    x = SaturationModels::modelStep (r.referenceStates[ch], modelTypeAt (c.type), x,
                                                     values.driveGain[j], values.normalisedDrive[j],
                                                     values.tubeHarmonics[j], values.compensation[j],
                                                     values.outputGain[j], dcCoeff, slewRateScale);
                }

        first += count;
    }

    return r;
}

// A few ulp per curve evaluation, carried through the filters that follow.
void expectClose (const Runs& r, int numChannels, const Case& c)
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float worst = 0.0f;

        for (size_t i = 0; i < r.fast[ch].size(); ++i)
        {
            const float a = r.fast[ch][i], b = r.reference[ch][i];
            // This check has to come before the maximum: std::max (worst, NaN) returns worst, so a
            // NaN would otherwise pass unseen.
            ASSERT_TRUE (std::isfinite (a)) << "sample " << i;
            // The error is relative for reference values above 1 and absolute below. A difference
            // of 3e-6 counts as 1.5e-6 against a value of 2 and passes, but counts in full against
            // 0.5 and fails.
            worst = std::max (worst, std::fabs (a - b) / std::max (1.0f, std::fabs (b)));
        }

        EXPECT_LT (worst, 2.0e-6f) << "type " << c.type << ", " << c.factor << "x, channel " << ch;

        const auto& f = r.fastStates[ch];
        const auto& s = r.referenceStates[ch];
        // The values that depend on the audio inherit the small curve differences and get a
        // tolerance.
        EXPECT_NEAR (f.modelDc.y1, s.modelDc.y1, 1.0e-5);
        EXPECT_NEAR (f.tapeEnvelope, s.tapeEnvelope, 1.0e-5f);
        EXPECT_NEAR (f.tapeFollower, s.tapeFollower, 1.0e-5f);
        EXPECT_NEAR (f.transformerLast, s.transformerLast, 1.0e-5f);
        // The glides do not depend on the audio, so both paths must have taken exactly the same
        // number of coefficient steps.
        EXPECT_EQ (f.tapeLowPass.rampPosition, s.tapeLowPass.rampPosition);
        EXPECT_EQ (f.tubeLowDip.rampPosition, s.tubeLowDip.rampPosition);
        EXPECT_EQ (f.tubeLowDip.b0, s.tubeLowDip.b0);
    }
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;

    // Each model type gets four drive settings at each of three factors, twelve cases in all. The
    // first three settings hold the drive still, so only the last changes the base-rate values
    // within a run.
    for (int type = 0; type < kNumModelTypes; ++type)
        for (int factor : { 2, 4, 8 })
        {
            cases.push_back ({ type, factor, 0.0f, 0.0f, 0.5f, 1.0f, 0.5f });   // clean
            cases.push_back ({ type, factor, 15.0f, 15.0f, 0.5f, 1.0f, 0.5f }); // mid drive
            cases.push_back ({ type, factor, 30.0f, 30.0f, 1.0f, 2.0f, 1.2f }); // hard, into the clipper
            cases.push_back ({ type, factor, 3.0f, 27.0f, 0.0f, 1.3f, 0.9f });  // a drive ramp
        }

    return cases;
}

class FastPath : public ::testing::TestWithParam<Case>
{
protected:
    // fillValues reads the compensation tables directly, without a processor to set them up, so
    // they must exist before the first case runs.
    static void SetUpTestSuite() { CurveTables::ensureCompLutsBuilt(); }
};
} // namespace

TEST_P (FastPath, StereoMatchesThePerSampleStep)
{
    // The right channel's glide lags the left one's, as after a spell in mono.
    const auto r = render (GetParam(), 2, 700, 100);
    expectClose (r, 2, GetParam());
}

TEST_P (FastPath, StandaloneRunsMatchThePerSampleStep)
{
    // Without chaining no run is told of its successor, so each must do all of its own work. A
    // difference here but not in the stereo test above points away from the hand-over between
    // runs.
    const auto r = render (GetParam(), 2, 700, 100, false);
    expectClose (r, 2, GetParam());
}

TEST_P (FastPath, MonoMatchesThePerSampleStepAndLeavesTheSecondChannelAlone)
{
    const auto r = render (GetParam(), 1, 300, 0);
    expectClose (r, 1, GetParam());

    // The reference never touches its second state.
    const auto& after = r.fastStates[1];
    // Since both second states began as copies, the untouched reference stands for the state
    // before rendering. The comparisons are exact because even one extra filter step or glide step
    // on the idle channel would be wrong.
    const auto& before = r.referenceStates[1];

    using Filter = RampedBiquad ChannelState::*;

    // Pointers to members let one loop check the same four fields of each filter. A filter added
    // to ChannelState has to be added here too, or a change to it in mono goes unnoticed.
    for (Filter f : std::initializer_list<Filter> {
             &ChannelState::tapeLowPeak, &ChannelState::tapeHighBoost, &ChannelState::tapeHighCut,
             &ChannelState::tapeLowPass, &ChannelState::transformerLowBoost, &ChannelState::transformerLowCut,
             &ChannelState::tubeLowPass, &ChannelState::tubeLowDip })
    {
        EXPECT_EQ ((after.*f).z1, (before.*f).z1);
        EXPECT_EQ ((after.*f).z2, (before.*f).z2);
        EXPECT_EQ ((after.*f).b0, (before.*f).b0);
        EXPECT_EQ ((after.*f).rampPosition, (before.*f).rampPosition);
    }

    EXPECT_EQ (after.modelDc.x1, before.modelDc.x1);
    EXPECT_EQ (after.modelDc.y1, before.modelDc.y1);
    EXPECT_EQ (after.tapeEnvelope, before.tapeEnvelope);
    EXPECT_EQ (after.tapeFollower, before.tapeFollower);
    EXPECT_EQ (after.tapeLag, before.tapeLag);
    EXPECT_EQ (after.transformerLast, before.transformerLast);
}

// With every glide done the models take their four-lane forms on the AVX2 table,
// in mono with the curve over the one channel's values only.
TEST_P (FastPath, MonoWithSettledFiltersMatchesThePerSampleStep)
{
    // The ramp length depends on the oversampled rate, so it is worked out for each case's factor.
    const int settled = FilterDesigns::rampLengthFor (kBaseRate * GetParam().factor);
    const auto r = render (GetParam(), 1, settled, settled);
    expectClose (r, 1, GetParam());
}

INSTANTIATE_TEST_SUITE_P (EveryModelFactorAndDrive, FastPath, ::testing::ValuesIn (allCases()));

// Without transcendental functions (Transistor below the clipper's knee) the
// run-at-a-time step is the per-sample step, bit for bit, in stereo and in mono
// (its own eight-frame loop on the AVX2 table), runs of 13 base samples included.
TEST (FastPathExact, TransistorBelowTheKneeIsBitIdentical)
{
    // This test is not part of the FastPath suite, whose set-up builds the tables, so it has to
    // build them itself.
    CurveTables::ensureCompLutsBuilt();

    for (int numChannels : { 2, 1 })
        for (int factor : { 2, 4, 8 })
        {
            // Type 3 with the drive ramping over the full 30 dB, so the values change with every
            // base sample. The output gain of 0.5 holds the result down, because past the knee the
            // clipper would bring in functions that match only to a few ulp.
            const auto r = render ({ 3, factor, 0.0f, 30.0f, 0.0f, 0.5f, 1.5f }, numChannels, 0, 0);

            for (int ch = 0; ch < numChannels; ++ch)
                for (size_t i = 0; i < r.fast[ch].size(); ++i)
                    ASSERT_EQ (r.fast[ch][i], r.reference[ch][i])
                        << numChannels << " channels, " << factor << "x, channel " << ch << ", sample " << i;

            EXPECT_EQ (r.fastStates[0].modelDc.x1, r.referenceStates[0].modelDc.x1);
            EXPECT_EQ (r.fastStates[0].modelDc.y1, r.referenceStates[0].modelDc.y1);
        }
}

namespace
{
float fusedBySimd (float x, float y, float z)
{
    // The aligned store needs an address on a 16-byte boundary. All four lanes hold the same
    // numbers, so reading the first is enough.
    alignas (16) float out[4];
    _mm_store_ps (out, VectorMath::fusedMultiplyAdd4 (_mm_set1_ps (x), _mm_set1_ps (y), _mm_set1_ps (z)));
    return out[0];
}

// The product of two floats needs at most 48 bits and is exact in a double. The sum is then
// rounded to double and again to float, and those two roundings can differ from a single one.
float roundedTwice (float x, float y, float z) { return (float) ((double) x * (double) y + (double) z); }
} // namespace

// x * U + 0.03 rounded once, as a hardware fused multiply-add would. Products
// landing a hair off a float midpoint are where rounding through double alone
// goes wrong; the search below finds such cases and checks them too.
TEST (FastPathExact, FusedMultiplyAddIsRoundedOnce)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> driveDb (0.0f, 30.0f), sample (-2.0f, 2.0f);
    std::uniform_int_distribution<int> exponent (-40, 1);

    for (int n = 0; n < 200000; ++n)
    {
        const float U = std::pow (10.0f, driveDb (rng) / 20.0f);
        // The exponent spreads x from about 2^-40 up to 4, so the product ranges from far below
        // the offset, where it barely affects the rounding, to far above it.
        const float x = std::ldexp (sample (rng), exponent (rng));
        ASSERT_EQ (fusedBySimd (x, U, 0.03f), std::fma (x, U, 0.03f)) << x << " * " << U;
    }

    // Hard cases need a product within 2^-59 of an odd multiple of 2^-30 (half an
    // ulp of 0.03f), which only tiny products, below about 2^-24, can be.
    int doubleRoundingCases = 0;

    for (int n = 0; n < 20000; ++n)
    {
        const float U = std::pow (10.0f, driveDb (rng) / 20.0f);
        const int k = n % 8;
        // The targets are 1, 3, 5 up to 15 times 2^-30, eight positive ones and then the same
        // eight negative. For n = 9, k is 1 and the target is -3 * 2^-30.
        const double target = (2.0 * k + 1.0) * std::ldexp (1.0, -30) * (n % 16 < 8 ? 1.0 : -1.0);
        // Starting two floats nearer to zero and stepping outwards five times covers the quotient
        // and two neighbours on either side. Stepping towards 2 * x moves away from zero for
        // either sign.
        float x = std::nextafter (std::nextafter ((float) (target / U), 0.0f), 0.0f);

        for (int step = 0; step < 5; ++step, x = std::nextafter (x, 2.0f * x))
        {
            const float exact = std::fma (x, U, 0.03f);
            ASSERT_EQ (fusedBySimd (x, U, 0.03f), exact) << x << " * " << U;

            // Counting the samples where the naive way fails proves that the loop reaches the
            // inputs it is meant for. With a count of zero, the equality checks above would say
            // nothing about double rounding.
            if (roundedTwice (x, U, 0.03f) != exact)
                ++doubleRoundingCases;
        }
    }

    EXPECT_GT (doubleRoundingCases, 0) << "the search no longer reaches the hard cases";

    // Products that all but cancel the offset, down to the smallest results.
    for (int n = 0; n < 2000; ++n)
    {
        const float U = std::pow (10.0f, driveDb (rng) / 20.0f);
        // The start is again two floats nearer to zero. As U is at least 1, x lies well above -1,
        // so stepping towards -1 moves outwards. Near full cancellation the result is made up of
        // the low bits of the product, which a product rounded to float beforehand would have
        // lost.
        float x = std::nextafter (std::nextafter (-0.03f / U, 0.0f), 0.0f);

        for (int step = 0; step < 5; ++step, x = std::nextafter (x, -1.0f))
            ASSERT_EQ (fusedBySimd (x, U, 0.03f), std::fma (x, U, 0.03f)) << x << " * " << U;
    }
}

// The host-rate output stage runs both channels in one register, a run at a time: with the same
// signal on both, each stereo channel is the mono result (the plain per-sample
// loop), bit for bit, through mix, output, bypass and model changes, tone and
// drive glides, and blocks of every length, at every factor (mono pairs the
// oversampler's last two stages and packs the curves' values; stereo does
// neither). Starting at tone 0 covers the flat tilt, which the stereo stage
// skips while its memory is empty, and the way back to it.
TEST (FastPathExact, StereoChannelsEqualMonoForTheSameSignal)
{
    // Nine lengths repeat over forty blocks, so the parameter changes below meet short and long
    // blocks: the change at block 20 falls on a block of 3 samples, the one at block 26 on a block
    // of 130. No length may exceed the 256 given to prepareToPlay.
    const int lengths[] = { 256, 100, 3, 77, 1, 256, 64, 65, 130 };
    const int numBlocks = 40;
    // Comparing bit patterns tells 0.0 from -0.0, which a comparison of floats calls equal.
    const auto bits = [] (float v) {
        uint32_t b;
        std::memcpy (&b, &v, sizeof b);
        return b;
    };

    for (float startTone : { 0.4f, 0.0f })
        for (int type = 0; type < kNumModelTypes; ++type)
            for (int oversampling = 0; oversampling < 3; ++oversampling)
            {
                SCOPED_TRACE ("oversampling " + std::to_string (oversampling));
                SaturatorProcessor mono, stereo;

                // Values are given in the parameter's own units and converted to the 0 to 1 range
                // the host interface takes. Both processors are set in the same call so that their
                // settings cannot drift apart.
                auto set = [&] (const char* id, float value) {
                    for (auto* p : { &mono, &stereo })
                    {
                        auto* parameter = p->apvts.getParameter (id);
                        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
                    }
                };

                for (auto [id, value] : { std::pair { "type", (float) type },
                                          { "drive", 12.0f },
                                          { "tone", startTone },
                                          { "mix", 0.7f },
                                          { "tubeHarm", 0.3f },
                                          { "output", 2.0f },
                                          { "oversampling", (float) oversampling } })
                    set (id, value);

                mono.setPlayConfigDetails (1, 1, kBaseRate, 256);
                stereo.setPlayConfigDetails (2, 2, kBaseRate, 256);
                mono.prepareToPlay (kBaseRate, 256);
                stereo.prepareToPlay (kBaseRate, 256);

                juce::MidiBuffer midi;

                for (int block = 0; block < numBlocks; ++block)
                {
                    // Changes are made between blocks, so both processors meet them at the same
                    // sample. The bypass set at block 9 lasts 437 samples, up to block 14, where
                    // it is released together with a tone change. The type change at block 26
                    // moves to the next model and wraps from 3 to 0.
                    switch (block)
                    {
                        case 6:
                            set ("mix", 0.2f);
                            set ("output", -3.0f);
                            break;
                        case 9: set ("bypass", 1.0f); break;
                        case 14:
                            set ("bypass", 0.0f);
                            set ("tone", -0.6f);
                            break;
                        case 20:
                            set ("drive", 27.0f);
                            set ("tubeHarm", 0.9f);
                            break;
                        case 26: set ("type", (float) ((type + 1) % 4)); break;
                        case 30: set ("tone", 0.0f); break;
                        case 33:
                            set ("mix", 1.0f);
                            set ("drive", 3.0f);
                            break;
                        default: break;
                    }

                    const int length = lengths[block % (int) std::size (lengths)];
                    // The phase moves on with the block number, so blocks differ. The signal may
                    // jump at a block boundary, which does no harm because both processors get the
                    // same jump.
                    const auto x = programme (length, 0.7f, 0.1 * block);
                    juce::AudioBuffer<float> m (1, length), s (2, length);

                    for (int i = 0; i < length; ++i)
                        m.setSample (0, i, x[(size_t) i]), s.setSample (0, i, x[(size_t) i]),
                            s.setSample (1, i, x[(size_t) i]);

                    mono.processBlock (m, midi);
                    stereo.processBlock (s, midi);

                    for (int i = 0; i < length; ++i)
                    {
                        ASSERT_EQ (bits (s.getSample (0, i)), bits (m.getSample (0, i)))
                            << "tone " << startTone << ", type " << type << ", block " << block << ", sample " << i;
                        ASSERT_EQ (bits (s.getSample (1, i)), bits (m.getSample (0, i)))
                            << "tone " << startTone << ", type " << type << ", block " << block << ", sample " << i;
                    }
                }

                // The peak meter is compared too, since the mono and stereo paths each have to
                // gather it from their own samples.
                EXPECT_EQ (stereo.meterPeakOut.load(), mono.meterPeakOut.load());
            }
}

// The per-sample gains of the output stage, taken a run at a time, are the values the
// per-sample updates give, including a one-pole stuck a hair below its target.
TEST (FastPathExact, HostRateGainRunsMatchTheirPerSampleUpdates)
{
    using namespace HostRateKernels;
    const int runs[] = { 64, 64, 7, 64, 1, 64, 64, 33 };

    struct Fade
    {
        // The amount plays two parts, as both functions are run on every row. 0.99584 is a slow
        // one-pole but a fade of two steps; 0.0034722 is a fade of about 288 samples from 0 to 1
        // but a one-pole that arrives almost at once.
        float value, target, amount; // coefficient of the one-pole, step of the fade
    };

    // This value is 1 - 2^-24. One update gives 1 - 0.99584 * 2^-24, which rounds back to the same
    // float, so the one-pole never reaches 1. Code that assumes it gets there would differ from
    // the per-sample loop.
    const float justBelowOne = std::nextafter (1.0f, 0.0f);

    for (auto f : { Fade { 0.0f, 1.0f, 0.99584f }, Fade { 1.0f, 0.0f, 0.99584f }, Fade { 1.0f, 1.0f, 0.99584f },
                    Fade { justBelowOne, 1.0f, 0.99584f }, Fade { 0.3f, 1.0f, 0.0034722f },
                    Fade { 1.0f, 0.0f, 0.0034722f }, Fade { 0.0f, 0.0f, 0.0034722f } })
    {
        float onePole = f.value, onePoleRef = f.value;
        float fade = f.value, fadeRef = f.value;
        float out[kMaxRun];

        for (int count : runs)
        {
            takeOnePole (onePole, f.target, f.amount, out, count);

            for (int i = 0; i < count; ++i)
            {
                onePoleRef = f.target + (onePoleRef - f.target) * f.amount;
                ASSERT_TRUE (sameBits (out[i], onePoleRef)) << f.value << " to " << f.target << ", " << i;
            }

            takeLinearFade (fade, f.target, f.amount, out, count);

            for (int i = 0; i < count; ++i)
            {
                // The limit makes the last step exactly as long as the remaining distance, so the
                // fade does not overshoot: from 0 with a step of 0.99584 the second step is only
                // about 0.00416.
                fadeRef += juce::jlimit (-f.amount, f.amount, f.target - fadeRef);
                ASSERT_TRUE (sameBits (out[i], fadeRef)) << f.value << " to " << f.target << ", " << i;
            }
        }

        EXPECT_TRUE (sameBits (onePole, onePoleRef));
        EXPECT_TRUE (sameBits (fade, fadeRef));
    }

    // The runs add up to 361 samples. A ramp of 1 ends on the first value, 50 ends inside the
    // first run, 200 ends exactly with the fifth (64 + 64 + 7 + 64 + 1), and 1440 is still moving
    // at the end.
    for (int rampLength : { 1, 50, 200, 1440 })
    {
        juce::SmoothedValue<float> smoothed, reference;

        for (auto* v : { &smoothed, &reference })
        {
            v->reset (rampLength);
            v->setCurrentAndTargetValue (0.25f);
            v->setTargetValue (0.8f);
        }

        float out[kMaxRun];

        for (int count : runs)
        {
            takeSmoothed (smoothed, out, count);

            for (int i = 0; i < count; ++i)
                ASSERT_EQ (out[i], reference.getNextValue()) << rampLength << ", " << i;
        }

        // The position in the ramp is carried inside the object, so it has to agree as well as the
        // values handed out.
        EXPECT_EQ (smoothed.getCurrentValue(), reference.getCurrentValue());
        EXPECT_EQ (smoothed.isSmoothing(), reference.isSmoothing());
    }
}

// The whole output stage a chunk at a time against the plain per-sample loop, bit for
// bit and with the same peak: the tilt flat (the DC blocker's loop with the mix and
// the crossfade), at work and gliding; the gains at rest (one value each) and moving;
// stereo and mono (the second lane on silence); chunks of lengths that are no
// multiple of four and longer than a run.
TEST (FastPathExact, OutputStageMatchesThePerSampleLoop)
{
    using namespace HostRateKernels;

    struct Setting
    {
        const char* name;
        float tone;      // 0: flat shelves
        bool glide;      // the shelves glide to the tone's design from flat
        float effect[2]; // bypass crossfade, start and target
        float fade[2];   // switch fade, start and target
        float mix[2];    // mix, start and target
        bool gainMoves;  // the output gain changes from sample to sample
        int numChannels;
    };

    const Setting settings[] = {
        { "flat, at rest", 0.0f, false, { 1.0f, 1.0f }, { 1.0f, 1.0f }, { 0.5f, 0.5f }, false, 2 },
        { "flat, gains moving", 0.0f, false, { 1.0f, 0.0f }, { 0.2f, 1.0f }, { 0.5f, 0.9f }, true, 2 },
        { "flat, bypassed", 0.0f, false, { 0.0f, 0.0f }, { 1.0f, 1.0f }, { 1.0f, 1.0f }, false, 2 },
        { "tilt, at rest", 0.5f, false, { 1.0f, 1.0f }, { 1.0f, 1.0f }, { 0.5f, 0.5f }, false, 2 },
        { "tilt, gains moving", -0.4f, false, { 0.0f, 1.0f }, { 1.0f, 0.0f }, { 1.0f, 0.3f }, true, 2 },
        { "tilt gliding, at rest", 0.7f, true, { 1.0f, 1.0f }, { 1.0f, 1.0f }, { 0.8f, 0.8f }, false, 2 },
        { "flat, mono", 0.0f, false, { 1.0f, 1.0f }, { 1.0f, 1.0f }, { 0.5f, 0.5f }, false, 1 },
        { "tilt, mono, gains moving", 0.5f, false, { 1.0f, 0.0f }, { 0.5f, 1.0f }, { 0.5f, 0.7f }, true, 1 },
    };

    // The chunks add up to 539 samples. The mix ramp of 150 ends within the third chunk and the
    // shelf glide of 300 within the sixth, so both loops change from moving to settled values in
    // the middle of a chunk.
    const int chunks[] = { 64, 3, 130, 1, 77, 200, 64 };
    const double dcCoeff = 1.0 - 2.0 * FilterDesigns::kPi * 5.0 / kBaseRate;
    const float onePoleCoeff = 0.99584f, fadeStep = 0.0034722f;

    for (const auto& setting : settings)
    {
        SCOPED_TRACE (setting.name);
        HostRateState fast[2], reference[2];

        if (setting.tone != 0.0f)
        {
            const auto low = FilterDesigns::tiltLowShelf (setting.tone, kBaseRate);
            const auto high = FilterDesigns::tiltHighShelf (setting.tone, kBaseRate);

            for (auto& state : fast)
            {
                // A glide starts from the coefficients of a fresh state, which are flat; otherwise
                // the shelves are set at once. At tone 0 this is skipped and the states stay as
                // constructed.
                if (setting.glide)
                {
                    state.tiltLow.rampTo (low, 300);
                    state.tiltHigh.rampTo (high, 300);
                }
                else
                {
                    state.tiltLow.setCoefficients (low);
                    state.tiltHigh.setCoefficients (high);
                }
            }

            // The copy is taken after the shelves are set up, so both sides start with the same
            // coefficients and the same glide.
            reference[0] = fast[0], reference[1] = fast[1];
        }

        float effect = setting.effect[0], fade = setting.fade[0];
        float effectRef = effect, fadeRef = fade;
        juce::SmoothedValue<float> mix, mixRef;

        for (auto* m : { &mix, &mixRef })
        {
            m->reset (150);
            m->setCurrentAndTargetValue (setting.mix[0]);
            m->setTargetValue (setting.mix[1]);
        }

        Scratch scratch;
        bool flatTilt = false;
        int position = 0;

        for (int n : chunks)
        {
            std::vector<float> dry[2], wet[2], gain ((size_t) n);

            for (int c = 0; c < 2; ++c)
            {
                dry[c] = programme (n, 0.4f, 0.3 * c + 0.01 * position);
                wet[c] = programme (n, 0.7f, 1.1 + 0.5 * c + 0.01 * position);
            }

            // The moving gain rises by 0.001 a sample from 0.5. It follows the position in the
            // whole signal, so it does not start again with each chunk.
            for (int i = 0; i < n; ++i)
                gain[(size_t) i] = setting.gainMoves ? 0.5f + 0.001f * (float) ((position + i) % 700) : 1.25f;

            // The expected output has to be worked out before process is called, because process
            // overwrites the wet buffers in place.
            std::vector<float> expected[2] = { wet[0], wet[1] };
            float expectedPeak = 0.0f;
            const int channels = setting.numChannels;

            for (int i = 0; i < n; ++i)
            {
                // The two fades and the mix advance once per sample, before the channel loop, so
                // both channels use the same values. Advancing them per channel would run them at
                // double speed in stereo.
                effectRef = setting.effect[1] + (effectRef - setting.effect[1]) * onePoleCoeff;
                fadeRef += juce::jlimit (-fadeStep, fadeStep, setting.fade[1] - fadeRef);
                const float m = fadeRef * mixRef.getNextValue();

                for (int c = 0; c < channels; ++c)
                {
                    // The gain applies to the dry part only. With a gain of 1.25, a mix of 0.5 and
                    // the fade at 1, this is 0.625 * dry + 0.5 * wet. The order of the operations
                    // matters, as another grouping could round differently.
                    const float x = dry[c][(size_t) i] * gain[(size_t) i] * (1.0f - m) + wet[c][(size_t) i] * m;
                    auto& r = reference[c];
                    const float y = r.outputDc.process (r.tiltHigh.process (r.tiltLow.process (x)), dcCoeff);
                    // The bypass fades to the dry input as it came in, without gain, tilt or DC
                    // blocker. The filters above run even when the effect is at 0, so their states
                    // stay current.
                    const float o = y * effectRef + dry[c][(size_t) i] * (1.0f - effectRef);
                    expected[c][(size_t) i] = o;
                    expectedPeak = std::max (expectedPeak, std::fabs (o));
                }
            }

            // Mono: the second lane on silence, through a spare state, into a discard buffer.
            HostRateState spare;
            std::vector<float> silence ((size_t) n, 0.0f), discard ((size_t) n, 0.0f);
            float* const wetLanes[2] = { wet[0].data(), channels > 1 ? wet[1].data() : discard.data() };
            const float* const dryLanes[2] = { dry[0].data(), channels > 1 ? dry[1].data() : silence.data() };
            float peak = 0.0f;
            // The call advances the crossfade, the switch fade and the mix, so the next chunk goes
            // on from where this one stopped. The flag after the gains states that they are all
            // equal.
            process (fast[0], channels > 1 ? fast[1] : spare, wetLanes, dryLanes, gain.data(), ! setting.gainMoves, n,
                     dcCoeff, { effect, setting.effect[1], onePoleCoeff }, { fade, setting.fade[1], fadeStep }, mix,
                     scratch, flatTilt, peak);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (sameBits (wet[c][(size_t) i], expected[c][(size_t) i]))
                        << "channel " << c << ", sample " << position + i << ": " << wet[c][(size_t) i] << " against "
                        << expected[c][(size_t) i];

            EXPECT_EQ (peak, expectedPeak) << "chunk at " << position;
            // The flag starts out false and must report the flat case from the first chunk on. It
            // must stay false while the shelves glide, although they start flat.
            EXPECT_EQ (flatTilt, setting.tone == 0.0f);
            position += n;
        }

        EXPECT_TRUE (sameBits (effect, effectRef));
        EXPECT_TRUE (sameBits (fade, fadeRef));

        for (int c = 0; c < setting.numChannels; ++c)
        {
            // Comparing whole states as bytes also covers the glide counters and the filter
            // memories, which might not affect the output until later.
            EXPECT_EQ (std::memcmp (&fast[c], &reference[c], sizeof (HostRateState)), 0) << "state of channel " << c;
        }
    }
}

// The four-lane form of two filters in series (both channels, the second two
// frames behind) against each channel's filters one sample at a time: bit
// for bit, for runs too short to overlap and longer ones, carrying the states
// from run to run.
TEST (FastPathExact, WideFilterPairMatchesTheFiltersInSeries)
{
    if (! VectorMath::hasAvx2)
        GTEST_SKIP() << "no AVX2 on this processor";

    const double fs = 4.0 * kBaseRate;
    ChannelState wide[2] = { designedState (fs, 0.5f, 0), designedState (fs, 0.5f, 0) };
    // The right channel gets a different high boost, so that lanes swapped between the channels
    // would change the output.
    wide[1].tapeHighBoost.setCoefficients (
        FilterDesigns::highShelf (2000.0, fs, FilterDesigns::kButterworthDivisor, 2.0));
    ChannelState reference[2] = { wide[0], wide[1] };
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (int numFrames : { 0, 1, 2, 3, 7, 256 })
    {
        SCOPED_TRACE (numFrames);
        // The spare element keeps the buffers non-empty, so that data() is a usable pointer even
        // for a run of 0 frames.
        std::vector<float> in[2] = { std::vector<float> ((size_t) numFrames + 1),
                                     std::vector<float> ((size_t) numFrames + 1) };

        for (auto& channel : in)
            for (auto& x : channel)
                x = noise (random);

        std::vector<float> pairs (2 * (size_t) numFrames + 2, 0.0f);
        VectorMath::Avx2::BiquadPair f;

        for (int lane = 0; lane < 4; ++lane)
        {
            // Lanes 0 and 1 hold the first filter for left and right, lanes 2 and 3 the second
            // filter. Lane 3, for example, is the right channel's high boost, wide[1].
            const RampedBiquad& b = lane < 2 ? wide[lane].tapeLowPeak : wide[lane - 2].tapeHighBoost;
            f.b0[lane] = b.b0, f.b1[lane] = b.b1, f.b2[lane] = b.b2, f.a1[lane] = b.a1, f.a2[lane] = b.a2;
            f.z1[lane] = b.z1, f.z2[lane] = b.z2;
        }

        VectorMath::Avx2::biquadPairRun (f, in[0].data(), in[1].data(), pairs.data(), numFrames);

        for (int lane = 0; lane < 4; ++lane)
        {
            // Only the memories go back, since the run does not change coefficients. The next run
            // length loads them again, which is how an error in the run's last frames would come
            // to light.
            RampedBiquad& b = lane < 2 ? wide[lane].tapeLowPeak : wide[lane - 2].tapeHighBoost;
            b.z1 = f.z1[lane], b.z2 = f.z2[lane];
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numFrames; ++i)
            {
                auto& s = reference[ch];
                const float expected = s.tapeHighBoost.process (s.tapeLowPeak.process (in[ch][(size_t) i]));
                // The output is interleaved: frame i of channel ch is at 2 * i + ch.
                ASSERT_EQ (pairs[2 * (size_t) i + (size_t) ch], expected) << "channel " << ch << ", frame " << i;
            }

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (wide[ch].tapeLowPeak.z1, reference[ch].tapeLowPeak.z1);
            EXPECT_EQ (wide[ch].tapeHighBoost.z2, reference[ch].tapeHighBoost.z2);
        }
    }
}

namespace
{
struct Noise
{
    explicit Noise (unsigned seed)
        : random (seed)
    {
    }

    float operator()() { return uniform (random); }

    std::mt19937 random;
    std::uniform_real_distribution<float> uniform { -1.0f, 1.0f };
};

// One model's four-lane loop after the curve, with the next run's filters ahead
// of the curve beside it, and the per-sample stages it stands for.
class WideModelRun
{
public:
    virtual ~WideModelRun() = default;

    // This run's values, one per group of oversampled frames.
    virtual void drawGroupValues (int numFrames, Noise& noise) = 0;

    // On entry pairs holds interleaved curve values, and on return the same frames after the DC
    // blocker. The next run's input comes as two separate channels and leaves interleaved in
    // nextPairs. The reference methods below advance states of their own, so they have to be
    // called once for each frame, in order.
    virtual void runWide (VectorMath::Avx2::DcPair& dc, float* pairs, int numFrames, const float* next0,
                          const float* next1, float* nextPairs, int nextFrames) = 0;

    // The per-sample stages of a channel from the curve's output to the DC blocker.
    virtual float referenceAfterCurve (int ch, int frame, float curveValue) = 0;

    // The per-sample filters ahead of the curve, for the next run.
    virtual float referenceBeforeCurve (int ch, float x) = 0;

    // What the wide loop carries to the next run equals the per-sample states.
    virtual void expectSameStates (int ch) const = 0;

protected:
    static void toLanes (VectorMath::Avx2::BiquadPair& f, const RampedBiquad* lanes[4])
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            const RampedBiquad& b = *lanes[lane];
            f.b0[lane] = b.b0, f.b1[lane] = b.b1, f.b2[lane] = b.b2, f.a1[lane] = b.a1, f.a2[lane] = b.a2;
            f.z1[lane] = b.z1, f.z2[lane] = b.z2;
        }
    }

    static void fromLanes (const VectorMath::Avx2::BiquadPair& f, RampedBiquad* lanes[4])
    {
        // The coefficients are not written back, so the loops are given filters that are not
        // gliding.
        for (int lane = 0; lane < 4; ++lane)
            lanes[lane]->z1 = f.z1[lane], lanes[lane]->z2 = f.z2[lane];
    }
};

// Scaling, memory, both filters; the next run's low peak and high boost. The
// channels differ in their high cut and lag.
class TapeRun : public WideModelRun
{
public:
    TapeRun()
    {
        // The right channel is altered before the copies are made, so the reference has the same
        // differences between its channels.
        wide[1].tapeHighCut.setCoefficients (
            FilterDesigns::highShelf (2500.0, fs, FilterDesigns::kButterworthDivisor, -2.0));
        wide[1].tapeLagCoeff *= 0.5f;
        reference[0] = wide[0];
        reference[1] = wide[1];
    }

    void drawGroupValues (int numFrames, Noise& noise) override
    {
        // One value serves four frames. The extra one leaves the vectors with an element when
        // there are no frames.
        scale.resize ((size_t) numFrames / 4 + 1);
        width.resize (scale.size());

        // The scale lies between 0.8 and 1.2 and the width between 0 and 0.12, so the width is
        // never negative.
        for (size_t j = 0; j < scale.size(); ++j)
            scale[j] = 1.0f + 0.2f * noise(), width[j] = 0.12f * (0.5f + 0.5f * noise());
    }

    void runWide (VectorMath::Avx2::DcPair& dc, float* pairs, int numFrames, const float* next0, const float* next1,
                  float* nextPairs, int nextFrames) override
    {
        VectorMath::Avx2::BiquadPair f, nextFilters;
        // The filters after the curve and those ahead of it are loaded in the same lane order:
        // both channels of the first filter, then both channels of the second. The arrays used to
        // write back must list them in that order too.
        const RampedBiquad* post[4] = { &wide[0].tapeHighCut, &wide[1].tapeHighCut, &wide[0].tapeLowPass,
                                        &wide[1].tapeLowPass };
        const RampedBiquad* pre[4] = { &wide[0].tapeLowPeak, &wide[1].tapeLowPeak, &wide[0].tapeHighBoost,
                                       &wide[1].tapeHighBoost };
        toLanes (f, post);
        toLanes (nextFilters, pre);
        TapeModel::Avx2::MemoryLanes m {};

        for (int ch = 0; ch < 2; ++ch)
        {
            m.envelope[ch] = wide[ch].tapeEnvelope, m.follower[ch] = wide[ch].tapeFollower,
            m.lag[ch] = wide[ch].tapeLag;
            m.attack[ch] = wide[ch].tapeAttackCoeff, m.release[ch] = wide[ch].tapeReleaseCoeff;
            m.lagCoeff[ch] = wide[ch].tapeLagCoeff;
        }

        TapeModel::Avx2::NextPair following;

        // With no frames to follow, the default is passed on and the filters ahead of the curve
        // are written back with the memories they came with.
        if (nextFrames > 0)
            following = { &nextFilters, next0, next1, nextPairs, nextFrames };

        TapeModel::Avx2::afterCurveRun (f, dc, m, scale.data(), width.data(), shift, pairs, numFrames, following);
        RampedBiquad* postOut[4] = { &wide[0].tapeHighCut, &wide[1].tapeHighCut, &wide[0].tapeLowPass,
                                     &wide[1].tapeLowPass };
        RampedBiquad* preOut[4] = { &wide[0].tapeLowPeak, &wide[1].tapeLowPeak, &wide[0].tapeHighBoost,
                                    &wide[1].tapeHighBoost };
        fromLanes (f, postOut);
        fromLanes (nextFilters, preOut);

        for (int ch = 0; ch < 2; ++ch)
            wide[ch].tapeEnvelope = m.envelope[ch], wide[ch].tapeFollower = m.follower[ch],
            wide[ch].tapeLag = m.lag[ch];
    }

    float referenceAfterCurve (int ch, int frame, float curveValue) override
    {
        auto& s = reference[ch];
        const float sat = curveValue * 0.6366198f * scale[(size_t) (frame >> shift)];
        const float level = std::fabs (sat);
        // The envelope rises with the attack coefficient and falls with the release coefficient.
        // The choice is made against the envelope before its update.
        s.tapeEnvelope = s.tapeEnvelope
                         + (level - s.tapeEnvelope) * (level > s.tapeEnvelope ? s.tapeAttackCoeff : s.tapeReleaseCoeff);
        const float lvl = std::fmin (1.0f, s.tapeEnvelope);
        // The dead zone grows with the square of the level, which is capped at 1. A width of 0.12
        // at a level of 0.5 gives w = 0.03.
        const float w = width[(size_t) (frame >> shift)] * lvl * lvl;

        // The follower moves only when the signal pulls it along. From 0 with w = 0.03, a value of
        // 0.1 drags it to 0.07; a following 0.08 leaves it there, as 0.07 lies between 0.05 and
        // 0.11.
        if (sat - w > s.tapeFollower)
            s.tapeFollower = sat - w;
        else if (s.tapeFollower > sat + w)
            s.tapeFollower = sat + w;

        // Only the distance between follower and signal is smoothed, and the result is added to
        // the signal itself, so the direct path is not delayed.
        s.tapeLag = s.tapeLag + ((s.tapeFollower - sat) - s.tapeLag) * s.tapeLagCoeff;
        return s.tapeLowPass.process (s.tapeHighCut.process (sat + s.tapeLag));
    }

    float referenceBeforeCurve (int ch, float x) override
    {
        auto& s = reference[ch];
        return s.tapeHighBoost.process (s.tapeLowPeak.process (x));
    }

    void expectSameStates (int ch) const override
    {
        const auto& s = reference[ch];
        EXPECT_EQ (wide[ch].tapeLowPass.z1, s.tapeLowPass.z1);
        EXPECT_EQ (wide[ch].tapeHighBoost.z2, s.tapeHighBoost.z2);
        EXPECT_EQ (wide[ch].tapeEnvelope, s.tapeEnvelope);
        EXPECT_EQ (wide[ch].tapeFollower, s.tapeFollower);
        EXPECT_EQ (wide[ch].tapeLag, s.tapeLag);
    }

private:
    static constexpr double fs = 4.0 * kBaseRate;
    // The shift has to match the factor of 4 in the rate, as frame >> 2 picks the group value for
    // a frame: frames 4 to 7 use value 1.
    static constexpr int shift = 2;
    // The count is meant to be far longer than the glide, so the low-pass has settled. The lanes
    // hold one set of coefficients for a whole run and could not follow a glide.
    ChannelState wide[2] = { designedState (fs, 0.5f, 1 << 20), designedState (fs, 0.5f, 1 << 20) };
    ChannelState reference[2];
    std::vector<float> scale, width;
};

// The step limit and low cut; the next run's low boost in the same register. The
// channels differ in their low cut.
class TransformerRun : public WideModelRun
{
public:
    TransformerRun()
    {
        wide[1].transformerLowCut.setCoefficients (
            FilterDesigns::lowShelf (200.0, fs, FilterDesigns::kButterworthDivisor, -3.0));
        reference[0] = wide[0];
        reference[1] = wide[1];
    }

    void drawGroupValues (int numFrames, Noise& noise) override
    {
        // One limit serves two frames here. The limits lie between 0 and 0.4, small enough against
        // noise of -1 to 1 that many steps are cut short.
        limit.resize ((size_t) numFrames / 2 + 1);

        for (auto& m : limit)
            m = 0.2f + 0.2f * noise();
    }

    void runWide (VectorMath::Avx2::DcPair& dc, float* pairs, int numFrames, const float* next0, const float* next1,
                  float* nextPairs, int nextFrames) override
    {
        VectorMath::Avx2::BiquadPair f;
        // Each stage has one filter per channel here, so the current run's low cut and the next
        // run's low boost share the four lanes.
        const RampedBiquad* lanes[4] = { &wide[0].transformerLowCut, &wide[1].transformerLowCut,
                                         &wide[0].transformerLowBoost, &wide[1].transformerLowBoost };
        toLanes (f, lanes);
        TransformerModel::Avx2::afterCurveRun (f, dc, held, limit.data(), shift, pairs, numFrames, next0, next1,
                                               nextPairs, nextFrames);
        RampedBiquad* out[4] = { &wide[0].transformerLowCut, &wide[1].transformerLowCut, &wide[0].transformerLowBoost,
                                 &wide[1].transformerLowBoost };
        fromLanes (f, out);
    }

    float referenceAfterCurve (int ch, int frame, float t) override
    {
        auto& s = reference[ch];
        const float m = limit[(size_t) (frame >> shift)];
        const float delta = t - s.transformerLast;
        // The output moves towards the input by at most m a frame. With m = 0.2 and a jump from 0
        // to 0.5 it gives 0.2, 0.4 and then 0.5, where the remaining 0.1 is within the limit.
        s.transformerLast = delta > m ? s.transformerLast + m : (delta < -m ? s.transformerLast - m : t);
        return s.transformerLowCut.process (s.transformerLast);
    }

    float referenceBeforeCurve (int ch, float x) override { return reference[ch].transformerLowBoost.process (x); }

    void expectSameStates (int ch) const override
    {
        const auto& s = reference[ch];
        EXPECT_EQ (held[ch], s.transformerLast);
        EXPECT_EQ (wide[ch].transformerLowCut.z1, s.transformerLowCut.z1);
        EXPECT_EQ (wide[ch].transformerLowBoost.z2, s.transformerLowBoost.z2);
    }

private:
    static constexpr double fs = 2.0 * kBaseRate;
    static constexpr int shift = 1;
    // No glide steps are needed: designedState starts glides on tapeLowPass and tubeLowDip only,
    // and this model's loop uses neither.
    ChannelState wide[2] = { designedState (fs, 0.5f, 0), designedState (fs, 0.5f, 0) };
    ChannelState reference[2];
    // These are the last limited values, carried from run to run as transformerLast is in the
    // reference. The first two elements are the left and right channel.
    alignas (16) float held[4] {};
    std::vector<float> limit;
};

struct WideModelCase
{
    const char* model;
    // A factory instead of an object gives each test fresh states, as a run changes the model it
    // works on.
    std::function<std::unique_ptr<WideModelRun>()> make;
    double dcPole;
    unsigned seed;
    // This run's frames, then the next run's: longer, shorter or as long.
    std::vector<std::pair<int, int>> runs;
};

const WideModelCase wideModelCases[] = {
    { "Tape",
      [] { return std::make_unique<TapeRun>(); },
      0.9995,
      11,
      { { 0, 0 }, { 1, 0 }, { 2, 5 }, { 8, 8 }, { 12, 4 }, { 4, 12 }, { 256, 256 } } },
    { "Transformer",
      [] { return std::make_unique<TransformerRun>(); },
      0.999,
      5,
      { { 0, 0 }, { 1, 0 }, { 2, 6 }, { 8, 8 }, { 10, 4 }, { 256, 256 } } },
};

// GoogleTest finds this function by its name and argument type, and prints the model's name where
// it would otherwise dump the bytes of the struct.
void PrintTo (const WideModelCase& c, std::ostream* os) { *os << c.model; }

class FastPathWideAfterCurve : public ::testing::TestWithParam<WideModelCase>
{
};
} // namespace

// A model's four-lane loop after the curve (and its DC blocker), with the next
// run's filters ahead of the curve beside it, against the per-sample stages: bit
// for bit, carrying the states from run to run.
TEST_P (FastPathWideAfterCurve, MatchesThePerSampleStages)
{
    if (! VectorMath::hasAvx2)
        GTEST_SKIP() << "no AVX2 on this processor";

    const auto& c = GetParam();
    const auto model = c.make();
    Noise noise (c.seed);
    VectorMath::Avx2::DcPair dc {};
    dc.R = c.dcPole;
    DcBlocker referenceDc[2];

    for (auto [numFrames, nextFrames] : c.runs)
    {
        SCOPED_TRACE (testing::Message() << numFrames << " then " << nextFrames);
        std::vector<float> pairs (2 * (size_t) numFrames + 2), next[2], nextPairs (2 * (size_t) nextFrames + 2, 0.0f);

        for (auto& x : pairs)
            x = noise();

        for (auto& channel : next)
        {
            channel.resize ((size_t) nextFrames + 1);

            for (auto& x : channel)
                x = noise();
        }

        model->drawGroupValues (numFrames, noise);
        // The curve values are copied because runWide overwrites them with its output, and the
        // reference still needs them.
        const std::vector<float> curve = pairs;

        model->runWide (dc, pairs.data(), numFrames, next[0].data(), next[1].data(), nextPairs.data(), nextFrames);

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < numFrames; ++i)
            {
                const float filtered = model->referenceAfterCurve (ch, i, curve[2 * (size_t) i + (size_t) ch]);
                // The DC blocker is applied here because it is common to both models. Its
                // reference state lives outside the loop over the runs, as the wide one does.
                ASSERT_EQ (pairs[2 * (size_t) i + (size_t) ch], referenceDc[ch].process (filtered, c.dcPole))
                    << "channel " << ch << ", frame " << i;
            }

            // The announced samples pass through the reference filters here, once for each run.
            // The next iteration draws new curve values rather than using these results, so the
            // two halves are checked independently.
            for (int i = 0; i < nextFrames; ++i)
                ASSERT_EQ (nextPairs[2 * (size_t) i + (size_t) ch],
                           model->referenceBeforeCurve (ch, next[ch][(size_t) i]))
                    << "next run, channel " << ch << ", frame " << i;

            model->expectSameStates (ch);
            EXPECT_EQ (dc.y1[ch], referenceDc[ch].y1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Models, FastPathWideAfterCurve, ::testing::ValuesIn (wideModelCases),
                          [] (const auto& info) { return std::string (info.param.model); });

// The eight-lane output gain into planar channels: each value the product the
// two-lane tail forms, and a run reaching the clipper's knee told apart.
TEST (FastPathExact, WideGainMatchesTheProductAndFindsTheKnee)
{
    if (! VectorMath::hasAvx2)
        GTEST_SKIP() << "no AVX2 on this processor";

    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-0.8f, 0.8f);

    for (int shift : { 1, 2, 3 })
        for (int numFrames : { 2, 6, 8, 64 })
            for (float peak : { 0.0f, 0.86f, -0.9f })
            {
                SCOPED_TRACE (testing::Message() << "shift " << shift << ", " << numFrames << " frames, peak " << peak);
                // The extra gain matters when a run is shorter than a group: 2 frames at a shift
                // of 3 give 0 whole groups but still read gain 0.
                std::vector<float> pairs (2 * (size_t) numFrames), gain ((size_t) (numFrames >> shift) + 1);
                std::vector<float> out[2] = { std::vector<float> ((size_t) numFrames),
                                              std::vector<float> ((size_t) numFrames) };

                for (auto& x : pairs)
                    x = noise (random);

                for (auto& g : gain)
                    g = 1.0f + 0.05f * noise (random);

                // The peak goes into the very last value, the right channel of the last frame,
                // where a loop that forgot its remainder would miss it. Dividing by that frame's
                // gain makes the product come out at about the peak.
                if (peak != 0.0f)
                    pairs[pairs.size() - 1] = peak / gain[(size_t) ((numFrames - 1) >> shift)];

                const bool over = VectorMath::Avx2::gainRun (pairs.data(), gain.data(), shift, out[0].data(),
                                                             out[1].data(), numFrames, ModelTail::kClipKnee);
                bool expectedOver = false;

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < numFrames; ++i)
                    {
                        const float o = pairs[2 * (size_t) i + (size_t) ch] * gain[(size_t) (i >> shift)];
                        // The negated comparison also counts a NaN as over the knee, because a NaN
                        // is not below anything.
                        expectedOver = expectedOver || ! (std::fabs (o) < ModelTail::kClipKnee);
                        ASSERT_EQ (out[ch][(size_t) i], o) << "channel " << ch << ", frame " << i;
                    }

                EXPECT_EQ (over, expectedOver);
                // Noise alone reaches at most 0.8 * 1.04 = 0.832, so this check relies on the knee
                // lying between that and 0.86. The negative peak makes sure that the sign is
                // ignored.
                EXPECT_EQ (over, peak != 0.0f);
            }
}
