/*
 * Exercises loading, from the lookup of a listed file to the parameter values and preset name that
 * result. Tables of accepted and refused documents run through shared test bodies that start from
 * the same known state. An accepted document is compared with that state plus its listed changes,
 * a refused one with the state itself. The remaining tests cover where a file may lie, what kind
 * of file it may be, its size, and a file replaced by a FIFO while loads are running.
 */
#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "presets/UserPresetTestSupport.h"

class UserPresetLoad : public UserPresetTest
{
protected:
    // Sets the state that expectUntouched() compares with, so a refused load that had already
    // changed a parameter or the name is noticed. A derived fixture that set other values here
    // would have to change that check as well.
    void SetUp() override
    {
        UserPresetTest::SetUp();
        setAll (distinctValues());
        presets.setPresetName ("Before");
    }

    // Writes the document as the listed file "Probe" and loads that file.
    bool loadDocument (const juce::String& text)
    {
        writeFile ("Probe.hxsat", text);
        return presets.loadUserPreset (presets.findUserPresetFile ("Probe"));
    }

    void expectUntouched()
    {
        expectValues (allValues(), distinctValues());
        EXPECT_EQ (presetName(), juce::var ("Before"));
    }
};

struct AcceptedDocument
{
    // Becomes the last part of the test's name, so it must be unique within its table and made of
    // letters and digits.
    const char* label;
    const char* text;
    UserPresetTest::Values changed; // on top of distinctValues()
};

class UserPresetLoadAccepted : public UserPresetLoad, public ::testing::WithParamInterface<AcceptedDocument>
{
};

// The expected values are the starting ones overlaid with the row's changes. A parameter that a
// row does not mention is therefore checked as well: it must have kept its starting value.
TEST_P (UserPresetLoadAccepted, AppliesTheReadableChildren)
{
    ASSERT_TRUE (loadDocument (GetParam().text));

    auto expected = distinctValues();

    for (const auto& [id, value] : GetParam().changed)
        expected[id] = value;

    expectValues (allValues(), expected);
    EXPECT_EQ (presetName(), juce::var ("Probe"));
}

