// emberline-render: renders WAV files through the Emberline VST 3 bundle, hosted the
// way a DAW hosts it, and reports what the plug-in shows a host.

#include "BatchRender.h"
#include "HostedPlugin.h"
#include "PluginInfo.h"
#include "PresetSelection.h"
#include "ProcessSetup.h"
#include "RenderJob.h"
#include "RenderOptions.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
constexpr int exitFailure = 1;
// Returned when the arguments themselves do not parse; the later fail() calls in run() keep the
// default status of 1.
constexpr int exitUsage = 2;
// With --info there is no input file to supply a rate, so the plug-in is loaded and described at
// this one.
constexpr double infoSampleRate = 48000.0;

int fail (const juce::String& message, int status = exitFailure)
{
    // Each CR and each LF is swapped for a space, so a reason that spans two lines still prints as
    // one line of output.
    std::cerr << "emberline-render: " << message.replaceCharacters ("\r\n", "  ") << std::endl;
    return status;
}

int run (const juce::StringArray& args)
{
    using namespace emberline;

    RenderOptions options;
    juce::String error;

    if (! parseRenderOptions (args, options, error))
        return fail (error, exitUsage);

    if (options.help)
    {
        std::cout << helpText();
        return 0;
    }

    if (options.listPresets)
    {
        std::cout << factoryPresetNames().joinIntoString ("\n") << std::endl;
        return 0;
    }

    if (options.outDir.isNotEmpty())
    {
        const auto bundle = locateBundle (options);

        if (bundle == juce::File())
            return fail ("no Emberline.vst3 found; give one with --plugin PATH (see --help)");

        // Installed before the batch starts, so that a stop signal reaches renders that are
        // already running.
        installRenderStopHandlers();
        return renderBatch (options, bundle);
    }

    // Everything that can be checked is checked before anything is written.
    std::unique_ptr<juce::AudioFormatReader> input;
    juce::File outputFile;

    if (! options.info)
    {
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        const auto inputFile = cwd.getChildFile (options.inputPath);
        input = openWavInput (inputFile, error);

        if (input == nullptr)
            return fail (error);

        outputFile = cwd.getChildFile (options.outputPath);

        if (! checkOutputIsNotInput (outputFile, inputFile, error) || ! checkOutputLocation (outputFile, error))
            return fail (error);
    }

    const auto bundle = locateBundle (options);

    if (bundle == juce::File())
        return fail ("no Emberline.vst3 found; give one with --plugin PATH (see --help)");

    // The plug-in is prepared at the input's own rate, which is why the input has to be opened
    // before the bundle is loaded.
    const auto sampleRate = input != nullptr ? input->sampleRate : infoSampleRate;
    auto plugin = HostedPlugin::load (bundle, sampleRate, options.blockSize, error);

    if (plugin == nullptr)
        return fail (error);

    // Applied before the --info branch, so the description is made from an instance that already
    // has the preset and the --set values.
    if (! applyRenderSettings (*plugin, options, error))
        return fail (error);

    if (options.info)
    {
        std::cout << describePlugin (*plugin, bundle, infoSampleRate, options.blockSize);
        return 0;
    }

    // An interrupted render removes its temporary file instead of leaving it behind.
    installRenderStopHandlers();

    RenderSummary summary;

    // The input is null only with --info, which has returned by now, so dereferencing it here is
    // valid.
    if (! renderWav (*plugin, *input, outputFile, options.blockSize, options.align, summary, error))
        return fail (error);

    std::cout << summary.describe() << std::endl;
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    emberline::setUpCommandLineProcess();

    // The hosted plug-in's parameters and latency reports need a message manager.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;

    // Starts at 1 to skip the program name. The bytes are decoded as UTF-8 explicitly because
    // JUCE's plain char constructor expects ASCII, and file or preset names may hold other
    // characters.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return run (args);
}
