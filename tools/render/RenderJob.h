#pragma once

#include "HostedPlugin.h"

#include <juce_audio_formats/juce_audio_formats.h>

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

    /** The one line printed after a render. */
    juce::String describe() const;
};

/** The sample rates the renderer takes, in Hz. */
constexpr double minimumSampleRate = 8000.0;
constexpr double maximumSampleRate = 768000.0;

/** Opens a WAV file the renderer can take (16-bit, 24-bit or 32-bit float, mono or
    stereo, 8 kHz to 768 kHz, all the data its header claims); null with a one-line
    reason otherwise. */
std::unique_ptr<juce::AudioFormatReader> openWavInput (const juce::File& file, juce::String& error);

/** Checks that an output file can be created there, before any work is done: the
    folder exists and is writable, and whatever is already at the path is a regular
    file that may be written (not a link, device, FIFO or read-only file). */
bool checkOutputLocation (const juce::File& file, juce::String& error);

/** False when the output names the input's file (the same device and inode: the same
    path, a hard link or a link to it). */
bool checkOutputIsNotInput (const juce::File& output, const juce::File& input, juce::String& error);

/** Renders the whole input through the plug-in into a temporary file beside the output,
    which replaces the output only once everything has been written. */
bool renderWav (HostedPlugin& plugin, juce::AudioFormatReader& input, const juce::File& output, int blockSize,
                bool align, RenderSummary& summary, juce::String& error);

/** Makes a running renderWav stop at its next block and leave nothing behind.
    Safe to call from a signal handler. */
void requestRenderStop() noexcept;

/** A level in dBFS with one decimal, "-inf" for silence. */
juce::String formatDecibels (float gain);

} // namespace emberline
