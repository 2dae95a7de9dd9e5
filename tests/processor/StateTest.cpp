#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ProcessorTestSupport.h"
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

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

juce::MemoryBlock blobOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

juce::MemoryBlock blobOf (const juce::String& xmlText)
{
    const auto xml = juce::parseXML (xmlText);
    jassert (xml != nullptr);
    return blobOf (*xml);
}

juce::XmlElement* paramChild (juce::XmlElement& root, const juce::String& id)
{
    return root.getChildByAttribute ("id", id);
}

// Everything the saved state carries, compared as a whole.
struct Snapshot
{
    explicit Snapshot (SaturatorProcessor& p)
        : hasPresetName (p.presetManager.hasPresetName()),
          presetName (p.presetManager.currentPresetName())
    {
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = raw (p, kParameterIds[i]);
    }

    bool operator== (const Snapshot& other) const
    {
        return values == other.values && hasPresetName == other.hasPresetName && presetName == other.presetName;
    }

    std::array<float, 8> values {};
    bool hasPresetName;
    juce::String presetName;
};

void printTo (const Snapshot& s, std::ostream* os)
{
    for (size_t i = 0; i < s.values.size(); ++i)
        *os << kParameterIds[i] << "=" << s.values[i] << " ";

    *os << "presetName=" << (s.hasPresetName ? s.presetName.toStdString() : "<none>");
}

std::ostream& operator<< (std::ostream& os, const Snapshot& s)
{
    printTo (s, &os);
    return os;
}

// A state that differs from a new instance in every value.
void setDistinctState (SaturatorProcessor& p)
{
    setPlain (p, "bypass", 1.0f);
    setPlain (p, "type", 2.0f);
    setPlain (p, "drive", 17.3f);
    setPlain (p, "tone", -0.42f);
    setPlain (p, "output", -7.5f);
    setPlain (p, "mix", 0.37f);
    setPlain (p, "oversampling", 0.0f);
    setPlain (p, "tubeHarm", 0.63f);
    p.presetManager.setPresetName (juce::String (juce::CharPointer_UTF8 ("Nacht W\xc3\xa4rme")));
}

juce::File fixture (const char* name)
{
    return juce::File (EMBERLINE_SOURCE_DIR).getChildFile ("tests/processor/fixtures").getChildFile (name);
}
} // namespace

TEST (State, RoundTripRestoresEveryValueAndThePresetName)
{
    SaturatorProcessor source;
    setDistinctState (source);
    const auto blob = saveState (source);

    SaturatorProcessor target;
    ASSERT_FALSE (Snapshot (target) == Snapshot (source));
    restoreState (target, blob);

    EXPECT_EQ (Snapshot (target), Snapshot (source));
    EXPECT_EQ (saveState (target), blob);
}

TEST (State, BlobIsXmlInBinaryOnOneLine)
{
    SaturatorProcessor p;
    const auto blob = saveState (p);
    const auto* bytes = static_cast<const unsigned char*> (blob.getData());

    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");

    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    ASSERT_EQ ((size_t) length + 9, blob.getSize());
    EXPECT_EQ (bytes[8 + length], 0);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) length);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n")) << text;

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMS");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Init (Clean)");
    EXPECT_EQ (xml->getNumChildElements(), 8);

    const std::pair<const char*, double> expected[] = {
        { "bypass", 0.0 }, { "type", 0.0 }, { "drive", 0.0 },        { "tone", 0.0 },
        { "output", 0.0 }, { "mix", 1.0 },  { "oversampling", 1.0 }, { "tubeHarm", 0.0 },
    };

    for (const auto& [id, value] : expected)
    {
        SCOPED_TRACE (id);
        auto* child = paramChild (*xml, id);
        ASSERT_NE (child, nullptr);
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_DOUBLE_EQ (child->getDoubleAttribute ("value", -99.0), value);
    }
}

TEST (State, SavingReadsTheLiveParameters)
{
    SaturatorProcessor p;
    // No timer has run yet to copy this into the tree.
    setPlain (p, "drive", 21.5f);

    const auto xml = xmlOf (saveState (p));

    ASSERT_NE (xml, nullptr);
    EXPECT_DOUBLE_EQ (paramChild (*xml, "drive")->getDoubleAttribute ("value"), 21.5);
}

