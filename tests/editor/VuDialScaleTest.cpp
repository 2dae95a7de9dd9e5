#include "editor/VUMeter.h"
#include "editor/VuMeterScale.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// Geometry of the dial as the artwork tool draws it in each 220 px frame: the needle
// turns about (110, 194); the upper scale's long marks cross radius 128.5 (the short
// ones stop before it), the lower scale's long marks cross radius 112.3, and at radius
// 90 only the needle crosses the paper.
constexpr float pivotX = 110.0f, pivotY = 194.0f;
constexpr float upperMarkRadius = 128.5f, lowerMarkRadius = 112.3f, needleRadius = 90.0f;
constexpr float scanFrom = -34.0f, scanTo = 28.3f, scanStep = 0.02f;

class VuDial : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        strip = new juce::Image (
            juce::ImageFileFormat::loadFrom (BinaryData::vu_meter_png, (size_t) BinaryData::vu_meter_pngSize));
    }

    static void TearDownTestSuite()
    {
        delete strip;
        strip = nullptr;
    }

    // Darkness (0 on the paper) at a point of frame f, bilinear between pixels.
    static float inkAt (int frame, float radius, float degrees)
    {
        const auto a = juce::degreesToRadians (degrees);
        const auto x = pivotX + radius * std::sin (a) - 0.5f;
        const auto y = pivotY - radius * std::cos (a) - 0.5f;
        const auto x0 = (int) std::floor (x), y0 = (int) std::floor (y);
        const auto fx = x - (float) x0, fy = y - (float) y0;

        auto lum = [frame] (int px, int py) {
            const auto c = strip->getPixelAt (px, frame * 220 + py);
            return 255.0f * (0.299f * c.getFloatRed() + 0.587f * c.getFloatGreen() + 0.114f * c.getFloatBlue());
        };

        const auto l = (lum (x0, y0) * (1 - fx) + lum (x0 + 1, y0) * fx) * (1 - fy)
                       + (lum (x0, y0 + 1) * (1 - fx) + lum (x0 + 1, y0 + 1) * fx) * fy;

        // Ink is near black, the red zone about 85; paper and needle shadows stay above 150.
        return juce::jmax (0.0f, 150.0f - l);
    }

    // Centres of the dark runs met along an arc, in degrees.
    static std::vector<float> darkRuns (int frame, float radius)
    {
        std::vector<float> centres;
        float weight = 0.0f, moment = 0.0f;

        for (float d = scanFrom; d <= scanTo; d += scanStep)
        {
            const auto ink = inkAt (frame, radius, d);

            if (ink > 0.0f)
            {
                weight += ink;
                moment += ink * d;
            }
            else if (weight > 0.0f)
            {
                centres.push_back (moment / weight);
                weight = moment = 0.0f;
            }
        }

        if (weight > 0.0f)
            centres.push_back (moment / weight);

        return centres;
    }

    static float needleAngle (int frame)
    {
        const auto runs = darkRuns (frame, needleRadius);
        EXPECT_EQ (runs.size(), 1u) << "frame " << frame;
        return runs.empty() ? 1000.0f : runs.front();
    }

    // The marks themselves, read where the needle is far from them.
    static std::vector<float> marksAt (float radius, float framePosition)
    {
        return darkRuns (framePosition > 63.5f ? 0 : VuMeterScale::lastFrame, radius);
    }

    static float nearest (const std::vector<float>& marks, float angle)
    {
        auto best = 1000.0f;
        for (auto m : marks)
            if (std::abs (m - angle) < std::abs (best - angle))
                best = m;
        return best;
    }

    // The frame a meter settles on for a steady level.
    static int settledFrame (float level)
    {
        VUMeter meter;
        for (int tick = 0; tick < 200; ++tick)
            meter.pushPeak (level);
        return meter.getFrameIndex();
    }

    static juce::Image* strip;
};

juce::Image* VuDial::strip = nullptr;

// Half a frame step of 0.43 degrees from rounding, plus a little for reading the pixels.
constexpr float tolerance = 0.35f;

