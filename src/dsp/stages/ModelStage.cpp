#include "dsp/stages/ModelStage.h"

#include <cmath>

#include "dsp/CurveTables.h"
#include "dsp/Drive.h"
#include "dsp/FilterDesigns.h"
#include "dsp/ModelFilterDesigns.h"
#include "dsp/models/ModelTail.h"
#include "dsp/models/Transformer/Transformer.h"

void ModelStage::prepare (double sampleRate, int maxBlockSize, InstructionSet set)
{
    kernels = &ModelKernels::tableFor (set);
    outputGainBuffer.assign ((size_t) maxBlockSize, 1.0f);

    const int shortRamp = (int) std::floor (0.03 * sampleRate);
    driveSmoothed.reset (shortRamp);
    outputGainSmoothed.reset (shortRamp);
    tubeHarmSmoothed.reset (shortRamp);
}

void ModelStage::setRate (ChannelState* states, double rate) noexcept
{
    oversampledRate = rate;
    dcCoeffOversampled = 1.0 - 2.0 * juce::MathConstants<double>::pi * ModelTail::kDcCutoffHz / oversampledRate;
    slewRateScale = (float) (TransformerModel::kStepLimitRate / oversampledRate);

    for (int c = 0; c < 2; ++c)
        ModelFilterDesigns::designFixedFilters (states[c], oversampledRate);
}

void ModelStage::startSteady (ChannelState* states, float driveDb, float tubeHarm, float outputGain) noexcept
{
    driveSmoothed.setCurrentAndTargetValue (driveDb);
    outputGainSmoothed.setCurrentAndTargetValue (outputGain);
    tubeHarmSmoothed.setCurrentAndTargetValue (tubeHarm);
    redesignForDrive (states);
}

void ModelStage::setTargets (float driveDb, float tubeHarm, float outputGain) noexcept
{
    driveSmoothed.setTargetValue (driveDb);
    outputGainSmoothed.setTargetValue (outputGain);
    tubeHarmSmoothed.setTargetValue (tubeHarm);
}

void ModelStage::redesignForDrive (ChannelState* states) noexcept
{
    lastDynamicDrive = -1.0f;
    updateDynamicFilters (states, normalisedDrive (driveSmoothed.getCurrentValue()));
}

void ModelStage::updateDynamicFilters (ChannelState* states, float normalisedDrive) noexcept
{
    if (std::fabs (normalisedDrive - lastDynamicDrive) < 0.001f)
        return;

    lastDynamicDrive = normalisedDrive;
    const double fs = oversampledRate;
    const int length = FilterDesigns::rampLengthFor (fs);

    for (int c = 0; c < 2; ++c)
        ModelFilterDesigns::followDrive (states[c], normalisedDrive, fs, length);
}

// The model step's values for one base-rate sample, into entry j of the run.
void ModelStage::takeBaseRateValues (int j) noexcept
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

    if (d != cachedCompDrive || h != cachedCompHarm || indexOf (model) != cachedCompType)
    {
        cachedCompDrive = d;
        cachedCompHarm = h;
        cachedCompType = indexOf (model);
        cachedComp = CurveTables::compensationGain (model, d, h);
    }

    kernelValues.driveGain[j] = cachedDriveGain;
    kernelValues.normalisedDrive[j] = d;
    kernelValues.tubeHarmonics[j] = h;
    kernelValues.compensation[j] = cachedComp;
    kernelValues.outputGain[j] = g;
}

// The model step over the oversampled chunk, a run of base-rate samples at a time.
void ModelStage::process (ChannelState* states, const juce::dsp::AudioBlock<float>& oversampled, int numSamples,
                          int numChannels, int factor) noexcept
{
    // The design of a chunk follows the drive at its start.
    updateDynamicFilters (states, normalisedDrive (driveSmoothed.getCurrentValue()));

    float* channels[2] = { oversampled.getChannelPointer (0),
                           numChannels > 1 ? oversampled.getChannelPointer (1) : nullptr };

    // Parameters at rest hold one set of values for the whole chunk.
    const bool steady = ! driveSmoothed.isSmoothing() && ! tubeHarmSmoothed.isSmoothing()
                        && ! outputGainSmoothed.isSmoothing();

    if (steady)
    {
        takeBaseRateValues (0);
        std::fill (outputGainBuffer.begin(), outputGainBuffer.begin() + numSamples, kernelValues.outputGain[0]);
        const int count = juce::jmin (kMaxBaseSamples, numSamples);

        for (auto* values : { kernelValues.driveGain, kernelValues.normalisedDrive, kernelValues.tubeHarmonics,
                              kernelValues.compensation, kernelValues.outputGain })
            std::fill (values + 1, values + count, values[0]);
    }

    const int runSamples = (*kernels)[model].runLength;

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

        ModelKernels::process (*kernels, states, numChannels, model, run, count, factor, kernelValues,
                               dcCoeffOversampled, slewRateScale, kernelScratch, following);
    }
}