// Parameters absent from a document keep their values, except tubeHarm, which goes to 1 unless the
// document gives it a value; hence the tubeHarm entry in nearly every row. Numbers outside a range
// end at its nearer edge: drive 99 becomes 30, output -1e300 becomes -12, type 7 becomes 3 and an
// infinite mix becomes 1. Text that is no number counts as 0, "nan" included, so it does set the
// parameter. An element without a value attribute is skipped instead, as "tone" is in the row on
// missing attributes.
INSTANTIATE_TEST_SUITE_P (
    UserPreset, UserPresetLoadAccepted,
    ::testing::Values (
        AcceptedDocument { "DriveOnly",
                           R"(<PARAMS><PARAM id="drive" value="12.3"/></PARAMS>)",
                           { { "drive", 12.3f }, { "tubeHarm", 1.0f } } },
        AcceptedDocument { "RootWithoutChildren", "<PARAMS/>", { { "tubeHarm", 1.0f } } },
        AcceptedDocument { "TubeHarmPresentIsKept",
                           R"(<PARAMS><PARAM id="tubeHarm" value="0.25"/></PARAMS>)",
                           { { "tubeHarm", 0.25f } } },
        AcceptedDocument { "UnknownIdsAndMissingAttributesSkipped",
                           R"(<PARAMS><PARAM id="wobble" value="3"/><PARAM id="tone"/><PARAM value="7"/>)"
                           R"(<PARAM id="mix" value="0.25"/><PARAM id="tubeHarm"/></PARAMS>)",
                           { { "mix", 0.25f }, { "tubeHarm", 1.0f } } },
        AcceptedDocument { "BypassAndOversamplingRestored",
                           R"(<PARAMS><PARAM id="bypass" value="1"/><PARAM id="oversampling" value="2"/></PARAMS>)",
                           { { "bypass", 1.0f }, { "oversampling", 2.0f }, { "tubeHarm", 1.0f } } },
        AcceptedDocument {
            "AnyRootAndChildNames",
            R"(<?xml version="1.0"?><Bank><Knob id="type" value="3"/><Knob id="tone" value="-0.5"/></Bank>)",
            { { "type", 3.0f }, { "tone", -0.5f }, { "tubeHarm", 1.0f } } },
        AcceptedDocument {
            "OutOfRangeEndsAtTheRange",
            R"(<PARAMS><PARAM id="drive" value="99"/><PARAM id="output" value="-1e300"/>)"
            R"(<PARAM id="type" value="7"/><PARAM id="mix" value="inf"/></PARAMS>)",
            { { "drive", 30.0f }, { "output", -12.0f }, { "type", 3.0f }, { "mix", 1.0f }, { "tubeHarm", 1.0f } } },
        AcceptedDocument {
            "ExponentTooLongForTheFrameworkEndsAtTheRange",
            R"(<PARAMS><PARAM id="drive" value="1e4294967297"/><PARAM id="output" value="-1e4294967306"/></PARAMS>)",
            { { "drive", 30.0f }, { "output", -12.0f }, { "tubeHarm", 1.0f } } },
        AcceptedDocument { "TextThatIsNoNumberReadsAsZero",
                           R"(<PARAMS><PARAM id="drive" value="loud"/><PARAM id="tone" value="nan"/></PARAMS>)",
                           { { "drive", 0.0f }, { "tone", 0.0f }, { "tubeHarm", 1.0f } } },
        AcceptedDocument {
            "OnlyDirectChildrenCount",
            R"(<PARAMS><GROUP><PARAM id="drive" value="20"/></GROUP><PARAM id="mix" value="0.1"/></PARAMS>)",
            { { "mix", 0.1f }, { "tubeHarm", 1.0f } } }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST_F (UserPresetLoad, NothingButParametersAndNameChange)
{
    // A deep copy is needed: a ValueTree is a reference to shared data, so a plain copy would
    // change along with the state and the comparisons would prove nothing.
    const auto before = processor.apvts.state.createCopy();

    // Carries extras on each level: attributes on the root, a third attribute on a child, a child
    // whose id is the name of a state property, and one with an empty id. Had the document been
    // copied into the state instead of read value by value, the types or counts below would
    // differ.
    ASSERT_TRUE (loadDocument (R"(<PARAMS presetName="Evil" version="9"><PARAM id="presetName" value="1" extra="x"/>)"
                               R"(<PARAM id="drive" value="7"/><EXTRA id="" value="3"/></PARAMS>)"));

    const auto& state = processor.apvts.state;
    EXPECT_EQ (state.getType(), before.getType());
    EXPECT_EQ (state.getNumProperties(), before.getNumProperties());
    // The name comes from the file, not from the presetName attribute in the document.
    EXPECT_EQ (presetName(), juce::var ("Probe"));
    ASSERT_EQ (state.getNumChildren(), before.getNumChildren());

    // The preceding assertion makes the two child counts equal, so the index is valid in both
    // trees.
    for (int i = 0; i < state.getNumChildren(); ++i)
    {
        EXPECT_EQ (state.getChild (i).getType(), before.getChild (i).getType());
        EXPECT_EQ (state.getChild (i).getNumProperties(), before.getChild (i).getNumProperties());
    }

    EXPECT_FLOAT_EQ (plain ("drive"), 7.0f);
}

// A file the list shows loads under the name the list shows, however the name is
// spelled on disk.
struct ListedFile
{
    const char* label;
    juce::String name; // the file name without ".hxsat"
    const char* id;
    float value;
};

// Found by GoogleTest through the argument's type. Without it the parameter would be printed as
// raw bytes, and the pointers among them differ from run to run.
void PrintTo (const ListedFile& c, std::ostream* os) { *os << c.label; }

class UserPresetLoadListed : public UserPresetLoad, public ::testing::WithParamInterface<ListedFile>
{
};

TEST_P (UserPresetLoadListed, LoadsUnderItsListedName)
{
    const auto& c = GetParam();
    // Builds a document with a single parameter. The value passes through decimal text, which is
    // why it is compared with EXPECT_FLOAT_EQ and not bit for bit.
    writeFile (c.name + ".hxsat", R"(<PARAMS><PARAM id=")" + juce::String (c.id) + R"(" value=")"
                                      + juce::String (c.value) + R"("/></PARAMS>)");

    const auto listed = presets.listUserPresets();
    // An assertion, because listed[0] is used below and would be out of range for an empty list.
    ASSERT_EQ (listed.size(), 1u);
    EXPECT_EQ (listed[0].name, c.name);
    // Looking a name up and listing it must lead to the same file, even where a save would have
    // altered that name.
    EXPECT_EQ (presets.findUserPresetFile (c.name), listed[0].file);

    ASSERT_TRUE (presets.loadUserPreset (listed[0].file));
    EXPECT_FLOAT_EQ (plain (c.id), c.value);
    EXPECT_EQ (presetName(), juce::var (c.name));
}

// The long name is 30 times five characters, 150 in all, less the final space that trim() takes
// off. That space matters, since the name is compared exactly.
INSTANTIATE_TEST_SUITE_P (UserPreset, UserPresetLoadListed,
                          ::testing::Values (
                              // Characters a saved name loses, in a file another program wrote.
                              ListedFile { "RemovedCharacters", "Bass: Deep?", "drive", 9.0f },
                              // 149 characters, more than the 128 a saved name keeps.
                              ListedFile { "LongName", juce::String::repeatedString ("Long ", 30).trim(), "mix", 0.3f },
                              ListedFile { "Hidden", ".Secret", "tone", 0.7f }),
                          [] (const auto& info) { return std::string (info.param.label); });

// A file must lie directly in the preset folder. One beside it, one in a subfolder and an empty
// File are each refused, although the two real files hold a document that would load from the
// right place.
TEST_F (UserPresetLoad, FilesOutsideTheFolderAreRefused)
{
    const auto outside = temp.root.getChildFile ("Outside.hxsat");
    ASSERT_TRUE (outside.replaceWithText (R"(<PARAMS><PARAM id="drive" value="20"/></PARAMS>)"));
    const auto nested = folder().getChildFile ("Sub").getChildFile ("Nested.hxsat");
    // create() also makes the missing "Sub" directory, which replaceWithText() then relies on.
    ASSERT_TRUE (nested.create().wasOk());
    ASSERT_TRUE (nested.replaceWithText (R"(<PARAMS><PARAM id="drive" value="20"/></PARAMS>)"));

    EXPECT_FALSE (presets.loadUserPreset (outside));
    EXPECT_FALSE (presets.loadUserPreset (nested));
    EXPECT_FALSE (presets.loadUserPreset (juce::File()));
    expectUntouched();
}

TEST_F (UserPresetLoad, FileGoneSinceListingChangesNothing)
{
    writeFile ("Gone.hxsat", R"(<PARAMS><PARAM id="drive" value="20"/></PARAMS>)");
    // The lookup happens while the file still exists, so the load gets a path that was valid a
    // moment ago and has to cope with its absence itself.
    const auto file = presets.findUserPresetFile ("Gone");
    ASSERT_TRUE (file.deleteFile());

    EXPECT_FALSE (presets.loadUserPreset (file));
    expectUntouched();
}

struct RefusedDocument
{
    const char* label;
    // A std::string and not a C string, since some documents contain zero bytes. Those rows give
    // the length explicitly, because construction from a bare literal would stop at the first
    // zero: the UTF-16 row with a byte-order mark is 10 bytes, the one without is 8.
    std::string bytes;
};

class UserPresetLoadRefused : public UserPresetLoad, public ::testing::WithParamInterface<RefusedDocument>
{
};

TEST_P (UserPresetLoadRefused, ChangesNothing)
{
    const auto& bytes = GetParam().bytes;
    // Written as raw bytes, because passing through text could alter the encodings under test.
    ASSERT_TRUE (folder().getChildFile ("Probe.hxsat").replaceWithData (bytes.data(), bytes.size()));

    // The path is given directly instead of being looked up. The oversized file would not be
    // listed, and the load itself has to refuse it.
    EXPECT_FALSE (presets.loadUserPreset (folder().getChildFile ("Probe.hxsat")));
    expectUntouched();
}

namespace
{
std::string repeated (const std::string& piece, int count)
{
    std::string result;

    for (int i = 0; i < count; ++i)
        result += piece;

    return result;
}

// A valid parameter, placed ahead of the faulty part in several documents, so that a loader
// applying values as it reads would change something before it gave up.
const std::string oneParam = R"(<PARAM id="drive" value="20"/>)";
} // namespace

// Several rows look nearly acceptable. In InvalidUtf8 the bytes c0 b0 are an overlong form of the
// digit 0, which a lenient decoder would read as 20. In ExpandingEntities b is four times a and c
// four times b, so the value would grow to 16 copies of "20", just 32 characters; it is refused
// despite that modest size. Oversized is well-formed: its comment alone contains
// maxUserPresetBytes spaces, so the surrounding markup takes it over the limit.
INSTANTIATE_TEST_SUITE_P (
    UserPreset, UserPresetLoadRefused,
    ::testing::Values (
        RefusedDocument { "Empty", "" }, RefusedDocument { "PlainText", "drive = 20\n" },
        RefusedDocument { "Truncated", R"(<PARAMS><PARAM id="drive" value="20"/><PARAM id="mix" val)" },
        RefusedDocument { "UnclosedRoot", R"(<PARAMS><PARAM id="drive" value="20"/>)" },
        RefusedDocument { "Binary", std::string ("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18) },
        RefusedDocument { "Utf16", std::string ("\xff\xfe<\0P\0/\0>\0", 10) },
        RefusedDocument { "Utf16WithoutByteOrderMark", std::string ("<\0P\0/\0>\0", 8) },
        RefusedDocument { "InvalidUtf8", "<PARAMS><PARAM id=\"drive\" value=\"2\xc0\xb0\"/></PARAMS>" },
        // Hung the message thread in the framework's parser.
        RefusedDocument { "InstructionThenText", "<a><?x?>y" },
        RefusedDocument { "TextAfterTheRoot", R"(<PARAMS><PARAM id="drive" value="20"/></PARAMS>junk)" },
        RefusedDocument { "DeeplyNested",
                          "<PARAMS>" + oneParam + repeated ("<a>", 100000) + repeated ("</a>", 100000) + "</PARAMS>" },
        RefusedDocument { "ThousandsOfChildren", "<PARAMS>" + repeated (oneParam, 20000) + "</PARAMS>" },
        RefusedDocument { "ExpandingEntities",
                          "<?xml version=\"1.0\"?><!DOCTYPE PARAMS [<!ENTITY a \"20\"><!ENTITY b \"&a;&a;&a;&a;\">"
                          "<!ENTITY c \"&b;&b;&b;&b;\">]><PARAMS><PARAM id=\"drive\" value=\"&c;\"/></PARAMS>" },
        RefusedDocument {
            "SelfReferringEntity",
            "<!DOCTYPE PARAMS [<!ENTITY a \"&a;\">]><PARAMS><PARAM id=\"drive\" value=\"&a;\"/></PARAMS>" },
        RefusedDocument {
            "ExternalEntity",
            "<!DOCTYPE PARAMS SYSTEM \"/etc/hostname\"><PARAMS><PARAM id=\"drive\" value=\"&x;\"/></PARAMS>" },
        RefusedDocument { "Oversized", "<PARAMS>" + oneParam + "<!--"
                                           + std::string ((size_t) PresetManager::maxUserPresetBytes, ' ')
                                           + "--></PARAMS>" }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST_F (UserPresetLoad, FileAtTheSizeLimitStillLoads)
{
    std::string text = "<PARAMS>" + oneParam + "</PARAMS>";
    // Pads the file to exactly maxUserPresetBytes. Line breaks after the root are allowed in XML,
    // so unlike the "junk" row this document stays well-formed and the size is all that is tested.
    text += std::string ((size_t) PresetManager::maxUserPresetBytes - text.size(), '\n');
    ASSERT_TRUE (folder().getChildFile ("Probe.hxsat").replaceWithData (text.data(), text.size()));

    ASSERT_TRUE (presets.loadUserPreset (folder().getChildFile ("Probe.hxsat")));
    EXPECT_FLOAT_EQ (plain ("drive"), 20.0f);
}

// Both paths go straight to the loader, since the listing leaves such entries out and a lookup
// would not reach it with them.
TEST_F (UserPresetLoad, SpecialFilesAreNeverOpened)
{
    // Opening either would block or read forever.
    const auto pipe = folder().getChildFile ("Pipe.hxsat");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto endless = folder().getChildFile ("Endless.hxsat");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (endless, false));

    EXPECT_FALSE (presets.loadUserPreset (pipe));
    EXPECT_FALSE (presets.loadUserPreset (endless));
    expectUntouched();
}

// The folder is anybody's: between the look at a listed file and its opening, another
// program may put a FIFO in its place. Another thread swaps one in and out as fast as it
// can; a load that opened the FIFO by name would wait for a writer for ever, so a watchdog
// plays the writer for a load that has taken a second, and counts it.
TEST_F (UserPresetLoad, AFifoSwappedInWhileLoadingNeverBlocks)
{
    writeFile ("Racy.hxsat", R"(<PARAMS><PARAM id="drive" value="20"/></PARAMS>)");
    const auto file = presets.findUserPresetFile ("Racy");
    ASSERT_NE (file, juce::File());

    // The swapping below uses link() and rename(), neither of which works across file systems.
    const auto spare = temp.root.getChildFile ("spare"); // on the preset folder's file system
    ASSERT_TRUE (spare.createDirectory());
    // Returns a std::string by value; each c_str() taken from it is valid until the end of the
    // full expression, long enough for the system call it is passed to.
    auto inSpare = [&] (const juce::String& name) { return spare.getChildFile (name).getFullPathName().toStdString(); };

    constexpr int numFifos = 8;

    // The checks that can leave the test early all come before the threads start. Returning while
    // a std::thread is still joinable would end the whole process.
    for (int k = 0; k < numFifos; ++k)
        ASSERT_EQ (::mkfifo (inSpare ("fifo-" + juce::String (k)).c_str(), 0600), 0);

    const auto target = file.getFullPathName().toStdString();
    std::atomic<bool> done { false };

    // Each round gives a FIFO a second name and renames that over the target, so the FIFO also
    // stays in the spare folder where the watchdog can reach it. Round 9, for example, uses
    // fifo-1. As rename() replaces its target in one step, a load finds either a FIFO or a regular
    // file under the name and not a gap between them.
    std::thread swapper ([&] {
        for (int n = 0; ! done.load(); ++n)
        {
            ::link (inSpare ("fifo-" + juce::String (n % numFifos)).c_str(), inSpare ("swap").c_str());
            ::rename (inSpare ("swap").c_str(), target.c_str());
            // Written anew in each round, because the rename that follows takes the file away, and
            // completed in the spare folder so that no half-written text appears under the target
            // name.
            juce::File (inSpare ("regular")).replaceWithText (R"(<PARAMS><PARAM id="drive" value="20"/></PARAMS>)");
            ::rename (inSpare ("regular").c_str(), target.c_str());
        }
    });

    // Set while a load runs: the time it started.
    std::atomic<juce::uint32> loadStartedAt { 0 };
    // Counts the times the watchdog stepped in. A nonzero count ends the loading loop early and
    // fails the test.
    std::atomic<int> loadsCaught { 0 };

    std::thread watchdog ([&] {
        while (! done.load())
        {
            juce::Thread::sleep (50);
            const auto started = loadStartedAt.load();

            // Zero means that no load is running. The subtraction is unsigned, so it stays right
            // when the millisecond counter wraps round.
            if (started == 0 || juce::Time::getMillisecondCounter() - started < 1000)
                continue;

            ++loadsCaught;

            // It is not known which FIFO the load is waiting on, so each is tried. With
            // O_NONBLOCK, opening for writing fails at once where there is no reader; where a load
            // is waiting, the open succeeds and releases it, and the close then gives it end of
            // file.
            for (int k = 0; k < numFifos; ++k)
                if (const auto fd = ::open (inSpare ("fifo-" + juce::String (k)).c_str(), O_WRONLY | O_NONBLOCK);
                    fd >= 0)
                    ::close (fd);
        }
    });

    // Limits when a new load may start, not how long one may take. A load stuck near the end is
    // still caught, because the watchdog runs until done is set after the loop.
    const auto deadline = juce::Time::getMillisecondCounter() + 1500;
    int loads = 0;

    while (juce::Time::getMillisecondCounter() < deadline && loadsCaught.load() == 0)
    {
        // Keeps the start time off zero, which would read as idle if the counter happened to stand
        // there.
        loadStartedAt = juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter());
        // The result is ignored on purpose: it depends on whether a FIFO or the regular file was
        // in place, and either answer is right as long as the call returns.
        presets.loadUserPreset (file);
        loadStartedAt = 0;
        ++loads;
    }

    // Must precede the joins, as both threads loop until they see it. The joins in turn must come
    // before the locals that the threads hold by reference go away.
    done = true;
    swapper.join();
    watchdog.join();

    EXPECT_EQ (loadsCaught.load(), 0) << "a load waited on a FIFO, in " << loads << " loads";
}
