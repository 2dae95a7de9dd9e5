#pragma once

#include "RenderOptions.h"

namespace emberline
{

// The inputs of a batch: each named file as given, and each named folder's .wav files
// in natural order (track2 before track10). A folder without any is an error.
bool collectBatchInputs (const juce::StringArray& paths, juce::Array<juce::File>& inputs, juce::String& error);

// Renders every input into options.outDir under its own name, options.jobs files at a
// time, each through an instance of its own. Instances are created, prepared and
// released on the message thread (the calling thread) and process on worker threads.
// Prints one line per file; returns the exit status: 0 when every file was rendered.
int renderBatch (const RenderOptions& options, const juce::File& bundle);

} // namespace emberline
