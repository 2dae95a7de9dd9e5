#include "dsp/oversampling/HalfBandKernels.h"

#include <emmintrin.h>

#include <algorithm>

// One channel through two consecutive stages in one register: lanes
// [outer direct, outer delayed, inner direct, inner delayed]. The outer stage
// runs at twice the inner's rate, so each inner frame is two steps: the first
// moves both stages, the second only the outer one, the inner lanes keeping
// their state. What passes between the stages goes through memory kLag frames
// behind, so that neither stage's step waits on the other's cascade of
// sections. Lane by lane the operations and their order are the scalar form's.
namespace HalfBandKernels
{
namespace
{
// Far enough behind that the path from one stage's last section through memory
// to the other's first section spans more steps than its latency.
constexpr int kLag = 4;

// Which stage keeps its state through a step.
enum class Hold
{
    none,
    outer,
    inner
};

// The outer stage has OuterK sections, the inner InnerK. A step that holds one
// stage runs only the other's sections.
template <int OuterK, int InnerK>
struct PairCascade
{
    static constexpr int K = OuterK > InnerK ? OuterK : InnerK;

    __m128 alpha[(size_t) K], state[(size_t) K], active[(size_t) K];

    // Per kind of step, bit k where a lane of a moving stage has run out of
    // sections and passes its input by.
    int passing[3] {};

    PairCascade (const AllpassLanes& outer, const AllpassLanes& inner) noexcept
    {
        const int sections[4] = { outer.numSections, outer.numSections - (outer.delayedBranchShorter ? 1 : 0),
                                  inner.numSections, inner.numSections - (inner.delayedBranchShorter ? 1 : 0) };

        for (int k = 0; k < K; ++k)
        {
            alpha[k] = halves (outer.alpha[k], inner.alpha[k]);
            state[k] = halves (outer.state[k], inner.state[k]);
            active[k] = _mm_castsi128_ps (_mm_set_epi32 (k < sections[3] ? -1 : 0, k < sections[2] ? -1 : 0,
                                                         k < sections[1] ? -1 : 0, k < sections[0] ? -1 : 0));
            const bool outerPasses = k >= sections[1] || k >= sections[0];
            const bool innerPasses = k >= sections[3] || k >= sections[2];
            passing[(int) Hold::none] |= (outerPasses || innerPasses ? 1 : 0) << k;
            passing[(int) Hold::inner] |= (outerPasses ? 1 : 0) << k;
            passing[(int) Hold::outer] |= (innerPasses ? 1 : 0) << k;
        }
    }

    // Each stage's left lanes, from the left lanes of the two.
    static __m128 halves (const float* outerLanes, const float* innerLanes) noexcept
    {
        const __m128 low = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (outerLanes));
        return _mm_loadh_pi (low, reinterpret_cast<const __m64*> (innerLanes));
    }

    // Only the sections each stage has; the right lanes stay as they were.
    void store (AllpassLanes& outer, AllpassLanes& inner) const noexcept
    {
        for (int k = 0; k < K; ++k)
        {
            if (k < outer.numSections)
                _mm_storel_pi (reinterpret_cast<__m64*> (outer.state[k]), state[k]);

            if (k < inner.numSections)
                _mm_storeh_pi (reinterpret_cast<__m64*> (inner.state[k]), state[k]);
        }
    }

    template <Hold H>
    inline __m128 step (__m128 input) noexcept
    {
        constexpr int sections = H == Hold::none ? K : H == Hold::inner ? OuterK : InnerK;
        const int passes = passing[(int) H];

#pragma GCC unroll 8
        for (int k = 0; k < sections; ++k)
        {
            const __m128 output = _mm_add_ps (_mm_mul_ps (alpha[k], input), state[k]);
            const __m128 next = _mm_sub_ps (input, _mm_mul_ps (alpha[k], output));

            // The held stage's half of the register comes from the old state.
            if constexpr (H == Hold::none)
                state[k] = next;
            else if constexpr (H == Hold::inner)
                state[k] = _mm_castpd_ps (_mm_move_sd (_mm_castps_pd (state[k]), _mm_castps_pd (next)));
            else
                state[k] = _mm_castpd_ps (_mm_move_sd (_mm_castps_pd (next), _mm_castps_pd (state[k])));

            if ((passes & (1 << k)) != 0)
                input = _mm_or_ps (_mm_and_ps (active[k], output), _mm_andnot_ps (active[k], input));
            else
                input = output;
        }

        return input;
    }
};

float lane (__m128 v, int index) noexcept
{
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, v);
    return lanes[index];
}

