// Built with AVX2 enabled and without contraction into fused multiply-adds;
// nothing from other headers may be compiled here, so that no AVX2 copy of a
// shared inline function can end up in the rest of the build.
#include <immintrin.h>
#include <sleef.h>
#include <type_traits>

#include "dsp/VectorMathAvx2.h"

namespace VectorMath::Avx2
{
void tanhRun (const float* in, float* out, int numValues) noexcept
{
    for (int i = 0; i < numValues; i += 8)
        _mm256_storeu_ps (out + i, Sleef_tanhf8_u35 (_mm256_loadu_ps (in + i)));

    _mm256_zeroupper();
}

void atanRun (const float* in, float* out, int numValues) noexcept
{
    for (int i = 0; i < numValues; i += 8)
        _mm256_storeu_ps (out + i, Sleef_atanf8_u35 (_mm256_loadu_ps (in + i)));

    _mm256_zeroupper();
}
void scaledAtanRun (const float* in, const float* U, int shift, float* out, int numFrames) noexcept
{
    const __m256 halfPi = _mm256_set1_ps (1.5707964f);

    for (int i = 0; i < numFrames; i += 4)
    {
        const __m256 u = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_broadcast_ss (U + (i >> shift))),
                                               _mm_broadcast_ss (U + ((i + 2) >> shift)), 1);
        const __m256 x = _mm256_mul_ps (_mm256_mul_ps (_mm256_loadu_ps (in + 2 * i), u), halfPi);
        _mm256_storeu_ps (out + 2 * i, Sleef_atanf8_u35 (x));
    }

    _mm256_zeroupper();
}

namespace
{
struct Lanes
{
    __m256d b0, b1, b2, a1, a2, z1, z2;

    // One step of RampedBiquad::process in every lane.
    [[gnu::always_inline]] inline __m256d process (__m256d x) noexcept
    {
        const __m256d y = _mm256_add_pd (_mm256_mul_pd (b0, x), z1);
        z1 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (b1, x), _mm256_mul_pd (a1, y)), z2);
        z2 = _mm256_sub_pd (_mm256_mul_pd (b2, x), _mm256_mul_pd (a2, y));
        return y;
    }
};

// The same step on two lanes of a 128-bit half, for the first and last frames.
[[gnu::always_inline]] inline __m128d processHalf (const BiquadPair& f, int lane, __m128d x, __m128d& z1,
                                                   __m128d& z2) noexcept
{
    const __m128d b0 = _mm_load_pd (f.b0 + lane), b1 = _mm_load_pd (f.b1 + lane), b2 = _mm_load_pd (f.b2 + lane);
    const __m128d a1 = _mm_load_pd (f.a1 + lane), a2 = _mm_load_pd (f.a2 + lane);
    const __m128d y = _mm_add_pd (_mm_mul_pd (b0, x), z1);
    z1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y)), z2);
    z2 = _mm_sub_pd (_mm_mul_pd (b2, x), _mm_mul_pd (a2, y));
    return y;
}

[[gnu::always_inline]] inline __m128d loadFrame (const float* in0, const float* in1, int i) noexcept
{
    return _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (in0 + i), _mm_load_ss (in1 + i)));
}

[[gnu::always_inline]] inline __m128d rounded (__m128d x) noexcept
{
    return _mm_cvtps_pd (_mm_cvtpd_ps (x));
}

// Two filters in series over a run: load (i) gives frame i as doubles, sink (i, y)
// takes the second filter's output for frame i in the low two float lanes. For
// two or more frames: begin, step (i) for i from 2 up, end.
template <typename Load, typename Sink>
struct PairRun
{
    BiquadPair& f;
    Load& load;
    Sink& sink;
    Lanes l;
    __m128d older, newer;

    [[gnu::always_inline]] PairRun (BiquadPair& filters, Load& loader, Sink& sinker) noexcept
        : f (filters), load (loader), sink (sinker)
    {
    }

    // Frames 0 and 1 through the first filter alone.
    [[gnu::always_inline]] inline void begin() noexcept
    {
        __m128d z1First = _mm_load_pd (f.z1), z2First = _mm_load_pd (f.z2);
        older = rounded (processHalf (f, 0, load (0), z1First, z2First));
        newer = rounded (processHalf (f, 0, load (1), z1First, z2First));
        l = { _mm256_load_pd (f.b0), _mm256_load_pd (f.b1), _mm256_load_pd (f.b2),
              _mm256_load_pd (f.a1), _mm256_load_pd (f.a2),
              _mm256_insertf128_pd (_mm256_castpd128_pd256 (z1First), _mm_load_pd (f.z1 + 2), 1),
              _mm256_insertf128_pd (_mm256_castpd128_pd256 (z2First), _mm_load_pd (f.z2 + 2), 1) };
    }

