/*
 * Checks the factory preset list and what applying an entry does to a processor. Some tests walk
 * the list itself; the rest apply entries by zero-based index, or set single parameters, and read
 * the results back as plain values through raw. A table of member pointers ties float parameter
 * IDs to preset fields, so one kind of loop serves the range, readback and comparison checks.
 * Where host notifications matter, a HostRecorder is attached after any setup, so that it holds
 * only what the step under test caused.
 */
#include <gtest/gtest.h>

#include <set>

#include "ProcessorTestSupport.h"
#include "support/ReportedLatency.h"

using namespace emberline::test;

namespace
{
using Field = float FactoryPreset::*;

// The type is missing here because it is compared separately. A float field added to the preset
// needs a row too, or the loops over this table skip it.
const std::pair<const char*, Field> kPresetFields[] = {
    { "drive", &FactoryPreset::drive }, { "tone", &FactoryPreset::tone },         { "output", &FactoryPreset::output },
    { "mix", &FactoryPreset::mix },     { "tubeHarm", &FactoryPreset::tubeHarm },
};

void expectHolds (SaturatorProcessor& p, const FactoryPreset& preset)
{
    EXPECT_FLOAT_EQ (raw (p, "type"), (float) preset.type);

    // The tolerance absorbs float rounding between the normalised and plain scales. It is a
    // thousandth of the finest step, 0.01, so a value one step off still fails.
    for (const auto& [id, field] : kPresetFields)
        EXPECT_NEAR (raw (p, id), preset.*field, 1.0e-5f) << id;

    EXPECT_EQ (p.presetManager.currentPresetName(), juce::String::fromUTF8 (preset.name));
}

// Returns the one-based position of a preset, with 0 for a name that is not in the list. Callers
// subtract one to get the index that applyFactory takes.
int itemId (const char* name)
{
    const auto& presets = PresetManager::factory();

    for (size_t i = 0; i < presets.size(); ++i)
        if (juce::String::fromUTF8 (presets[i].name) == name)
            return (int) i + 1;

    return 0;
}
} // namespace

TEST (FactoryPresets, ListInvariants)
{
    const auto& presets = PresetManager::factory();
    // The out-of-range and last-item tests below write 58 out as well, so a change in the list's
    // length has to be made in all of them.
    ASSERT_EQ (presets.size(), 58u);

    SaturatorProcessor p;
    std::set<std::string> names;

    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name);
        // This check is fatal because the next line builds a std::string from the pointer, which
        // must not be null.
        ASSERT_NE (preset.name, nullptr);
        EXPECT_TRUE (names.insert (preset.name).second) << "duplicate name";
        EXPECT_GE (preset.type, 0);
        EXPECT_LE (preset.type, 3);

        for (const auto& [id, field] : kPresetFields)
        {
            const float value = preset.*field;
            const auto& range = p.apvts.getParameter (id)->getNormalisableRange();
            // Counts how many steps the value lies above the range start, which must come out
            // whole. A tone of 0.10 gives (0.10 + 1) / 0.01 = 110; a tone of 0.105 would give
            // 110.5 and fail, since the parameter would snap it to another value than the preset
            // states.
            const float steps = (value - range.start) / range.interval;

            EXPECT_GE (value, range.start) << id;
            EXPECT_LE (value, range.end) << id;
            EXPECT_NEAR (steps, std::round (steps), 1.0e-3f) << id << " is off the step grid";
        }

        if (preset.type != 0)
            EXPECT_EQ (preset.tubeHarm, 1.0f) << "only Tube presets use the HARM knob";
    }

    // Each call must return the same object, so that references taken from an earlier call still
    // refer to the list in use.
    EXPECT_EQ (&PresetManager::factory(), &presets);
}

TEST (FactoryPresets, EveryEntryAppliesExactly)
{
    // One processor takes all presets in turn, so a parameter that applyFactory failed to write
    // would keep the previous preset's value and show up wherever the two differ.
    SaturatorProcessor p;
    const auto& presets = PresetManager::factory();

    for (size_t i = 0; i < presets.size(); ++i)
    {
        SCOPED_TRACE (presets[i].name);
        p.presetManager.applyFactory ((int) i);
        expectHolds (p, presets[i]);
    }
}

TEST (FactoryPresets, FirstAndLastItems)
{
    SaturatorProcessor p;

    // The values are spelled out instead of read from the list, so an edit or a reordering at
    // either end is noticed. The subtraction turns a one-based item number into an index.
    p.presetManager.applyFactory (58 - 1);
    expectHolds (p, { "Vocal Warmth", 0, 5.0f, 0.10f, 0.0f, 0.60f, 0.95f });

    p.presetManager.applyFactory (1 - 1);
    expectHolds (p, { "Init (Clean)", 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f });
}

TEST (FactoryPresets, TwinsAreSeparateEntries)
{
    const int bassGrit = itemId ("Uplifting Bass Grit"), techBassGrit = itemId ("Tech Bass Grit");
    const int kickPunch = itemId ("Kick Punch"), techKickPunch = itemId ("Tech Kick Punch");

    // itemId gives 0 for a missing name, and the lookups below subtract one from these numbers.
    for (const int id : { bassGrit, techBassGrit, kickPunch, techKickPunch })
        EXPECT_GT (id, 0);

    EXPECT_NE (bassGrit, techBassGrit);
    EXPECT_NE (kickPunch, techKickPunch);

    // Same sound under two names.
    const auto& a = PresetManager::factory()[(size_t) bassGrit - 1];
    const auto& b = PresetManager::factory()[(size_t) techBassGrit - 1];
    EXPECT_EQ (a.type, b.type);

    for (const auto& [id, field] : kPresetFields)
        EXPECT_EQ (a.*field, b.*field) << id;
}

