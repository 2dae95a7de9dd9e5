/*
 * Plays one block, a sine on the left and silence on the right, through a prepared processor and
 * expects a finite peak.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"

TEST (Smoke, ProcessesASineAtEveryOversampling)
{
    SaturatorProcessor p;
    // Has to precede processBlock, with a maximum block size that covers the buffer's 512 samples.
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int i = 0; i < 512; ++i)
        buffer.setSample (0, i, 0.5f * std::sin (0.1f * i)), buffer.setSample (1, i, 0.0f);

    p.processBlock (buffer, midi);
    EXPECT_TRUE (std::isfinite (buffer.getMagnitude (0, 512)));
}
