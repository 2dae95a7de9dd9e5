/*
 * Checks what deleting the current user preset removes and what it leaves alone. The tests put
 * files in the preset folder, make a name current by saving, loading, restoring or setting it,
 * then delete and look at the result. A successful delete takes the file out of the listing and
 * turns the name into "Custom"; a refused one returns false and changes neither.
 */
#include "presets/UserPresetTestSupport.h"

class UserPresetDelete : public UserPresetTest
{
protected:
    // Sets the current name without saving or loading a file, so a test can try names that no file
    // has.
    void setPresetName (const juce::String& name) { presets.setPresetName (name); }
};

TEST_F (UserPresetDelete, RemovesTheCurrentPresetAndKeepsItsValues)
{
    writeFile ("Other.hxsat", "<PARAMS/>");
    // Set before the save, so a delete that reset the parameters would show in the last check.
    setAll (distinctValues());
    ASSERT_TRUE (presets.saveUserPreset ("Mine"));

    EXPECT_TRUE (presets.deleteCurrentUserPreset());
    EXPECT_EQ (listedNames(), (Names { "Other" }));
    EXPECT_EQ (presetName(), juce::var ("Custom"));
    expectValues (allValues(), distinctValues());
}

TEST_F (UserPresetDelete, RemovesAListedFileTheSaveRuleWouldNeverProduce)
{
    // The delete has to look for the name exactly as listed; cleaning or shortening it first would
    // miss the file.
    const auto longName = juce::String::repeatedString ("x", 140);

    for (const auto& name : { juce::String ("Bass: Deep?"), longName })
    {
        writeFile (name + ".hxsat", "<PARAMS/>");
        ASSERT_TRUE (presets.loadUserPreset (presets.findUserPresetFile (name)));

        EXPECT_TRUE (presets.deleteCurrentUserPreset());
        EXPECT_TRUE (presets.listUserPresets().empty());
    }
}

TEST_F (UserPresetDelete, MissingNameMeansInit)
{
    // With no name stored, the delete acts on the file called Init.
    writeFile ("Init.hxsat", "<PARAMS/>");
    presets.restorePresetName (std::nullopt); // a restored state without a name
    ASSERT_FALSE (presets.hasPresetName());

    EXPECT_TRUE (presets.deleteCurrentUserPreset());
    EXPECT_TRUE (presets.listUserPresets().empty());
    EXPECT_EQ (presetName(), juce::var ("Custom"));
}

TEST_F (UserPresetDelete, NothingHappensWithoutAFileOfThatName)
{
    // "mine" differs from this file's name in case alone, and "Mine.hxsat" carries the extension
    // that listed names leave off.
    writeFile ("Mine.hxsat", "<PARAMS/>");

    // The factory preset every instance starts from, a name in other letter case, no name at all.
    for (const auto& name : { juce::String ("Init (Clean)"), juce::String ("mine"), juce::String ("Mine.hxsat"),
                              juce::String ("Custom"), juce::String() })
    {
        setPresetName (name);
        EXPECT_FALSE (presets.deleteCurrentUserPreset()) << name;
        EXPECT_EQ (presetName(), juce::var (name));
    }

    EXPECT_EQ (listedNames(), (Names { "Mine" }));
}

TEST_F (UserPresetDelete, NeverReachesOutsideTheFolder)
{
    // Decoys where a restored project's "presetName" would point if taken as a path.
    const auto twoUp = folder().getParentDirectory().getParentDirectory();
    const auto absolute = temp.root.getChildFile ("victim");
    // x and victim exist both with and without the extension, so a path built either way would hit
    // a file: "../../x" from the preset folder leads to x in twoUp.
    const juce::File decoys[] = { twoUp.getChildFile ("x.hxsat"),
                                  twoUp.getChildFile ("x"),
                                  absolute,
                                  absolute.withFileExtension ("hxsat"),
                                  folder().getChildFile ("Sub").getChildFile ("inner.hxsat"),
                                  folder().getSiblingFile ("Presets2").getChildFile ("y.hxsat") };

    for (const auto& decoy : decoys)
        ASSERT_TRUE (decoy.create().wasOk());

    // Taken as a path, "./Mine" would reach this file, but it is not the listed name, so the file
    // has to stay.
    writeFile ("Mine.hxsat", "<PARAMS/>");

    for (const auto& name : { juce::String ("../../x"), juce::String ("../../x.hxsat"), absolute.getFullPathName(),
                              absolute.withFileExtension ("hxsat").getFullPathName(), juce::String ("Sub/inner"),
                              juce::String ("../Presets2/y"), juce::String ("./Mine"), juce::String ("~/x") })
    {
        setPresetName (name);
        EXPECT_FALSE (presets.deleteCurrentUserPreset()) << name;
        EXPECT_EQ (presetName(), juce::var (name));
    }

    for (const auto& decoy : decoys)
        EXPECT_TRUE (decoy.existsAsFile()) << decoy.getFullPathName();

    EXPECT_EQ (listedNames(), (Names { "Mine" }));
}

TEST_F (UserPresetDelete, RemovesALinkNotItsTarget)
{
    // The link sits in the preset folder and its target outside. A delete that followed the link
    // would remove shared.xml and leave the link dangling.
    const auto target = temp.root.getChildFile ("shared.xml");
    ASSERT_TRUE (target.replaceWithText ("<PARAMS/>"));
    ASSERT_TRUE (target.createSymbolicLink (folder().getChildFile ("Shared.hxsat"), false));
    setPresetName ("Shared");

    EXPECT_TRUE (presets.deleteCurrentUserPreset());
    EXPECT_TRUE (presets.listUserPresets().empty());
    EXPECT_TRUE (target.existsAsFile());
}
