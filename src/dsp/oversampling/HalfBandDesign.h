#pragma once

#include <array>
#include <cstddef>

// Coefficients and latency of the half-band polyphase IIR oversampler at maximum
// quality with integer latency: the framework's designs, stage by stage, and its
// latency figure computed the way it computes it, so the two never drift apart.
namespace HalfBandDesign
{
inline constexpr int kMaxStages = 3;
inline constexpr int kMaxSectionsPerBranch = 4;

// One cascade of first-order allpass sections (in z^-2) per polyphase branch.
struct Cascade
{
    int directSections = 0;
    int delayedSections = 0;
    std::array<float, kMaxSectionsPerBranch> direct {};
    std::array<float, kMaxSectionsPerBranch> delayed {};
};

struct Stage
{
    Cascade up, down;
};

struct Oversampler
{
    int numStages = 0;
    std::array<Stage, kMaxStages> stages {};

    // What getLatencyInSamples reports: the filters' latency plus the fractional
    // delay that rounds it up to a whole number of samples.
    float latency = 0.0f;

    // The filters' own latency: what the framework reports until it is prepared.
    float filterLatency = 0.0f;

    // The first-order Thiran fractional delay after the last down stage; off when
    // the filters' latency is already a whole number.
    bool fractionalDelayActive = false;
    float fractionalDelayAlpha = 0.0f;
};

// numStages 1, 2 or 3 (2x, 4x, 8x). Not real-time: allocates while designing.
Oversampler design (int numStages);
} // namespace HalfBandDesign
