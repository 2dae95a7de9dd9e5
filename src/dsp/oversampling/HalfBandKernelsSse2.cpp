/*
 * Resamples a block by a factor of two, up or down, for one or two channels. An entry function
 * goes through dispatch, which turns the run-time section count and branch shape into template
 * constants, then through a null check on the second input that settles mono or stereo. The run
 * loads coefficients and states into a Cascade, steps it once per low-rate frame and writes the
 * states back at the end, so the caller's AllpassLanes are out of date until then. The filter's
 * lanes are [left direct, left delayed, right direct, right delayed].
 */
#include "dsp/oversampling/HalfBandKernels.h"

#include <emmintrin.h>

// Both channels and both polyphase branches in one register: four independent
// allpass recursions stepping together, the states in registers for the whole
// block. Lane by lane the operations and their order are the scalar form's.
namespace HalfBandKernels
{
namespace
{
template <int K, bool DelayedShorter>
struct Cascade
{
    __m128 alpha[(size_t) K], state[(size_t) K];

    // Lanes of the direct branches: where the delayed branch has one section
    // fewer, its lanes pass the last section by.
    const __m128 directLanes = _mm_castsi128_ps (_mm_set_epi32 (0, -1, 0, -1));

    explicit Cascade (const AllpassLanes& lanes) noexcept
    {
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k)
        {
            // The aligned loads need each row of the lanes to start on a 16-byte boundary.
            alpha[k] = _mm_load_ps (lanes.alpha[k]);
            state[k] = _mm_load_ps (lanes.state[k]);
        }
    }

    // Mono keeps the right lanes' state as it was.
    void store (AllpassLanes& lanes, bool stereo) const noexcept
    {
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k)
        {
            // In mono the right lanes still ran, on zero input. Storing just the low half drops
            // that and leaves the right channel's saved state ready for a later stereo block.
            if (stereo)
                _mm_store_ps (lanes.state[k], state[k]);
            else
                _mm_storel_pi (reinterpret_cast<__m64*> (lanes.state[k]), state[k]);
        }
    }

    // Sends one sample per lane through the sections in series. A section returns alpha * input +
    // state and keeps input - alpha * output: with alpha 0.5, state 0 and input 1 it gives 0.5 and
    // keeps 0.75, so a following input of 0 gives 0.75.
    inline __m128 step (__m128 input) noexcept
    {
        __m128 lastInput = input;

#pragma GCC unroll 8
        for (int k = 0; k < K; ++k)
        {
            lastInput = input;
            const __m128 output = _mm_add_ps (_mm_mul_ps (alpha[k], input), state[k]);
            state[k] = _mm_sub_ps (input, _mm_mul_ps (alpha[k], output));
            input = output;
        }

        // The last section ran on the delayed lanes too, but there its input is returned in place
        // of its output. With K = 3, lanes 0 and 2 return the result of three sections, lanes 1
        // and 3 that of two.
        if constexpr (DelayedShorter)
            input = _mm_or_ps (_mm_and_ps (directLanes, input), _mm_andnot_ps (directLanes, lastInput));

        return input;
    }
};

