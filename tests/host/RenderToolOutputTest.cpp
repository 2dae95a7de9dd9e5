// emberline-render's output as the file system sees it: a render that cannot write
// every byte fails and keeps the old file, a killed render leaves nothing, and the
// file it replaces keeps its permissions and owner.

#include "HostTestSupport.h"
#include "support/SignalGenerator.h"

#include <cerrno>
#include <climits>
#include <iostream>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace emberline::hosttest
{
namespace
{

juce::AudioBuffer<float> tone (int numChannels, int numSamples, double rate)
{
    return test::toBuffer (test::sine (330.0, rate, 0.5f, numSamples), numChannels);
}

bool isOneLine (const juce::String& text)
{
    return text.endsWithChar ('\n') && text.trim().isNotEmpty() && ! text.trim().containsAnyOf ("\r\n");
}

struct stat statusOf (const juce::File& file)
{
    struct stat status
    {
    };
    lstat (file.getFullPathName().toRawUTF8(), &status);
    return status;
}

bool supportsUnnamedFiles (const juce::File& folder)
{
    const auto fd = open (folder.getFullPathName().toRawUTF8(), O_TMPFILE | O_WRONLY, 0600);

    if (fd < 0)
        return false;

    close (fd);
    return true;
}

// A tmpfs of a few pages of our own, unmounted at the end; only root may mount one.
class SmallFileSystem
{
public:
    SmallFileSystem (const juce::File& where, int kilobytes)
        : folder (where)
    {
        folder.createDirectory();
        const auto options = "size=" + juce::String (kilobytes) + "k,mode=0755";
        mounted = mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV,
                         options.toRawUTF8())
                  == 0;
    }

    ~SmallFileSystem()
    {
        if (mounted)
            umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    juce::int64 bytesFree() const
    {
        struct statvfs info
        {
        };
        statvfs (folder.getFullPathName().toRawUTF8(), &info);
        return (juce::int64) info.f_bavail * (juce::int64) info.f_frsize;
    }

    const juce::File folder;
    bool mounted = false;
};

class RenderToolOutput : public ::testing::Test
{
protected:
    ProcessResult render (juce::StringArray args, const ProcessOptions& options = {}) const
    {
        juce::StringArray all { "--plugin", builtBundle().getFullPathName() };
        all.addArray (args);
        return runRenderTool (all, options);
    }

    juce::String path (const juce::String& name) const { return scratch.file (name).getFullPathName(); }

    ScratchFolder scratch;
};

//==============================================================================
// Two kinds of room that runs out: a small file system of our own where the test may
// mount one (root), and everywhere a limit on the size of a file (ulimit -f), which makes
// the same short write.
TEST_F (RenderToolOutput, RunningOutOfRoomFailsTheRenderAndKeepsTheOldOutput)
{
    constexpr juce::int64 room = 256 * 1024;
    SmallFileSystem small (scratch.file ("small"), (int) (room / 1024));

    struct Room
    {
        const char* description;
        juce::File folder;
        juce::int64 bytes;
        ProcessOptions options;
        const char* reason;
    };

    std::vector<Room> rooms;

    if (small.mounted)
        rooms.push_back ({ "full file system", small.folder, 0, {}, "No space left on device" });
    else
        std::cout << "[ NOTE     ] no tmpfs mounted (not root): only the file size limit is tested\n";

    ProcessOptions limited;
    limited.fileSizeLimit = room;
    scratch.file ("limited").createDirectory();
    rooms.push_back ({ "file size limit", scratch.file ("limited"), room, limited, "File too large" });

    // The header's size, from a render where there is room: 16-bit stereo is 4 bytes a frame.
    writeWav (scratch.file ("probe.wav"), tone (2, 1000, 44100.0), 44100.0, 16);
    ASSERT_EQ (render ({ path ("probe.wav"), path ("probe-out.wav") }).exitCode, 0);
    const auto headerBytes = scratch.file ("probe-out.wav").getSize() - 4000;

    for (auto& r : rooms)
    {
        SCOPED_TRACE (r.description);
        const auto output = r.folder.getChildFile ("out.wav");
        const juce::String precious = "an earlier render";
        ASSERT_TRUE (output.replaceWithText (precious));

        if (r.bytes == 0)
            r.bytes = small.bytesFree();

        const struct
        {
            const char* description;
            juce::int64 fileBytes;
        } tooLarge[] = {
            { "the last 100 bytes do not fit", r.bytes + 100 },
            { "the last buffer does not fit", r.bytes + 20000 },
            { "three times the room there is", 3 * r.bytes },
        };

        for (const auto& c : tooLarge)
        {
            SCOPED_TRACE (c.description);
            const auto frames = (int) ((c.fileBytes - headerBytes + 3) / 4);
            writeWav (scratch.file ("in.wav"), tone (2, frames, 44100.0), 44100.0, 16);

            const auto result = render ({ path ("in.wav"), output.getFullPathName() }, r.options);

            EXPECT_EQ (result.exitCode, 1) << result.out;
            EXPECT_TRUE (isOneLine (result.err)) << result.err;
            EXPECT_TRUE (result.err.contains (r.reason)) << result.err;
            EXPECT_TRUE (result.out.isEmpty()) << result.out;
            EXPECT_EQ (output.loadFileAsString(), precious);
            EXPECT_EQ (r.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

            if (r.folder == small.folder)
                EXPECT_EQ (small.bytesFree(), r.bytes) << "nothing of the failed render is kept";
        }

        // What fits is written whole.
        const auto frames = (int) ((r.bytes - 8192 - headerBytes) / 4);
        writeWav (scratch.file ("in.wav"), tone (2, frames, 44100.0), 44100.0, 16);
        const auto result = render ({ path ("in.wav"), output.getFullPathName() }, r.options);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        WavContents out;
        ASSERT_TRUE (readWav (output, out));
        EXPECT_EQ (out.samples.getNumSamples(), frames);
    }
}

TEST_F (RenderToolOutput, AKilledRenderLeavesNothing)
{
    if (! supportsUnnamedFiles (scratch.get()))
        GTEST_SKIP() << "no unnamed temporary files on this file system";

    // Ten seconds in one-sample blocks take about a second; the kill comes once it writes.
    writeWav (scratch.file ("in.wav"), tone (2, 441000, 44100.0), 44100.0, 16);
    const auto before = scratch.fileNames();

    ProcessOptions options;
    options.timeoutMs = 60000;
    options.whileRunning = [this] (pid_t pid) {
        EXPECT_TRUE (waitUntilRendering (pid, scratch.get()));
        juce::Thread::sleep (100);
        kill (pid, SIGKILL);
    };

    const auto result = render ({ "--block-size", "1", path ("in.wav"), path ("out.wav") }, options);

    EXPECT_EQ (result.exitCode, 128 + SIGKILL);
    EXPECT_EQ (scratch.fileNames(), before);
}

TEST_F (RenderToolOutput, ReplacingAnOutputKeepsItsPermissionsAndOwner)
{
    writeWav (scratch.file ("in.wav"), tone (2, 4410, 44100.0), 44100.0, 16);
    const auto output = scratch.file ("out.wav");

    for (const mode_t mode : { 0600, 0640, 0664, 0700 })
    {
        SCOPED_TRACE (mode);
        ASSERT_TRUE (output.replaceWithText ("an earlier render"));
        ASSERT_EQ (chmod (output.getFullPathName().toRawUTF8(), mode), 0);

        // Root may give the file away first; the render must hand it back to that owner.
        const bool asRoot = geteuid() == 0;

        if (asRoot)
            ASSERT_EQ (chown (output.getFullPathName().toRawUTF8(), 4321, 8765), 0);

        const auto result = render ({ path ("in.wav"), output.getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto status = statusOf (output);
        EXPECT_EQ (status.st_mode & 07777, mode);

        if (asRoot)
        {
            EXPECT_EQ (status.st_uid, (uid_t) 4321);
            EXPECT_EQ (status.st_gid, (gid_t) 8765);
        }

        WavContents out;
        ASSERT_TRUE (readWav (output, out));
        EXPECT_EQ (out.samples.getNumSamples(), 4410);
    }

    // A new output gets what the umask leaves of 0666, as any new file does.
    const auto mask = umask (0);
    umask (mask);
    ASSERT_TRUE (output.deleteFile());
    ASSERT_EQ (render ({ path ("in.wav"), output.getFullPathName() }).exitCode, 0);
    EXPECT_EQ (statusOf (output).st_mode & 07777, (mode_t) (0666 & ~mask));
}

TEST_F (RenderToolOutput, OutputNamesUpToTheLimitWork)
{
    writeWav (scratch.file ("in.wav"), tone (1, 441, 44100.0), 44100.0, 16);
    const auto before = scratch.fileNames();

    for (const int length : { 239, 250, NAME_MAX })
    {
        SCOPED_TRACE (length);
        const auto name = juce::String::repeatedString ("n", length - 4) + ".wav";
        const auto result = render ({ path ("in.wav"), path (name) });
        ASSERT_EQ (result.exitCode, 0) << result.err;

        auto expected = before;
        expected.add (name);
        expected.sort (false);
        EXPECT_EQ (scratch.fileNames(), expected);
        ASSERT_TRUE (scratch.file (name).deleteFile());
    }

    // One byte more is no name at all, and leaves nothing behind.
    const auto tooLong = juce::String::repeatedString ("n", NAME_MAX - 3) + ".wav";
    const auto result = render ({ path ("in.wav"), path (tooLong) });
    EXPECT_NE (result.exitCode, 0);
    EXPECT_TRUE (isOneLine (result.err)) << result.err;
    EXPECT_EQ (scratch.fileNames(), before);
}

} // namespace
} // namespace emberline::hosttest
