// Transistor's kernel: curve, crossover dip and tail in one pass.
#include "dsp/models/Transistor/TransistorKernels.h"

#include "dsp/ChannelState.h"
#include "dsp/ModelKernels.h"
#include "dsp/models/KernelParts.h"
#include "dsp/models/Transistor/Transistor.h"
#include "dsp/models/Transistor/TransistorAvx2.h"

namespace ModelKernels
{
namespace
{
// The curve and the crossover dip of transistorRun, lane by lane, for the mono loop.
struct TransistorCurve
{
    const __m128 bias = _mm_set1_ps (TransistorModel::kBias);
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 minusOne = _mm_set1_ps (-1.0f);
    const __m128 floorValue = _mm_set1_ps (TransistorModel::kFloor);
    const __m128 linear = _mm_set1_ps (TransistorModel::kLinear);
    const __m128 cubic = _mm_set1_ps (TransistorModel::kCubic);
    const __m128 centre = _mm_set1_ps (TransistorModel::kCentre);
    const __m128 band = _mm_set1_ps (TransistorModel::kCrossoverBand);
    const __m128 bandSquared = _mm_set1_ps (TransistorModel::kCrossoverBandSquared);

    [[gnu::always_inline]] inline __m128 curve (__m128 x, __m128 U, __m128 W) const noexcept
    {
        const __m128 c = fusedMultiplyAdd4 (x, U, bias);
        const __m128 u = _mm_min_ps (c, one);
        const __m128 f = _mm_sub_ps (_mm_sub_ps (_mm_mul_ps (linear, u),
                                                 _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (cubic, u), u), u)),
                                     centre);
        return _mm_mul_ps (select4 (_mm_cmplt_ps (c, minusOne), floorValue, f), W);
    }

    [[gnu::always_inline]] inline __m128 dip (__m128 v, __m128 kv) const noexcept
    {
        const __m128 inside = _mm_cmplt_ps (abs4 (v), band);
        const __m128 q = _mm_sub_ps (one, _mm_div_ps (_mm_mul_ps (v, v), bandSquared));
        const __m128 dipped = _mm_mul_ps (v, _mm_sub_ps (one, _mm_mul_ps (_mm_mul_ps (kv, q), q)));
        return select4 (inside, dipped, v);
    }
};

inline float crossoverDepth (const BaseRateValues& values, int j) noexcept
{
    return TransistorModel::kCrossoverDepth * values.normalisedDrive[j];
}

inline bool hasCrossover (float k) noexcept { return ! (k < TransistorModel::kCrossoverMinimum); }

// Transistor in one pass: curve, crossover and tail, straight from the planar channels.
[[gnu::always_inline]] inline void transistorRun (Tail& tail, const float* in0, const float* in1, int numBaseSamples,
                                                  int factor, const BaseRateValues& values) noexcept
{
    using namespace TransistorModel;
    const __m128 bias = _mm_set1_ps (kBias);
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 minusOne = _mm_set1_ps (-1.0f);
    const __m128 floorValue = _mm_set1_ps (kFloor);
    const __m128 linear = _mm_set1_ps (kLinear);
    const __m128 cubic = _mm_set1_ps (kCubic);
    const __m128 centre = _mm_set1_ps (kCentre);
    const __m128 band = _mm_set1_ps (kCrossoverBand);
    const __m128 bandSquared = _mm_set1_ps (kCrossoverBandSquared);

    for (int j = 0, i = 0; j < numBaseSamples; ++j)
    {
        const __m128 U = _mm_set1_ps (values.driveGain[j]);
        const __m128 W = _mm_set1_ps (values.compensation[j]);
        const __m128 g = _mm_set1_ps (values.outputGain[j]);
        const float k = kCrossoverDepth * values.normalisedDrive[j];
        const bool crossover = ! (k < kCrossoverMinimum);
        const __m128 kv = _mm_set1_ps (k);

        for (int n = 0; n < factor; n += 2, i += 2)
        {
            const __m128 x = _mm_unpacklo_ps (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (in0 + i))),
                                              _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (in1 + i))));
            const __m128 c = fusedMultiplyAdd4 (x, U, bias);
            const __m128 u = _mm_min_ps (c, one);
            const __m128 f = _mm_sub_ps (_mm_sub_ps (_mm_mul_ps (linear, u),
                                                     _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (cubic, u), u), u)),
                                         centre);
            __m128 v = _mm_mul_ps (select4 (_mm_cmplt_ps (c, minusOne), floorValue, f), W);

            if (crossover)
            {
                const __m128 inside = _mm_cmplt_ps (abs4 (v), band);
                const __m128 q = _mm_sub_ps (one, _mm_div_ps (_mm_mul_ps (v, v), bandSquared));
                const __m128 dipped = _mm_mul_ps (v, _mm_sub_ps (one, _mm_mul_ps (_mm_mul_ps (kv, q), q)));
                v = select4 (inside, dipped, v);
            }

            tail.finish (tail.block (v), g, i);
        }
    }
}

