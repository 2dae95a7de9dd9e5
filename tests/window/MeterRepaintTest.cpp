// Moving meters repaint only around their needles; whatever they leave behind must be
// the dial as a fresh window draws it.

#include "WindowTestSupport.h"

namespace emberline::windowtest
{
namespace
{

class MeterRepaint : public WindowTest
{
protected:
    void checkNeedlesLeaveNoTrace()
    {
        movePointerAway();
        const auto scale = (float) window->getScreenBounds().getWidth() / 1000.0f;
        const auto dials = [scale] (int x) {
            return (juce::Rectangle<float> ((float) x, 259.0f, 185.0f, 185.0f) * scale).toNearestInt();
        };
        const auto atRest = screenshot();

        {
            // A level that changes every 150 ms swings both needles across the dial.
            AudioFeeder audio (plugin->getInstance(), sampleRate, blockSize, 0.5f);
            for (int i = 0; i < 14; ++i)
            {
                audio.setAmplitude (i % 2 == 0 ? 0.05f : 0.5f);
                pumpMessagesFor (150);
            }

            EXPECT_FALSE (sameLook (atRest, screenshot(), dials (563))) << "the input needle never moved";
            audio.setAmplitude (0.0f);

            // Silence brings both needles back to rest within a second.
            pumpMessagesFor (1500);
        }

        const auto after = screenshot();

        for (const auto x : { 563, 763 })
            EXPECT_TRUE (sameLook (atRest, after, dials (x))) << "the meter at x " << x << " kept a trace";
    }
};

TEST_F (MeterRepaint, NeedlesBackAtRestLeaveTheDialAsAFreshWindowDrawsIt) { checkNeedlesLeaveNoTrace(); }

class ScaledMeterRepaint : public MeterRepaint
{
protected:
    ScaledMeterRepaint() { contentScale = 2.0f; }
};

TEST_F (ScaledMeterRepaint, NeedlesBackAtRestLeaveTheDialAsAFreshWindowDrawsIt) { checkNeedlesLeaveNoTrace(); }

} // namespace
} // namespace emberline::windowtest
