#pragma once

#include "HostedPlugin.h"
#include "OutputFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <memory>

namespace emberline
{

struct RenderSummary
{
    float inputPeak = 0.0f;
    float outputPeak = 0.0f;
    int latencySamples = 0;
    bool aligned = false;
    juce::int64 lengthInSamples = 0;
    double realTimeFactor = 0.0;

    // The one line printed after a render.
    juce::String describe() const;
};

// The sample rates the renderer takes, in Hz.
constexpr double minimumSampleRate = 8000.0;
constexpr double maximumSampleRate = 768000.0;

// Opens a WAV file the renderer can take (16-bit, 24-bit or 32-bit float, mono or
// stereo, 8 kHz to 768 kHz, all the data its header claims); null with a one-line
// reason otherwise.
std::unique_ptr<juce::AudioFormatReader> openWavInput (const juce::File& file, juce::String& error);

// Checks that an output file can be created there, before any work is done: the
// folder exists and is writable, and whatever is already at the path is a regular
// file that may be written (not a link, device, FIFO or read-only file).
bool checkOutputLocation (const juce::File& file, juce::String& error);

// False when the output names the input's file (the same device and inode: the same
// path, a hard link or a link to it).
bool checkOutputIsNotInput (const juce::File& output, const juce::File& input, juce::String& error);

// One file's render, in three steps: begin() and finish() on the message thread (they
// prepare and release the instance), run() on any thread. The output is written to an
// OutputFile, which replaces the output only in finish(); a job that ends any other
// way leaves nothing.
class RenderJob
{
public:
    RenderJob() = default;
    ~RenderJob();

    bool begin (HostedPlugin& plugin, juce::AudioFormatReader& input, const juce::File& output, int blockSize,
                bool align, juce::String& error);

    // Processes every block; onProgress, if given, hears the fraction done after each.
    bool run (juce::String& error, const std::function<void (double)>& onProgress = {});

    bool finish (RenderSummary& summary, juce::String& error);

    // Input samples rendered so far; safe to read from any thread.
    juce::int64 getSamplesDone() const noexcept { return samplesDone.load(); }

private:
    HostedPlugin* hosted = nullptr;
    juce::AudioFormatReader* input = nullptr;
    juce::File output;
    int numChannels = 0, blockSize = 1, latency = 0;
    bool align = false;

    OutputFile file;
    std::unique_ptr<juce::AudioFormatWriter> writer; // writes into file, so goes first

    std::atomic<juce::int64> samplesDone { 0 };
    juce::int64 written = 0;
    float inputPeak = 0.0f, outputPeak = 0.0f;
    double seconds = 0.0;

    JUCE_DECLARE_NON_COPYABLE (RenderJob)
};

// Renders the whole input through the plug-in, as one RenderJob on the calling thread,
// with a progress bar on a terminal.
bool renderWav (HostedPlugin& plugin, juce::AudioFormatReader& input, const juce::File& output, int blockSize,
                bool align, RenderSummary& summary, juce::String& error);

// Makes every running render stop at its next block and leave nothing behind.
// Safe to call from a signal handler.
void requestRenderStop() noexcept;
bool renderStopRequested() noexcept;

// A level in dBFS with one decimal, "-inf" for silence.
juce::String formatDecibels (float gain);

} // namespace emberline