TEST_F (VuDial, NeedleOfEachUpperMarksLevelPointsAtThatMark)
{
    ASSERT_TRUE (strip->isValid());

    const auto marks = marksAt (upperMarkRadius, 64.0f);
    const auto marksLeft = marksAt (upperMarkRadius, 0.0f);
    EXPECT_EQ (marks.size(), std::size (VuMeterScale::upperMarksVu));

    for (const auto vu : VuMeterScale::upperMarksVu)
    {
        const auto frame = settledFrame (VuMeterScale::levelForVu (vu));
        const auto needle = needleAngle (frame);
        const auto& printed = VuMeterScale::framePositionForVu (vu) > 63.5f ? marks : marksLeft;
        EXPECT_NEAR (nearest (printed, needle), needle, tolerance) << vu << " VU, frame " << frame;
    }
}

TEST_F (VuDial, NeedleOfEachPercentMarksLevelPointsAtThatMark)
{
    const auto marks = marksAt (lowerMarkRadius, 64.0f);
    const auto marksLeft = marksAt (lowerMarkRadius, 0.0f);
    EXPECT_EQ (marks.size(), std::size (VuMeterScale::lowerMarksPercent));

    for (const auto percent : VuMeterScale::lowerMarksPercent)
    {
        const auto level = VuMeterScale::levelForPercent (percent);
        const auto frame = settledFrame (level);
        const auto needle = needleAngle (frame);
        const auto& printed = VuMeterScale::framePositionForLevel (level) > 63.5f ? marks : marksLeft;
        EXPECT_NEAR (nearest (printed, needle), needle, tolerance) << percent << " %, frame " << frame;
    }
}

TEST_F (VuDial, ScaleEndsAtTheEndsOfTheSweep)
{
    // 20 VU is the floor of the meter (frame 0), +3 VU full scale (frame 127), 0 VU -3 dBFS.
    EXPECT_EQ (settledFrame (VuMeterScale::levelForVu (-20.0f)), 0);
    EXPECT_EQ (settledFrame (VuMeterScale::levelForVu (3.0f)), 127);
    EXPECT_NEAR (VuMeterScale::levelForVu (3.0f), 1.0f, 1.0e-6f);
    EXPECT_NEAR (20.0f * std::log10 (VuMeterScale::levelForVu (0.0f)), -3.0f, 1.0e-5f);
    EXPECT_NEAR (needleAngle (0), -27.3f, tolerance);
    EXPECT_NEAR (needleAngle (127), 27.3f, tolerance);
}

TEST (VuScale, FrameLawIsEvenInDecibels)
{
    struct Case
    {
        float level;
        int frame;
    };
    const Case
        cases[] = {
            { 0.0f, 0 },    { -1.0f, 0 },    { std::nanf (""), 0 }, { 1.0e-9f, 0 },
            { 0.0707f, 0 },                                // just below -23 dBFS
            { 1.0f, 127 },  { 4.0f, 127 },   { 0.5f, 94 }, // -6.02 dBFS: 16.98 / 23 * 127 = 93.7
            { 0.1f, 17 },                                  // -20 dBFS: 3 / 23 * 127 = 16.6
            { 0.7f, 110 },  { 0.595f, 102 }, { 0.50575f, 94 },      { 0.4298875f, 87 },
            { 0.91f, 122 }, { 0.973f, 126 }, { 0.9919f, 127 },
        };

    for (const auto& c : cases)
        EXPECT_EQ (VuMeterScale::frameForLevel (c.level), c.frame) << c.level;

    // Each frame step is 23 / 127 dB.
    for (int frame = 0; frame <= 127; ++frame)
    {
        const auto db = -23.0f + 23.0f * (float) frame / 127.0f;
        EXPECT_EQ (VuMeterScale::frameForLevel (std::pow (10.0f, db / 20.0f)), frame) << db << " dBFS";
        EXPECT_NEAR (VuMeterScale::framePositionForDb (db), (float) frame, 1.0e-3f);
    }
}

} // namespace
