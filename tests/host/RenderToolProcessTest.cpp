// emberline-render as a process among others: signals, closed pipes, X servers that
// come and go. A render either finishes whole or leaves nothing behind.

#include "HostTestSupport.h"
#include "support/SignalGenerator.h"

#include <cstring>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace emberline::hosttest
{
namespace
{

// Runs the render tool as a child process, disturbs it while it works, and checks its exit code,
// its messages and the files it leaves. The fixture writes a long input and notes the folder's
// files; a test passes a hook in ProcessOptions, which waits until rendering has begun and then
// sends a signal, cuts the input or stops an X server. The display tests pick an unused display
// number first, then put a real or a silent server behind it. The file lists are compared after
// the tool has ended, so temporary files left behind show up as a difference.
juce::AudioBuffer<float> tone (int numChannels, int numSamples, double rate)
{
    return test::toBuffer (test::sine (220.0, rate, 0.5f, numSamples), numChannels);
}

// The result of the load is not reported, so a file that cannot be read compares like an empty
// one. Check the exit code of the render that wrote it first.
juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

const juce::File x11SocketFolder ("/tmp/.X11-unix");

juce::File x11Socket (int display) { return x11SocketFolder.getChildFile ("X" + juce::String (display)); }

// A display number nobody uses: no socket and no lock file.
int freeDisplayNumber()
{
    // Starting at 140 keeps clear of the low numbers that desktops and forwarded sessions take.
    // Both traces are checked, since either one means that a server holds the number.
    for (int n = 140; n < 400; ++n)
        if (! x11Socket (n).exists() && ! juce::File ("/tmp/.X" + juce::String (n) + "-lock").exists())
            return n;

    // Callers assert that the number is above 0, so running out of numbers ends the test there.
    return -1;
}

// Listens where an X client looks for display n (the abstract socket first, then the
// file under /tmp/.X11-unix) and never answers.
class SilentXServer
{
public:
    explicit SilentXServer (int display)
    {
        if (! x11SocketFolder.isDirectory())
        {
            x11SocketFolder.createDirectory();
            // The mode is set apart from the creation because the umask would trim it: every user
            // may add a socket here, and the sticky bit lets users remove only their own.
            chmod (x11SocketFolder.getFullPathName().toRawUTF8(), 01777);
        }

        const auto path = x11Socket (display).getFullPathName().toStdString();
        // A leading zero byte puts the name in Linux's abstract namespace, which has no file and
        // frees the name when the socket closes.
        abstractSocket = listenOn ('\0' + path);

        // A socket file that exists may belong to a running server. It is left alone, and
        // createdFile stays empty so that the destructor does not unlink it.
        if (! x11Socket (display).exists())
        {
            fileSocket = listenOn (path);
            createdFile = fileSocket >= 0 ? path : std::string();
        }
    }

    ~SilentXServer()
    {
        for (auto fd : { abstractSocket, fileSocket })
            if (fd >= 0)
                close (fd);

        if (! createdFile.empty())
            unlink (createdFile.c_str());
    }

    // False when something else already listens there.
    bool isListening() const { return abstractSocket >= 0; }

    // Connections made by that process; any other X client on the machine may try this
    // display too, and is turned away.
    int connectionsFrom (pid_t client)
    {
        int count = 0;

        for (auto fd : { abstractSocket, fileSocket })
        {
            if (fd < 0)
                continue;

            // The listeners do not block, so accept fails as soon as the queue is empty and the
            // loop ends without waiting. Connections stay queued after their client has exited,
            // which allows counting once the tool is done. Counting takes them off the queue: a
            // second call sees only newer ones.
            for (int connection; (connection = accept (fd, nullptr, nullptr)) >= 0;)
            {
                ucred peer {};
                socklen_t size = sizeof (peer);

                if (getsockopt (connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid == client)
                    ++count;

                close (connection);
            }
        }

        return count;
    }

private:
    // Returns a listening descriptor that the caller must close, or -1. The address may hold a
    // leading zero byte, so its size counts, not a terminator.
    static int listenOn (const std::string& address)
    {
        const auto fd = socket (AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un name {};
        name.sun_family = AF_UNIX;

        if (fd < 0 || address.size() >= sizeof (name.sun_path))
            return -1;

        std::memcpy (name.sun_path, address.data(), address.size());
        // The length must be exact, because in an abstract name trailing zeros count as part of
        // the name and a client would not find it. For display 140 the path has 19 characters, the
        // abstract name 20 bytes, and the length passed is 22 with the 2-byte family field.
        const auto length = (socklen_t) (offsetof (sockaddr_un, sun_path) + address.size());

        if (bind (fd, reinterpret_cast<sockaddr*> (&name), length) != 0 || listen (fd, 16) != 0)
        {
            close (fd);
            return -1;
        }

        return fd;
    }

    int abstractSocket = -1, fileSocket = -1;
    std::string createdFile;
};

class RenderToolProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Ten seconds in one-sample blocks, about a second: long enough to be caught in the middle.
        writeWav (scratch.file ("input.wav"), tone (2, 441000, 44100.0), 44100.0, 16);
        // Taken after the input is written, so the input counts as expected. A test that adds
        // files of its own must take the list again.
        filesBefore = scratch.fileNames();
    }

    ProcessResult render (juce::StringArray args, const ProcessOptions& options = {}) const
    {
        juce::StringArray all { "--plugin", builtBundle().getFullPathName() };
        all.addArray (args);
        return runRenderTool (all, options);
    }

    ProcessResult renderSlowly (const juce::String& output, ProcessOptions options = {}) const
    {
        // Replaces whatever timeout the caller set; the other options, such as the hook and the
        // environment, pass through.
        options.timeoutMs = 60000;
        return render ({ "--block-size", "1", path ("input.wav"), output }, options);
    }

    juce::String path (const juce::String& name) const { return scratch.file (name).getFullPathName(); }

    ScratchFolder scratch;
    juce::StringArray filesBefore;
};

// "a\n" passes; "a", "\n" and "a\nb\n" do not.
bool isOneLine (const juce::String& text)
{
    return text.endsWithChar ('\n') && text.trim().isNotEmpty() && ! text.trim().containsAnyOf ("\r\n");
}

//==============================================================================
TEST_F (RenderToolProcess, AClosedOutputPipeDoesNotFailAFinishedRender)
{
    ProcessOptions closedPipe;
    // Writing to a pipe without a reader raises SIGPIPE, which ends a process by default, or fails
    // with EPIPE. Neither may turn finished work into an error.
    closedPipe.stdoutClosedPipe = true;

    const juce::StringArray commands[] = {
        { path ("input.wav"), path ("out.wav") },
        { "--info" },
        { "--list-presets" },
    };

    for (const auto& args : commands)
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto result = render (args, closedPipe);
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_TRUE (result.err.isEmpty()) << result.err;
    }

    WavContents out;
    ASSERT_TRUE (readWav (scratch.file ("out.wav"), out));
    EXPECT_EQ (out.samples.getNumSamples(), 441000);
}

TEST_F (RenderToolProcess, AStopSignalMidRenderLeavesTheOldOutputAndNothingElse)
{
    const juce::String precious = "an earlier render";
    scratch.file ("out.wav").replaceWithText (precious);
    filesBefore = scratch.fileNames();

    for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (strsignal (signalNumber));
        ProcessOptions options;
        // Waiting for the render to begin and 100 ms more makes the signal land in the middle of
        // the work, not during start-up.
        options.whileRunning = [this, signalNumber] (pid_t pid) {
            EXPECT_TRUE (waitUntilRendering (pid, scratch.get()));
            juce::Thread::sleep (100);
            kill (pid, signalNumber);
        };

        const auto result = renderSlowly (path ("out.wav"), options);

        // Exit code 1 and a message show that the tool caught the signal and left by its own path.
        EXPECT_EQ (result.exitCode, 1) << result.err;
        EXPECT_TRUE (isOneLine (result.err)) << result.err;
        EXPECT_TRUE (result.err.contains ("interrupted")) << result.err;
        EXPECT_EQ (scratch.file ("out.wav").loadFileAsString(), precious);
        EXPECT_EQ (scratch.fileNames(), filesBefore);
    }
}

