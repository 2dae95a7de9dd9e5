/*
 * Plain 2x up and down stages built on one routine, a chain of first-order allpass sections run
 * for a single lane. Going up, both branches filter the same input and their outputs interleave;
 * going down, they take alternate inputs and are averaged. Filter state stays in the caller's
 * structs, so a channel's blocks must arrive in order.
 */
#include "dsp/oversampling/HalfBandKernels.h"

// The framework's loops, channel after channel, sample after sample.
namespace HalfBandKernels
{
namespace
{
int sectionsOf (const AllpassLanes& lanes, int lane) noexcept
{
    // Odd lanes are the delayed branches. With 3 direct and 2 delayed sections they stop after 2:
    // a section run at alpha 0 would still delay the signal by one step.
    const bool delayedLane = (lane & 1) != 0;
    return lanes.numSections - (delayedLane && lanes.delayedBranchShorter ? 1 : 0);
}

float cascade (AllpassLanes& lanes, int lane, float input) noexcept
{
    const int sections = sectionsOf (lanes, lane);

    for (int k = 0; k < sections; ++k)
    {
        const float alpha = lanes.alpha[k][lane];
        const float output = alpha * input + lanes.state[k][lane];
        // From zero state with alpha 0.5, input 1 gives output 0.5 and state 0.75; a following
        // input of 0 then outputs 0.75.
        lanes.state[k][lane] = input - alpha * output;
        input = output;
    }

    return input;
}

void upScalar (AllpassLanes& lanes, const float* in0, const float* in1, float* out0, float* out1,
               int numFrames) noexcept
{
    const float* inputs[2] = { in0, in1 };
    float* outputs[2] = { out0, out1 };

    for (int c = 0; c < 2 && inputs[c] != nullptr; ++c)
    {
        for (int i = 0; i < numFrames; ++i)
        {
            outputs[c][2 * i] = cascade (lanes, 2 * c, inputs[c][i]);
            // Reads the input again after the first write, so out must not overlap in.
            outputs[c][2 * i + 1] = cascade (lanes, 2 * c + 1, inputs[c][i]);
        }
    }
}

void downScalar (AllpassLanes& lanes, DownMemory& memory, FractionalDelay* delay, const float* in0, const float* in1,
                 float* out0, float* out1, int numFrames) noexcept
{
    const float* inputs[2] = { in0, in1 };
    float* outputs[2] = { out0, out1 };

    for (int c = 0; c < 2 && inputs[c] != nullptr; ++c)
    {
        float delayed = memory.delayedOutput[c];

        for (int i = 0; i < numFrames; ++i)
        {
            const float directOut = cascade (lanes, 2 * c, inputs[c][2 * i]);
            // Pairs even input 2i with the branch result of odd input 2i - 1, which at i = 0 comes
            // from memory.
            outputs[c][i] = (delayed + directOut) * 0.5f;
            delayed = cascade (lanes, 2 * c + 1, inputs[c][2 * i + 1]);
        }

        memory.delayedOutput[c] = delayed;

        if (delay != nullptr)
        {
            for (int i = 0; i < numFrames; ++i)
            {
                const float x = outputs[c][i];
                const float y = delay->lastInput[c] + delay->alpha * (x - delay->lastOutput[c]);
                delay->lastInput[c] = x;
                delay->lastOutput[c] = y;
                outputs[c][i] = y;
            }
        }
    }
}

void upPairScalar (AllpassLanes& inner, AllpassLanes& outer, const float* in, float* middle, float* out,
                   int numFrames) noexcept
{
    upScalar (inner, in, nullptr, middle, nullptr, numFrames);
    // The inner stage has doubled the sample count, so the outer takes 2 * numFrames.
    upScalar (outer, middle, nullptr, out, nullptr, 2 * numFrames);
}

void downPairScalar (AllpassLanes& outer, DownMemory& outerMemory, AllpassLanes& inner, DownMemory& innerMemory,
                     FractionalDelay* delay, const float* in, float* middle, float* out, int numFrames) noexcept
{
    downScalar (outer, outerMemory, nullptr, in, nullptr, middle, nullptr, 2 * numFrames);
    downScalar (inner, innerMemory, delay, middle, nullptr, out, nullptr, numFrames);
}
} // namespace

const Table scalar { upScalar, downScalar };
const MonoPairTable monoPairScalar { upPairScalar, downPairScalar };
} // namespace HalfBandKernels