// Makes two output samples from each input frame, the direct branch giving the even one and the
// delayed branch the odd one. The outputs need room for 2 * numFrames samples and must not overlap
// the inputs: the first pass writes out0[0..7] before in0[4..7] is read.
template <int K, bool DelayedShorter, bool Stereo>
void upRun (AllpassLanes& lanes, const float* in0, const float* in1, float* out0, float* out1, int numFrames) noexcept
{
    Cascade<K, DelayedShorter> cascade (lanes);
    int i = 0;

    for (; i + 4 <= numFrames; i += 4)
    {
        const __m128 left = _mm_loadu_ps (in0 + i);
        const __m128 right = Stereo ? _mm_loadu_ps (in1 + i) : _mm_setzero_ps();

        // [left, left, right, right] of each frame: both branches take the same input.
        const __m128 y0 = cascade.step (_mm_shuffle_ps (left, right, _MM_SHUFFLE (0, 0, 0, 0)));
        const __m128 y1 = cascade.step (_mm_shuffle_ps (left, right, _MM_SHUFFLE (1, 1, 1, 1)));
        const __m128 y2 = cascade.step (_mm_shuffle_ps (left, right, _MM_SHUFFLE (2, 2, 2, 2)));
        const __m128 y3 = cascade.step (_mm_shuffle_ps (left, right, _MM_SHUFFLE (3, 3, 3, 3)));

        // The low halves of two steps join as [y0 direct, y0 delayed, y1 direct, y1 delayed],
        // which is already the output order. The high halves below are the right channel's.
        _mm_storeu_ps (out0 + 2 * i, _mm_movelh_ps (y0, y1));
        _mm_storeu_ps (out0 + 2 * i + 4, _mm_movelh_ps (y2, y3));

        if (Stereo)
        {
            _mm_storeu_ps (out1 + 2 * i, _mm_movehl_ps (y1, y0));
            _mm_storeu_ps (out1 + 2 * i + 4, _mm_movehl_ps (y3, y2));
        }
    }

    for (; i < numFrames; ++i)
    {
        const float right = Stereo ? in1[i] : 0.0f;
        const __m128 y = cascade.step (_mm_set_ps (right, right, in0[i], in0[i]));
        _mm_storel_pi (reinterpret_cast<__m64*> (out0 + 2 * i), y);

        if (Stereo)
            _mm_storeh_pi (reinterpret_cast<__m64*> (out1 + 2 * i), y);
    }

    cascade.store (lanes, Stereo);
}