template <int OuterK, int InnerK>
void upPairRun (AllpassLanes& inner, AllpassLanes& outer, const float* in, float* middle, float* out,
                int numFrames) noexcept
{
    PairCascade<OuterK, InnerK> cascade (outer, inner);
    const int lead = std::min (kLag, numFrames);
    auto* const middlePairs = reinterpret_cast<__m64*> (middle);

    // The inner stage alone until the outer one has kLag frames to take.
    for (int i = 0; i < lead; ++i)
        _mm_storeh_pi (middlePairs + i, cascade.template step<Hold::outer> (_mm_set1_ps (in[i])));

    for (int i = lead; i < numFrames; ++i)
    {
        // The inner stage's two outputs of frame i - kLag, each through both outer branches.
        const __m128 m = _mm_loadl_pi (_mm_setzero_ps(), middlePairs + i - kLag);
        const __m128 x = _mm_set1_ps (in[i]);
        const __m128 first = cascade.template step<Hold::none> (_mm_shuffle_ps (m, x, _MM_SHUFFLE (0, 0, 0, 0)));
        _mm_storeh_pi (middlePairs + i, first);
        const __m128 second = cascade.template step<Hold::inner> (_mm_shuffle_ps (m, x, _MM_SHUFFLE (0, 0, 1, 1)));
        _mm_storeu_ps (out + 4 * (i - kLag), _mm_movelh_ps (first, second));
    }

    // The outer stage alone over the inner's last frames.
    for (int i = numFrames - lead; i < numFrames; ++i)
    {
        const __m128 m = _mm_loadl_pi (_mm_setzero_ps(), middlePairs + i);
        const __m128 first = cascade.template step<Hold::inner> (_mm_shuffle_ps (m, m, _MM_SHUFFLE (0, 0, 0, 0)));
        const __m128 second = cascade.template step<Hold::inner> (_mm_shuffle_ps (m, m, _MM_SHUFFLE (1, 1, 1, 1)));
        _mm_storeu_ps (out + 4 * i, _mm_movelh_ps (first, second));
    }

    cascade.store (outer, inner);
}

template <int OuterK, int InnerK, bool Delay>
void downPairRun (AllpassLanes& outer, DownMemory& outerMemory, AllpassLanes& inner, DownMemory& innerMemory,
                  FractionalDelay* delay, const float* in, float* middle, float* out, int numFrames) noexcept
{
    PairCascade<OuterK, InnerK> cascade (outer, inner);
    const __m128 half = _mm_set1_ps (0.5f);
    const int lead = std::min (kLag, numFrames);
    auto* const middlePairs = reinterpret_cast<__m64*> (middle);
    const auto* const inPairs = reinterpret_cast<const __m64*> (in);

    // The outer stage's last delayed output in lane 1; the inner's and the Thiran delay's memory.
    __m128 outerLast = _mm_set1_ps (outerMemory.delayedOutput[0]);
    float innerDelayed = innerMemory.delayedOutput[0];
    float lastInput = Delay ? delay->lastInput[0] : 0.0f;
    float lastOutput = Delay ? delay->lastOutput[0] : 0.0f;

    // Outer frame j, from its two steps: middle 2j and 2j + 1.
    const auto outerOutputs = [&] (int j, __m128 first, __m128 second) noexcept {
        const __m128 delayed = _mm_shuffle_ps (outerLast, first, _MM_SHUFFLE (1, 1, 1, 1));
        const __m128 direct = _mm_shuffle_ps (first, second, _MM_SHUFFLE (0, 0, 0, 0));
        const __m128 sum = _mm_mul_ps (_mm_add_ps (delayed, direct), half);
        _mm_storel_pi (middlePairs + j, _mm_shuffle_ps (sum, sum, _MM_SHUFFLE (2, 0, 2, 0)));
        outerLast = second;
    };

    // Inner frame i, from its step's lanes 2 and 3.
    const auto innerOutput = [&] (int i, __m128 y) noexcept {
        float result = (innerDelayed + lane (y, 2)) * 0.5f;
        innerDelayed = lane (y, 3);

        if (Delay)
        {
            const float thiran = lastInput + delay->alpha * (result - lastOutput);
            lastInput = result;
            lastOutput = thiran;
            result = thiran;
        }

        out[i] = result;
    };

    // The outer stage alone until the inner one has kLag frames to take.
    for (int j = 0; j < lead; ++j)
    {
        const __m128 x = _mm_loadl_pi (_mm_setzero_ps(), inPairs + 2 * j);
        const __m128 first = cascade.template step<Hold::inner> (x);
        const __m128 second = cascade.template step<Hold::inner> (_mm_loadl_pi (x, inPairs + 2 * j + 1));
        outerOutputs (j, first, second);
    }

    for (int j = lead; j < numFrames; ++j)
    {
        // Outer frame j's first two inputs beside the outer stage's outputs of frame j - kLag.
        const __m128 x = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), inPairs + 2 * j), middlePairs + j - kLag);
        const __m128 first = cascade.template step<Hold::none> (x);
        innerOutput (j - kLag, first);
        const __m128 second = cascade.template step<Hold::inner> (_mm_loadl_pi (x, inPairs + 2 * j + 1));
        outerOutputs (j, first, second);
    }

    // The inner stage alone over the outer's last frames.
    for (int i = numFrames - lead; i < numFrames; ++i)
        innerOutput (i, cascade.template step<Hold::outer> (_mm_loadh_pi (_mm_setzero_ps(), middlePairs + i)));

    cascade.store (outer, inner);
    outerMemory.delayedOutput[0] = lane (outerLast, 1);
    innerMemory.delayedOutput[0] = innerDelayed;

    if (Delay)
    {
        delay->lastInput[0] = lastInput;
        delay->lastOutput[0] = lastOutput;
    }
}

