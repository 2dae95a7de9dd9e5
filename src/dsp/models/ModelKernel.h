#pragma once

struct ChannelState;

// What a model's kernels give the engine's kernel table (dsp/ModelKernels.h):
// each model's folder declares its factory for an instruction set beside its
// *Kernels.cpp, and the model table (dsp/models/Models.h) lists it.
namespace ModelKernels
{
struct Run;

// What the engine runs for one model on one instruction set.
struct ModelKernel
{
    void (*run) (const Run&) noexcept;

    // Base-rate samples per call (at most kMaxBaseSamples).
    int runLength;

    // Whether a call for these states takes the next run's filters ahead of
    // the curve alongside its own work; null: never.
    bool (*overlapsNextRun) (const ChannelState& left, const ChannelState& right) noexcept;

    // Oversampled frames per call at most, whatever the factor; 0: runLength alone.
    int longestRunFrames = 0;
};
} // namespace ModelKernels
