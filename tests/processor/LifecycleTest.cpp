/*
 * Checks what a host meets around playback: identity, programs, bus layouts, starting values,
 * bypass, the preset folder, and blocks processed before preparation or after release. Each test
 * builds its own processor. The folder tests create their ScopedConfigHome first, because the
 * processor makes its preset folder during construction.
 */
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"

using namespace emberline::test;

namespace
{
using Set = juce::AudioChannelSet;

// One input and output pairing with the answer the processor must give; the text only labels a
// failure.
struct LayoutCase
{
    const char* what;
    Set input;
    Set output;
    bool accepted;
};

// Builds a layout with exactly one bus per direction, like the processor's own. A disabled set
// still fills its slot, so the number of buses stays the same.
juce::AudioProcessor::BusesLayout makeLayout (const Set& input, const Set& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}
} // namespace

TEST (Lifecycle, IdentityAndHostFacingAnswers)
{
    SaturatorProcessor p;

    EXPECT_EQ (p.getName(), "Emberline");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}

TEST (Lifecycle, OneNamedProgramThatSelectsNothing)
{
    SaturatorProcessor p;
    // Drive and name are moved off their starting values, so a program change that applied or
    // reset anything would show at the end.
    setPlain (p, "drive", 12.3f);
    p.presetManager.setPresetName ("Mine");

    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // VST 3 conformance checks reject a program list whose program has no name.
    EXPECT_EQ (p.getProgramName (0), "Default");

    // Covers the one valid number as well as numbers past the end and below zero; none may have an
    // effect.
    for (int program : { 0, 1, 5, -1 })
        p.setCurrentProgram (program);

    p.changeProgramName (0, "Renamed");

    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_FLOAT_EQ (raw (p, "drive"), 12.3f);
    EXPECT_EQ (p.presetManager.currentPresetName(), "Mine");
}

TEST (Lifecycle, BusLayouts)
{
    // Just two rows are accepted: mono or stereo, with the same set on both sides. The rest cover
    // mismatches, disabled buses and matching sets with more than two channels.
    const LayoutCase cases[] = {
        { "mono to mono", Set::mono(), Set::mono(), true },
        { "stereo to stereo", Set::stereo(), Set::stereo(), true },
        { "mono to stereo", Set::mono(), Set::stereo(), false },
        { "stereo to mono", Set::stereo(), Set::mono(), false },
        { "disabled output", Set::stereo(), Set::disabled(), false },
        { "disabled input, mono output", Set::disabled(), Set::mono(), false },
        { "disabled input, stereo output", Set::disabled(), Set::stereo(), false },
        { "both disabled", Set::disabled(), Set::disabled(), false },
        { "LCR", Set::createLCR(), Set::createLCR(), false },
        { "quadraphonic", Set::quadraphonic(), Set::quadraphonic(), false },
        { "5.1", Set::create5point1(), Set::create5point1(), false },
        { "three discrete channels", Set::discreteChannels (3), Set::discreteChannels (3), false },
    };

    SaturatorProcessor p;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (p.checkBusesLayoutSupported (makeLayout (c.input, c.output)), c.accepted);
    }
}

TEST (Lifecycle, HostCanSwitchToMonoAndBack)
{
    SaturatorProcessor p;

    ASSERT_TRUE (p.setBusesLayout (makeLayout (Set::mono(), Set::mono())));
    EXPECT_EQ (p.getTotalNumOutputChannels(), 1);
    // A refused request must leave the current layout in force, so the count stays at one channel
    // and does not return to stereo.
    EXPECT_FALSE (p.setBusesLayout (makeLayout (Set::mono(), Set::stereo())));
    EXPECT_EQ (p.getTotalNumOutputChannels(), 1);
    ASSERT_TRUE (p.setBusesLayout (makeLayout (Set::stereo(), Set::stereo())));
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}

