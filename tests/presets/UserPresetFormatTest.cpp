/*
 * Pins the stored form of a user preset from both directions. One test compares a fresh save with
 * a committed fixture, another loads that fixture and saves it again, and a third takes the values
 * through a save and a load. The tests share one set of values; where a load is checked,
 * distinctValues() is set beforehand, so a load that returned true without applying anything would
 * show.
 */
#include "presets/UserPresetTestSupport.h"

namespace
{
// "Night Drive.hxsat" is the file the product writes for these values from a fresh instance.
const UserPresetTest::Values nightDrive { { "bypass", 1.0f },       { "type", 2.0f },     { "drive", 13.7f },
                                          { "tone", -0.37f },       { "output", 4.2f },   { "mix", 0.33f },
                                          { "oversampling", 2.0f }, { "tubeHarm", 0.61f } };

// The path starts from the source directory given at build time, so the fixture is found whatever
// directory the tests run from.
juce::File fixture (const char* name)
{
    return juce::File (EMBERLINE_SOURCE_DIR).getChildFile ("tests/presets/fixtures").getChildFile (name);
}
} // namespace

class UserPresetFormat : public UserPresetTest
{
};

TEST_F (UserPresetFormat, RoundTripRestoresEveryValueExactly)
{
    setAll (nightDrive);
    // Taken from the parameters after setting rather than from nightDrive, so the exact comparison
    // below is against what the parameters held at the moment of saving.
    const auto saved = allValues();

    ASSERT_TRUE (presets.saveUserPreset ("Night Drive"));
    setAll (distinctValues());
    ASSERT_TRUE (presets.loadUserPreset (presets.findUserPresetFile ("Night Drive")));

    for (const auto& [id, value] : saved)
        EXPECT_EQ (plain (id), value) << id;

    EXPECT_EQ (presetName(), juce::var ("Night Drive"));
}

TEST_F (UserPresetFormat, WritesTheDocumentedXml)
{
    setAll (nightDrive);
    ASSERT_TRUE (presets.saveUserPreset ("Night Drive"));

    juce::MemoryBlock written, expected;
    ASSERT_TRUE (folder().getChildFile ("Night Drive.hxsat").loadFileAsData (written));
    ASSERT_TRUE (fixture ("Night Drive.hxsat").loadFileAsData (expected));
    EXPECT_EQ (written.toString(), expected.toString());

    // The same, spelled out, so a changed fixture cannot hide a changed format.
    const auto xml = juce::parseXML (folder().getChildFile ("Night Drive.hxsat"));
    // An assertion, because the pointer is dereferenced from here on.
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PARAMS"));
    EXPECT_EQ (xml->getNumAttributes(), 0);

    juce::StringArray ids;

    for (const auto* child : xml->getChildIterator())
    {
        EXPECT_TRUE (child->hasTagName ("PARAM"));
        EXPECT_EQ (child->getNumAttributes(), 2);
        ids.add (child->getStringAttribute ("id"));
        // at() throws for an id that nightDrive lacks, so an extra parameter in the file fails
        // here too.
        EXPECT_FLOAT_EQ ((float) child->getDoubleAttribute ("value"),
                         nightDrive.at (ids.strings.getLast().toStdString()));
    }

    // Fixes the order of the children as well as the set of ids: sorted by id, unlike the order in
    // nightDrive. A missing or doubled id changes the joined text.
    EXPECT_EQ (ids.joinIntoString (","), "bypass,drive,mix,output,oversampling,tone,tubeHarm,type");
    EXPECT_TRUE (written.toString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
}

TEST_F (UserPresetFormat, LoadsTheCommittedFileExactly)
{
    setAll (distinctValues());
    ASSERT_TRUE (fixture ("Night Drive.hxsat").copyFileTo (folder().getChildFile ("Night Drive.hxsat")));

    ASSERT_TRUE (presets.loadUserPreset (presets.findUserPresetFile ("Night Drive")));
    expectValues (allValues(), nightDrive);
    EXPECT_EQ (presetName(), juce::var ("Night Drive"));

    // To the last bit: saved again, the file comes back byte for byte.
    ASSERT_TRUE (presets.saveUserPreset ("Night Drive"));
    juce::MemoryBlock written, committed;
    ASSERT_TRUE (folder().getChildFile ("Night Drive.hxsat").loadFileAsData (written));
    ASSERT_TRUE (fixture ("Night Drive.hxsat").loadFileAsData (committed));
    // Compares size and raw bytes, so even a different spelling of the same number would fail.
    EXPECT_EQ (written, committed);
}
