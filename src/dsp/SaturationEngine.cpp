#include "dsp/SaturationEngine.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "dsp/CurveTables.h"
#include "dsp/Drive.h"
#include "dsp/FilterDesigns.h"
#include "dsp/ModelFilterDesigns.h"
#include "dsp/models/ModelTail.h"
#include "dsp/models/Tape/Tape.h"
#include "dsp/models/Transformer/Transformer.h"
#include "dsp/models/Tube/Tube.h"

namespace
{
constexpr float kFadeThreshold = 1.0e-4f;

// Oversampled frames of the shortest run a short chunk is cut into.
constexpr int kShortestRunFrames = 32;

int limitedChoice (int index, int highest) noexcept { return juce::jlimit (0, highest, index); }

// What the input meter shows for a sample; a broken host sample pegs it
// instead of poisoning the meter with NaN.
inline float meterMagnitude (float x) noexcept
{
    return std::isfinite (x) ? std::fabs (x) : std::numeric_limits<float>::max();
}

// Whether entry 0 of each row still holds the bits it had.
template <size_t N>
bool sameFirstEntries (const float (&previous)[N], float* const (&rows)[N]) noexcept
{
    for (size_t k = 0; k < N; ++k)
        if (std::memcmp (&previous[k], rows[k], sizeof (float)) != 0)
            return false;

    return true;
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

void SaturationEngine::updateRateDependentValues() noexcept
{
    oversampledRate = currentSampleRate * oversamplingFactor;
    dcCoeffOversampled = 1.0 - 2.0 * juce::MathConstants<double>::pi * ModelTail::kDcCutoffHz / oversampledRate;
    slewRateScale = (float) (TransformerModel::kStepLimitRate / oversampledRate);
}

void SaturationEngine::prepare (double sampleRate, int blockSize, const EngineTargets& initial)
{
    currentSampleRate = sampleRate;
    maxBlockSize = juce::jmax (1, blockSize);
    kernels = &ModelKernels::tableFor (chooseInstructionSet());

    for (int stages = 1; stages <= 3; ++stages)
    {
        auto oversampler = std::make_unique<Oversampler> (2, (size_t) stages);
        oversampler->initProcessing ((size_t) maxBlockSize);
        oversampler->reset();
        oversamplingLatency[stages - 1] = juce::roundToInt (oversampler->getLatencyInSamples());
        oversamplers[(size_t) stages - 1] = std::move (oversampler);
    }

    const int index = limitedChoice (initial.oversampling, 2);
    oversamplingIndex = index;
    oversamplingFactor = 1 << (index + 1);
    currentOversampler = oversamplers[(size_t) index].get();
    requestedOversampling = index;
    latencyChange = -1;

    updateRateDependentValues();
    dcCoeffOutput = 1.0 - 2.0 * juce::MathConstants<double>::pi * 5.0 / currentSampleRate;

    dryDelay.prepare (2, maxBlockSize);
    dryDelay.reset();
    dryDelay.setDelay (oversamplingLatency[index]);

    dryBuffer.setSize (2, maxBlockSize, false, true, true);
    dryBuffer.clear();
    outputGainBuffer.assign ((size_t) maxBlockSize, 1.0f);
    steadyValues = steadyGains = 0;
    hostSilence.assign ((size_t) maxBlockSize, 0.0f);
    hostDiscard.assign ((size_t) maxBlockSize, 0.0f);

    for (auto& state : channelStates)
        state.reset();

    configureFilters();

    const int shortRamp = (int) std::floor (0.03 * sampleRate);
    driveSmoothed.reset (shortRamp);
    toneSmoothed.reset ((int) std::floor (0.05 * sampleRate));
    outputGainSmoothed.reset (shortRamp);
    mixSmoothed.reset (shortRamp);
    tubeHarmSmoothed.reset (shortRamp);

    startSteady (initial);
}

// Every value jumps to its target; the filters glide from flat to their designs.
void SaturationEngine::startSteady (const EngineTargets& values) noexcept
{
    driveSmoothed.setCurrentAndTargetValue (values.driveDb);
    toneSmoothed.setCurrentAndTargetValue (values.tone);
    outputGainSmoothed.setCurrentAndTargetValue (values.outputGain);
    mixSmoothed.setCurrentAndTargetValue (values.mix);
    tubeHarmSmoothed.setCurrentAndTargetValue (values.tubeHarm);

    lastTone = 1e9f;
    updateTilt (values.tone);

    lastDynamicDrive = -1.0f;
    updateDynamicFilters (values.driveDb / kMaxDriveDb);

    activeType = requestedType = modelTypeAt (limitedChoice (values.type, kNumModelTypes - 1));

    switchFade = switchFadeTarget = 1.0f;
    switchFadeStep = (float) (1.0 / (0.006 * currentSampleRate));

    // A bypassed instance starts bypassed, without a crossfade.
    effectGain = effectGainTarget = values.bypassed ? 0.0f : 1.0f;
    effectGainCoeff = std::exp (-1.0f / (0.005f * (float) currentSampleRate));
}

void SaturationEngine::reset() noexcept
{
    if (! isPrepared())
        return;

    for (auto& oversampler : oversamplers)
        oversampler->reset();

    dryDelay.reset();
    dryBuffer.clear();

    for (auto& state : channelStates)
        state.reset();

    configureFilters();

    // The choice in force stays: a reset reports no new latency.
    EngineTargets values = targets;
    values.type = indexOf (activeType);
    startSteady (values);
}

void SaturationEngine::setTargets (const EngineTargets& newTargets) noexcept
{
    targets = newTargets;
    effectGainTarget = newTargets.bypassed ? 0.0f : 1.0f;
    requestedType = modelTypeAt (limitedChoice (newTargets.type, kNumModelTypes - 1));
    requestedOversampling = limitedChoice (newTargets.oversampling, 2);

    driveSmoothed.setTargetValue (newTargets.driveDb);
    toneSmoothed.setTargetValue (newTargets.tone);
    outputGainSmoothed.setTargetValue (newTargets.outputGain);
    mixSmoothed.setTargetValue (newTargets.mix);
    tubeHarmSmoothed.setTargetValue (newTargets.tubeHarm);
}

void SaturationEngine::process (juce::AudioBuffer<float>& buffer, int numChannels, float& inputPeak,
                                float& outputPeak) noexcept
{
    const int numSamples = buffer.getNumSamples();

    for (int start = 0; start < numSamples; start += maxBlockSize)
        processChunk (buffer, start, juce::jmin (numSamples - start, maxBlockSize), numChannels, inputPeak, outputPeak);
}

void SaturationEngine::updateConfiguration() noexcept
{
    const bool pending = requestedType != activeType || requestedOversampling != oversamplingIndex;

    if (! pending)
    {
        switchFadeTarget = 1.0f;
        return;
    }

    if (switchFade > kFadeThreshold)
    {
        switchFadeTarget = 0.0f;
        return;
    }

    // The processed signal has left the mix: safe to change the structure now.
    if (requestedOversampling != oversamplingIndex)
        applyOversamplingChange (requestedOversampling);

    activeType = requestedType;

    for (auto& state : channelStates)
        state.clearOversampledPath();

    switchFade = 0.0f;
    switchFadeTarget = 1.0f;
}

void SaturationEngine::applyOversamplingChange (int index) noexcept
{
    oversamplingIndex = index;
    oversamplingFactor = 1 << (index + 1);
    currentOversampler = oversamplers[(size_t) index].get();
    currentOversampler->reset();

    updateRateDependentValues();
    dryDelay.setDelay (oversamplingLatency[index]);

    configureFilters();
    lastDynamicDrive = -1.0f;
    updateDynamicFilters (driveSmoothed.getCurrentValue() / kMaxDriveDb);

    latencyChange = oversamplingLatency[index];
}

void SaturationEngine::processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels,
                                     float& inputPeak, float& outputPeak) noexcept
{
    updateConfiguration();
    takeDryCopy (buffer, startSample, numSamples, numChannels, inputPeak);

    auto block = juce::dsp::AudioBlock<float> (buffer)
                     .getSubsetChannelBlock (0, (size_t) numChannels)
                     .getSubBlock ((size_t) startSample, (size_t) numSamples);
    auto oversampled = currentOversampler->processSamplesUp (block);

    updateDynamicFilters (normalisedDrive (driveSmoothed.getCurrentValue()));
    runModels (oversampled, numSamples, numChannels);

    currentOversampler->processSamplesDown (block);

    // The tone of a chunk is the value at its start.
    const float tone = toneSmoothed.getCurrentValue();
    toneSmoothed.skip (numSamples);
    updateTilt (tone);

    runHostRateStage (buffer, startSample, numSamples, numChannels, outputPeak);
}

// Dry copy, aligned with the oversampler's latency. Non-finite host samples
// become silence here, so they never reach a filter state.
void SaturationEngine::takeDryCopy (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels,
                                    float& inputPeak) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = buffer.getWritePointer (c, startSample);
        auto* dry = dryBuffer.getWritePointer (c);
        scanInput (samples, numSamples, inputPeak);
        dryDelay.process (c, samples, dry, numSamples);
    }
}

