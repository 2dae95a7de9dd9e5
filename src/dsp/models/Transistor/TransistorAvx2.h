#pragma once

// Transistor's mono kernel on the AVX2 table (TransistorAvx2.cpp, built for
// AVX2): call it only through the AVX2 kernel table.
namespace TransistorModel::Avx2
{
// One run of the one channel, in place or not, with the tail's DC blocker state
// and the base-rate values (frame i using entry i >> shift).
struct MonoRun
{
    const float* in;
    float* out;
    int numFrames;
    int shift;
    const float* driveGain;
    const float* normalisedDrive;
    const float* compensation;
    const float* outputGain;
    double* dcX1;
    double* dcY1;
    double dcCoeff;
    float clipKnee, clipRange;
};

// Curve, crossover dip, DC blocker, output gain and safety clipper: the same
// float and double operations as the two-lane kernel, eight frames a register
// apart from the DC blocker, which takes one frame after the other.
void monoRun (const MonoRun& r) noexcept;
} // namespace TransistorModel::Avx2
