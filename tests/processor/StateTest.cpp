// Saving and restoring the processor's state. The cases a host can bring about are in
// instance/InstanceStateTests.h, run here and through hosting; the rest run here only.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "InProcessInstance.h"
#include "ProcessorTestSupport.h"
#include "instance/InstanceStateTests.h"
#include "support/ReportedLatency.h"
#include "support/SignalGenerator.h"
#include "support/StateBlob.h"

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

juce::XmlElement* paramChild (juce::XmlElement& root, const juce::String& id)
{
    return root.getChildByAttribute ("id", id);
}

// A state that differs from a new instance in every value.
void setDistinctState (SaturatorProcessor& p)
{
    for (const auto& [id, value] : instancestate::distinctValues)
        setPlain (p, id, value);

    p.presetManager.setPresetName (instancestate::distinctName);
}

juce::File fixture (const char* name)
{
    return juce::File (EMBERLINE_SOURCE_DIR).getChildFile ("tests/processor/fixtures").getChildFile (name);
}
} // namespace

TEST (State, SavingReadsTheLiveParameters)
{
    SaturatorProcessor p;
    // No timer has run yet to copy this into the tree.
    setPlain (p, "drive", 21.5f);

    const auto xml = xmlOf (saveState (p));

    ASSERT_NE (xml, nullptr);
    EXPECT_DOUBLE_EQ (paramChild (*xml, "drive")->getDoubleAttribute ("value"), 21.5);
}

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

TEST (State, MissingParameterLoadsAtItsDefault)
{
    SaturatorProcessor source;
    setDistinctState (source);
    auto xml = xmlOf (saveState (source));
    ASSERT_NE (xml, nullptr);
    // As saved by a build without "tubeHarm".
    xml->removeChildElement (paramChild (*xml, "tubeHarm"), true);

    SaturatorProcessor target;
    ASSERT_FLOAT_EQ (raw (target, "tubeHarm"), 0.0f);
    restoreState (target, stateOf (*xml));

    EXPECT_FLOAT_EQ (raw (target, "tubeHarm"), 1.0f);
    EXPECT_FLOAT_EQ (raw (target, "drive"), raw (source, "drive"));
    EXPECT_EQ (target.presetManager.currentPresetName(), source.presetManager.currentPresetName());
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

TEST (State, OutOfRangeValuesAreLimited)
{
    const std::tuple<const char*, const char*, float> cases[] = {
        { "drive", "99", 30.0f },       { "drive", "-5", 0.0f },      { "tone", "-9", -1.0f },
        { "output", "40", 12.0f },      { "output", "-1e9", -12.0f }, { "mix", "2", 1.0f },
        { "type", "7", 3.0f },          { "type", "-1", 0.0f },       { "oversampling", "5", 2.0f },
        { "oversampling", "-3", 0.0f }, { "bypass", "5", 1.0f },      { "tubeHarm", "1.5", 1.0f },
    };

    for (const auto& [id, text, expected] : cases)
    {
        SCOPED_TRACE (juce::String (id) + "=" + text);
        SaturatorProcessor p;
        auto xml = xmlOf (saveState (p));
        paramChild (*xml, id)->setAttribute ("value", text);

        restoreState (p, stateOf (*xml));

        EXPECT_FLOAT_EQ (raw (p, id), expected);
    }
}

TEST (State, ExponentsTooLongForTheFrameworkReadAsWhatTheyMean)
{
    // The framework's reader overflowed on these: 1e4294967297 read as 10, -1e4294967306 as 0.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        { "drive", "1e4294967297", "1e999" },
        { "output", "-1e4294967306", "-1e999" },
        { "tone", "5e-4294967297", "0" },
    };

    for (const auto& [id, text, meaning] : cases)
    {
        SCOPED_TRACE (juce::String (id) + "=" + text);
        SaturatorProcessor overlong, plain;
        setPlain (overlong, id, 0.5f);
        setPlain (plain, id, 0.5f);
        auto xml = xmlOf (saveState (overlong));
        paramChild (*xml, id)->setAttribute ("value", text);
        restoreState (overlong, stateOf (*xml));
        paramChild (*xml, id)->setAttribute ("value", meaning);
        restoreState (plain, stateOf (*xml));

        EXPECT_EQ (raw (overlong, id), raw (plain, id));
        EXPECT_NE (raw (overlong, id), 0.5f);
    }
}

TEST (State, CommittedBlobRestoresExactly)
{
    juce::MemoryBlock blob;
    ASSERT_TRUE (fixture ("state-1.3.0.bin").loadFileAsData (blob)) << "fixture missing";
    const auto text = std::string (static_cast<const char*> (blob.getData()) + 8, blob.getSize() - 9);

    // The committed text, and the same with what older or foreign writers may leave out.
    auto without = [&text] (const std::string& piece) {
        auto cut = text;
        const auto at = cut.find (piece);
        jassert (at != std::string::npos);
        cut.erase (at, piece.size());
        return framedStateText (cut);
    };

    // The floats the text names, to the last bit.
    const std::map<std::string, float> saved = {
        { "bypass", 1.0f },
        { "type", 2.0f },
        { "drive", (float) 17.30000114440918 },
        { "tone", (float) -0.4200000166893005 },
        { "output", -7.5f },
        { "mix", (float) 0.3700000047683716 },
        { "oversampling", 0.0f },
        { "tubeHarm", (float) 0.6299999952316284 },
    };
    const auto name = juce::String (juce::CharPointer_UTF8 ("Nacht W\xc3\xa4rme"));

    const struct
    {
        const char* what;
        juce::MemoryBlock blob;
        float tubeHarm;
        bool hasPresetName;
    } cases[] = {
        { "as committed", blob, saved.at ("tubeHarm"), true },
        { "without tubeHarm, as from a build that lacked it",
          without ("<PARAM id=\"tubeHarm\" value=\"0.6299999952316284\"/>"), 1.0f, true },
        { "without presetName", without (" presetName=\"Nacht W&#228;rme\""), saved.at ("tubeHarm"), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SaturatorProcessor p;
        restoreState (p, c.blob);

        for (const auto& [id, value] : saved)
            EXPECT_EQ (raw (p, id.c_str()), id == "tubeHarm" ? c.tubeHarm : value) << id;

        EXPECT_EQ (p.presetManager.hasPresetName(), c.hasPresetName);

        EXPECT_EQ (p.presetManager.currentPresetName(), c.hasPresetName ? name : "Init");
    }

    // Restored and saved again, the blob comes back byte for byte, into an instance set otherwise too.
    SaturatorProcessor restored;
    setDistinctState (restored);
    setPlain (restored, "drive", 3.0f);
    restoreState (restored, blob);
    EXPECT_EQ (saveState (restored), blob);

    // The same state saved today is byte for byte what sessions already hold.
    SaturatorProcessor fresh;
    setDistinctState (fresh);
    EXPECT_EQ (saveState (fresh), blob);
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
