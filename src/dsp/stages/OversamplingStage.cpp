/*
 * Builds and primes the oversamplers, then puts one in force by pointer: select() has to follow
 * each prepare() before up() or down() may run.
 */
#include "dsp/stages/OversamplingStage.h"

void OversamplingStage::prepare (int maxBlockSize)
{
    for (int stages = 1; stages <= kNumChoices; ++stages)
    {
        auto oversampler = std::make_unique<Oversampler> (2, (size_t) stages);
        oversampler->initProcessing ((size_t) maxBlockSize);
        oversampler->reset();
        latency[stages - 1] = juce::roundToInt (oversampler->getLatencyInSamples());
        oversamplers[(size_t) stages - 1] = std::move (oversampler);
    }

    // The loop has just destroyed whatever this pointed to, so isPrepared() stays false until
    // select().
    current = nullptr;
}

void OversamplingStage::reset() noexcept
{
    for (auto& oversampler : oversamplers)
        if (oversampler != nullptr)
            oversampler->reset();
}

void OversamplingStage::select (int choice) noexcept
{
    index = choice;
    current = oversamplers[(size_t) choice].get();
    current->reset();
}
