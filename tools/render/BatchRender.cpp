/*
 * Renders many WAV files in parallel while plugin instances are created and released on the
 * calling thread. renderBatch first settles what would spoil the whole batch (inputs, name
 * clashes, settings, output folder), then checks the files one by one, and only then starts jobs.
 * Its main loop fills free job slots, polls the workers, and collects finished ones. A problem
 * with a single file is printed and counted, and the rest carry on.
 */
#include "BatchRender.h"

#include "BatchProgress.h"
#include "HostedPlugin.h"
#include "MessageLoop.h"
#include "PresetSelection.h"
#include "RenderJob.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <thread>

#include <sched.h>

namespace emberline
{

namespace
{
constexpr double probeSampleRate = 48000.0;
constexpr int pollMs = 10;

int coresAvailable()
{
    cpu_set_t set;
    CPU_ZERO (&set);

    // The affinity mask counts the cores this process may run on, which can be fewer than the
    // machine has. The fallback may report 0 when the count is unknown, hence the minimum of 1.
    if (sched_getaffinity (0, sizeof (set), &set) == 0)
        return juce::jmax (1, CPU_COUNT (&set));

    return juce::jmax (1, (int) std::thread::hardware_concurrency());
}

struct BatchFile
{
    juce::File input;
    juce::File output;
    double seconds = 0.0; // length of the audio, once the input has been checked
    bool refused = false;
};

// One file being rendered: its instance and input live as long as its job.
struct RunningJob
{
    // Points into the files vector, which is complete before the first job starts; growing it
    // later would leave this dangling.
    BatchFile* file = nullptr;
    std::unique_ptr<HostedPlugin> plugin;
    std::unique_ptr<juce::AudioFormatReader> reader;
    RenderJob job; // declared last: it uses the two above and goes first
    std::thread worker;
    // Set last by the worker, after ok and error, so the message thread can read those two once it
    // sees true.
    std::atomic<bool> done { false };
    bool ok = false;
    juce::String error;

    double secondsDone() const { return (double) job.getSamplesDone() / reader->sampleRate; }
};

// Line breaks inside the error become spaces, so a failure takes up a single line of output.
juce::String failureLine (const BatchFile& file, const juce::String& error)
{
    return "emberline-render: " + file.input.getFileName() + ": " + error.replaceCharacters ("\r\n", "  ");
}
} // namespace

bool collectBatchInputs (const juce::StringArray& paths, juce::Array<juce::File>& inputs, juce::String& error)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    for (const auto& path : paths)
    {
        // An absolute path comes back unchanged; a relative one is resolved against the working
        // directory.
        const auto file = cwd.getChildFile (path);

        if (! file.isDirectory())
        {
            inputs.add (file); // checked, and refused if need be, with the others
            continue;
        }

        // Subfolders are not searched. The extension is compared without regard to case, so
        // TAKE.WAV counts too.
        auto found = file.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
        juce::Array<juce::File> wavs;

        for (const auto& child : found)
            if (child.getFileExtension().equalsIgnoreCase (".wav"))
                wavs.add (child);

        if (wavs.isEmpty())
        {
            error = "no .wav files in " + file.getFullPathName();
            return false;
        }

        // The natural comparison ignores case by default, so Take.wav and take.wav tie there. The
        // plain comparison then settles their order, which would otherwise be left to the sort.
        std::sort (wavs.begin(), wavs.end(), [] (const juce::File& a, const juce::File& b) {
            const auto order = a.getFileName().compareNatural (b.getFileName());
            return order != 0 ? order < 0 : a.getFileName() < b.getFileName();
        });

        inputs.addArray (wavs);
    }

    return true;
}

