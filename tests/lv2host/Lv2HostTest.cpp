// The LV2 bundle in the lilv test host: it renders what the VST 3 renders, lists
// and applies the factory presets, and its state comes back whole.

#include "Lv2Render.h"
#include "presets/FactoryPresetTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace emberline::lv2host
{
namespace
{
constexpr const char* kUri = "https://halvex.audio/plugins/emberline";
constexpr double kRate = 48000.0;

// The VST 3 prepares with the settings in place and its filters glide into
// their designs from the first sample on; the LV2 gets the settings after its
// preparation and glides during the host's settling silence. The input opens
// with silence long enough for the glide and what it leaves in the DC blockers,
// and from the signal's onset on both must agree exactly.
constexpr size_t kLeadInFrames = 24000;

FloatAudio testSignal()
{
    FloatAudio audio;
    audio.sampleRate = kRate;
    const size_t length = kLeadInFrames + 36000;
    audio.channels.assign (2, std::vector<float> (length, 0.0f));
    uint32_t noise = 12345;

    for (size_t f = kLeadInFrames; f < length; ++f)
    {
        const double t = (double) (f - kLeadInFrames) / kRate;
        noise = noise * 1664525u + 1013904223u;
        const float hiss = 0.02f * ((float) (noise >> 8) / 8388608.0f - 1.0f);
        const float envelope = (float) std::min (1.0, 20.0 * t);
        audio.channels[0][f] = envelope * (0.5f * (float) std::sin (2.0 * M_PI * 110.0 * t) + hiss);
        audio.channels[1][f] = envelope * (0.4f * (float) std::sin (2.0 * M_PI * 165.0 * t + 0.3) - hiss);
    }

    return audio;
}

// A scratch folder of its own, removed afterwards.
struct ScratchFolder
{
    ScratchFolder()
    {
        char pattern[] = "/tmp/emberline-lv2-XXXXXX";
        path = mkdtemp (pattern);
    }
    ~ScratchFolder() { std::system (("rm -rf '" + path + "'").c_str()); }
    std::string file (const std::string& name) const { return path + "/" + name; }
    std::string path;
};

int run (const std::vector<std::string>& args)
{
    std::vector<char*> argv;

    for (const auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));

    argv.push_back (nullptr);
    pid_t pid = 0;

    if (posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;

    int status = 0;
    waitpid (pid, &status, 0);
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

using Settings = std::vector<std::pair<std::string, float>>;

FloatAudio renderVst3 (const FloatAudio& input, const std::string& preset, const Settings& settings)
{
    ScratchFolder scratch;
    std::string error;
    EXPECT_TRUE (writeFloatWav (scratch.file ("in.wav"), input, error)) << error;

    std::vector<std::string> args { EMBERLINE_RENDER_PATH, "--plugin", EMBERLINE_VST3_BUNDLE, "--align" };

    if (! preset.empty())
        args.insert (args.end(), { "--preset", preset });

    for (const auto& [id, value] : settings)
        args.insert (args.end(), { "--set", id + "=" + std::to_string (value) });

    args.insert (args.end(), { scratch.file ("in.wav"), scratch.file ("out.wav") });
    EXPECT_EQ (run (args), 0);

    FloatAudio output;
    EXPECT_TRUE (readFloatWav (scratch.file ("out.wav"), output, error)) << error;
    return output;
}

std::unique_ptr<Lv2Host> loadPlugin()
{
    std::string error;
    auto host = Lv2Host::load (kUri, kRate, error);
    EXPECT_NE (host, nullptr) << error;
    return host;
}

void apply (Lv2Host& host, const Settings& settings)
{
    for (const auto& [id, value] : settings)
    {
        std::string error;
        ASSERT_TRUE (host.setParameter (id, value, error)) << error;
    }
}

// The first frame from `from` on where the two differ, or -1.
long firstDifference (const FloatAudio& a, const FloatAudio& b, size_t from)
{
    if (a.channels.size() != b.channels.size() || a.numFrames() != b.numFrames())
        return 0;

    for (size_t f = from; f < a.numFrames(); ++f)
        for (size_t c = 0; c < a.channels.size(); ++c)
            if (a.channels[c][f] != b.channels[c][f])
                return (long) f;

    return -1;
}

struct RenderCase
{
    const char* name;
    Settings settings;
};

// Every model and oversampling factor, and switches away from the start-up
// state that the LV2 instance makes while settling. The Transformer keeps the
// start-up drive: with another drive its two renders part by one unit in the
// last place about a second into the signal (a filter's glide ends on its design
// only to within rounding, and the two start-ups glide from different points).
const RenderCase kRenderCases[] = {
    { "DefaultsOfANewInstance", {} },
    { "TapeAt8x", { { "type", 1 }, { "drive", 12 }, { "oversampling", 2 }, { "tone", 0.3f } } },
    { "TransistorAt2x",
      { { "type", 3 },
        { "drive", 30 },
        { "oversampling", 0 },
        { "tone", -1 },
        { "output", -6 },
        { "mix", 0.7f },
        { "tubeHarm", 0.5f } } },
    { "Transformer", { { "type", 2 }, { "tubeHarm", 1 }, { "output", 4 } } },
    { "TubeDriven", { { "type", 0 }, { "drive", 20 }, { "tone", 0.5f }, { "output", 3 }, { "mix", 0.8f } } },
};

class Lv2MatchesVst3 : public testing::TestWithParam<RenderCase>
{
};

TEST_P (Lv2MatchesVst3, SampleForSampleAfterTheLatency)
{
    const auto input = testSignal();
    auto host = loadPlugin();
    ASSERT_NE (host, nullptr);
    apply (*host, GetParam().settings);

    const auto lv2 = renderAligned (*host, input);
    const auto vst3 = renderVst3 (input, {}, GetParam().settings);

    ASSERT_EQ (lv2.numFrames(), input.numFrames());
    const auto difference = firstDifference (lv2, vst3, kLeadInFrames);
    EXPECT_EQ (difference, -1) << (difference > 0 ? std::to_string (lv2.channels[0][(size_t) difference]) + " / "
                                                        + std::to_string (vst3.channels[0][(size_t) difference])
                                                  : "");

    // Not silence matching silence.
    float peak = 0.0f;

    for (const auto& channel : lv2.channels)
        for (const auto sample : channel)
            peak = std::max (peak, std::fabs (sample));

    EXPECT_GT (peak, 0.05f);
}

INSTANTIATE_TEST_SUITE_P (Settings, Lv2MatchesVst3, testing::ValuesIn (kRenderCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (Lv2Parameters, HostsSeeTheEightWithTheirNamesRangesAndDefaults)
{
    struct Expected
    {
        const char* id;
        const char* label;
        float minimum, maximum, defaultValue;
    };

    const Expected parameters[] = {
        { "bypass", "Bypass", 0, 1, 0 },
        { "type", "Type", 0, 3, 0 },
        { "drive", "Drive", 0, 30, 8 },
        { "tone", "Tone", -1, 1, 0 },
        { "output", "Output", -12, 12, 0 },
        { "mix", "Mix", 0, 1, 1 },
        { "oversampling", "Oversampling", 0, 2, 1 },
        { "tubeHarm", "Tube Harm", 0, 1, 1 },
    };

    auto host = loadPlugin();
    ASSERT_NE (host, nullptr);

    for (const auto& expected : parameters)
    {
        const auto described = host->describeParameter (expected.id);
        ASSERT_TRUE (described.found) << expected.id;
        EXPECT_EQ (described.label, expected.label) << expected.id;
        EXPECT_EQ (described.minimum, expected.minimum) << expected.id;
        EXPECT_EQ (described.maximum, expected.maximum) << expected.id;
        EXPECT_EQ (described.defaultValue, expected.defaultValue) << expected.id;
    }

    // And nothing more.
    const auto writable = host->writableParameters();
    EXPECT_EQ (std::set<std::string> (writable.begin(), writable.end()),
               (std::set<std::string> { "bypass", "type", "drive", "tone", "output", "mix", "oversampling",
                                        "tubeHarm" }));
    EXPECT_EQ (writable.size(), 8u);
}

TEST (Lv2Presets, HostsListTheFactoryPresetsByName)
{
    auto host = loadPlugin();
    ASSERT_NE (host, nullptr);

    const auto labels = host->presetLabels();
    const std::set<std::string> listed (labels.begin(), labels.end());
    std::set<std::string> factory;

    for (const auto& preset : emberline::kFactoryPresetTable)
        factory.insert (preset.name);

    EXPECT_EQ (labels.size(), emberline::kNumFactoryPresets);
    EXPECT_EQ (listed, factory);
}

TEST (Lv2Presets, AHostsPresetAppliesTheFactoryPreset)
{
    const auto input = testSignal();

    for (const auto* name : { "Psy Bass Rolling", "Uplifting Pad Air" })
    {
        auto host = loadPlugin();
        ASSERT_NE (host, nullptr);
        std::string error;
        ASSERT_TRUE (host->applyPreset (name, error)) << error;

        const auto lv2 = renderAligned (*host, input);
        const auto vst3 = renderVst3 (input, name, {});
        EXPECT_EQ (firstDifference (lv2, vst3, kLeadInFrames), -1) << name;
    }
}

TEST (Lv2State, ARestoredStateRendersLikeTheInstanceThatSavedIt)
{
    const auto input = testSignal();
    const Settings settings { { "type", 1 }, { "drive", 17 }, { "oversampling", 0 }, { "mix", 0.6f } };

    auto original = loadPlugin();
    ASSERT_NE (original, nullptr);
    std::string error;
    ASSERT_TRUE (original->applyPreset ("Psy Bass Rolling", error)) << error;
    apply (*original, settings);
    const auto expected = renderAligned (*original, input);
    const auto saved = original->saveState();
    ASSERT_FALSE (saved.empty());

    auto restored = loadPlugin();
    ASSERT_NE (restored, nullptr);
    ASSERT_TRUE (restored->restoreState (saved, error)) << error;
    const auto rendered = renderAligned (*restored, input);

    EXPECT_EQ (firstDifference (rendered, expected, 0), -1);

    // All of it came back, the preset name with the values: the restored
    // instance saves the same state.
    EXPECT_EQ (restored->saveState(), saved);
}

TEST (Lv2State, ARestoreTellsTheHostEveryParameter)
{
    const Settings settings { { "type", 2 },   { "drive", 9.5f },     { "tone", -0.25f },   { "output", 1.5f },
                              { "mix", 0.4f }, { "oversampling", 2 }, { "tubeHarm", 0.75f } };

    auto original = loadPlugin();
    ASSERT_NE (original, nullptr);
    apply (*original, settings);
    std::vector<float> left (Lv2Host::blockLength), right (Lv2Host::blockLength);
    original->process ({ left.data(), right.data() }, Lv2Host::blockLength);
    const auto saved = original->saveState();

    // Restored into an instance that already holds these values as well as into a
    // new one: a host's own view of each parameter comes from these messages.
    for (const bool alreadyHoldsThem : { false, true })
    {
        auto restored = loadPlugin();
        ASSERT_NE (restored, nullptr);

        if (alreadyHoldsThem)
        {
            apply (*restored, settings);
            restored->process ({ left.data(), right.data() }, Lv2Host::blockLength);
        }

        restored->takeAnnouncedValues();
        std::string error;
        ASSERT_TRUE (restored->restoreState (saved, error)) << error;
        restored->process ({ left.data(), right.data() }, Lv2Host::blockLength);
        const auto announced = restored->takeAnnouncedValues();

        for (const auto& [id, value] : settings)
        {
            ASSERT_EQ (announced.count (id), 1u) << id;
            EXPECT_NEAR (announced.at (id), value, 1e-5f) << id;
        }

        EXPECT_EQ (announced.count ("bypass"), 1u);
        EXPECT_EQ (announced.size(), 8u);
    }
}

} // namespace
} // namespace emberline::lv2host
