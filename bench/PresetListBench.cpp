#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "PluginProcessor.h"
#include "editor/PluginEditor.h"

// The preset bar over a large user preset folder: rebuilding the list, opening the
// window (which builds it) and one step with ">", each timed with the thread's CPU
// clock. The folder holds 1,000, 10,000 or 30,000 copies of one preset file.
namespace
{
double threadCpuSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// A configuration folder of its own with `count` user presets, made once per size.
class PresetFolder
{
public:
    explicit PresetFolder (int count)
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("emberline-bench-presets", {}, false))
    {
        root.createDirectory();
        setConfigHome();

        SaturatorProcessor processor;
        const auto folder = processor.presetManager.presetDirectory;
        processor.presetManager.saveUserPreset ("Preset 0");
        const auto first = folder.getChildFile ("Preset 0.hxsat");

        for (int i = 1; i < count; ++i)
            first.copyFileTo (folder.getChildFile ("Preset " + juce::String (i) + ".hxsat"));
    }

    ~PresetFolder() { root.deleteRecursively(); }

    void setConfigHome() const { ::setenv ("XDG_CONFIG_HOME", root.getFullPathName().toRawUTF8(), 1); }

private:
    const juce::File root;
};

PresetFolder& folderWith (int count)
{
    static std::map<int, std::unique_ptr<PresetFolder>> folders;
    auto& folder = folders[count];

    if (folder == nullptr)
        folder = std::make_unique<PresetFolder> (count);

    folder->setConfigHome();
    return *folder;
}

// One listing of the folder, sorted: what a rebuild reads.
void listing (benchmark::State& state)
{
    folderWith ((int) state.range (0));
    SaturatorProcessor processor;

    for (auto _ : state)
    {
        const auto start = threadCpuSeconds();
        benchmark::DoNotOptimize (processor.presetManager.listUserPresets());
        state.SetIterationTime (threadCpuSeconds() - start);
    }
}

// "Custom" names no item: the whole list is searched for it.
void rebuild (benchmark::State& state)
{
    folderWith ((int) state.range (0));
    SaturatorProcessor processor;
    processor.presetManager.setPresetName ("Custom");
    PresetBar bar (processor.presetManager);

    for (auto _ : state)
    {
        const auto start = threadCpuSeconds();
        bar.refreshPresetList();
        state.SetIterationTime (threadCpuSeconds() - start);
    }

    state.counters["items"] = bar.getPresetBox().getNumItems();
}

void openWindow (benchmark::State& state)
{
    folderWith ((int) state.range (0));
    SaturatorProcessor processor;
    processor.presetManager.setPresetName ("Custom");

    for (auto _ : state)
    {
        const auto start = threadCpuSeconds();
        auto editor = std::make_unique<SaturatorEditor> (processor);
        state.SetIterationTime (threadCpuSeconds() - start);
        editor.reset();
    }
}

// From the middle of the user presets, one step on: the folder is listed to find the file.
void step (benchmark::State& state)
{
    const auto count = (int) state.range (0);
    folderWith (count);
    SaturatorProcessor processor;
    processor.presetManager.setPresetName ("Preset " + juce::String (count / 2));
    PresetBar bar (processor.presetManager);

    for (auto _ : state)
    {
        const auto start = threadCpuSeconds();
        bar.stepPreset (+1);
        state.SetIterationTime (threadCpuSeconds() - start);
    }
}

BENCHMARK (listing)->Arg (1000)->Arg (10000)->Arg (30000)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (rebuild)->Arg (1000)->Arg (10000)->Arg (30000)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (openWindow)->Arg (1000)->Arg (10000)->Arg (30000)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (step)->Arg (1000)->Arg (10000)->Arg (30000)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace
