// What the plug-in's window costs its host: the time to open it (first and second time
// in one process), the memory an open window adds, and the host process's CPU time over a
// fixed run with a steady tone and with one whose level changes every 150 ms, so that the
// meters move. The bundle runs in this process, its window on a private X server.
//
//   build/tools/window/emberline-window-cost [--bundle <Emberline.vst3>] [--seconds <n>] [--scale <s>]

#include "AudioFeeder.h"
#include "PluginWindow.h"
#include "WindowTool.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
constexpr const char* tool = "emberline-window-cost";

double residentMiB()
{
    long pages = 0, resident = 0;

    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }

    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// The resident memory no file backs: anonymous and shared-memory pages, without the
// module's clean pages read from disk (its embedded PNG data among them).
double privateResidentMiB()
{
    double kib = 0.0;
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/self/status").loadFileAsString());

    for (const auto& line : lines)
        if (line.startsWith ("RssAnon:") || line.startsWith ("RssShmem:"))
            kib += line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue();

    return kib / 1024.0;
}

double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

// The message thread's own CPU time: the window's painting without the audio thread's work.
double messageThreadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

struct OpenTime
{
    double created = 0.0, onScreen = 0.0;
};

// Opens the window: the time until the host holds the plug-in's view with its editor, and
// until its first painting is on the screen (the metal of the knob panel, not the black).
std::unique_ptr<emberline::PluginWindow> openTimed (juce::AudioPluginInstance& instance,
                                                    emberline::VirtualDisplay& display, float scale, OpenTime& seconds)
{
    const auto start = std::chrono::steady_clock::now();
    auto window = std::make_unique<emberline::PluginWindow> (instance, juce::Point<int> { 0, 0 }, scale);
    seconds.created = secondsSince (start);

    if (window->hasEditor())
        emberline::pumpMessagesUntil (
            [&] {
                const auto probe = (juce::Point<float> (500.0f, 200.0f) * scale).roundToInt();
                const auto pixel = display.capture ({ probe.x, probe.y, 1, 1 });
                return pixel.isValid() && pixel.getPixelAt (0, 0).getBrightness() > 0.0f;
            },
            10000);

    seconds.onScreen = secondsSince (start);
    return window;
}

struct CpuTime
{
    double process = 0.0, messageThread = 0.0;
};

// CPU time of the whole process and of the message thread (this one) over the run, the
// message loop running throughout; the level alternates every 150 ms when asked to.
CpuTime cpuOverRun (emberline::AudioFeeder& audio, double seconds, bool moving)
{
    const auto cpuStart = processCpuSeconds(), threadStart = messageThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    bool loud = true;

    while (secondsSince (start) < seconds)
    {
        if (moving)
        {
            loud = ! loud;
            audio.setAmplitude (loud ? 0.5f : 0.05f);
        }

        emberline::pumpMessagesFor (150);
    }

    return { processCpuSeconds() - cpuStart, messageThreadCpuSeconds() - threadStart };
}

int fail (const juce::String& message) { return WindowTool::fail (tool, message); }
} // namespace

int main (int argc, char** argv)
{
    auto bundle = WindowTool::builtBundle();
    double seconds = 30.0;
    float scale = 1.0f;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--bundle" && i + 1 < argc)
            bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--seconds" && i + 1 < argc)
            seconds = juce::jmax (1.0, juce::String (argv[++i]).getDoubleValue());
        else if (arg == "--scale" && i + 1 < argc)
            scale = juce::jlimit (1.0f, 4.0f, juce::String (argv[++i]).getFloatValue());
        else
            return fail ("usage: emberline-window-cost [--bundle <Emberline.vst3>] [--seconds <n>] [--scale <s>]");
    }

    return WindowTool::run (
        tool, bundle, 2400, 1400, [&] (emberline::VirtualDisplay& display, juce::AudioPluginInstance& instance) {
            display.moveTo ({ 2300, 1300 }); // off the window: nothing drawn under the mouse

            emberline::pumpMessagesFor (500);
            const auto closedMiB = residentMiB(), closedPrivateMiB = privateResidentMiB();

            OpenTime firstOpen, secondOpen;
            auto window = openTimed (instance, display, scale, firstOpen);

            if (! window->hasEditor())
                return fail ("the plug-in has no editor");

            emberline::pumpMessagesFor (1000);
            const auto openMiB = residentMiB(), openPrivateMiB = privateResidentMiB();

            window.reset();
            emberline::pumpMessagesFor (1000);
            const auto reclosedMiB = residentMiB();

            window = openTimed (instance, display, scale, secondOpen);
            emberline::pumpMessagesFor (1000);
            const auto reopenedMiB = residentMiB();

            CpuTime steady, moving;
            {
                emberline::AudioFeeder audio (instance, WindowTool::kSampleRate, WindowTool::kBlockSize, 0.5f);
                emberline::pumpMessagesFor (1000);
                steady = cpuOverRun (audio, seconds, false);
                moving = cpuOverRun (audio, seconds, true);
            }

            const auto size = window->getScreenBounds();
            window.reset();
            emberline::pumpMessagesFor (200);

            std::printf ("window %d x %d (scale %.2f), runs of %.0f s\n", size.getWidth(), size.getHeight(),
                         (double) scale, seconds);
            std::printf ("open, first:          %7.1f ms created, %7.1f ms on the screen\n", firstOpen.created * 1000.0,
                         firstOpen.onScreen * 1000.0);
            std::printf ("open, second:         %7.1f ms created, %7.1f ms on the screen\n",
                         secondOpen.created * 1000.0, secondOpen.onScreen * 1000.0);
            std::printf ("memory, first open:   %+7.1f MiB (%.1f -> %.1f)\n", openMiB - closedMiB, closedMiB, openMiB);
            std::printf ("memory, first open, not file-backed: %+7.1f MiB\n", openPrivateMiB - closedPrivateMiB);
            std::printf ("memory, second open:  %+7.1f MiB (%.1f -> %.1f)\n", reopenedMiB - reclosedMiB, reclosedMiB,
                         reopenedMiB);
            auto row = [seconds] (const char* what, double a, double b) {
                std::printf ("%-22s %7.2f s  %7.2f s  %+6.2f s  (%+.2f %% of a core)\n", what, a, b, b - a,
                             100.0 * (b - a) / seconds);
            };
            std::printf ("cpu                    steady    moving    difference\n");
            row ("  process", steady.process, moving.process);
            row ("  message thread", steady.messageThread, moving.messageThread);
            return 0;
        });
}
