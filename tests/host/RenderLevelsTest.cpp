// Level compensation end to end: every model rendered through the installed-style
// bundle with emberline-render, the way a user would check it.

#include "HostTestSupport.h"
#include "Parameters.h"

namespace emberline::hosttest
{
namespace
{
constexpr double kRate = 48000.0;
constexpr int kLength = 96000;  // two seconds
constexpr int kSettled = 48000; // measure the second half only

juce::AudioBuffer<float> sineAt (float level, double frequency)
{
    juce::AudioBuffer<float> buffer (2, kLength);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kLength; ++i)
            buffer.setSample (ch, i,
                              level * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / kRate));

    return buffer;
}

double rmsOfSecondHalf (const juce::AudioBuffer<float>& b)
{
    double sum = 0.0;

    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = kSettled; i < b.getNumSamples(); ++i)
            sum += (double) b.getSample (ch, i) * b.getSample (ch, i);

    return std::sqrt (sum / (double) (b.getNumChannels() * (b.getNumSamples() - kSettled)));
}

struct Case
{
    const char* type;
    const char* oversampling;
};

// Every model at every oversampling factor, by the names the tool takes.
std::vector<Case> everyModelAndFactor()
{
    const auto& types = Parameters::find (ParameterIds::type);
    const auto& factors = Parameters::find (ParameterIds::oversampling);
    std::vector<Case> cases;

    for (int t = 0; t < types.numChoices; ++t)
        for (int f = 0; f < factors.numChoices; ++f)
            cases.push_back ({ types.choices[t], factors.choices[f] });

    return cases;
}

class RenderLevels : public ::testing::TestWithParam<Case>
{
protected:
    WavContents render (const juce::AudioBuffer<float>& input, float drive)
    {
        const auto in = scratch.file ("in.wav");
        const auto out = scratch.file ("out.wav");
        writeWav (in, input, kRate, 32);

        const auto result = runRenderTool (
            { "--plugin", builtBundle().getFullPathName(), "--set", juce::String ("type=") + GetParam().type, "--set",
              juce::String ("oversampling=") + GetParam().oversampling, "--set", "drive=" + juce::String (drive, 1),
              "--set", "tubeHarm=0.5", "--align", in.getFullPathName(), out.getFullPathName() });
        EXPECT_EQ (result.exitCode, 0) << result.err;

        WavContents contents;
        EXPECT_TRUE (readWav (out, contents));
        return contents;
    }

    ScratchFolder scratch;
};
} // namespace

// At 0 dB of drive the compensation cancels each model's small-signal gain.
TEST_P (RenderLevels, QuietSineKeepsItsLevelAtZeroDrive)
{
    const auto input = sineAt (0.01f, 1000.0); // -40 dBFS
    const auto output = render (input, 0.0f);
    ASSERT_EQ (output.samples.getNumSamples(), kLength);

    const double gainDb = 20.0 * std::log10 (rmsOfSecondHalf (output.samples) / rmsOfSecondHalf (input));
    EXPECT_NEAR (gainDb, 0.0, 0.3) << GetParam().type << " " << GetParam().oversampling;
}

// At full drive the compensation brings the saturated curve back to about full
// scale and the safety clipper holds it there. The clipper acts before the
// downsampler, whose half-band IIR rings on the squared-off wave by up to about
// 45 % on its own, so the bound is that ringing, not the clipper's 1.0.
TEST_P (RenderLevels, FullScaleSineStaysBoundedAtFullDrive)
{
    const auto output = render (sineAt (1.0f, 1000.0), 30.0f);
    ASSERT_EQ (output.samples.getNumSamples(), kLength);

    float peak = 0.0f;

    for (int ch = 0; ch < output.samples.getNumChannels(); ++ch)
        peak = juce::jmax (peak, output.samples.getMagnitude (ch, kSettled, kLength - kSettled));

    const double rmsDb = 20.0 * std::log10 (rmsOfSecondHalf (output.samples));
    EXPECT_LT (peak, 1.45f) << GetParam().type << " " << GetParam().oversampling;
    EXPECT_GT (rmsDb, -6.0) << GetParam().type << " " << GetParam().oversampling;
    EXPECT_LT (rmsDb, 0.5) << GetParam().type << " " << GetParam().oversampling;
}

INSTANTIATE_TEST_SUITE_P (EveryModel, RenderLevels, ::testing::ValuesIn (everyModelAndFactor()), [] (const auto& info) {
    return std::string (info.param.type) + "_" + std::string (info.param.oversampling).substr (0, 1) + "x";
});
} // namespace emberline::hosttest
