/*
 * Covers saving: how a typed name turns into a file name, what a save replaces, and what stays as
 * it was when a save fails. Successful saves are checked through the preset name, the listing and
 * the number of entries in the folder, which also reveals leftover temporary files. The failure
 * tests begin with the name "Before" and expect to find it again afterwards. The last of them
 * changes process-wide limits and may mount a file system, so its order of steps matters.
 */
#include <csignal>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include "presets/UserPresetTestSupport.h"

class UserPresetSave : public UserPresetTest
{
protected:
    // Counts hidden entries and subdirectories too, so a temporary file shows whatever it is
    // called. It does not look inside subdirectories.
    int entriesInFolder() const { return folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"); }
};

struct SavedName
{
    const char* label;
    const char* typed;
    const char* saved;
};

class UserPresetSaveName : public UserPresetSave, public ::testing::WithParamInterface<SavedName>
{
};

TEST_P (UserPresetSaveName, WritesOneFileUnderTheDerivedName)
{
    // Decoded explicitly, because juce::String expects plain ASCII when built from a char pointer
    // and some names here go beyond it.
    ASSERT_TRUE (presets.saveUserPreset (juce::String::fromUTF8 (GetParam().typed)));

    const auto saved = juce::String::fromUTF8 (GetParam().saved);
    EXPECT_EQ (presetName(), juce::var (saved));
    EXPECT_EQ (listedNames(), (Names { saved.toStdString() }));
    // The "./" keeps the path relative: JUCE takes a path that begins with a tilde as absolute, so
    // "~root.hxsat" on its own would not be looked for inside the folder.
    EXPECT_TRUE (folder().getChildFile ("./" + saved + ".hxsat").existsAsFile());
    EXPECT_EQ (entriesInFolder(), 1) << "no temporary file may be left behind";
    // Names such as ".." must not lead a file out into the directory above.
    EXPECT_EQ (temp.root.getNumberOfChildFiles (juce::File::findFiles, "*"), 0);
}

// The rows fix the order of the steps. Trimming has to follow the removal of characters: " / Lead"
// first becomes two spaces and "Lead", then "Lead". Spaces inside are left alone, so "a : b" keeps
// both of its spaces. The comparison with factory names comes after trimming and respects case, so
// "Fat Sub" gets the suffix while "fat sub" does not.
INSTANTIATE_TEST_SUITE_P (
    UserPreset, UserPresetSaveName,
    ::testing::Values (SavedName { "Plain", "Warm Keys", "Warm Keys" },
                       SavedName { "Trimmed", " \t Warm Keys  \n", "Warm Keys" },
                       SavedName { "FactoryNameGetsSuffix", "Fat Sub", "Fat Sub (User)" },
                       SavedName { "FactoryNameAfterTrimming", "  Init (Clean) ", "Init (Clean) (User)" },
                       SavedName { "FactoryNameInOtherCase", "fat sub", "fat sub" },
                       SavedName { "SuffixedNameUnchanged", "Fat Sub (User)", "Fat Sub (User)" },
                       SavedName { "SlashAndColonRemoved", "AC/DC: Live", "ACDC Live" },
                       SavedName { "EveryRemovedCharacter", "a\"#@,;:<>*^|?\\/b", "ab" },
                       SavedName { "RemovalLeavesNoSpaceAtTheStart", " / Lead", "Lead" },
                       SavedName { "RemovalLeavesNoSpaceAtTheEnd", "a :", "a" },
                       SavedName { "RemovalKeepsInnerSpace", "a : b", "a  b" },
                       SavedName { "ZeroWidthJoinerInsideAName", "a\xe2\x80\x8d b", "a\xe2\x80\x8d b" },
                       SavedName { "Unicode", "Cálido Ñ", "Cálido Ñ" },
                       SavedName { "DotsStayInsideTheFolder", "..", ".." },
                       SavedName { "TildeStaysInsideTheFolder", "~root", "~root" },
                       SavedName { "TildeAloneStaysInsideTheFolder", "~", "~" }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST_F (UserPresetSave, LongNamesAreShortenedTo128Characters)
{
    // 160 characters, of which the first 128 remain, that is 32 of the 40 repeats.
    const auto typed = juce::String::repeatedString ("abcd", 40);

    ASSERT_TRUE (presets.saveUserPreset (typed));
    EXPECT_EQ (presetName(), juce::var (typed.substring (0, 128)));
    EXPECT_EQ (listedNames(), (Names { typed.substring (0, 128).toStdString() }));
}

TEST_F (UserPresetSave, NamesTooLongInBytesAreCutBetweenCharactersToFitTheFileName)
{
    // 255 bytes for a file name, ".hxsat" included, leaves 249 for the name.
    ASSERT_EQ (::pathconf (folder().getFullPathName().toRawUTF8(), _PC_NAME_MAX), 255);

    const auto fire = juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x94\xa5")); // 4 bytes
    const auto eAcute = juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"));       // 2 bytes
    auto times = [] (const juce::String& s, int n) { return juce::String::repeatedString (s, n); };

    // With 249 bytes to fill, 62 emoji take 248 and a 63rd would need 252. After "ab" 61 of them
    // make 246 bytes, and one more would make 250. Of the two-byte letters 124 fit, in 248 bytes.
    // In the fourth row the cut at 249 falls just after the space, which is then trimmed off. The
    // last row is 244 bytes plus 5, exactly the limit.
    const std::tuple<const char*, juce::String, juce::String> cases[] = {
        { "70 emoji", times (fire, 70), times (fire, 62) },
        { "cut would fall inside a character", "ab" + times (fire, 70), "ab" + times (fire, 61) },
        { "two-byte letters", times (eAcute, 128), times (eAcute, 124) },
        { "no space left at the end", times (fire, 62) + " " + times (fire, 2), times (fire, 62) },
        { "exactly 249 bytes kept whole", times (fire, 61) + "abcde", times (fire, 61) + "abcde" },
    };

    for (const auto& [what, typed, saved] : cases)
    {
        SCOPED_TRACE (what);
        // Makes sure that the limit of 128 characters is not what shortens the name, so that the
        // byte limit alone is tested.
        ASSERT_LE (typed.length(), 128);
        // Saved as 17 and set to 0 before loading, so that the value read afterwards must have
        // come from the file found under the shortened name.
        presets.setParameterValue ("drive", 17.0f);

        ASSERT_TRUE (presets.saveUserPreset (typed));
        EXPECT_EQ (presetName(), juce::var (saved));
        EXPECT_EQ (listedNames(), (Names { saved.toStdString() }));

        presets.setParameterValue ("drive", 0.0f);
        ASSERT_TRUE (presets.loadUserPreset (presets.findUserPresetFile (saved)));
        EXPECT_FLOAT_EQ (plain ("drive"), 17.0f);
        // Two of the cases shorten to the same name, and the listing is expected to hold one entry
        // each time, so every case clears up after itself.
        ASSERT_TRUE (presets.findUserPresetFile (saved).deleteFile());
    }
}

TEST_F (UserPresetSave, NamesThatReduceToNothingWriteNothing)
{
    presets.setPresetName ("Before");

    const auto zeroWidthSpace = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x8b"));

    // A name needs something visible in it. The last entry shows that this is judged after the
    // cut: 100 zero-width spaces take 300 bytes, of which 83 fit into 249, so the letter is lost
    // and only invisible characters are left.
    const juce::String typedNames[] = {
        "",
        "    ",
        " \t\r\n ",
        "/",
        ":/:",
        " ?*| ",
        "\\\"",
        ": :", // a space between removed characters
        juce::String (
            juce::CharPointer_UTF8 ("\xe2\x80\x8b\xe2\x80\x8d\xe2\x81\xa0")), // zero-width space, joiner, word joiner
        juce::String (juce::CharPointer_UTF8 ("\xef\xbb\xbf\xc2\xad")),       // byte-order mark, soft hyphen
        juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x83 \xe3\x80\x80")),  // em space, ideographic space
        juce::String::repeatedString (zeroWidthSpace, 100) + "a",             // the letter falls beyond the byte limit
    };

    for (const auto& typed : typedNames)
    {
        EXPECT_FALSE (presets.saveUserPreset (typed)) << typed;
        EXPECT_EQ (presetName(), juce::var ("Before"));
    }

    EXPECT_EQ (entriesInFolder(), 0);
}

TEST_F (UserPresetSave, ReplacesAnExistingFileWhole)
{
    // Much longer than a preset, so that writing over it without shortening the file would leave
    // old text behind the new root.
    writeFile ("Same.hxsat", juce::String::repeatedString ("<!-- an older, much longer file -->\n", 500));

    presets.setParameterValue ("drive", 3.0f);
    ASSERT_TRUE (presets.saveUserPreset ("Same"));
    presets.setParameterValue ("drive", 21.0f);
    ASSERT_TRUE (presets.saveUserPreset ("Same"));

    EXPECT_EQ (listedNames(), (Names { "Same" }));
    EXPECT_EQ (entriesInFolder(), 1);

    const auto xml = juce::parseXML (folder().getChildFile ("Same.hxsat"));
    ASSERT_NE (xml, nullptr);
    // One child for each parameter; two saves under one name must not add up to sixteen.
    EXPECT_EQ (xml->getNumChildElements(), 8);

    presets.setParameterValue ("drive", 0.0f);
    ASSERT_TRUE (presets.loadUserPreset (presets.findUserPresetFile ("Same")));
    EXPECT_FLOAT_EQ (plain ("drive"), 21.0f);
}

// The link itself gives way to a regular file. Writing through it would have changed a file
// outside the preset folder.
TEST_F (UserPresetSave, ReplacesASymbolicLinkNotItsTarget)
{
    const auto target = temp.root.getChildFile ("linked.txt");
    ASSERT_TRUE (target.replaceWithText ("keep me"));
    ASSERT_TRUE (target.createSymbolicLink (folder().getChildFile ("Linked.hxsat"), false));

    ASSERT_TRUE (presets.saveUserPreset ("Linked"));
    EXPECT_EQ (target.loadFileAsString(), "keep me");
    EXPECT_FALSE (folder().getChildFile ("Linked.hxsat").isSymbolicLink());
}

TEST_F (UserPresetSave, LeavesParametersAsTheyWere)
{
    setAll (distinctValues());

    ASSERT_TRUE (presets.saveUserPreset ("Snapshot"));
    expectValues (allValues(), distinctValues());
}

class UserPresetSaveFailure : public UserPresetSave
{
protected:
    // Gives the failure tests a name to compare with, since a failed save must not rename the
    // current preset.
    void SetUp() override
    {
        UserPresetSave::SetUp();
        presets.setPresetName ("Before");
    }

    void expectNothingSaved (const juce::String& typed)
    {
        EXPECT_FALSE (presets.saveUserPreset (typed));
        EXPECT_EQ (presetName(), juce::var ("Before"));
    }
};

TEST_F (UserPresetSaveFailure, VanishedFolder)
{
    ASSERT_TRUE (folder().deleteRecursively());

    expectNothingSaved ("Lost");
    // The save must report the missing folder and not quietly create it again.
    EXPECT_FALSE (folder().exists());
}

TEST_F (UserPresetSaveFailure, RegularFileWhereTheFolderShouldBe)
{
    // Root ignores permissions, so an unwritable folder is made this way.
    ASSERT_TRUE (folder().deleteRecursively());
    ASSERT_TRUE (folder().replaceWithText ("not a folder"));

    expectNothingSaved ("Blocked");
    EXPECT_EQ (folder().loadFileAsString(), "not a folder");
}

TEST_F (UserPresetSaveFailure, FolderEntryOfThatNameIsADirectory)
{
    const auto taken = folder().getChildFile ("Taken.hxsat");
    ASSERT_TRUE (taken.createDirectory());
    // The content makes sure that the directory cannot be swapped for the preset as if it were
    // empty, and shows afterwards that nothing in it was removed.
    ASSERT_TRUE (taken.getChildFile ("inside").replaceWithText ("x"));

    expectNothingSaved ("Taken");
    EXPECT_TRUE (taken.getChildFile ("inside").existsAsFile());
    EXPECT_EQ (entriesInFolder(), 1) << "the temporary file is removed again";
}

// A file that cannot take every byte: the writes run into a file size limit (ulimit -f),
// which cuts one short exactly as a full disk does, or, where the test may mount one,
// into a full file system of its own. The old file keeps its bytes and nothing is left.
TEST_F (UserPresetSaveFailure, RunningOutOfRoomKeepsTheOldFile)
{
    const juce::String older = "<?xml version=\"1.0\"?>\n<PARAMS><PARAM id=\"drive\" value=\"3\"/></PARAMS>\n";
    writeFile ("Same.hxsat", older);

    {
        SCOPED_TRACE ("file size limit");
        rlimit saved {};
        ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
        // Starts from the current limits so that only the soft one is lowered. A lowered hard
        // limit could not be raised again without privileges.
        rlimit limit = saved;
        limit.rlim_cur = 100; // part of a preset
        // By default this signal ends the process when a write passes the limit. When it is
        // ignored, the write fails with an error that the save can report.
        const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limit), 0);

        // The result is kept and checked later, because the limit covers the whole process and
        // would also hit whatever the test framework writes when a check fails.
        const auto saved100 = presets.saveUserPreset ("Same");

        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);

        EXPECT_FALSE (saved100);
        EXPECT_EQ (presetName(), juce::var ("Before"));
        EXPECT_EQ (folder().getChildFile ("Same.hxsat").loadFileAsString(), older);
        EXPECT_EQ (entriesInFolder(), 1);
    }

