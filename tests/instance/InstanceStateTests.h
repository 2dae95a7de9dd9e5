#pragma once

// Saving and restoring the plug-in's state, as a project does: the same cases for an
// instance in this process and for the built bundle through VST 3 hosting. Included by
// one file of each test executable, which instantiates InstanceState with its kind.

#include "instance/InstanceUnderTest.h"
#include "support/StateBlob.h"

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace emberline::test
{
namespace instancestate
{
// Every parameter away from what a new instance has.
inline const std::map<std::string, float> distinctValues = {
    { "bypass", 1.0f },  { "type", 2.0f }, { "drive", 17.3f },       { "tone", -0.42f },
    { "output", -7.5f }, { "mix", 0.37f }, { "oversampling", 0.0f }, { "tubeHarm", 0.63f },
};

inline const juce::String distinctName = juce::String (juce::CharPointer_UTF8 ("Nacht W\xc3\xa4rme"));

inline juce::String presetNameOf (const juce::MemoryBlock& state)
{
    const auto xml = xmlOf (state);
    return xml != nullptr ? xml->getStringAttribute ("presetName", "<none>") : "<no state>";
}

// The values and the preset name of distinctValues and distinctName; the name as a
// preset loaded earlier leaves it, which is how a host gives an instance one.
inline void setDistinctState (InstanceUnderTest& instance)
{
    auto xml = xmlOf (instance.saveState());
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("presetName", distinctName);
    instance.restoreState (stateOf (*xml));
    setAll (instance, distinctValues);
}

inline void expectPlainValues (InstanceUnderTest& instance, const std::map<std::string, float>& values)
{
    for (const auto& [id, value] : values)
    {
        const auto& p = Parameters::find (id.c_str());
        EXPECT_NEAR (instance.plain (p.id), value, 1.0e-5f * (p.end - p.start)) << id;
    }
}

inline juce::File fixture (const char* name)
{
    return juce::File (EMBERLINE_SOURCE_DIR).getChildFile ("tests/processor/fixtures").getChildFile (name);
}

// A state of a new instance with one value's text replaced.
inline juce::MemoryBlock newStateWith (InstanceUnderTest& instance, const char* id, const juce::String& text)
{
    auto xml = xmlOf (instance.saveState());
    jassert (xml != nullptr);
    xml->getChildByAttribute ("id", id)->setAttribute ("value", text);
    return stateOf (*xml);
}

inline std::string repeated (const std::string& piece, int count)
{
    std::string result;

    for (int i = 0; i < count; ++i)
        result += piece;

    return result;
}
} // namespace instancestate

class InstanceState : public InstanceTest
{
};

TEST_P (InstanceState, NewInstanceSavesInitCleanAsXmlInBinaryOnOneLine)
{
    const auto instance = makeInstance();
    const auto state = instance->saveState();
    const auto* bytes = static_cast<const unsigned char*> (state.getData());

    ASSERT_GT (state.getSize(), 9u);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");

    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    ASSERT_EQ ((size_t) length + 9, state.getSize());
    EXPECT_EQ (bytes[8 + length], 0);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) length);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n")) << text;

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMS");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Init (Clean)");
    EXPECT_EQ (xml->getNumChildElements(), Parameters::kNumParameters);

    const std::pair<const char*, double> initClean[] = {
        { "bypass", 0.0 }, { "type", 0.0 }, { "drive", 0.0 },        { "tone", 0.0 },
        { "output", 0.0 }, { "mix", 1.0 },  { "oversampling", 1.0 }, { "tubeHarm", 0.0 },
    };

    for (const auto& [id, value] : initClean)
    {
        SCOPED_TRACE (id);
        auto* child = xml->getChildByAttribute ("id", id);
        ASSERT_NE (child, nullptr);
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_DOUBLE_EQ (child->getDoubleAttribute ("value", -99.0), value);
        EXPECT_NEAR (instance->plain (id), value, 1.0e-6);
    }
}

TEST_P (InstanceState, RoundTripRestoresEveryValueAndThePresetNameInAnotherInstance)
{
    using namespace instancestate;
    const auto source = makeInstance();
    setDistinctState (*source);
    const auto saved = source->saveState();

    const auto target = makeInstance();
    ASSERT_NE (target->saveState(), saved);
    target->restoreState (saved);

    expectPlainValues (*target, distinctValues);
    EXPECT_EQ (presetNameOf (target->saveState()), distinctName);
    EXPECT_EQ (target->saveState(), saved);
}

