#pragma once

#include <juce_core/juce_core.h>

namespace emberline
{

// A progress bar on stderr, drawn only when stderr is a terminal and the job has
// already taken about a second; cleared again when the job ends.
class ProgressBar
{
public:
    ProgressBar();
    ~ProgressBar();

    void update (double fraction);
    void finish();

private:
    void draw (double fraction);

    const bool enabled;
    const juce::uint32 startMs;
    juce::uint32 lastDrawMs = 0;
    bool shown = false;
};

} // namespace emberline
