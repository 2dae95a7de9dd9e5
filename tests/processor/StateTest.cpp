// Saving and restoring the processor's state. The cases a host can bring about are in
// instance/InstanceStateTests.h, run here and through hosting; the rest run here only.

#include <gtest/gtest.h>

#include <string>

#include "InProcessInstance.h"
#include "ProcessorTestSupport.h"
#include "instance/InstanceStateTests.h"
#include "support/ReportedLatency.h"
#include "support/SignalGenerator.h"

using namespace emberline::test;

namespace
{
juce::MemoryBlock saveState (SaturatorProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restoreState (SaturatorProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// A state that differs from a new instance in every value.
void setDistinctState (SaturatorProcessor& p)
{
    for (const auto& [id, value] : instancestate::distinctValues)
        setPlain (p, id, value);

    p.presetManager.setPresetName (instancestate::distinctName);
}
} // namespace

TEST (State, OwnBlobWithAControlCharacterInThePresetNameRestores)
{
    // A preset file may be named so; the framework writes the character as "&#1;".
    SaturatorProcessor source;
    setDistinctState (source);
    source.presetManager.setPresetName (juce::String ("Bell") + juce::String::charToString (1) + "Tone");

    SaturatorProcessor target;
    restoreState (target, saveState (source));

    for (const auto* id : kParameterIds)
        EXPECT_EQ (raw (target, id), raw (source, id)) << id;

    EXPECT_EQ (target.presetManager.currentPresetName(),
               juce::String (juce::CharPointer_UTF8 ("Bell\xef\xbf\xbdTone")));
}

TEST (State, MissingPresetNameRemovesTheProperty)
{
    SaturatorProcessor source;
    setDistinctState (source);
    auto xml = xmlOf (saveState (source));
    ASSERT_NE (xml, nullptr);
    xml->removeAttribute ("presetName");

    SaturatorProcessor target;
    restoreState (target, stateOf (*xml));

    EXPECT_FALSE (target.presetManager.hasPresetName());
    EXPECT_EQ (target.presetManager.currentPresetName(), "Init");
    EXPECT_FLOAT_EQ (raw (target, "mix"), raw (source, "mix"));
}

// A restored oversampling choice switches exactly as the same choice set by the
// host at that moment (fade out, switch, fade in; the timing is the switch tests'),
// and the host hears of the new latency once, when it differs.
TEST (State, RestoredOversamplingSwitchesAfterTheFadeAndTellsTheHost)
{
    constexpr double rate = 48000.0;
    constexpr int block = 32;

    for (const int target : { 2, 0 })
    {
        SCOPED_TRACE (target);
        SaturatorProcessor p, set;
        p.prepareToPlay (rate, block);
        set.prepareToPlay (rate, block);
        const int latencyBefore = p.getLatencySamples();

        juce::AudioBuffer<float> input (2, 40 * block);
        fillWithSine (input);
        auto restoredOutput = input, setOutput = input;
        juce::MidiBuffer midi;
        auto run = [&] (SaturatorProcessor& instance, juce::AudioBuffer<float>& audio, int from, int to) {
            for (int start = from; start < to; start += block)
            {
                juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, block);
                instance.processBlock (view, midi);
            }
        };

        run (p, restoredOutput, 0, 10 * block);
        run (set, setOutput, 0, 10 * block);

        SaturatorProcessor source;
        setPlain (source, "oversampling", (float) target);
        HostRecorder host (p);
        restoreState (p, saveState (source));
        ASSERT_FLOAT_EQ (raw (p, "oversampling"), (float) target);
        setPlain (set, "oversampling", (float) target);

        run (p, restoredOutput, 10 * block, input.getNumSamples());
        run (set, setOutput, 10 * block, input.getNumSamples());
        EXPECT_TRUE (bitIdentical (restoredOutput, setOutput));

        deliverMessages();

        const int latencyAfter = reportedLatencyAt (target);
        EXPECT_EQ (p.getLatencySamples(), latencyAfter);

        if (latencyAfter != latencyBefore)
            EXPECT_EQ (host.latencyReports, std::vector<int> { latencyAfter });
        else
            EXPECT_TRUE (host.latencyReports.empty());
    }
}

INSTANTIATE_TEST_SUITE_P (InProcess, InstanceState, ::testing::Values (inProcessInstance), instanceKindName);