TEST_P (InstanceState, GarbageChangesNothing)
{
    using namespace instancestate;
    const auto validXml = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                        "<PARAMS presetName=\"Evil\"><PARAM id=\"drive\" value=\"29\"/></PARAMS>");
    const auto valid = stateOf (*juce::parseXML (validXml));

    auto withHeader = [] (juce::uint32 magic, juce::uint32 length, const juce::String& body) {
        juce::MemoryOutputStream out;
        out.writeInt ((int) magic);
        out.writeInt ((int) length);
        out << body;
        return out.getMemoryBlock();
    };

    auto replaced = [&validXml] (const char* from, const char* to) {
        return stateOf (*juce::parseXML (validXml.replace (from, to)));
    };

    // A real saved state cut inside its root's start tag, once with the header as saved and once
    // with a length that matches the cut.
    const auto saved = makeInstance()->saveState();
    const auto insideRootTag =
        std::string (static_cast<const char*> (saved.getData()), saved.getSize()).find ("<PARAMS") + 15;
    ASSERT_EQ (juce::String (static_cast<const char*> (saved.getData()) + insideRootTag - 15, 15), "<PARAMS presetN");
    auto cutToFit = juce::MemoryBlock (saved.getData(), insideRootTag);
    static_cast<juce::uint32*> (cutToFit.getData())[1] = juce::ByteOrder::swapIfBigEndian (
        (juce::uint32) (insideRootTag - 8));

    std::string manyAttributes = "<PARAMS";

    for (int i = 0; i < 100000; ++i)
        manyAttributes += " a" + std::to_string (i) + "=\"\"";

    juce::MemoryBlock random (997);
    juce::Random rng (7);

    for (size_t i = 0; i < random.getSize(); ++i)
        random[i] = (char) rng.nextInt (256);

    juce::XmlElement otherRoot ("PRESET");
    otherRoot.setAttribute ("presetName", "Intruder");
    otherRoot.createNewChildElement ("PARAM")->setAttribute ("id", "drive");

    juce::XmlElement named ("PARAMS");
    named.setAttribute ("presetName", "Intruder");

    auto cutAfter = [] (const juce::XmlElement& xml, size_t size) {
        auto state = stateOf (xml);
        state.setSize (size);
        return state;
    };

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", {} },
        { "three bytes", juce::MemoryBlock ("VC2", 3) },
        { "magic only", juce::MemoryBlock (valid.getData(), 4) },
        { "header only", juce::MemoryBlock (valid.getData(), 8) },
        { "zero length", withHeader (0x21324356, 0, validXml) },
        { "wrong magic", withHeader (0x21324357, (juce::uint32) validXml.getNumBytesAsUTF8(), validXml) },
        { "not XML", withHeader (0x21324356, 11, "hello world") },
        { "random bytes", random },
        { "truncated XML", juce::MemoryBlock (valid.getData(), valid.getSize() / 2) },
        { "another root cut after its magic", cutAfter (otherRoot, 6) },
        { "binary noise", juce::MemoryBlock ("\x56\x43\x32\x21\x10\x00\x00\x00\xff\xfe\x00\x01\x80\x81\x82\x83", 16) },
        { "other root", replaced ("PARAMS", "PARAMETERS") },
        { "other root with a name and a parameter", stateOf (otherRoot) },
        { "root is a PARAM", replaced ("PARAMS", "PARAM") },
        { "root differs in case", replaced ("PARAMS", "params") },
        // Hung the framework's parser at full load, and with it the host.
        { "instruction then text", framedStateText ("<PARAMS><?x?>y") },
        // Overflowed the stack.
        { "self-referencing entity",
          framedStateText ("<!DOCTYPE PARAMS [<!ENTITY a \"x&a;\">]><PARAMS presetName=\"&a;\"/>") },
        { "40,000 nested elements",
          framedStateText ("<PARAMS>" + repeated ("<a>", 40000) + repeated ("</a>", 40000) + "</PARAMS>") },
        // The framework's UTF-8 decoding read past the data.
        { "invalid UTF-8 in a child's place", juce::MemoryBlock ("VC2!\x04\x00\x00\x00<N>\xff\x00", 13) },
        { "invalid UTF-8 in the preset name", framedStateText ("<PARAMS presetName=\"\xc3\x28\xff\"/>") },
        // Parsed as an empty root: every parameter went to its default.
        { "cut inside the root's start tag", juce::MemoryBlock (saved.getData(), insideRootTag) },
        { "cut inside the root's start tag, length fitting the cut", cutToFit },
        { "cut inside the XML declaration", cutAfter (named, 8 + 20) },
        // Kept in every later save, each of which then took 43 s.
        { "100,000 root attributes", framedStateText (manyAttributes + "/>") },
        { "20,000 parameters",
          framedStateText ("<PARAMS>" + repeated ("<PARAM id=\"drive\" value=\"29\"/>", 20000) + "</PARAMS>") },
    };

    for (const auto& [what, state] : cases)
    {
        SCOPED_TRACE (what);
        const auto instance = makeInstance();
        setDistinctState (*instance);
        const auto before = instance->saveState();

        instance->restoreState (state);

        // The saved state carries every value and the preset name, to the last digit.
        EXPECT_EQ (instance->saveState(), before);
        expectPlainValues (*instance, distinctValues);
    }
}

