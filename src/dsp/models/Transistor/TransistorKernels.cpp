// Transistor's kernel: curve, crossover dip and tail in one pass.
#include "dsp/models/Transistor/TransistorKernels.h"

#include "dsp/ChannelState.h"
#include "dsp/ModelKernels.h"
#include "dsp/models/KernelParts.h"
#include "dsp/models/Transistor/Transistor.h"

namespace ModelKernels
{
namespace
{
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

void runTransistor (const Run& r) noexcept
{
    Tail tail (r.left, r.right, r.dcCoeff, r.out0, r.out1);
    transistorRun (tail, r.in0, r.in1, r.numBaseSamples, r.factor, r.values);
    tail.dc.store();
}
} // namespace

// No filters and no memory: nothing to overlap, the same on every instruction set.
ModelKernel transistorKernel (InstructionSet) noexcept { return { runTransistor, kMaxBaseSamples, nullptr }; }
} // namespace ModelKernels