int renderBatch (const RenderOptions& options, const juce::File& bundle)
{
    auto fail = [] (const juce::String& message) {
        std::cerr << "emberline-render: " << message.replaceCharacters ("\r\n", "  ") << std::endl;
        return 1;
    };

    juce::Array<juce::File> inputs;
    juce::String error;

    if (! collectBatchInputs (options.inputPaths, inputs, error))
        return fail (error);

    const auto outDir = juce::File::getCurrentWorkingDirectory().getChildFile (options.outDir);

    // Two inputs of the same name would write one output: nothing is rendered then.
    std::map<juce::String, juce::File> byName;

    for (const auto& input : inputs)
    {
        // On a clash emplace() keeps the first entry, so the message can name both inputs. Giving
        // the same file twice counts as a clash too.
        const auto [existing, added] = byName.emplace (input.getFileName(), input);

        if (! added)
            return fail (
                "two inputs would both be written to " + outDir.getChildFile (input.getFileName()).getFullPathName()
                + ": " + existing->second.getFullPathName() + " and " + input.getFullPathName() + "; nothing rendered");
    }

    // The preset and the values are the same for every file: a mistake in them is found
    // once, on an instance of its own, before anything is rendered.
    {
        auto probe = HostedPlugin::load (bundle, probeSampleRate, options.blockSize, error);

        if (probe == nullptr || ! applyRenderSettings (*probe, options, error))
            return fail (error);
    }

    // Comes after the probe, so a mistake in the settings does not leave a new, empty folder
    // behind.
    if (outDir.exists() && ! outDir.isDirectory())
        return fail ("--out-dir is not a folder: " + outDir.getFullPathName());

    if (! outDir.isDirectory() && ! outDir.createDirectory().wasOk())
        return fail ("cannot create the output folder " + outDir.getFullPathName());

    std::vector<BatchFile> files;
    double totalSeconds = 0.0;

    for (const auto& input : inputs)
        files.push_back ({ input, outDir.getChildFile (input.getFileName()) });

    BatchProgress bar ((int) files.size());
    int failures = 0;

    // Marks the file so that the main loop passes over it, and counts it so that the exit status
    // becomes 1.
    auto refuse = [&] (BatchFile& file, const juce::String& why) {
        file.refused = true;
        ++failures;
        bar.print (failureLine (file, why), true);
    };

    // Every input and output is checked before the first render starts.
    for (auto& file : files)
    {
        auto reader = openWavInput (file.input, error);

        if (reader == nullptr)
        {
            refuse (file, error);
            continue;
        }

        if (! checkOutputIsNotInput (file.output, file.input, error) || ! checkOutputLocation (file.output, error))
        {
            refuse (file, error);
            continue;
        }

        file.seconds = (double) reader->lengthInSamples / reader->sampleRate;
        totalSeconds += file.seconds;
    }

    bar.setTotalSeconds (totalSeconds);
    // A job count of 0 or less means one job per available core.
    const auto jobs = juce::jmax (1, options.jobs > 0 ? options.jobs : coresAvailable());

    std::vector<std::unique_ptr<RunningJob>> running;
    size_t next = 0;
    int filesDone = 0;
    double secondsDone = 0.0;
    bool interrupted = false;

    // Message thread: creates and prepares the instance, then hands it to a worker.
    auto start = [&] (BatchFile& file) {
        auto r = std::make_unique<RunningJob>();
        r->file = &file;
        r->reader = openWavInput (file.input, error);

        if (r->reader == nullptr)
            return refuse (file, error);

        r->plugin = HostedPlugin::load (bundle, r->reader->sampleRate, options.blockSize, error);

        if (r->plugin == nullptr || ! applyRenderSettings (*r->plugin, options, error)
            || ! r->job.begin (*r->plugin, *r->reader, file.output, options.blockSize, options.align, error))
            return refuse (file, error);

        // The worker keeps this raw pointer. Moving the unique_ptr into the list, or the list
        // growing, does not move the job itself, so the pointer stays good until the job is
        // erased.
        auto* job = r.get();
        job->worker = std::thread ([job] {
            job->ok = job->job.run (job->error);
            job->done.store (true);
        });

        running.push_back (std::move (r));
    };

    while (true)
    {
        // Stops new files from being started; jobs already running are still waited for and
        // collected below.
        if (renderStopRequested())
            interrupted = true;

        while (! interrupted && running.size() < (size_t) jobs && next < files.size())
        {
            auto& file = files[next++];

            if (! file.refused)
                start (file);
        }

        // Also ends the loop when there were no files or the last ones were refused, since next
        // has then passed them.
        if (running.empty() && (interrupted || next >= files.size()))
            break;

        pumpMessagesFor (pollMs);

        for (auto it = running.begin(); it != running.end();)
        {
            auto& r = **it;

            if (! r.done.load())
            {
                ++it;
                continue;
            }

            // Needed even though done is set: destroying a thread that has not been joined would
            // end the program.
            r.worker.join();
            RenderSummary summary;

            // finish() is called only after a successful run; r.error holds the message of
            // whichever step failed.
            if (r.ok && r.job.finish (summary, r.error))
            {
                ++filesDone;
                secondsDone += r.file->seconds;
                bar.print (r.file->input.getFileName() + ": " + summary.describe(), false);
            }
            else
            {
                ++failures;
                bar.print (failureLine (*r.file, r.error), true);
            }

            it = running.erase (it); // the instance is released here, on the message thread
        }

        // Finished files count in full and running ones by their progress: 60 s finished plus jobs
        // at 12 s and 8 s gives 80 s. Erased jobs are no longer in the list, so nothing counts
        // twice.
        auto secondsNow = secondsDone;

        for (const auto& r : running)
            secondsNow += r->secondsDone();

        bar.update (filesDone, secondsNow);
    }

    // An interrupted batch returns 1 even if no single file failed.
    if (interrupted)
    {
        bar.print ("emberline-render: interrupted; " + juce::String (filesDone) + " of " + juce::String (files.size())
                       + " files rendered, nothing else written",
                   true);
        return 1;
    }

    return failures > 0 ? 1 : 0;
}

} // namespace emberline
