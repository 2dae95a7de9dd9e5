#include "PluginProcessor.h"

#include <cmath>
#include <limits>

#include "dsp/CurveTables.h"
#include "dsp/FilterDesigns.h"
#include "dsp/HostRateStage.h"
#include "dsp/ModelFilterDesigns.h"
#include "dsp/ModelKernels.h"
#include "dsp/StereoBiquad.h"

namespace
{
// Raise a shared peak without ever overwriting a reset the editor made meanwhile.
void raiseAtomicMax (std::atomic<float>& target, float value) noexcept
{
    float current = target.load();

    while (value > current && ! target.compare_exchange_weak (current, value))
    {
    }
}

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
        peak = _mm_max_ps (peak, _mm_or_ps (_mm_and_ps (finite, magnitude), _mm_andnot_ps (finite, largest)));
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

void SaturatorProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    if (numChannels == 0 || numSamples == 0 || currentOversampler == nullptr)
        return;

    const auto parameters = readParameters();
    effectGainTarget = parameters.bypass >= 0.5f ? 0.0f : 1.0f;
    requestedType = juce::jlimit (0, 3, (int) parameters.type);
    requestedOversampling = juce::jlimit (0, 2, (int) parameters.oversampling);

    driveSmoothed.setTargetValue (parameters.drive);
    toneSmoothed.setTargetValue (parameters.tone);
    outputGainSmoothed.setTargetValue (juce::Decibels::decibelsToGain (parameters.output));
    mixSmoothed.setTargetValue (parameters.mix);
    tubeHarmSmoothed.setTargetValue (parameters.tubeHarm);

    float inputPeak = 0.0f;
    float outputPeak = 0.0f;
    const int channelsToProcess = juce::jmin (numChannels, 2);

    for (int start = 0; start < numSamples; start += maxBlockSize)
        processChunk (buffer, start, juce::jmin (numSamples - start, maxBlockSize), channelsToProcess,
                      inputPeak, outputPeak);

    raiseAtomicMax (meterPeakIn, inputPeak);
    raiseAtomicMax (meterPeakOut, outputPeak);
}

void SaturatorProcessor::processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                       int numChannels, float& inputPeak, float& outputPeak)
{
    updateConfiguration();

    // Dry copy, aligned with the oversampler's latency. Non-finite host samples
    // become silence here, so they never reach a filter state.
    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = buffer.getWritePointer (c, startSample);
        auto* dry = dryBuffer.getWritePointer (c);
        scanInput (samples, numSamples, inputPeak);
        dryDelay.process (c, samples, dry, numSamples);
    }

    auto block = juce::dsp::AudioBlock<float> (buffer)
                     .getSubsetChannelBlock (0, (size_t) numChannels)
                     .getSubBlock ((size_t) startSample, (size_t) numSamples);
    auto oversampled = currentOversampler->processSamplesUp (block);

    updateDynamicFilters (juce::jlimit (0.0f, 1.0f, driveSmoothed.getCurrentValue() / 30.0f));

    const int factor = oversamplingFactor;
    const int type = activeType;
    float* channels[2] = { oversampled.getChannelPointer (0),
                           numChannels > 1 ? oversampled.getChannelPointer (1) : nullptr };

    // The model step's values for one base-rate sample, into entry j of the run.
    auto takeBaseRateValues = [this, type] (int j) {
        const float drive = driveSmoothed.getNextValue();
        const float d = juce::jlimit (0.0f, 1.0f, drive / 30.0f);
        const float h = tubeHarmSmoothed.getNextValue();
        const float g = outputGainSmoothed.getNextValue();

        // Same inputs give the same values: only moving parameters cost a power or a lookup.
        if (drive != cachedDrive)
        {
            cachedDrive = drive;
            cachedDriveGain = std::pow (10.0f, drive / 20.0f);
        }

        if (d != cachedCompDrive || h != cachedCompHarm || type != cachedCompType)
        {
            cachedCompDrive = d;
            cachedCompHarm = h;
            cachedCompType = type;
            cachedComp = CurveTables::compensationGain (type, d, h);
        }

        kernelValues.U[j] = cachedDriveGain;
        kernelValues.d[j] = d;
        kernelValues.h[j] = h;
        kernelValues.W[j] = cachedComp;
        kernelValues.g[j] = g;
    };

    // Parameters at rest hold one set of values for the whole chunk.
    const bool steady = ! driveSmoothed.isSmoothing() && ! tubeHarmSmoothed.isSmoothing()
                        && ! outputGainSmoothed.isSmoothing();

    if (steady)
    {
        takeBaseRateValues (0);
        std::fill (outputGainBuffer.begin(), outputGainBuffer.begin() + numSamples, kernelValues.g[0]);
        const int count = juce::jmin (ModelKernels::kMaxBaseSamples, numSamples);

        for (auto* values : { kernelValues.U, kernelValues.d, kernelValues.h, kernelValues.W, kernelValues.g })
            std::fill (values + 1, values + count, values[0]);
    }

    const int runSamples = ModelKernels::runLength (type);

    for (int start = 0; start < numSamples; start += runSamples)
    {
        const int count = juce::jmin (runSamples, numSamples - start);

        if (! steady)
        {
            for (int j = 0; j < count; ++j)
            {
                takeBaseRateValues (j);
                outputGainBuffer[(size_t) (start + j)] = kernelValues.g[j];
            }
        }

        float* const run[2] = { channels[0] + start * factor,
                                numChannels > 1 ? channels[1] + start * factor : nullptr };
        const int next = start + count;
        float* const nextRun[2] = { channels[0] + next * factor,
                                    numChannels > 1 ? channels[1] + next * factor : nullptr };
        ModelKernels::NextRun following;

        if (next < numSamples)
            following = { nextRun, juce::jmin (runSamples, numSamples - next) };

        ModelKernels::process (channelStates, numChannels, type, run, count, factor, kernelValues,
                               dcCoeffOversampled, slewRateScale, kernelScratch, following);
    }

    currentOversampler->processSamplesDown (block);

    const float tone = toneSmoothed.getCurrentValue();
    toneSmoothed.skip (numSamples);
    updateTilt (tone);

    float* wet[2] = { buffer.getWritePointer (0, startSample),
                      numChannels > 1 ? buffer.getWritePointer (1, startSample) : nullptr };
    const float* dry[2] = { dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (1) };

    if (numChannels == 2)
    {
        mixStereo (wet, dry, numSamples, outputPeak);
        return;
    }

    for (int j = 0; j < numSamples; ++j)
    {
        effectGain = effectGainTarget + (effectGain - effectGainTarget) * effectGainCoeff;
        switchFade += juce::jlimit (-switchFadeStep, switchFadeStep, switchFadeTarget - switchFade);
        const float m = switchFade * mixSmoothed.getNextValue();
        const float g = outputGainBuffer[(size_t) j];

        for (int c = 0; c < numChannels; ++c)
        {
            auto& state = channelStates[c];
            const float dryValue = dry[c][j];
            const float mixed = dryValue * g * (1.0f - m) + wet[c][j] * m;
            float y = state.tiltLow.process (mixed);
            y = state.tiltHigh.process (y);
            y = state.outputDc.process (y, dcCoeffOutput);
            const float out = y * effectGain + dryValue * (1.0f - effectGain);
            wet[c][j] = out;
            outputPeak = juce::jmax (outputPeak, std::fabs (out));
        }
    }
}