// Reads 2 * numFrames samples per channel, the even one of each pair going to the direct branch
// and the odd one to the delayed branch. An output is the mean of this pair's direct result and
// the previous pair's delayed result. With Delay set, delay must not be null.
template <int K, bool DelayedShorter, bool Stereo, bool Delay>
void downRun (AllpassLanes& lanes, DownMemory& memory, FractionalDelay* delay, const float* in0, const float* in1,
              float* out0, float* out1, int numFrames) noexcept
{
    Cascade<K, DelayedShorter> cascade (lanes);
    const __m128 half = _mm_set1_ps (0.5f);

    // The delayed branches' last outputs sit in lanes 1 and 3, the Thiran
    // delay's memory in lanes 0 and 2, where the outputs come out.
    __m128 previous = _mm_set_ps (memory.delayedOutput[1], 0.0f, memory.delayedOutput[0], 0.0f);
    __m128 delayAlpha = _mm_setzero_ps(), lastInput = _mm_setzero_ps(), lastOutput = _mm_setzero_ps();

    if (Delay)
    {
        delayAlpha = _mm_set1_ps (delay->alpha);
        lastInput = _mm_set_ps (0.0f, delay->lastInput[1], 0.0f, delay->lastInput[0]);
        lastOutput = _mm_set_ps (0.0f, delay->lastOutput[1], 0.0f, delay->lastOutput[0]);
    }

    // Lanes 0 and 2 of the result are the two channels' outputs.
    const auto frame = [&] (__m128 x) noexcept {
        const __m128 y = cascade.step (x);
        // Moves the last frame's lanes 1 and 3 to lanes 0 and 2, beside this frame's direct
        // outputs, so it has to come before previous is overwritten. A delayed 0.2 and a direct
        // 0.4 give 0.3.
        const __m128 delayed = _mm_shuffle_ps (previous, previous, _MM_SHUFFLE (3, 3, 1, 1));
        previous = y;
        __m128 out = _mm_mul_ps (_mm_add_ps (delayed, y), half);

        if (Delay)
        {
            // With alpha 0.5, lastInput 0.2, lastOutput 0.1 and out 0.5 this gives 0.4. Both
            // memories are updated after it because it needs their values from the frame before.
            const __m128 thiran = _mm_add_ps (lastInput, _mm_mul_ps (delayAlpha, _mm_sub_ps (out, lastOutput)));
            lastInput = out;
            lastOutput = thiran;
            out = thiran;
        }

        return out;
    };

    int i = 0;

    for (; i + 4 <= numFrames; i += 4)
    {
        const __m128 left01 = _mm_loadu_ps (in0 + 2 * i);
        const __m128 left23 = _mm_loadu_ps (in0 + 2 * i + 4);
        const __m128 right01 = Stereo ? _mm_loadu_ps (in1 + 2 * i) : _mm_setzero_ps();
        const __m128 right23 = Stereo ? _mm_loadu_ps (in1 + 2 * i + 4) : _mm_setzero_ps();

        // Each call changes the states and memories the next one reads, so the four stay in time
        // order. r0 takes samples 0 and 1 of both channels, r1 samples 2 and 3.
        const __m128 r0 = frame (_mm_movelh_ps (left01, right01));
        const __m128 r1 = frame (_mm_movehl_ps (right01, left01));
        const __m128 r2 = frame (_mm_movelh_ps (left23, right23));
        const __m128 r3 = frame (_mm_movehl_ps (right23, left23));

        // Gathers the useful lanes as [left 0, right 0, left 1, right 1]; the shuffles that follow
        // take the even lanes for the left output and the odd ones for the right.
        const __m128 r01 = _mm_shuffle_ps (r0, r1, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 r23 = _mm_shuffle_ps (r2, r3, _MM_SHUFFLE (2, 0, 2, 0));
        _mm_storeu_ps (out0 + i, _mm_shuffle_ps (r01, r23, _MM_SHUFFLE (2, 0, 2, 0)));

        if (Stereo)
            _mm_storeu_ps (out1 + i, _mm_shuffle_ps (r01, r23, _MM_SHUFFLE (3, 1, 3, 1)));
    }

    for (; i < numFrames; ++i)
    {
        __m128 x = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (in0 + 2 * i));

        if (Stereo)
            x = _mm_loadh_pi (x, reinterpret_cast<const __m64*> (in1 + 2 * i));

        const __m128 r = frame (x);
        out0[i] = _mm_cvtss_f32 (r);

        if (Stereo)
            out1[i] = _mm_cvtss_f32 (_mm_movehl_ps (r, r));
    }

    cascade.store (lanes, Stereo);

    alignas (16) float lanesOut[4];
    _mm_store_ps (lanesOut, previous);
    memory.delayedOutput[0] = lanesOut[1];

    if (Stereo)
        memory.delayedOutput[1] = lanesOut[3];

    if (Delay)
    {
        _mm_store_ps (lanesOut, lastInput);
        delay->lastInput[0] = lanesOut[0];

        if (Stereo)
            delay->lastInput[1] = lanesOut[2];

        _mm_store_ps (lanesOut, lastOutput);
        delay->lastOutput[0] = lanesOut[0];

        if (Stereo)
            delay->lastOutput[1] = lanesOut[2];
    }
}

// The section count and the channel count as constants, so the cascade unrolls
// and keeps its states in registers.
template <int K, bool DelayedShorter>
void upFor (AllpassLanes& lanes, const float* in0, const float* in1, float* out0, float* out1, int numFrames) noexcept
{
    // A null in1 means mono, and out1 is then not written, so it may be null as well.
    if (in1 != nullptr)
        upRun<K, DelayedShorter, true> (lanes, in0, in1, out0, out1, numFrames);
    else
        upRun<K, DelayedShorter, false> (lanes, in0, in1, out0, out1, numFrames);
}