TEST (Lifecycle, NewInstanceStartsFromInitClean)
{
    SaturatorProcessor p;

    // These are the values after the constructor has applied the first preset: drive and tubeHarm
    // are 0 here, while their parameter defaults are 8 and 1. Presets carry neither bypass nor
    // oversampling, so those two sit at their defaults, where 1 means 4x.
    const std::pair<const char*, float> expected[] = {
        { "bypass", 0.0f }, { "type", 0.0f }, { "drive", 0.0f },        { "tone", 0.0f },
        { "output", 0.0f }, { "mix", 1.0f },  { "oversampling", 1.0f }, { "tubeHarm", 0.0f },
    };

    for (const auto& [id, value] : expected)
    {
        SCOPED_TRACE (id);
        EXPECT_FLOAT_EQ (raw (p, id), value);
    }

    EXPECT_EQ (p.apvts.state.getType().toString(), "PARAMS");
    EXPECT_EQ (p.presetManager.currentPresetName(), "Init (Clean)");
    // Nothing is prepared yet, so there is no latency to report although oversampling is already
    // at 4x.
    EXPECT_EQ (p.getLatencySamples(), 0);
}

TEST (Lifecycle, HostBypassIsTheBypassParameter)
{
    SaturatorProcessor p;
    auto* hostBypass = p.getBypassParameter();

    ASSERT_NE (hostBypass, nullptr);
    // The host must get the very same object, not a copy kept in step. The writes below then go in
    // through one pointer and are read back by the other route, in both directions.
    EXPECT_EQ (hostBypass, p.apvts.getParameter ("bypass"));

    hostBypass->setValueNotifyingHost (1.0f);
    EXPECT_FLOAT_EQ (raw (p, "bypass"), 1.0f);

    p.apvts.getParameter ("bypass")->setValueNotifyingHost (0.0f);
    EXPECT_FLOAT_EQ (hostBypass->getValue(), 0.0f);
}

TEST (Lifecycle, CreatesTheUserPresetFolder)
{
    const ScopedConfigHome home;
    ASSERT_FALSE (home.presetFolder().exists());

    SaturatorProcessor p;

    EXPECT_EQ (p.presetManager.presetDirectory, home.presetFolder());
    EXPECT_TRUE (home.presetFolder().isDirectory());
}

TEST (Lifecycle, ConstructionSurvivesAnUncreatableFolder)
{
    const ScopedConfigHome home;
    // A regular file where a parent folder has to go.
    ASSERT_TRUE (home.root.getChildFile ("Halvex").replaceWithText ("not a folder"));

    // The folder cannot be made now, yet the constructor has to finish and still apply the first
    // preset, which the name and the mix value show.
    SaturatorProcessor p;

    EXPECT_FALSE (home.presetFolder().isDirectory());
    EXPECT_EQ (p.presetManager.currentPresetName(), "Init (Clean)");
    EXPECT_FLOAT_EQ (raw (p, "mix"), 1.0f);
}

TEST (Lifecycle, BlockBeforePreparationComesBackUnchanged)
{
    SaturatorProcessor p;
    juce::AudioBuffer<float> buffer (2, 300);
    fillWithSine (buffer);
    const juce::AudioBuffer<float> original (buffer);
    juce::MidiBuffer midi;

    p.processBlock (buffer, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i)) << "channel " << c << " sample " << i;

    // The input was a sine, so meters still at zero show that the block was passed through without
    // being measured.
    EXPECT_EQ (p.meterPeakIn.load(), 0.0f);
    EXPECT_EQ (p.meterPeakOut.load(), 0.0f);
}

TEST (Lifecycle, ReleaseKeepsThePreparation)
{
    SaturatorProcessor p;
    setPlain (p, "oversampling", 2.0f);
    p.prepareToPlay (48000.0, 128);
    const int latency = p.getLatencySamples();

    // There is no second prepareToPlay after this, so the block below relies on what the first one
    // set up.
    p.releaseResources();

    EXPECT_EQ (p.getLatencySamples(), latency);
    juce::AudioBuffer<float> buffer (2, 128);
    fillWithSine (buffer);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    // An unprepared processor leaves this meter at zero, so a positive peak shows that the block
    // took the prepared path.
    EXPECT_GT (p.meterPeakIn.load(), 0.0f);
}