// The host-rate output stage for two channels, a run at a time (dsp/HostRateStage.h): the same
// operations, sample for sample, as the per-channel loop.
void SaturatorProcessor::mixStereo (float* const* wet, const float* const* dry, int numSamples,
                                    float& outputPeak) noexcept
{
    using namespace HostRateStage;
    auto& s = hostScratch;
    auto& left = channelStates[0];
    auto& right = channelStates[1];
    __m128 peak = _mm_setzero_ps();

    auto runs = [&] (auto glide, auto flatTilt) {
        Filters<decltype (glide)::value> filters { { left.tiltLow, right.tiltLow, s.coefficients[0] },
                                                   { left.tiltHigh, right.tiltHigh, s.coefficients[1] },
                                                   { left.outputDc, right.outputDc, dcCoeffOutput } };

        for (int start = 0; start < numSamples; start += kMaxRun)
        {
            const int count = juce::jmin (kMaxRun, numSamples - start);
            takeOnePole (effectGain, effectGainTarget, effectGainCoeff, s.effect, count);
            takeLinearFade (switchFade, switchFadeTarget, switchFadeStep, s.fade, count);
            takeSmoothed (mixSmoothed, s.mix, count);

            for (int j = 0; j < count; ++j)
                s.wetShare[j] = s.fade[j] * s.mix[j];

            float* const wetRun[2] = { wet[0] + start, wet[1] + start };
            const float* const dryRun[2] = { dry[0] + start, dry[1] + start };
            stereoRun<decltype (flatTilt)::value> (filters, wetRun, dryRun, outputGainBuffer.data() + start, s, count,
                                                   peak);
        }

        filters.store();
    };

    // Without a glide in progress the filters run without their ramp step; a flat
    // tilt (tone at 0, memory empty) is skipped, as it would give back its input.
    if (glides (left.tiltLow) || glides (right.tiltLow) || glides (left.tiltHigh) || glides (right.tiltHigh))
        runs (std::true_type {}, std::false_type {});
    else if (passesThrough (left.tiltLow) && passesThrough (right.tiltLow) && passesThrough (left.tiltHigh)
             && passesThrough (right.tiltHigh))
        runs (std::false_type {}, std::true_type {});
    else
        runs (std::false_type {}, std::false_type {});

    alignas (16) float lanes[4];
    _mm_store_ps (lanes, peak);
    outputPeak = juce::jmax (outputPeak, juce::jmax (lanes[0], lanes[1], lanes[2], lanes[3]));
}

void SaturatorProcessor::configureFilters()
{
    for (auto& s : channelStates)
        ModelFilterDesigns::designFixedFilters (s, oversampledRate);
}

void SaturatorProcessor::updateDynamicFilters (float normalisedDrive)
{
    using namespace FilterDesigns;

    if (std::fabs (normalisedDrive - lastDynamicDrive) < 0.001f)
        return;

    lastDynamicDrive = normalisedDrive;
    const double fs = oversampledRate;
    const int length = rampLengthFor (fs);
    const auto lowPassDesign = ModelFilterDesigns::tapeLowPass (normalisedDrive, fs);
    const auto dipDesign = ModelFilterDesigns::tubeLowDip (normalisedDrive, fs);

    for (auto& s : channelStates)
    {
        s.tapeLowPass.rampTo (lowPassDesign, length);
        s.tubeLowDip.rampTo (dipDesign, length);
    }
}

void SaturatorProcessor::updateTilt (float tone)
{
    using namespace FilterDesigns;

    if (std::fabs (tone - lastTone) < 0.0001f)
        return;

    lastTone = tone;
    const double fs = currentSampleRate;
    const int length = rampLengthFor (fs);
    const auto lowDesign = lowShelf (700.0, fs, kButterworthDivisor, -4.0 * tone);
    const auto highDesign = highShelf (700.0, fs, kButterworthDivisor, 4.0 * tone);

    for (auto& s : channelStates)
    {
        s.tiltLow.rampTo (lowDesign, length);
        s.tiltHigh.rampTo (highDesign, length);
    }
}
