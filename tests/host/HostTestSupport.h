#pragma once

// Helpers for tests that load the built Emberline.vst3 the way a DAW does.

#include "HostedPlugin.h"
#include "MessageLoop.h"
#include "support/ChildProcess.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <memory>

namespace emberline::hosttest
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The bundle built next to these tests (.../Emberline_artefacts/<config>/VST3/Emberline.vst3).
juce::File builtBundle();

// The shared library inside the bundle.
juce::File builtModule();

juce::File renderTool();

// A fresh instance of the built bundle; fails the current test if it does not load.
std::unique_ptr<HostedPlugin> loadBuiltPlugin();

// Fills the instance's buffers through whole host blocks of silence.
void processSilence (juce::AudioPluginInstance& instance, int numChannels, int numSamples,
                     int hostBlockSize = blockSize);

// The plug-in's own state, as its getStateInformation wrote it: the component state
// inside the host's state of the instance, less what the framework's client adds to it.
juce::MemoryBlock pluginStateData (juce::AudioPluginInstance& instance);

// The same as XML ("PARAMS" with one "PARAM" per parameter).
std::unique_ptr<juce::XmlElement> pluginStateXml (juce::AudioPluginInstance& instance);

// A host state of the instance's kind whose component state is the given bytes.
juce::MemoryBlock hostStateWithComponentData (const juce::MemoryBlock& componentData);

//==============================================================================
// Runs emberline-render with the given arguments.
ProcessResult runRenderTool (const juce::StringArray& args, const ProcessOptions& options = {});

// Waits until the render tool with this process id has its output file open in the
// folder (named or unnamed), that is until its block loop is about to run.
bool waitUntilRendering (pid_t pid, const juce::File& folder, int timeoutMs = 30000);

//==============================================================================
struct WavContents
{
    double sampleRate = 0.0;
    int numChannels = 0;
    int bitsPerSample = 0;
    bool isFloat = false;
    juce::AudioBuffer<float> samples;
};

// Writes a WAV file; bitsPerSample 32 writes floating point.
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double rate, int bitsPerSample);

// Reads a whole WAV file; false if it cannot be read.
bool readWav (const juce::File& file, WavContents& contents);

// A folder that is removed with everything in it at the end of the test.
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    const juce::File& get() const noexcept { return folder; }

    // The names of the files the folder holds, sorted.
    juce::StringArray fileNames() const;

private:
    juce::File folder;
};

} // namespace emberline::hosttest