TEST (State, GarbageChangesNothing)
{
    const auto validXml = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                        "<PARAMS presetName=\"Evil\"><PARAM id=\"drive\" value=\"29\"/></PARAMS>");
    const auto valid = blobOf (validXml);

    auto withHeader = [] (juce::uint32 magic, juce::uint32 length, const juce::String& body) {
        juce::MemoryOutputStream out;
        out.writeInt ((int) magic);
        out.writeInt ((int) length);
        out << body;
        return out.getMemoryBlock();
    };

    auto replaced = [&validXml] (const char* from, const char* to) { return blobOf (validXml.replace (from, to)); };

    auto repeated = [] (const std::string& piece, int count) {
        std::string result;

        for (int i = 0; i < count; ++i)
            result += piece;

        return result;
    };

    // A real saved state cut inside its root's start tag, once with the header as saved and once
    // with a length that matches the cut.
    SaturatorProcessor saver;
    const auto saved = saveState (saver);
    const auto insideRootTag =
        std::string (static_cast<const char*> (saved.getData()), saved.getSize()).find ("<PARAMS") + 15;
    ASSERT_EQ (juce::String (static_cast<const char*> (saved.getData()) + insideRootTag - 15, 15), "<PARAMS presetN");
    auto cutToFit = juce::MemoryBlock (saved.getData(), insideRootTag);
    static_cast<juce::uint32*> (cutToFit.getData())[1] = juce::ByteOrder::swapIfBigEndian (
        (juce::uint32) (insideRootTag - 8));

    std::string manyAttributes = "<PARAMS";

    for (int i = 0; i < 100000; ++i)
        manyAttributes += " a" + std::to_string (i) + "=\"\"";

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", {} },
        { "three bytes", juce::MemoryBlock ("VC2", 3) },
        { "magic only", juce::MemoryBlock (valid.getData(), 4) },
        { "header only", juce::MemoryBlock (valid.getData(), 8) },
        { "zero length", withHeader (0x21324356, 0, validXml) },
        { "wrong magic", withHeader (0x21324357, (juce::uint32) validXml.getNumBytesAsUTF8(), validXml) },
        { "not XML", withHeader (0x21324356, 11, "hello world") },
        { "truncated XML", juce::MemoryBlock (valid.getData(), valid.getSize() / 2) },
        { "binary noise", juce::MemoryBlock ("\x56\x43\x32\x21\x10\x00\x00\x00\xff\xfe\x00\x01\x80\x81\x82\x83", 16) },
        { "other root", replaced ("PARAMS", "PARAMETERS") },
        { "root is a PARAM", replaced ("PARAMS", "PARAM") },
        { "root differs in case", replaced ("PARAMS", "params") },
        // Hung the framework's parser at full load.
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
        // Kept in every later save, each of which then took 43 s.
        { "100,000 root attributes", framedStateText (manyAttributes + "/>") },
        { "20,000 parameters",
          framedStateText ("<PARAMS>" + repeated ("<PARAM id=\"drive\" value=\"29\"/>", 20000) + "</PARAMS>") },
    };

    for (const auto& [what, blob] : cases)
    {
        SCOPED_TRACE (what);
        SaturatorProcessor p;
        setDistinctState (p);
        const Snapshot before (p);
        const auto stateBefore = saveState (p);

        p.setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_EQ (Snapshot (p), before);
        EXPECT_EQ (p.apvts.state.getType().toString(), "PARAMS");
        EXPECT_EQ (saveState (p), stateBefore);
    }

    // The valid blob itself is accepted, so the cases above fail for their own reasons.
    SaturatorProcessor p;
    restoreState (p, valid);
    EXPECT_FLOAT_EQ (raw (p, "drive"), 29.0f);
    EXPECT_EQ (p.presetManager.currentPresetName(), "Evil");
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
    restoreState (target, blobOf (*xml));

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
    restoreState (target, blobOf (*xml));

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

        restoreState (p, blobOf (*xml));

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
        restoreState (overlong, blobOf (*xml));
        paramChild (*xml, id)->setAttribute ("value", meaning);
        restoreState (plain, blobOf (*xml));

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
