/*
 * Keeps a one-line bar on stderr by rewriting it in place with carriage returns. update() limits
 * how often it is redrawn, and print() wipes it before writing a line, which leaves it hidden
 * until the next update(). The shown flag links them: it tells whether there is a bar to wipe.
 */
#include "BatchProgress.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace emberline
{

namespace
{
constexpr juce::uint32 redrawMs = 100;
constexpr int width = 30;
constexpr int lineWidth = 100;

juce::String formatDuration (double seconds)
{
    const auto total = (int) std::ceil (juce::jmax (0.0, seconds));
    return juce::String (total / 60) + ":" + juce::String (total % 60).paddedLeft ('0', 2);
}
} // namespace

BatchProgress::BatchProgress (int files)
    : enabled (isatty (fileno (stderr)) != 0),
      numFiles (files),
      startMs (juce::Time::getMillisecondCounter())
{
}

BatchProgress::~BatchProgress() { clear(); }

void BatchProgress::update (int filesDone, double secondsDone)
{
    if (! enabled)
        return;

    const auto now = juce::Time::getMillisecondCounter();

    // Holds back only a visible bar, so it returns at once after a print(). The unsigned
    // difference stays right when the millisecond counter wraps.
    if (shown && now - lastDrawMs < redrawMs)
        return;

    lastDrawMs = now;
    const auto fraction = totalSeconds > 0.0 ? juce::jlimit (0.0, 1.0, secondsDone / totalSeconds) : 0.0;
    const auto filled = (int) (fraction * width);
    const auto elapsed = (now - startMs) / 1000.0;

    juce::String bar;

    for (int i = 0; i < width; ++i)
        bar << (i < filled ? "#" : ".");

    // Assumes the pace so far holds: 10 s spent on a quarter of the audio leaves 10 * 0.75 / 0.25
    // = 30 s.
    const auto left = fraction > 0.0 ? formatDuration (elapsed * (1.0 - fraction) / fraction) : juce::String ("-:--");
    const auto text = "[" + bar + "] " + juce::String (filesDone) + "/" + juce::String (numFiles) + " files, "
                      + juce::String (secondsDone, 1) + " of " + juce::String (totalSeconds, 1) + " s of audio, " + left
                      + " left";

    // Padding to the full width overwrites the tail of a longer earlier line.
    std::fprintf (stderr, "\r%-*s", lineWidth, text.substring (0, lineWidth).toRawUTF8());
    std::fflush (stderr);
    shown = true;
}

void BatchProgress::print (const juce::String& line, bool toError)
{
    clear();
    (toError ? std::cerr : std::cout) << line << std::endl;
}

void BatchProgress::clear()
{
    if (! shown)
        return;

    std::fprintf (stderr, "\r%*s\r", lineWidth, "");
    std::fflush (stderr);
    shown = false;
}

} // namespace emberline
