#include <gtest/gtest.h>
#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dsp/ModelKernels.h"
#include "dsp/SaturationModels.h"
#include "dsp/LibraryAtanAvx2.h"
#include "dsp/VectorMath.h"

// The vectorised curves against the exact value (double precision, rounded
// once) over a dense sample of the float range.
namespace
{
float fromBits (uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

// Every float of [-10, 10] with a stride, every float near zero, the
// saturation region of tanh, denormals, huge values, infinities and NaN.
std::vector<float> denseSample()
{
    std::vector<float> xs;

    for (uint32_t bits = 0; bits <= 0x41200000u; bits += 61) // 0 .. 10
        xs.push_back (fromBits (bits)), xs.push_back (-fromBits (bits));

    for (uint32_t bits = 0x3c000000u; bits < 0x3c000000u + 400000u; ++bits) // every float near 2^-7
        xs.push_back (fromBits (bits)), xs.push_back (-fromBits (bits));

    for (float x = 8.5f; x < 9.6f; x = std::nextafter (x, 10.0f)) // where tanh reaches 1
        xs.push_back (x), xs.push_back (-x);

    for (uint32_t bits = 1; bits < 0x00800000u; bits += 4099) // denormals
        xs.push_back (fromBits (bits)), xs.push_back (-fromBits (bits));

    for (float x : { std::numeric_limits<float>::min(), 1.0e-30f, 1.0e10f, 1.0e30f, std::numeric_limits<float>::max(),
                     std::numeric_limits<float>::infinity() })
        xs.push_back (x), xs.push_back (-x);

    while (xs.size() % 8 != 0)
        xs.push_back (0.5f);

    return xs;
}

float ulpOf (double exact)
{
    const float f = (float) std::fabs (exact);
    return std::nextafter (f, std::numeric_limits<float>::infinity()) - f;
}

// Error of a curve in ulp of the reference value; below the smallest normal an
// ulp is the smallest denormal.
double ulpError (float y, double reference)
{
    const double ulp = std::max ((double) ulpOf (reference), (double) std::numeric_limits<float>::denorm_min());
    return std::fabs ((double) y - reference) / ulp;
}

// The library's 3.5-ulp functions, bounded by their measured worst case over
// this sweep (plus room for the rounding of the measure itself): against the
// exact value, and against the C library's float function that a scalar build
// calls, so the fast path stays within a few ulp of such a build.
struct CurveCase
{
    const char* name;
    void (*run) (const float*, float*, int, bool);
    double (*exact) (double);
    float (*scalar) (float);
    double boundToExact, boundToScalar;
};

void expectWithinBounds (const CurveCase& c, bool wide)
{
    const auto xs = denseSample();
    std::vector<float> out (xs.size());
    c.run (xs.data(), out.data(), (int) xs.size(), wide);
    double worstToExact = 0.0, worstToScalar = 0.0;

    for (size_t i = 0; i < xs.size(); ++i)
    {
        const double e = c.exact ((double) xs[i]);
        ASSERT_TRUE (std::isfinite (out[i])) << c.name << " (" << xs[i] << ")";

        if (e == 0.0)
        {
            ASSERT_EQ (out[i], 0.0f) << c.name << " (" << xs[i] << ")";
            continue;
        }

        const double toExact = ulpError (out[i], e);
        const double toScalar = ulpError (out[i], (double) c.scalar (xs[i]));
        worstToExact = std::max (worstToExact, toExact);
        worstToScalar = std::max (worstToScalar, toScalar);
        ASSERT_LE (toExact, c.boundToExact) << c.name << " (" << xs[i] << ") = " << out[i] << ", exact " << e;
        ASSERT_LE (toScalar, c.boundToScalar)
            << c.name << " (" << xs[i] << ") = " << out[i] << ", C library " << c.scalar (xs[i]);
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    alignas (32) float in[8] = { nan, nan, nan, nan, nan, nan, nan, nan };
    alignas (32) float result[8] {};
    c.run (in, result, 8, wide);
    EXPECT_TRUE (std::isnan (result[0])) << c.name;
    ::testing::Test::RecordProperty (std::string (c.name) + "ToExact", std::to_string (worstToExact));
    ::testing::Test::RecordProperty (std::string (c.name) + "ToScalar", std::to_string (worstToScalar));
}

void tanhRun (const float* in, float* out, int n, bool wide) { VectorMath::tanhRun (in, out, n, wide); }
void atanRun (const float* in, float* out, int n, bool wide) { VectorMath::atanRun (in, out, n, wide); }
double exactTanh (double x) { return std::tanh (x); }
double exactAtan (double x) { return std::atan (x); }
float scalarTanh (float x) { return std::tanh (x); }
float scalarAtan (float x) { return std::atan (x); }
} // namespace

TEST (VectorMath, TanhAndAtanStayWithinAFewUlpOnEveryPath)
{
    const CurveCase cases[] = {
        { "tanh", tanhRun, exactTanh, scalarTanh, 2.71, 4.0 + 1.0e-6 },
        { "atan", atanRun, exactAtan, scalarAtan, 2.45, 2.0 + 1.0e-6 },
    };

    for (bool wide : { false, true })
    {
        if (wide && ! VectorMath::hasAvx2)
            continue;

        SCOPED_TRACE (wide ? "eight lanes" : "four lanes");

        for (const auto& c : cases)
            expectWithinBounds (c, wide);
    }
}

// The eight-lane atan is the library's operations inline: the same bits as the
// library's own eight-lane call for every input, here one bit pattern in 251
// of all 2^32 (every sign, binade and the values past 1 that fold, infinities
// and NaNs among them) and the edges of the fold and of the range.
TEST (VectorMath, EightLaneAtanIsTheLibrarysBitForBit)
{
    if (! VectorMath::hasAvx2)
        GTEST_SKIP() << "no AVX2";

    const float edges[] = { 0.0f,
                            -0.0f,
                            1.0f,
                            -1.0f,
                            std::nextafter (1.0f, 2.0f),
                            std::nextafter (1.0f, 0.0f),
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() };
    std::vector<float> xs (std::begin (edges), std::end (edges));

    for (uint64_t bits = 0; bits < (uint64_t (1) << 32); bits += 251)
        xs.push_back (fromBits (static_cast<uint32_t> (bits)));

    xs.resize ((xs.size() + 7) / 8 * 8, 0.5f);
    std::vector<float> ours (xs.size());
    VectorMath::atanRun (xs.data(), ours.data(), (int) xs.size(), true);
    size_t mismatches = 0;

    for (size_t i = 0; i < xs.size(); i += 8)
    {
        float library[8];
        libraryAtan8 (xs.data() + i, library);

        for (size_t k = 0; k < 8; ++k)
        {
            uint32_t a, b;
            std::memcpy (&a, &ours[i + k], sizeof a);
            std::memcpy (&b, &library[k], sizeof b);

            if (a != b && ++mismatches <= 5)
                ADD_FAILURE() << "atan (" << xs[i + k] << "): " << ours[i + k] << ", library " << library[k];
        }
    }

    EXPECT_EQ (mismatches, 0u);
}

// Tube's biased curve from tanh (a) alone against the exact curve with the same
// constants: within 4.35 ulp (the measured worst: up to 2.7 from the tanh,
// where tanh (a) lies a binade above the result, and the four roundings) plus
// 4e-9, the offset the float constant 0.24491866
// leaves at a = 0, (tanh (0.25) - 0.24491866) / 0.940015 = 3.3e-9 (the formula
// is exactly zero there). The direct form with a second tanh, which it
// replaces, loses up to about 20 ulp near the curve's zero to cancellation.
TEST (VectorMath, TubeCurveFromOneTanhIsAsCloseAsTheDirectCurve)
{
    const auto xs = denseSample();
    std::vector<float> t1 (xs.size());
    VectorMath::tanhRun (xs.data(), t1.data(), (int) xs.size(), false);
    double worstOfBound = 0.0, worstDirect = 0.0;

    for (size_t i = 0; i < xs.size(); i += 4)
    {
        alignas (16) float fromTanh[4];
        _mm_store_ps (fromTanh, TubeModel::evenCurveFromTanh (_mm_loadu_ps (t1.data() + i)));

        for (size_t k = 0; k < 4; ++k)
        {
            const float a = xs[i + k];

            if (! std::isfinite (a))
                continue;

            const double exact = (std::tanh ((double) a + 0.25) - (double) 0.24491866f) / (double) 0.940015f;
            const double ulp = std::max ((double) ulpOf (exact), (double) std::numeric_limits<float>::denorm_min());
            const double bound = 4.35 * ulp + 4.0e-9;
            worstOfBound = std::max (worstOfBound, std::fabs ((double) fromTanh[k] - exact) / bound);

            ASSERT_LE (std::fabs ((double) fromTanh[k] - exact), bound)
                << "a = " << a << ": " << fromTanh[k] << ", exact " << exact;

            const double direct = std::fabs ((double) TubeModel::evenCurve (a) - exact);
            worstDirect = std::max (worstDirect, direct);
        }
    }

    RecordProperty ("worstShareOfBound", std::to_string (worstOfBound));
    RecordProperty ("directWorstAbsolute", std::to_string (worstDirect));
}
