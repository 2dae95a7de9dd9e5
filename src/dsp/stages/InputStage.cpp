#include "dsp/stages/InputStage.h"

#include <cmath>
#include <emmintrin.h>
#include <limits>

namespace
{
// What the input meter shows for a sample; a broken host sample pegs it
// instead of poisoning the meter with NaN.
inline float meterMagnitude (float x) noexcept
{
    return std::isfinite (x) ? std::fabs (x) : std::numeric_limits<float>::max();
}

// Raises the input peak over a run of host samples and turns non-finite ones
// into silence, four at a time.
void scanInput (float* samples, int numSamples, float& inputPeak) noexcept
{
    const __m128 signBit = _mm_set1_ps (-0.0f);
    const __m128 largest = _mm_set1_ps (std::numeric_limits<float>::max());
    __m128 peak = _mm_set1_ps (inputPeak);
    int s = 0;

    for (; s + 4 <= numSamples; s += 4)
    {
        const __m128 x = _mm_loadu_ps (samples + s);
        const __m128 magnitude = _mm_andnot_ps (signBit, x);
        const __m128 finite = _mm_cmple_ps (magnitude, largest); // false for infinities and NaN

        // The smaller of the magnitude and the largest float; the largest for NaN,
        // as the second operand is what a comparison with NaN gives.
        peak = _mm_max_ps (peak, _mm_min_ps (magnitude, largest));
        _mm_storeu_ps (samples + s, _mm_and_ps (finite, x));
    }

    alignas (16) float lanes[4];
    _mm_store_ps (lanes, peak);
    inputPeak = juce::jmax (lanes[0], lanes[1], lanes[2], lanes[3]);

    for (; s < numSamples; ++s)
    {
        const float x = samples[s];
        inputPeak = juce::jmax (inputPeak, meterMagnitude (x));

        if (! std::isfinite (x))
            samples[s] = 0.0f;
    }
}
} // namespace

void InputStage::prepare (int maxBlockSize)
{
    dryDelay.prepare (2, maxBlockSize);
    dryDelay.reset();
}

void InputStage::reset() noexcept { dryDelay.reset(); }

// Non-finite host samples become silence here, so they never reach a filter state.
void InputStage::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels,
                          float& inputPeak) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = buffer.getWritePointer (c, startSample);
        scanInput (samples, numSamples, inputPeak);
        dryChannels[c] = dryDelay.push (c, samples, numSamples);
    }
}
