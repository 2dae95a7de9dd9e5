/*
 * Checks which entries of the preset folder the listing shows, under what names and in what order.
 * The tests put files, directories, links and a FIFO into folder() and compare the result of the
 * listing with the expected names. Contents hardly matter here: most files hold a bare root
 * element, and one that is listed holds nothing but spaces.
 */
#include <sys/stat.h>

#include "presets/UserPresetTestSupport.h"

namespace
{
const juce::String minimalPreset ("<PARAMS/>");
}

class UserPresetList : public UserPresetTest
{
};

// Runs of digits compare as numbers, so "pad 2" comes before "Pad 10", where a plain text
// comparison would put the 10 first.
TEST_F (UserPresetList, SortsNaturallyIgnoringCase)
{
    for (auto name : { "Pad 10", "pad 2", "Bass", "alpha", "Pad 1", "Zed" })
        writeFile (juce::String (name) + ".hxsat", minimalPreset);

    EXPECT_EQ (listedNames(), (Names { "alpha", "Bass", "Pad 1", "pad 2", "Pad 10", "Zed" }));
}

TEST_F (UserPresetList, NamesEqualButForCaseKeepAFixedOrder)
{
    // Written in the reverse of the expected order. With case ignored the three tie, and the tie
    // is settled with capitals before small letters.
    for (auto name : { "warm", "Warm", "WARM" })
        writeFile (juce::String (name) + ".hxsat", minimalPreset);

    EXPECT_EQ (listedNames(), (Names { "WARM", "Warm", "warm" }));
}

TEST_F (UserPresetList, KeepsEachFileWithItsName)
{
    writeFile ("Lead.hxsat", minimalPreset);
    // Only the last extension is taken off: "v1.2.hxsat" is listed as "v1.2", not as "v1".
    writeFile ("v1.2.hxsat", minimalPreset);

    const auto listed = presets.listUserPresets();
    ASSERT_EQ (listed.size(), 2u);
    EXPECT_EQ (listed[0].name, "Lead");
    EXPECT_EQ (listed[0].file, folder().getChildFile ("Lead.hxsat"));
    EXPECT_EQ (listed[1].name, "v1.2");
    EXPECT_EQ (listed[1].file, folder().getChildFile ("v1.2.hxsat"));
}

TEST_F (UserPresetList, ListsOnlyPresetFilesDirectlyInsideTheFolder)
{
    writeFile (".Hidden.hxsat", minimalPreset);
    writeFile ("Plain.hxsat", minimalPreset);
    writeFile ("notes.txt", minimalPreset);
    // The extension is matched with its case, so this one stays out of the list although a leading
    // dot, as in ".Hidden", does not keep a file out.
    writeFile ("Upper.HXSAT", minimalPreset);
    writeFile ("Plain.hxsat.bak", minimalPreset);
    folder().getChildFile ("Folder.hxsat").createDirectory();
    folder().getChildFile ("Sub").createDirectory();
    writeFile ("Sub/Deep.hxsat", minimalPreset);

    EXPECT_EQ (listedNames(), (Names { ".Hidden", "Plain" }));
}

TEST_F (UserPresetList, FollowsSymbolicLinksToFiles)
{
    // The listed name comes from the link, not from its target, whose name and extension are both
    // different.
    const auto outside = temp.root.getChildFile ("shared.xml");
    ASSERT_TRUE (outside.replaceWithText (minimalPreset));
    ASSERT_TRUE (outside.createSymbolicLink (folder().getChildFile ("Shared.hxsat"), false));
    ASSERT_TRUE (
        temp.root.getChildFile ("gone.xml").createSymbolicLink (folder().getChildFile ("Dangling.hxsat"), false));

    EXPECT_EQ (listedNames(), (Names { "Shared" }));
}

TEST_F (UserPresetList, SkipsFilesThatCannotBePresets)
{
    juce::MemoryBlock oversized ((size_t) PresetManager::maxUserPresetBytes + 1, false);
    oversized.fillWith (' ');
    ASSERT_TRUE (folder().getChildFile ("Oversized.hxsat").replaceWithData (oversized.getData(), oversized.getSize()));

    // The limit is inclusive: a file of exactly maxUserPresetBytes is listed, one byte more is
    // not. Being all spaces, it also shows that listing does not parse the contents.
    juce::MemoryBlock atLimit ((size_t) PresetManager::maxUserPresetBytes, false);
    atLimit.fillWith (' ');
    ASSERT_TRUE (folder().getChildFile ("At Limit.hxsat").replaceWithData (atLimit.getData(), atLimit.getSize()));

    ASSERT_EQ (::mkfifo (folder().getChildFile ("Pipe.hxsat").getFullPathName().toRawUTF8(), 0600), 0);
    // The link resolves to a device rather than a regular file, so following links must not be
    // enough to get an entry listed.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (folder().getChildFile ("Endless.hxsat"), false));

    EXPECT_EQ (listedNames(), (Names { "At Limit" }));
}

TEST_F (UserPresetList, ListsNamesTheSaveRuleWouldNeverProduce)
{
    // Both names go beyond what a save would write, one by its characters and one by its 140
    // characters of length, yet the list shows them unaltered.
    const auto longName = juce::String::repeatedString ("n", 140);
    writeFile ("Bass: Deep?.hxsat", minimalPreset);
    writeFile (longName + ".hxsat", minimalPreset);

    EXPECT_EQ (listedNames(), (Names { "Bass: Deep?", longName.toStdString() }));
}

TEST_F (UserPresetList, VanishedFolderListsNothing)
{
    writeFile ("Lead.hxsat", minimalPreset);
    ASSERT_TRUE (folder().deleteRecursively());

    EXPECT_TRUE (presets.listUserPresets().empty());
    // A failed lookup gives an empty File, which loadUserPreset() in turn refuses.
    EXPECT_EQ (presets.findUserPresetFile ("Lead"), juce::File());
}
