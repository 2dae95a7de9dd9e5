#pragma once

#include <juce_core/juce_core.h>

namespace emberline
{

// The whole batch's progress bar on stderr (files done, seconds of audio done, time
// left), drawn only when stderr is a terminal. Lines printed while it shows go
// through print(), which clears the bar first. Message thread only.
class BatchProgress
{
public:
    explicit BatchProgress (int numFiles);
    ~BatchProgress();

    void setTotalSeconds (double seconds) { totalSeconds = seconds; }

    void update (int filesDone, double secondsDone);

    // Prints one line on stdout, or on stderr when toError is true.
    void print (const juce::String& line, bool toError);

private:
    void clear();

    const bool enabled;
    const int numFiles;
    double totalSeconds = 0.0;
    const juce::uint32 startMs;
    juce::uint32 lastDrawMs = 0;
    bool shown = false;
};

} // namespace emberline
