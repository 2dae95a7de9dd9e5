#include "dsp/stages/ModelStage.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "dsp/CurveTables.h"
#include "dsp/Drive.h"
#include "dsp/FilterDesigns.h"
#include "dsp/ModelFilterDesigns.h"
#include "dsp/models/ModelTail.h"
#include "dsp/models/Transformer/Transformer.h"

namespace
{
// Oversampled frames of the shortest run a short chunk is cut into.
constexpr int kShortestRunFrames = 32;

// Whether entry 0 of each row still holds the bits it had.
template <size_t N>
bool sameFirstEntries (const float (&previous)[N], float* const (&rows)[N]) noexcept
{
    for (size_t k = 0; k < N; ++k)
        if (std::memcmp (&previous[k], rows[k], sizeof (float)) != 0)
            return false;

    return true;
}
} // namespace

void ModelStage::prepare (double sampleRate, int maxBlockSize, InstructionSet set)
{
    kernels = &ModelKernels::tableFor (set);
    outputGainBuffer.assign ((size_t) maxBlockSize, 1.0f);
    steadyValues = steadyGains = 0;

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
    steadyChunk = steady;

    if (steady)
    {
        float* const rows[] = { kernelValues.driveGain, kernelValues.normalisedDrive, kernelValues.tubeHarmonics,
                                kernelValues.compensation, kernelValues.outputGain };
        const SteadyKey key { indexOf (model), driveSmoothed.getTargetValue(), tubeHarmSmoothed.getTargetValue(),
                              outputGainSmoothed.getTargetValue() };

        // Entry 0 of the rows already holds the values of a steady chunk with the same
        // model and values; otherwise it is taken again.
        if (steadyValues == 0 || std::memcmp (&key, &steadyKey, sizeof (key)) != 0)
        {
            float previous[std::size (rows)];

            for (size_t k = 0; k < std::size (rows); ++k)
                previous[k] = rows[k][0];

            takeBaseRateValues (0);
            steadyKey = key;

            // Entries that already hold these values, from an earlier steady chunk, stay;
            // new values are only in entry 0 of the rows, and in none of the gains.
            if (! sameFirstEntries (previous, rows))
            {
                steadyValues = 1;
                steadyGains = 0;
            }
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
    const auto& kernel = (*kernels)[model];
    const int longestRun = kernel.longestRunFrames > 0
                               ? juce::jmin (kernel.runLength, juce::jmax (1, kernel.longestRunFrames / factor))
                               : kernel.runLength;
    const int runSamples = kernel.overlapsNextRun != nullptr
                               ? juce::jmin (longestRun, juce::jmax (kShortestRunFrames / factor, (numSamples + 3) / 4))
                               : longestRun;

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