    // Frame i through the first filter, frame i - 2 through the second: two
    // frames apart, the rounding and lane move between them stay off each
    // filter's own recursion.
    [[gnu::always_inline]] inline void step (int i) noexcept
    {
        const __m256d x = _mm256_insertf128_pd (_mm256_castpd128_pd256 (load (i)), older, 1);
        const __m128 y = _mm256_cvtpd_ps (l.process (x));
        older = newer;
        newer = _mm_cvtps_pd (y);
        sink (i - 2, _mm_movehl_ps (y, y));
    }

    // The last two frames through the second filter alone.
    [[gnu::always_inline]] inline void end (int numFrames) noexcept
    {
        _mm256_store_pd (f.z1, l.z1);
        _mm256_store_pd (f.z2, l.z2);
        __m128d z1Second = _mm_load_pd (f.z1 + 2), z2Second = _mm_load_pd (f.z2 + 2);
        sink (numFrames - 2, _mm_cvtpd_ps (processHalf (f, 2, older, z1Second, z2Second)));
        sink (numFrames - 1, _mm_cvtpd_ps (processHalf (f, 2, newer, z1Second, z2Second)));
        _mm_store_pd (f.z1 + 2, z1Second);
        _mm_store_pd (f.z2 + 2, z2Second);
    }
};

template <typename Load, typename Sink>
[[gnu::always_inline]] inline void pairRun (BiquadPair& f, Load&& load, Sink&& sink, int numFrames) noexcept
{
    if (numFrames < 2)
    {
        // Too short to overlap: one filter after the other.
        __m128d z1 = _mm_load_pd (f.z1), z2 = _mm_load_pd (f.z2);
        __m128d z1b = _mm_load_pd (f.z1 + 2), z2b = _mm_load_pd (f.z2 + 2);

        for (int i = 0; i < numFrames; ++i)
        {
            const __m128d y = rounded (processHalf (f, 0, load (i), z1, z2));
            sink (i, _mm_cvtpd_ps (processHalf (f, 2, y, z1b, z2b)));
        }

        _mm_store_pd (f.z1, z1), _mm_store_pd (f.z2, z2);
        _mm_store_pd (f.z1 + 2, z1b), _mm_store_pd (f.z2 + 2, z2b);
        return;
    }

    PairRun<std::remove_reference_t<Load>, std::remove_reference_t<Sink>> run (f, load, sink);
    run.begin();

    for (int i = 2; i < numFrames; ++i)
        run.step (i);

    run.end (numFrames);
}

[[gnu::always_inline]] inline void storeLow (float* p, __m128 v) noexcept
{
    _mm_storel_pi (reinterpret_cast<__m64*> (p), v);
}
} // namespace

void biquadPairRun (BiquadPair& f, const float* in0, const float* in1, float* pairs, int numFrames) noexcept
{
    pairRun (
        f, [&] (int i) { return loadFrame (in0, in1, i); }, [&] (int i, __m128 y) { storeLow (pairs + 2 * i, y); },
        numFrames);
    _mm256_zeroupper();
}

