#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace emberline
{

constexpr int maximumJobs = 1024;

// What the command line asks for.
struct RenderOptions
{
    bool help = false;
    bool info = false;
    bool listPresets = false;
    bool align = false;
    int blockSize = 512;

    juce::String pluginPath;                                 // empty: look in the usual places
    juce::String preset;                                     // empty: keep the instance's own values
    std::vector<std::pair<juce::String, juce::String>> sets; // ID, plain value text, in order

    juce::String inputPath;
    juce::String outputPath;

    // Batch rendering: every input (files and folders) into one folder, on several threads.
    juce::String outDir; // empty: one input, one output
    juce::StringArray inputPaths;
    int jobs = 0; // 0: one per core
};

// Parses the arguments after the program name; on failure returns false with a one-line reason.
bool parseRenderOptions (const juce::StringArray& args, RenderOptions& options, juce::String& error);

// The bundles tried when no --plugin is given, in order.
juce::Array<juce::File> defaultBundleCandidates();

// The --plugin bundle, or the first candidate that exists; an invalid file if none does.
juce::File locateBundle (const RenderOptions& options);

juce::String helpText();

} // namespace emberline
