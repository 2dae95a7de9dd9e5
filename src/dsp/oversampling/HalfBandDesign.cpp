#include "dsp/oversampling/HalfBandDesign.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace HalfBandDesign
{
namespace
{
using Structure = juce::dsp::FilterDesign<float>::IIRPolyphaseAllpassStructure;

// The equivalent single IIR filter of a polyphase structure, built with the same
// polynomial products in the same precision as the framework builds it, so that
// its phase (and the latency read from it) is the same number.
juce::dsp::IIR::Coefficients<float> equivalentFilter (const Structure& structure)
{
    using Poly = juce::dsp::Polynomial<float>;
    constexpr auto one = 1.0f;

    Poly numerator1 ({ one }), denominator1 ({ one }), numerator2 ({ one }), denominator2 ({ one });

    const auto multiplyIn = [] (const auto& path, Poly& numerator, Poly& denominator) {
        for (auto* section : path)
        {
            const auto* c = section->getRawCoefficients();

            if (section->getFilterOrder() == 1)
            {
                numerator = numerator.getProductWith (Poly ({ c[0], c[1] }));
                denominator = denominator.getProductWith (Poly ({ one, c[2] }));
            }
            else
            {
                numerator = numerator.getProductWith (Poly ({ c[0], c[1], c[2] }));
                denominator = denominator.getProductWith (Poly ({ one, c[3], c[4] }));
            }
        }
    };

    multiplyIn (structure.directPath, numerator1, denominator1);
    multiplyIn (structure.delayedPath, numerator2, denominator2);

    auto numerator = numerator1.getProductWith (denominator2).getSumWith (numerator2.getProductWith (denominator1));
    auto denominator = denominator1.getProductWith (denominator2);

    juce::dsp::IIR::Coefficients<float> filter;
    filter.coefficients.clear();
    const auto inversion = one / denominator[0];

    for (int i = 0; i <= numerator.getOrder(); ++i)
        filter.coefficients.add (numerator[i] * inversion);

    for (int i = 1; i <= denominator.getOrder(); ++i)
        filter.coefficients.add (denominator[i] * inversion);

    return filter;
}

float latencyOf (const Structure& structure)
{
    const auto phase = equivalentFilter (structure).getPhaseForFrequency (0.0001, 1.0);
    return static_cast<float> (-phase / (0.0001 * juce::MathConstants<double>::twoPi));
}

// The direct branch takes the even-numbered sections, the delayed branch (after
// its unit delay) the odd-numbered ones.
Cascade cascadeOf (const Structure& structure)
{
    Cascade cascade;
    cascade.directSections = structure.directPath.size();
    cascade.delayedSections = structure.delayedPath.size() - 1;
    jassert (cascade.directSections <= kMaxSectionsPerBranch && cascade.delayedSections <= kMaxSectionsPerBranch);
    jassert (cascade.delayedSections <= cascade.directSections);

    // at (): a design longer than the lanes hold fails here, while preparing, never later.
    for (int i = 0; i < cascade.directSections; ++i)
        cascade.direct.at ((size_t) i) = structure.directPath.getObjectPointer (i)->coefficients[0];

    for (int i = 0; i < cascade.delayedSections; ++i)
        cascade.delayed.at ((size_t) i) = structure.delayedPath.getObjectPointer (i + 1)->coefficients[0];

    return cascade;
}
} // namespace

Oversampler design (int numStages)
{
    jassert (numStages >= 1 && numStages <= kMaxStages);
    using Design = juce::dsp::FilterDesign<float>;

    Oversampler result;
    result.numStages = numStages;
    float filterLatency = 0.0f;
    size_t order = 1;

    for (int n = 0; n < numStages; ++n)
    {
        // Maximum quality: the first stage, nearest the audio band, gets half the
        // transition width; later stages need less stopband attenuation.
        const float twUp = 0.10f * (n == 0 ? 0.5f : 1.0f);
        const float twDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
        const float stopbandUp = -90.0f + 10.0f * (float) n;
        const float stopbandDown = -75.0f + 10.0f * (float) n;

        const auto up = Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (twUp, stopbandUp);
        const auto down = Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (twDown, stopbandDown);

        auto& stage = result.stages[(size_t) n];
        stage.up = cascadeOf (up);
        stage.down = cascadeOf (down);

        float stageLatency = latencyOf (up);
        stageLatency += latencyOf (down);

        order *= 2;
        filterLatency += stageLatency / static_cast<float> (order);
    }

    float fractionalDelay = 1.0f - (filterLatency - std::floor (filterLatency));

    if (fractionalDelay == 1.0f)
        fractionalDelay = 0.0f;
    else if (fractionalDelay < 0.618f)
        fractionalDelay += 1.0f;

    result.filterLatency = filterLatency;
    result.latency = filterLatency + fractionalDelay;
    result.fractionalDelayActive = fractionalDelay > 0.0f;

    // The delay line's split into a whole and a fractional part, with the
    // fractional part kept at 0.618 or more for the Thiran filter's stability.
    if (result.fractionalDelayActive)
    {
        int whole = static_cast<int> (std::floor (fractionalDelay));
        float fraction = fractionalDelay - (float) whole;

        if (fraction < 0.618f && whole >= 1)
        {
            fraction++;
            whole--;
        }

        jassert (whole == 0);
        result.fractionalDelayAlpha = (1 - fraction) / (1 + fraction);
    }

    return result;
}
} // namespace HalfBandDesign
