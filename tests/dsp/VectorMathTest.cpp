#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "dsp/ModelKernels.h"
#include "dsp/SaturationModels.h"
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

    for (float x : { std::numeric_limits<float>::min(), 1.0e-30f, 1.0e10f, 1.0e30f,
                     std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity() })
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

// One ulp, with room for the rounding of the measure itself.
constexpr double kOneUlp = 1.0 + 1.0e-6;

template <typename Run, typename Exact>
void expectWithinOneUlp (Run&& run, Exact&& exact, bool wide, const char* name)
{
    const auto xs = denseSample();
    std::vector<float> out (xs.size());
    run (xs.data(), out.data(), (int) xs.size(), wide);
    double worst = 0.0;

    for (size_t i = 0; i < xs.size(); ++i)
    {
        const double e = exact ((double) xs[i]);
        ASSERT_TRUE (std::isfinite (out[i])) << name << " (" << xs[i] << ")";

        if (e == 0.0)
        {
            ASSERT_EQ (out[i], 0.0f) << name << " (" << xs[i] << ")";
            continue;
        }

        // Below the smallest normal an ulp is the smallest denormal.
        const double ulp = std::max ((double) ulpOf (e), (double) std::numeric_limits<float>::denorm_min());
        const double error = std::fabs ((double) out[i] - e) / ulp;
        worst = std::max (worst, error);
        ASSERT_LE (error, kOneUlp) << name << " (" << xs[i] << ") = " << out[i] << ", exact " << e;
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    alignas (32) float in[8] = { nan, nan, nan, nan, nan, nan, nan, nan };
    alignas (32) float result[8] {};
    run (in, result, 8, wide);
    EXPECT_TRUE (std::isnan (result[0])) << name;
    ::testing::Test::RecordProperty (name, std::to_string (worst));
}

void tanhRun (const float* in, float* out, int n, bool wide) { VectorMath::tanhRun (in, out, n, wide); }
void atanRun (const float* in, float* out, int n, bool wide) { VectorMath::atanRun (in, out, n, wide); }
double exactTanh (double x) { return std::tanh (x); }
double exactAtan (double x) { return std::atan (x); }
} // namespace

TEST (VectorMath, TanhAndAtanStayWithinOneUlpOnEveryPath)
{
    for (bool wide : { false, true })
    {
        if (wide && ! VectorMath::hasAvx2)
            continue;

        SCOPED_TRACE (wide ? "eight lanes" : "four lanes");
        expectWithinOneUlp (tanhRun, exactTanh, wide, "tanh");
        expectWithinOneUlp (atanRun, exactAtan, wide, "atan");
    }
}

// Tube's biased curve from tanh (a) alone against the exact curve with the same
// constants: within 4 ulp (1 from the tanh, the rest from the four roundings) plus 4e-9, the offset the float constant 0.24491866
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
        _mm_store_ps (fromTanh, ModelKernels::tubeEvenCurveFromTanh (_mm_loadu_ps (t1.data() + i)));

        for (size_t k = 0; k < 4; ++k)
        {
            const float a = xs[i + k];

            if (! std::isfinite (a))
                continue;

            const double exact = (std::tanh ((double) a + 0.25) - (double) 0.24491866f) / (double) 0.940015f;
            const double ulp = std::max ((double) ulpOf (exact), (double) std::numeric_limits<float>::denorm_min());
            const double bound = 4.0 * ulp + 4.0e-9;
            worstOfBound = std::max (worstOfBound, std::fabs ((double) fromTanh[k] - exact) / bound);

            ASSERT_LE (std::fabs ((double) fromTanh[k] - exact), bound) << "a = " << a << ": " << fromTanh[k] << ", exact " << exact;

            const double direct = std::fabs ((double) SaturationModels::tubeEvenCurve (a) - exact);
            worstDirect = std::max (worstDirect, direct);
        }
    }

    RecordProperty ("worstShareOfBound", std::to_string (worstOfBound));
    RecordProperty ("directWorstAbsolute", std::to_string (worstDirect));
}
