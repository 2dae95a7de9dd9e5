/*
 * Draws progress by rewriting a single terminal line.
 */
#include "ProgressBar.h"

#include <cstdio>
#include <unistd.h>

namespace emberline
{

namespace
{
constexpr juce::uint32 delayMs = 1000;
constexpr juce::uint32 redrawMs = 100;
constexpr int width = 40;
} // namespace

ProgressBar::ProgressBar()
    : enabled (isatty (fileno (stderr)) != 0),
      startMs (juce::Time::getMillisecondCounter())
{
}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update (double fraction)
{
    if (! enabled)
        return;

    const auto now = juce::Time::getMillisecondCounter();

    // Unsigned subtraction keeps both intervals right when the millisecond counter wraps. The
    // first drawing has no predecessor, so shown is tested before lastDrawMs.
    if (now - startMs < delayMs || (shown && now - lastDrawMs < redrawMs))
        return;

    lastDrawMs = now;
    draw (fraction);
}

void ProgressBar::draw (double fraction)
{
    fraction = juce::jlimit (0.0, 1.0, fraction);
    // Rounded down, so the bar is full only at 1.0: a fraction of 0.99 fills 39 of 40 places.
    const auto filled = (int) (fraction * width);

    char bar[width + 1];

    for (int i = 0; i < width; ++i)
        bar[i] = i < filled ? '#' : '.';

    bar[width] = '\0';
    std::fprintf (stderr, "\rrendering [%s] %3d%%", bar, (int) (fraction * 100.0));
    std::fflush (stderr);
    shown = true;
}

void ProgressBar::finish()
{
    if (! shown)
        return;

    // The drawn line takes 57 columns (11 + 40 + 2 + 4), so 60 spaces cover it.
    std::fprintf (stderr, "\r%*s\r", width + 20, "");
    std::fflush (stderr);
    shown = false;
}

} // namespace emberline
