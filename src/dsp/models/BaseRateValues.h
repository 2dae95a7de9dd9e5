#pragma once

// What the model step holds for the oversampled samples of each base-rate
// sample of a run, computed from the smoothed parameters.
inline constexpr int kMaxBaseSamples = 64;

struct BaseRateValues
{
    // One spare entry so that two base-rate samples can always be read as a pair.
    alignas (16) float driveGain[kMaxBaseSamples + 1] {};       // U = 10^(drive / 20)
    alignas (16) float normalisedDrive[kMaxBaseSamples + 1] {}; // d = drive / 30, 0..1
    alignas (16) float tubeHarmonics[kMaxBaseSamples + 1] {};   // h, 0..1 (Tube only)
    alignas (16) float compensation[kMaxBaseSamples + 1] {};    // W, from the curve tables
    alignas (16) float outputGain[kMaxBaseSamples + 1] {};      // g, linear
};
