// Opening and closing the window many times on one instance, with audio running, as a
// user flicking the plug-in's window open and shut during playback.

#include "WindowTestSupport.h"
#include "support/ChildProcess.h"

#include <malloc.h>

namespace emberline::windowtest
{
namespace
{

constexpr int openings = 50;

// Bytes the process has taken from the allocator, small blocks and mapped ones alike;
// the host and the plug-in share the one allocator.
size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Run by the test below in a process of its own, so that what the plug-in reports when
// it is unloaded at the end (leaked objects, failed assertions) can be read.
TEST_F (WindowTest, DISABLED_OpenAndCloseWhileAudioRuns)
{
    AudioFeeder audio (plugin->getInstance(), sampleRate, blockSize, 0.5f);
    closeWindow();

    auto openAndClose = [this] {
        openWindow();
        pumpMessagesFor (100); // a few meter ticks with audio moving them
        closeWindow();
    };

    openAndClose();
    malloc_trim (0);
    const auto afterFirst = heapInUse();

    for (int i = 1; i < openings; ++i)
    {
        openAndClose();
        if (HasFatalFailure())
            return;
        if (std::getenv ("EP_SERIES"))
        {
            malloc_trim (0);
            std::printf ("%d %zu\n", i, heapInUse());
        }
    }

    malloc_trim (0);
    const auto afterAll = heapInUse();
    const auto growth = (long long) afterAll - (long long) afterFirst;

    std::printf ("heap in use after the first opening: %zu bytes, after %d: %zu bytes (%+lld)\n", afterFirst, openings,
                 afterAll, growth);

    // The decoded images are shared by every window of the process, so a leaked editor
    // holds only its own components: a leak at every opening adds up over fifty, a single
    // one is the leak detector's to report. What does grow a little is the host's side of the display connection: Xlib keeps
    // its event queue entries and colormap records as a pool that only grows to its
    // largest size (about 150 kB over the 50 openings, levelling off); leaks of small
    // objects of the plug-in are the leak detector's to report.
    EXPECT_LT (growth, 1024 * 1024) << "memory grows with every opening";
    EXPECT_GT (audio.getBlocksProcessed(), 100);

    openWindow(); // the fixture's TearDown closes it once more
}

ProcessResult runSelf (const juce::StringArray& extraArgs)
{
    juce::StringArray args { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName() };
    args.addArray (extraArgs);
    return runProcess (args);
}

TEST (EditorLifetime, FiftyOpeningsWhileAudioRunsLeakNothingAndDoNotGrow)
{
    const auto child = runSelf (
        { "--gtest_also_run_disabled_tests", "--gtest_filter=WindowTest.DISABLED_OpenAndCloseWhileAudioRuns" });

    EXPECT_EQ (child.exitCode, 0) << child.out << child.err;
    EXPECT_TRUE (child.out.contains ("[  PASSED  ] 1 test")) << child.out;
    std::printf ("%s", child.out.fromFirstOccurrenceOf ("heap in use", true, false)
                           .upToFirstOccurrenceOf ("\n", true, false)
                           .toRawUTF8());

    // Built with EMBERLINE_DIAGNOSTICS, the plug-in reports leaked objects and failed
    // assertions on its way out (scripts/test.sh runs these tests on such a build too).
    if (! EMBERLINE_DIAGNOSTICS)
    {
        std::printf ("leak detector not built in (EMBERLINE_DIAGNOSTICS=OFF): only the memory is checked\n");
        return;
    }

    EXPECT_FALSE (child.err.contains ("Leaked")) << child.err;
    EXPECT_FALSE (child.err.contains ("Assertion failure")) << child.err;
}

} // namespace
} // namespace emberline::windowtest