TEST_F (RenderToolProcess, AnInputThatShrinksMidRenderFailsAndWritesNothing)
{
    const auto input = scratch.file ("input.wav");
    // The size less 441000 frames of 4 bytes is the header. The cast comes before the last
    // multiplication, so the cut falls between two frames, a little over 123000 bytes into the
    // data.
    const auto cutAt = input.getSize() - 441000 * 4 + (juce::int64) (0.7 * 44100) * 4; // 0.7 s of frames

    ProcessOptions options;
    options.whileRunning = [&] (pid_t pid) {
        EXPECT_TRUE (waitUntilRendering (pid, scratch.get()));
        juce::Thread::sleep (100);
        truncate (input.getFullPathName().toRawUTF8(), (off_t) cutAt);
    };

    const auto result = renderSlowly (path ("out.wav"), options);

    // Shows that the cut took place; without it the checks below would judge an undisturbed
    // render.
    EXPECT_EQ (input.getSize(), cutAt);
    EXPECT_EQ (result.exitCode, 1) << result.out;
    EXPECT_TRUE (isOneLine (result.err)) << result.err;
    EXPECT_TRUE (result.err.contains ("read error")) << result.err;
    EXPECT_EQ (scratch.fileNames(), filesBefore);
}

//==============================================================================
// The tool renders headless: it never talks to an X server, so one that goes away
// mid-render or never answers changes nothing.
TEST_F (RenderToolProcess, AnXServerThatGoesAwayMidRenderChangesNothing)
{
    const auto display = freeDisplayNumber();
    ASSERT_GT (display, 0);

    // Started and stopped by its id: a server that is told to stop removes its socket and lock.
    const auto name = ":" + std::to_string (display);
    const char* serverArgs[] = { "Xvfb", name.c_str(), "-nolisten", "tcp", nullptr };
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init (&quiet);
    // Sends the server's own output and errors to /dev/null, away from the test's log.
    posix_spawn_file_actions_addopen (&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t server = 0;
    const auto spawned = posix_spawnp (&server, "Xvfb", &quiet, nullptr, const_cast<char**> (serverArgs), environ);
    posix_spawn_file_actions_destroy (&quiet);
    ASSERT_EQ (spawned, 0);

    // Acts once however often it is called: after waitpid the id may belong to another process, so
    // a second kill could hit a stranger. The id is copied here, so the lambda must come after the
    // spawn. The hook below holds it by reference and thus shares the flag; a copy would have its
    // own.
    auto stopServer = [server, stopped = false]() mutable {
        if (! std::exchange (stopped, true))
        {
            kill (server, SIGTERM);
            waitpid (server, nullptr, 0);
        }
    };

    // Waits up to 5 seconds, 500 times 10 ms, for the socket to appear.
    for (int i = 0; i < 500 && ! x11Socket (display).exists(); ++i)
        juce::Thread::sleep (10);

    if (! x11Socket (display).exists())
    {
        // FAIL returns from the test, so the server has to be stopped before it.
        stopServer();
        FAIL() << "Xvfb did not start";
    }

    ProcessOptions withServer;
    withServer.environment = { { "DISPLAY", name } };
    withServer.whileRunning = [&] (pid_t pid) {
        EXPECT_TRUE (waitUntilRendering (pid, scratch.get()));
        juce::Thread::sleep (100);
        stopServer();
    };

    const auto result = renderSlowly (path ("with-server.wav"), withServer);
    // Does nothing if the hook has stopped the server. It stands before the assertion, which could
    // leave the test with the server still running.
    stopServer();
    ASSERT_EQ (result.exitCode, 0) << result.err;

    ProcessOptions withoutDisplay;
    withoutDisplay.environment = { { "DISPLAY", std::nullopt } };
    const auto plain = renderSlowly (path ("without-display.wav"), withoutDisplay);
    ASSERT_EQ (plain.exitCode, 0) << plain.err;

    EXPECT_EQ (contentsOf (scratch.file ("with-server.wav")), contentsOf (scratch.file ("without-display.wav")));
}

TEST_F (RenderToolProcess, OpensNoConnectionToAnyDisplay)
{
    // Unset, the framework would try display 0; set, the one it names.
    const auto display = freeDisplayNumber();
    ASSERT_GT (display, 0);

    const struct
    {
        const char* description;
        int display;
        std::optional<std::string> variable;
    } cases[] = {
        { "DISPLAY names a server that never answers", display, ":" + std::to_string (display) },
        { "DISPLAY unset", 0, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        SilentXServer server (c.display);

        // Display 0 often belongs to a real desktop, whose abstract socket is then taken. The skip
        // ends the test, but by then the case with the free display has run.
        if (! server.isListening())
            GTEST_SKIP() << "display " << c.display << " is in use here";

        pid_t tool = 0;
        ProcessOptions options;
        options.environment = { { "DISPLAY", c.variable } };
        options.timeoutMs = 20000;
        // Keeps the id for the count after the run, where it tells the tool's connections from
        // those of other clients.
        options.whileRunning = [&tool] (pid_t pid) { tool = pid; };
        const auto result = render ({ "--info" }, options);

        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (server.connectionsFrom (tool), 0);
    }
}

} // namespace
} // namespace emberline::hosttest