template <int K, bool DelayedShorter>
void downFor (AllpassLanes& lanes, DownMemory& memory, FractionalDelay* delay, const float* in0, const float* in1,
              float* out0, float* out1, int numFrames) noexcept
{
    if (in1 != nullptr)
    {
        if (delay != nullptr)
            downRun<K, DelayedShorter, true, true> (lanes, memory, delay, in0, in1, out0, out1, numFrames);
        else
            downRun<K, DelayedShorter, true, false> (lanes, memory, delay, in0, in1, out0, out1, numFrames);
    }
    else
    {
        if (delay != nullptr)
            downRun<K, DelayedShorter, false, true> (lanes, memory, delay, in0, in1, out0, out1, numFrames);
        else
            downRun<K, DelayedShorter, false, false> (lanes, memory, delay, in0, in1, out0, out1, numFrames);
    }
}

// Calls run with the section count and branch shape as constants: numSections 3 with a shorter
// delayed branch selects Fn<3, true>. Arguments travel by value unless the caller names a
// reference type.
template <template <int, bool> class Fn, typename... Args>
void dispatch (AllpassLanes& lanes, Args... args) noexcept
{
    static_assert (HalfBandDesign::kMaxSectionsPerBranch == 4);
    const bool shorter = lanes.delayedBranchShorter;

    switch (lanes.numSections)
    {
        case 1: return shorter ? Fn<1, true>::run (lanes, args...) : Fn<1, false>::run (lanes, args...);
        case 2: return shorter ? Fn<2, true>::run (lanes, args...) : Fn<2, false>::run (lanes, args...);
        case 3: return shorter ? Fn<3, true>::run (lanes, args...) : Fn<3, false>::run (lanes, args...);
        case 4: return shorter ? Fn<4, true>::run (lanes, args...) : Fn<4, false>::run (lanes, args...);
        default: break;
    }

    // Reached for section counts outside 1 to 4. Only fallback is instantiated with K = 0, so no
    // Cascade with zero-length arrays is formed.
    Fn<0, false>::fallback (lanes, args...);
}

// A type around upFor, because the template template parameter of dispatch accepts class templates
// and not function templates.
template <int K, bool DelayedShorter>
struct Up
{
    static void fallback (AllpassLanes& lanes, const float* in0, const float* in1, float* out0, float* out1,
                          int numFrames) noexcept
    {
        scalar.up (lanes, in0, in1, out0, out1, numFrames);
    }

    static void run (AllpassLanes& lanes, const float* in0, const float* in1, float* out0, float* out1,
                     int numFrames) noexcept
    {
        upFor<K, DelayedShorter> (lanes, in0, in1, out0, out1, numFrames);
    }
};

template <int K, bool DelayedShorter>
struct Down
{
    static void fallback (AllpassLanes& lanes, DownMemory& memory, FractionalDelay* delay, const float* in0,
                          const float* in1, float* out0, float* out1, int numFrames) noexcept
    {
        scalar.down (lanes, memory, delay, in0, in1, out0, out1, numFrames);
    }

    static void run (AllpassLanes& lanes, DownMemory& memory, FractionalDelay* delay, const float* in0,
                     const float* in1, float* out0, float* out1, int numFrames) noexcept
    {
        downFor<K, DelayedShorter> (lanes, memory, delay, in0, in1, out0, out1, numFrames);
    }
};

void upSse2 (AllpassLanes& lanes, const float* in0, const float* in1, float* out0, float* out1, int numFrames) noexcept
{
    dispatch<Up> (lanes, in0, in1, out0, out1, numFrames);
}

void downSse2 (AllpassLanes& lanes, DownMemory& memory, FractionalDelay* delay, const float* in0, const float* in1,
               float* out0, float* out1, int numFrames) noexcept
{
    // DownMemory& is spelled out because deduction would pass memory by value, and the delayed
    // outputs saved at the end of the run would go to a copy.
    dispatch<Down, DownMemory&> (lanes, memory, delay, in0, in1, out0, out1, numFrames);
}
} // namespace

const Table sse2 { upSse2, downSse2 };
} // namespace HalfBandKernels
