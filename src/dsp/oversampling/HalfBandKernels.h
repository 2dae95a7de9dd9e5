#pragma once

#include "dsp/oversampling/HalfBandDesign.h"

// The 2x stages of the half-band oversampler over a block. Each allpass section
// keeps four lanes: [left direct, left delayed, right direct, right delayed].
// Both forms compute the framework's float operations in its order, lane by lane.
namespace HalfBandKernels
{
inline constexpr int kLanes = 4;

// A branch with fewer sections than the other leaves its lane of the extra
// section unused.
struct AllpassLanes
{
    int numSections = 0;
    alignas (16) float alpha[HalfBandDesign::kMaxSectionsPerBranch][kLanes] {};
    alignas (16) float state[HalfBandDesign::kMaxSectionsPerBranch][kLanes] {};
    bool delayedBranchShorter = false;

    void setCoefficients (const HalfBandDesign::Cascade& cascade) noexcept;
    void clearState() noexcept;

    // The framework's guard against denormals after each block: any state within
    // 1e-8 of zero (or NaN) becomes zero, in every channel.
    void snapToZero() noexcept;
};

// Per channel, what the down stage carries from block to block.
struct DownMemory
{
    float delayedOutput[2] {};
};

// The first-order Thiran delay behind the last down stage, per channel.
struct FractionalDelay
{
    float alpha = 0.0f;
    float lastInput[2] {};
    float lastOutput[2] {};
};

// Mono when in1 and out1 are null: the right lanes keep their state.
// up: numFrames input samples per channel give 2 x numFrames outputs.
// down: 2 x numFrames input samples per channel give numFrames outputs, then
// through delay if given.
struct Table
{
    void (*up) (AllpassLanes&, const float* in0, const float* in1, float* out0, float* out1, int numFrames) noexcept;
    void (*down) (AllpassLanes&, DownMemory&, FractionalDelay*, const float* in0, const float* in1, float* out0,
                  float* out1, int numFrames) noexcept;
};

// Mono, two consecutive stages: inner runs at half outer's rate. middle holds
// what passes between them (2 x numFrames samples), as the stage-wise form
// leaves it in the inner stage's buffer.
// up: numFrames input samples give 4 x numFrames outputs.
// down: 4 x numFrames input samples give numFrames outputs, then through delay if given.
struct MonoPairTable
{
    void (*up) (AllpassLanes& inner, AllpassLanes& outer, const float* in, float* middle, float* out,
                int numFrames) noexcept;
    void (*down) (AllpassLanes& outer, DownMemory& outerMemory, AllpassLanes& inner, DownMemory& innerMemory,
                  FractionalDelay*, const float* in, float* middle, float* out, int numFrames) noexcept;
};

// The plain per-channel, per-sample form: the reference the fast one is checked against.
extern const Table scalar;
extern const MonoPairTable monoPairScalar; // one stage after the other

// Four lanes in one SSE2 register, states in registers for the whole block.
extern const Table sse2;

// One channel leaves half of each register idle: both stages' branches share
// one, the outer stage a few frames behind the inner.
extern const MonoPairTable monoPairSse2;
} // namespace HalfBandKernels