void tapeAfterCurveRun (BiquadPair& f, DcPair& dc, TapeMemoryLanes& m, const float* scale, const float* width,
                        int shift, float* pairs, int numFrames, const NextPair& next) noexcept
{
    __m128d x1 = _mm_load_pd (dc.x1), y1 = _mm_load_pd (dc.y1);
    const __m128d R = _mm_set1_pd (dc.R);
    __m128 envelope = _mm_load_ps (m.envelope), follower = _mm_load_ps (m.follower), lag = _mm_load_ps (m.lag);
    const __m128 attack = _mm_load_ps (m.attack), release = _mm_load_ps (m.release), lagCoeff = _mm_load_ps (m.lagCoeff);
    const __m128 one = _mm_set1_ps (1.0f), signBit = _mm_set1_ps (-0.0f), twoOverPi = _mm_set1_ps (0.6366198f);

    // The memory (envelope, backlash follower, lag) as TapeMemory::process,
    // over the whole run first: its recursion alone does better than beside the
    // filters' in one loop.
    for (int i = 0; i < numFrames; ++i)
    {
        const __m128 curve = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (pairs + 2 * i)));
        const __m128 sat = _mm_mul_ps (_mm_mul_ps (curve, twoOverPi), _mm_broadcast_ss (scale + (i >> shift)));
        const __m128 w0 = _mm_broadcast_ss (width + (i >> shift));
        const __m128 level = _mm_andnot_ps (signBit, sat);
        const __m128 above = _mm_cmpgt_ps (level, envelope);
        const __m128 coeff = _mm_blendv_ps (release, attack, above);
        envelope = _mm_add_ps (envelope, _mm_mul_ps (_mm_sub_ps (level, envelope), coeff));
        const __m128 lvl = _mm_min_ps (envelope, one);
        const __m128 w = _mm_mul_ps (_mm_mul_ps (w0, lvl), lvl);
        follower = _mm_max_ps (_mm_sub_ps (sat, w), follower);
        follower = _mm_min_ps (_mm_add_ps (sat, w), follower);
        lag = _mm_add_ps (lag, _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (follower, sat), lag), lagCoeff));
        storeLow (pairs + 2 * i, _mm_add_ps (sat, lag));
    }

    auto load = [&] (int i)
    {
        return _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (pairs + 2 * i))));
    };

    auto sink = [&] (int i, __m128 y)
    {
        // DcBlocker::process on both lanes.
        const __m128d x = _mm_cvtps_pd (y);
        const __m128d d = _mm_add_pd (_mm_sub_pd (x, x1), _mm_mul_pd (R, y1));
        x1 = x;
        y1 = d;
        storeLow (pairs + 2 * i, _mm_cvtpd_ps (d));
    };

    // Copies, so that the stores cannot make the compiler read them again.
    const float* const nextIn0 = next.in0;
    const float* const nextIn1 = next.in1;
    float* const nextOut = next.out;
    auto nextLoad = [nextIn0, nextIn1] (int i) { return loadFrame (nextIn0, nextIn1, i); };
    auto nextSink = [nextOut] (int i, __m128 y) { storeLow (nextOut + 2 * i, y); };

    if (next.filters == nullptr || numFrames < 2 || next.numFrames < 2)
    {
        pairRun (f, load, sink, numFrames);

        if (next.filters != nullptr)
            pairRun (*next.filters, nextLoad, nextSink, next.numFrames);
    }
    else
    {
        // The next run's filters ahead of the curve in the same loop, a third
        // and fourth recursion beside these.
        PairRun<decltype (load), decltype (sink)> post (f, load, sink);
        PairRun<decltype (nextLoad), decltype (nextSink)> pre (*next.filters, nextLoad, nextSink);
        post.begin();
        pre.begin();
        const int common = numFrames < next.numFrames ? numFrames : next.numFrames;
        int i = 2;

        for (; i < common; ++i)
        {
            post.step (i);
            pre.step (i);
        }

        for (int k = i; k < numFrames; ++k)
            post.step (k);

        for (int k = i; k < next.numFrames; ++k)
            pre.step (k);

        post.end (numFrames);
        pre.end (next.numFrames);
    }

    _mm_store_pd (dc.x1, x1);
    _mm_store_pd (dc.y1, y1);
    _mm_store_ps (m.envelope, envelope);
    _mm_store_ps (m.follower, follower);
    _mm_store_ps (m.lag, lag);
    _mm256_zeroupper();
}