// The model step's values for one base-rate sample, into entry j of the run.
void SaturationEngine::takeBaseRateValues (int j) noexcept
{
    const float drive = driveSmoothed.getNextValue();
    const float d = normalisedDrive (drive);
    const float h = tubeHarmSmoothed.getNextValue();
    const float g = outputGainSmoothed.getNextValue();

    // Same inputs give the same values: only moving parameters cost a power or a lookup.
    if (drive != cachedDrive)
    {
        cachedDrive = drive;
        cachedDriveGain = std::pow (10.0f, drive / 20.0f);
    }

    if (d != cachedCompDrive || h != cachedCompHarm || indexOf (activeType) != cachedCompType)
    {
        cachedCompDrive = d;
        cachedCompHarm = h;
        cachedCompType = indexOf (activeType);
        cachedComp = CurveTables::compensationGain (activeType, d, h);
    }

    kernelValues.driveGain[j] = cachedDriveGain;
    kernelValues.normalisedDrive[j] = d;
    kernelValues.tubeHarmonics[j] = h;
    kernelValues.compensation[j] = cachedComp;
    kernelValues.outputGain[j] = g;
}

// The model step over the oversampled chunk, a run of base-rate samples at a time.
void SaturationEngine::runModels (const juce::dsp::AudioBlock<float>& oversampled, int numSamples,
                                  int numChannels) noexcept
{
    const int factor = oversamplingFactor;
    float* channels[2] = { oversampled.getChannelPointer (0),
                           numChannels > 1 ? oversampled.getChannelPointer (1) : nullptr };

    // Parameters at rest hold one set of values for the whole chunk.
    const bool steady = ! driveSmoothed.isSmoothing() && ! tubeHarmSmoothed.isSmoothing()
                        && ! outputGainSmoothed.isSmoothing();

    if (steady)
    {
        float* const rows[] = { kernelValues.driveGain, kernelValues.normalisedDrive, kernelValues.tubeHarmonics,
                                kernelValues.compensation, kernelValues.outputGain };
        float previous[std::size (rows)];

        for (size_t k = 0; k < std::size (rows); ++k)
            previous[k] = rows[k][0];

        takeBaseRateValues (0);

        // Entries that already hold these values, from an earlier steady chunk, stay;
        // new values are only in entry 0 of the rows, and in none of the gains.
        if (! sameFirstEntries (previous, rows))
        {
            steadyValues = 1;
            steadyGains = 0;
        }

        const int count = juce::jmin (kMaxBaseSamples, numSamples);

        if (steadyGains < numSamples)
        {
            std::fill (outputGainBuffer.begin() + steadyGains, outputGainBuffer.begin() + numSamples,
                       kernelValues.outputGain[0]);
            steadyGains = numSamples;
        }

        if (steadyValues < count)
        {
            for (auto* values : rows)
                std::fill (values + steadyValues, values + count, values[0]);

            steadyValues = count;
        }
    }
    else
    {
        steadyValues = steadyGains = 0;
    }

    // A short chunk goes in shorter runs, so that the next run's filters ahead of
    // the curve can overlap this run's work after it, as in a long chunk.
    const auto& kernel = (*kernels)[activeType];
    const int runSamples = kernel.overlapsNextRun != nullptr
                               ? juce::jmin (kernel.runLength,
                                             juce::jmax (kShortestRunFrames / factor, (numSamples + 3) / 4))
                               : kernel.runLength;

    for (int start = 0; start < numSamples; start += runSamples)
    {
        const int count = juce::jmin (runSamples, numSamples - start);

        if (! steady)
        {
            for (int j = 0; j < count; ++j)
            {
                takeBaseRateValues (j);
                outputGainBuffer[(size_t) (start + j)] = kernelValues.outputGain[j];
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

        ModelKernels::process (*kernels, channelStates, numChannels, activeType, run, count, factor, kernelValues,
                               dcCoeffOversampled, slewRateScale, kernelScratch, following);
    }
}

// Mix, tilt, DC blocker, bypass crossfade and output peak (dsp/HostRateStage.h);
// mono runs the second lane on silence through a spare state, so that
// channelStates[1] stays untouched.
void SaturationEngine::runHostRateStage (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                         int numChannels, float& outputPeak) noexcept
{
    const bool stereo = numChannels > 1;

    if (! stereo)
        hostSpareState = ChannelState();

    float* const wet[2] = { buffer.getWritePointer (0, startSample),
                            stereo ? buffer.getWritePointer (1, startSample) : hostDiscard.data() };
    const float* const dry[2] = { dryBuffer.getReadPointer (0),
                                  stereo ? dryBuffer.getReadPointer (1) : hostSilence.data() };

    HostRateStage::process (channelStates[0], stereo ? channelStates[1] : hostSpareState, wet, dry,
                            outputGainBuffer.data(), numSamples, dcCoeffOutput,
                            { effectGain, effectGainTarget, effectGainCoeff },
                            { switchFade, switchFadeTarget, switchFadeStep }, mixSmoothed, hostScratch, outputPeak);
}

void SaturationEngine::configureFilters() noexcept
{
    for (auto& s : channelStates)
        ModelFilterDesigns::designFixedFilters (s, oversampledRate);
}

void SaturationEngine::updateDynamicFilters (float normalisedDrive) noexcept
{
    if (std::fabs (normalisedDrive - lastDynamicDrive) < 0.001f)
        return;

    lastDynamicDrive = normalisedDrive;
    const double fs = oversampledRate;
    const int length = FilterDesigns::rampLengthFor (fs);
    const auto lowPassDesign = TapeModel::lowPassFor (normalisedDrive, fs);
    const auto dipDesign = TubeModel::lowDipFor (normalisedDrive, fs);

    for (auto& s : channelStates)
    {
        s.tapeLowPass.rampTo (lowPassDesign, length);
        s.tubeLowDip.rampTo (dipDesign, length);
    }
}

void SaturationEngine::updateTilt (float tone) noexcept
{
    if (std::fabs (tone - lastTone) < 0.0001f)
        return;

    lastTone = tone;
    const double fs = currentSampleRate;
    const int length = FilterDesigns::rampLengthFor (fs);
    const auto lowDesign = FilterDesigns::tiltLowShelf (tone, fs);
    const auto highDesign = FilterDesigns::tiltHighShelf (tone, fs);

    for (auto& s : channelStates)
    {
        s.tiltLow.rampTo (lowDesign, length);
        s.tiltHigh.rampTo (highDesign, length);
    }
}