using UpPair = decltype (MonoPairTable::up);
using DownPair = decltype (MonoPairTable::down);

template <int OuterK, int InnerK>
void downPairFor (AllpassLanes& outer, DownMemory& outerMemory, AllpassLanes& inner, DownMemory& innerMemory,
                  FractionalDelay* delay, const float* in, float* middle, float* out, int numFrames) noexcept
{
    if (delay != nullptr)
        downPairRun<OuterK, InnerK, true> (outer, outerMemory, inner, innerMemory, delay, in, middle, out, numFrames);
    else
        downPairRun<OuterK, InnerK, false> (outer, outerMemory, inner, innerMemory, delay, in, middle, out, numFrames);
}

// The section counts as constants, so the cascade unrolls and keeps its states in registers.
template <int OuterK>
struct ForOuter
{
    static UpPair up (int innerK) noexcept
    {
        switch (innerK)
        {
            case 1: return upPairRun<OuterK, 1>;
            case 2: return upPairRun<OuterK, 2>;
            case 3: return upPairRun<OuterK, 3>;
            case 4: return upPairRun<OuterK, 4>;
            default: return nullptr;
        }
    }

    static DownPair down (int innerK) noexcept
    {
        switch (innerK)
        {
            case 1: return downPairFor<OuterK, 1>;
            case 2: return downPairFor<OuterK, 2>;
            case 3: return downPairFor<OuterK, 3>;
            case 4: return downPairFor<OuterK, 4>;
            default: return nullptr;
        }
    }
};

template <typename Fn, typename Pick>
Fn pick (const AllpassLanes& outer, const AllpassLanes& inner, Pick forOuter) noexcept
{
    static_assert (HalfBandDesign::kMaxSectionsPerBranch == 4);

    switch (outer.numSections)
    {
        case 1: return forOuter (ForOuter<1>(), inner.numSections);
        case 2: return forOuter (ForOuter<2>(), inner.numSections);
        case 3: return forOuter (ForOuter<3>(), inner.numSections);
        case 4: return forOuter (ForOuter<4>(), inner.numSections);
        default: return nullptr;
    }
}

void upPairSse2 (AllpassLanes& inner, AllpassLanes& outer, const float* in, float* middle, float* out,
                 int numFrames) noexcept
{
    const auto run = pick<UpPair> (outer, inner, [] (auto forOuter, int innerK) noexcept {
        return decltype (forOuter)::up (innerK);
    });

    (run != nullptr ? run : monoPairScalar.up) (inner, outer, in, middle, out, numFrames);
}

void downPairSse2 (AllpassLanes& outer, DownMemory& outerMemory, AllpassLanes& inner, DownMemory& innerMemory,
                   FractionalDelay* delay, const float* in, float* middle, float* out, int numFrames) noexcept
{
    const auto run = pick<DownPair> (outer, inner, [] (auto forOuter, int innerK) noexcept {
        return decltype (forOuter)::down (innerK);
    });

    (run != nullptr ? run : monoPairScalar.down) (outer, outerMemory, inner, innerMemory, delay, in, middle, out,
                                                  numFrames);
}
} // namespace

const MonoPairTable monoPairSse2 { upPairSse2, downPairSse2 };
} // namespace HalfBandKernels