// Mono: the curve over four consecutive frames of the one channel, in the lanes
// the second channel takes in stereo; at 2x they span two base-rate samples,
// each lane with its own. The DC blocker still takes one frame after the other.
[[gnu::always_inline]] inline void transistorRunMono (Tail& tail, const float* in, int numBaseSamples, int factor,
                                                      const BaseRateValues& values) noexcept
{
    const TransistorCurve shape;
    const int numFrames = numBaseSamples * factor;

    for (int i = 0; i < numFrames; i += 4)
    {
        const MonoFrames frames (i, numFrames, factor);
        __m128 v = shape.curve (frames.load (in, i), frames.values (values.driveGain),
                                frames.values (values.compensation));

        const float k0 = crossoverDepth (values, frames.j0), k1 = crossoverDepth (values, frames.j1);
        const bool crossover0 = hasCrossover (k0), crossover1 = hasCrossover (k1);

        if (crossover0 || crossover1)
        {
            const __m128 where = _mm_castsi128_ps (
                _mm_set_epi32 (crossover1 ? -1 : 0, crossover1 ? -1 : 0, crossover0 ? -1 : 0, crossover0 ? -1 : 0));
            v = select4 (where, shape.dip (v, _mm_set_ps (k1, k1, k0, k0)), v);
        }

        tail.finishLeft (tail.blockLeft (v, frames.count), frames.values (values.outputGain), i, frames.count);
    }
}

// Each loop in a function of its own: inlined side by side, the stereo loop
// came out slower.
[[gnu::noinline]] void runTransistorStereo (const Run& r) noexcept
{
    Tail tail (r.left, r.right, r.dcCoeff, r.out0, r.out1);
    transistorRun (tail, r.in0, r.in1, r.numBaseSamples, r.factor, r.values);
    tail.dc.store();
}

[[gnu::noinline]] void runTransistorMono (const Run& r) noexcept
{
    Tail tail (r.left, r.right, r.dcCoeff, r.out0, r.out1);
    transistorRunMono (tail, r.in0, r.numBaseSamples, r.factor, r.values);
    tail.dc.store();
}

void runTransistor (const Run& r) noexcept { r.mono ? runTransistorMono (r) : runTransistorStereo (r); }

// Mono on the AVX2 table: eight frames a register, the DC blocker frame by frame
// on its own lane, the spare state left alone (nothing reads it).
void runTransistorMonoWide (const Run& r) noexcept
{
    const TransistorModel::Avx2::MonoRun run { r.in0,
                                               r.out0,
                                               r.numBaseSamples * r.factor,
                                               log2Factor (r.factor),
                                               r.values.driveGain,
                                               r.values.normalisedDrive,
                                               r.values.compensation,
                                               r.values.outputGain,
                                               &r.left.modelDc.x1,
                                               &r.left.modelDc.y1,
                                               r.dcCoeff,
                                               ModelTail::kClipKnee,
                                               ModelTail::kClipRange };
    TransistorModel::Avx2::monoRun (run);
}

void runTransistorWide (const Run& r) noexcept { r.mono ? runTransistorMonoWide (r) : runTransistorStereo (r); }
} // namespace

// No filters and no memory: nothing to overlap. Stereo is the same on every
// instruction set; mono on AVX2 takes eight frames a register.
ModelKernel transistorKernel (InstructionSet set) noexcept
{
    return { set == InstructionSet::avx2 ? runTransistorWide : runTransistor, kMaxBaseSamples, nullptr };
}
} // namespace ModelKernels