// The valid state the garbage above is made from is accepted, so those cases fail for
// their own reasons.
TEST_P (InstanceState, TheStateTheGarbageIsMadeFromIsAccepted)
{
    const auto instance = makeInstance();
    const auto valid = stateOf (
        *juce::parseXML ("<PARAMS presetName=\"Evil\"><PARAM id=\"drive\" value=\"29\"/></PARAMS>"));

    instance->restoreState (valid);

    EXPECT_NEAR (instance->plain ("drive"), 29.0f, 1.0e-4f);
    EXPECT_EQ (instancestate::presetNameOf (instance->saveState()), "Evil");
}

TEST_P (InstanceState, SavingReadsTheLiveParameters)
{
    const auto instance = makeInstance();
    // No timer has run yet to copy this into the plug-in's tree.
    instance->setPlain ("drive", 21.5f);

    EXPECT_NEAR (savedValues (*instance).at ("drive"), 21.5, 1.0e-6);
}

TEST_P (InstanceState, MissingParameterLoadsAtItsDefault)
{
    using namespace instancestate;
    const auto source = makeInstance();
    setDistinctState (*source);
    auto xml = xmlOf (source->saveState());
    ASSERT_NE (xml, nullptr);
    // As saved by a build without "tubeHarm".
    xml->removeChildElement (xml->getChildByAttribute ("id", "tubeHarm"), true);

    const auto target = makeInstance();
    ASSERT_EQ (savedValues (*target).at ("tubeHarm"), 0.0);
    target->restoreState (stateOf (*xml));

    EXPECT_EQ (savedValues (*target).at ("tubeHarm"), Parameters::defaultOf ("tubeHarm"));
    EXPECT_NEAR (target->plain ("tubeHarm"), Parameters::defaultOf ("tubeHarm"), 1.0e-6f);
    EXPECT_EQ (savedValues (*target).at ("drive"), savedValues (*source).at ("drive"));
    EXPECT_EQ (presetNameOf (target->saveState()), distinctName);
}

TEST_P (InstanceState, OutOfRangeValuesAreLimited)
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
        const auto instance = makeInstance();

        instance->restoreState (instancestate::newStateWith (*instance, id, text));

        // The saved text is left as it was where the limited value equals the one before.
        const auto& p = Parameters::find (id);
        EXPECT_NEAR (instance->plain (id), expected, 1.0e-5f * (p.end - p.start));
    }
}

TEST_P (InstanceState, ExponentsTooLongForTheFrameworkReadAsWhatTheyMean)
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
        const auto overlong = makeInstance(), plain = makeInstance();
        overlong->setPlain (id, 0.5f);
        plain->setPlain (id, 0.5f);

        overlong->restoreState (instancestate::newStateWith (*overlong, id, text));
        plain->restoreState (instancestate::newStateWith (*plain, id, meaning));

        EXPECT_EQ (savedValues (*overlong).at (id), savedValues (*plain).at (id));
        EXPECT_NE (savedValues (*overlong).at (id), 0.5);
    }
}

TEST_P (InstanceState, CommittedStateRestoresExactly)
{
    using namespace instancestate;
    juce::MemoryBlock committed;
    ASSERT_TRUE (fixture ("state-1.3.0.bin").loadFileAsData (committed)) << "fixture missing";
    const auto text = std::string (static_cast<const char*> (committed.getData()) + 8, committed.getSize() - 9);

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

    const struct
    {
        const char* what;
        juce::MemoryBlock state;
        float tubeHarm;
        juce::String presetName;
    } cases[] = {
        { "as committed", committed, saved.at ("tubeHarm"), distinctName },
        { "without tubeHarm, as from a build that lacked it",
          without ("<PARAM id=\"tubeHarm\" value=\"0.6299999952316284\"/>"), 1.0f, distinctName },
        { "without presetName", without (" presetName=\"Nacht W&#228;rme\""), saved.at ("tubeHarm"), "<none>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto instance = makeInstance();
        instance->restoreState (c.state);
        const auto restored = savedValues (*instance);

        for (const auto& [id, value] : saved)
            EXPECT_EQ ((float) restored.at (id), id == "tubeHarm" ? c.tubeHarm : value) << id;

        EXPECT_EQ (presetNameOf (instance->saveState()), c.presetName);
    }

    // Restored and saved again, the state comes back byte for byte, into an instance set otherwise too.
    const auto restored = makeInstance();
    setDistinctState (*restored);
    restored->setPlain ("drive", 3.0f);
    restored->restoreState (committed);
    EXPECT_EQ (restored->saveState(), committed);

    // The same state saved today is byte for byte what sessions already hold.
    const auto fresh = makeInstance();
    setDistinctState (*fresh);
    EXPECT_EQ (fresh->saveState(), committed);
}
} // namespace emberline::test