void transformerAfterCurveRun (BiquadPair& f, DcPair& dc, float* last, const float* limit, int shift, float* pairs,
                               int numFrames, const float* next0, const float* next1, float* nextPairs,
                               int nextFrames) noexcept
{
    __m128d x1 = _mm_load_pd (dc.x1), y1 = _mm_load_pd (dc.y1);
    const __m128d R = _mm_set1_pd (dc.R);
    __m128 held = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (last)));
    Lanes l { _mm256_load_pd (f.b0), _mm256_load_pd (f.b1), _mm256_load_pd (f.b2), _mm256_load_pd (f.a1),
              _mm256_load_pd (f.a2), _mm256_load_pd (f.z1), _mm256_load_pd (f.z2) };

    // The step limit of frame i, as the two-lane form.
    const auto limited = [&] (int i)
    {
        const __m128 t = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (pairs + 2 * i)));
        const __m128 m = _mm_set1_ps (limit[i >> shift]);
        const __m128 minusM = _mm_set1_ps (-limit[i >> shift]);
        const __m128 delta = _mm_sub_ps (t, held);
        const __m128 up = _mm_cmpgt_ps (delta, m), down = _mm_cmplt_ps (delta, minusM);
        const __m128 inner = _mm_or_ps (_mm_and_ps (down, _mm_sub_ps (held, m)), _mm_andnot_ps (down, t));
        held = _mm_or_ps (_mm_and_ps (up, _mm_add_ps (held, m)), _mm_andnot_ps (up, inner));
        return _mm_cvtps_pd (held);
    };

    const auto dcStore = [&] (int i, __m128 y)
    {
        // DcBlocker::process on both lanes.
        const __m128d x = _mm_cvtps_pd (y);
        const __m128d d = _mm_add_pd (_mm_sub_pd (x, x1), _mm_mul_pd (R, y1));
        x1 = x;
        y1 = d;
        storeLow (pairs + 2 * i, _mm_cvtpd_ps (d));
    };

    const int common = numFrames < nextFrames ? numFrames : nextFrames;
    int i = 0;

    // Frame i of this run through the low cut and of the next through the low boost.
    for (; i < common; ++i)
    {
        const __m256d x = _mm256_insertf128_pd (_mm256_castpd128_pd256 (limited (i)), loadFrame (next0, next1, i), 1);
        const __m128 y = _mm256_cvtpd_ps (l.process (x));
        storeLow (nextPairs + 2 * i, _mm_movehl_ps (y, y));
        dcStore (i, y);
    }

    _mm256_store_pd (f.z1, l.z1);
    _mm256_store_pd (f.z2, l.z2);
    __m128d z1 = _mm_load_pd (f.z1), z2 = _mm_load_pd (f.z2);

    for (int k = i; k < numFrames; ++k)
        dcStore (k, _mm_cvtpd_ps (processHalf (f, 0, limited (k), z1, z2)));

    _mm_store_pd (f.z1, z1), _mm_store_pd (f.z2, z2);
    z1 = _mm_load_pd (f.z1 + 2), z2 = _mm_load_pd (f.z2 + 2);

    for (int k = i; k < nextFrames; ++k)
        storeLow (nextPairs + 2 * k, _mm_cvtpd_ps (processHalf (f, 2, loadFrame (next0, next1, k), z1, z2)));

    _mm_store_pd (f.z1 + 2, z1), _mm_store_pd (f.z2 + 2, z2);
    _mm_store_pd (dc.x1, x1);
    _mm_store_pd (dc.y1, y1);
    storeLow (last, held);
    _mm256_zeroupper();
}

bool gainRun (const float* pairs, const float* gain, int shift, float* out0, float* out1, int numFrames,
              float knee) noexcept
{
    const __m256 signBit = _mm256_set1_ps (-0.0f), threshold = _mm256_set1_ps (knee);
    const __m256i planar = _mm256_setr_epi32 (0, 2, 4, 6, 1, 3, 5, 7);
    __m256 over = _mm256_setzero_ps();
    int i = 0;

    for (; i + 4 <= numFrames; i += 4)
    {
        const __m256 g = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_broadcast_ss (gain + (i >> shift))),
                                               _mm_broadcast_ss (gain + ((i + 2) >> shift)), 1);
        const __m256 o = _mm256_mul_ps (_mm256_loadu_ps (pairs + 2 * i), g);
        over = _mm256_or_ps (over, _mm256_cmp_ps (_mm256_andnot_ps (signBit, o), threshold, _CMP_NLT_UQ));
        const __m256 p = _mm256_permutevar8x32_ps (o, planar);
        _mm_storeu_ps (out0 + i, _mm256_castps256_ps128 (p));
        _mm_storeu_ps (out1 + i, _mm256_extractf128_ps (p, 1));
    }

    if (i < numFrames)
    {
        // The last two frames, which share one base-rate sample.
        const __m128 o = _mm_mul_ps (_mm_loadu_ps (pairs + 2 * i), _mm_broadcast_ss (gain + (i >> shift)));
        over = _mm256_or_ps (over, _mm256_zextps128_ps256 (_mm_cmpnlt_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), o),
                                                                           _mm_set1_ps (knee))));
        const __m128 p = _mm_shuffle_ps (o, o, _MM_SHUFFLE (3, 1, 2, 0));
        _mm_storel_pi (reinterpret_cast<__m64*> (out0 + i), p);
        _mm_storeh_pi (reinterpret_cast<__m64*> (out1 + i), p);
    }

    const bool any = _mm256_movemask_ps (over) != 0;
    _mm256_zeroupper();
    return any;
}
} // namespace VectorMath::Avx2