    const auto small = temp.root.getChildFile ("small");
    ASSERT_TRUE (small.createDirectory());

    // Mounting needs privileges. Skipping here returns from the test, but the checks of the first
    // half have already run and their failures still count.
    if (mount ("tmpfs", small.getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (not root): only the file size limit was tested";

    SCOPED_TRACE ("full file system");
    presets.presetDirectory = small;
    // Written before the space is used up, so that there is an old file whose survival can be
    // checked.
    writeFile ("Same.hxsat", older);

    // Fill what is left, to the last byte.
    {
        // The inner scope closes the stream before the saves begin. Flushing after each page
        // brings a failed write to light instead of leaving it in the buffer. The bound of 16
        // pages is 64 KiB, four times the size of the mount, so the space runs out well before the
        // loop does.
        juce::FileOutputStream filler (small.getChildFile ("filler"));
        const juce::MemoryBlock page (4096, true);

        for (int i = 0; i < 16 && filler.write (page.getData(), page.getSize()); ++i)
            filler.flush();
    }

    EXPECT_FALSE (presets.saveUserPreset ("Same"));
    // A new name must fail as well, not just the replacement of an existing file.
    EXPECT_FALSE (presets.saveUserPreset ("Other"));
    EXPECT_EQ (presetName(), juce::var ("Before"));
    EXPECT_EQ (small.getChildFile ("Same.hxsat").loadFileAsString(), older);
    // The two entries are the old preset and the filler, so neither failed save left a temporary
    // file or a partial "Other".
    EXPECT_EQ (small.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);

    // Detaching takes the mount out of the directory tree at once, even if something still has a
    // file open on it.
    umount2 (small.getFullPathName().toRawUTF8(), MNT_DETACH);
}
