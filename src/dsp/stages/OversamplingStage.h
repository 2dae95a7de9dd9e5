#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

#include "dsp/oversampling/HalfBandOversampler.h"

// Up to the oversampled rate and back: all three factors built at preparation,
// so a switch only selects one and clears its memory.
class OversamplingStage
{
public:
    // The framework's half-band IIR oversampler, sample for sample, at a fraction of its cost.
    using Oversampler = HalfBandOversampler;

    static constexpr int kNumChoices = 3; // 2x, 4x, 8x

    void prepare (int maxBlockSize);
    void reset() noexcept;

    // Makes choice index (0..2) the one in force, with its memory cleared.
    void select (int index) noexcept;

    bool isPrepared() const noexcept { return current != nullptr; }
    int getIndex() const noexcept { return index; }
    int getFactor() const noexcept { return 1 << (index + 1); }

    // In host samples: of the choice in force, or of any choice.
    int getLatency() const noexcept { return latency[index]; }
    int getLatency (int choice) const noexcept { return latency[choice]; }

    juce::dsp::AudioBlock<float> up (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        return current->processSamplesUp (block);
    }

    void down (juce::dsp::AudioBlock<float>& block) noexcept { current->processSamplesDown (block); }

private:
    std::array<std::unique_ptr<Oversampler>, kNumChoices> oversamplers;
    int latency[kNumChoices] = { 0, 0, 0 };
    Oversampler* current = nullptr;
    int index = 1;
};