TEST (FactoryPresets, IndexOutsideTheListChangesNothing)
{
    // 58 is the first index past the end, and the negative values must not wrap round into the
    // list.
    for (const int index : { -1, 58, 59, 1000, std::numeric_limits<int>::min() })
    {
        SCOPED_TRACE (index);
        SaturatorProcessor p;
        // Starts from a preset other than the initial one, so falling back to the first entry
        // would also count as a change. The recorder comes after this call and does not see its
        // events.
        p.presetManager.applyFactory (12);
        HostRecorder host (p);
        const auto before = p.apvts.copyState().createXml()->toString();

        p.presetManager.applyFactory (index);

        EXPECT_EQ (p.apvts.copyState().createXml()->toString(), before);
        EXPECT_TRUE (host.events.empty());
    }
}

TEST (FactoryPresets, KeepBypassAndOversampling)
{
    SaturatorProcessor p;
    setPlain (p, "bypass", 1.0f);
    setPlain (p, "oversampling", 2.0f);
    // Prepared only after both parameters are set, so the bypass and the 8x choice hold from the
    // first sample and the latency read next belongs to them.
    p.prepareToPlay (48000.0, 128);
    const int latency = p.getLatencySamples();
    HostRecorder host (p);

    p.presetManager.applyFactory (itemId ("Psy Bass Acid Bite") - 1);

    EXPECT_FLOAT_EQ (raw (p, "bypass"), 1.0f);
    EXPECT_FLOAT_EQ (raw (p, "oversampling"), 2.0f);

    juce::AudioBuffer<float> input (2, 20 * 128);
    fillWithSine (input, 0);
    auto output = input;
    juce::MidiBuffer midi;

    for (int i = 0; i < 20; ++i)
    {
        // The block is a view into output's own memory, so processing happens in place and the 20
        // blocks of 128 samples join up into 2560.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, i * 128, 128);
        p.processBlock (block, midi);
    }

    // Any latency report still waiting in the message queue must arrive before the recorder is
    // checked for being empty.
    deliverMessages();

    // Still bypassed at 8x from the first sample: the input, delayed by the 8x latency and nothing else.
    EXPECT_EQ (latency, reportedLatencyAt (2));

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), i >= latency ? input.getSample (c, i - latency) : 0.0f) << i;

    EXPECT_EQ (p.getLatencySamples(), latency);
    EXPECT_TRUE (host.latencyReports.empty());
}

TEST (FactoryPresets, ReapplyingTheActivePresetStillNotifiesTheHostSixTimes)
{
    SaturatorProcessor p;
    const int index = itemId ("Lead Bite") - 1;
    p.presetManager.applyFactory (index);
    // Changes the name alone, so the last check proves that applying the same preset writes the
    // name again.
    p.presetManager.setPresetName ("Renamed");
    HostRecorder host (p);

    p.presetManager.applyFactory (index);

    using Event = HostRecorder::Event;
    std::vector<std::pair<Event::Kind, int>> seen, expected;

    // Keeps the kind and the parameter index of each event, in order. Six parameters with begin,
    // change and end make 18 entries; indices 0 and 6, bypass and oversampling, must not appear.
    for (const auto& e : host.events)
        seen.emplace_back (e.kind, e.parameterIndex);

    // type, drive, tone, output, mix, tubeHarm: each in its own gesture.
    for (const int parameterIndex : { 1, 2, 3, 4, 5, 7 })
        for (const auto kind : { Event::begin, Event::change, Event::end })
            expected.emplace_back (kind, parameterIndex);

    EXPECT_EQ (seen, expected);
    EXPECT_EQ (p.presetManager.currentPresetName(), "Lead Bite");
}

TEST (FactoryPresets, SetParameterValueTakesPlainValues)
{
    SaturatorProcessor p;
    HostRecorder host (p);

    p.presetManager.setParameterValue ("type", 2.0f);
    // Four types span three intervals, so item 2 is stored as 2/3.
    EXPECT_FLOAT_EQ (p.apvts.getParameter ("type")->getValue(), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ (raw (p, "type"), 2.0f);

    p.presetManager.setParameterValue ("oversampling", 0.0f);
    EXPECT_FLOAT_EQ (p.apvts.getParameter ("oversampling")->getValue(), 0.0f);

    p.presetManager.setParameterValue ("drive", 12.5f);
    EXPECT_NEAR (raw (p, "drive"), 12.5f, 1.0e-5f);
    // Three calls so far, each with begin, change and end.
    EXPECT_EQ (host.events.size(), 9u);

    const auto before = p.apvts.copyState().createXml()->toString();
    // No parameter has this ID, so the call must leave both the state and the event count alone.
    p.presetManager.setParameterValue ("warmth", 0.5f);
    EXPECT_EQ (p.apvts.copyState().createXml()->toString(), before);
    EXPECT_EQ (host.events.size(), 9u);
}
