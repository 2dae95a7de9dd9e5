#pragma once

// One-pole DC blocker; the pole R sets the corner (about 10 Hz on the
// oversampled path, 5 Hz at the host rate).
struct DcBlocker
{
    double x1 = 0.0;
    double y1 = 0.0;

    inline float process (float input, double R) noexcept
    {
        const double x = (double) input;
        const double y = x - x1 + R * y1;
        x1 = x;
        y1 = y;
        return (float) y;
    }

    void reset() noexcept { x1 = y1 = 0.0; }
};
