// Committed hashes of renders through the built bundle: a change that alters a
// single output sample has to say so here. Both instruction-set tables must
// give these same hashes (the engine tests run again with EMBERLINE_FORCE_SSE2=1).

#include "HostTestSupport.h"
#include "Parameters.h"

#include <cstdint>
#include <cstring>
#include <map>

namespace emberline::hosttest
{
namespace
{
constexpr int kLength = 24000; // half a second at 48 kHz

// A fixed stereo test signal from integer arithmetic alone: two partials from a
// rotating phasor, a noise burst and a level that rises past full scale, so the
// curves, the memories and the clipper all have work.
juce::AudioBuffer<float> fixedInput (int numChannels)
{
    juce::AudioBuffer<float> buffer (numChannels, kLength);
    std::uint32_t seed = 0x2545f491u;

    for (int i = 0; i < kLength; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const float noise = (float) (std::int32_t) seed / 2147483648.0f;
        const int rampStep = i / 64;
        const float level = 0.02f + 1.3f * (float) rampStep / (float) (kLength / 64);
        // Triangle waves at two periods, exact in float.
        const int a = i % 109, b = i % 37;
        const float tri1 = (float) (a < 55 ? a : 109 - a) / 27.0f - 1.0f;
        const float tri2 = (float) (b < 19 ? b : 37 - b) / 9.0f - 1.0f;
        const bool burst = (i / 2000) % 3 == 1;
        const float x = level * (0.6f * tri1 + 0.25f * tri2 + (burst ? 0.3f : 0.02f) * noise);

        for (int c = 0; c < numChannels; ++c)
            buffer.setSample (c, i, c == 0 ? x : 0.8f * x - 0.1f * tri2 * level);
    }

    return buffer;
}

// FNV-1a over the bit patterns of every output sample, channel after channel.
std::uint64_t hashOf (const juce::AudioBuffer<float>& buffer)
{
    std::uint64_t h = 14695981039346656037ull;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float value = buffer.getSample (c, i);
            std::uint32_t bits;
            std::memcpy (&bits, &value, sizeof bits);

            for (int k = 0; k < 4; ++k)
            {
                h ^= (bits >> (8 * k)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
    }

    return h;
}

using Settings = std::map<juce::String, float>;

// Parameter changes applied before the block that starts at or after the given sample.
struct Change
{
    int atSample;
    Settings values;
};

struct Scenario
{
    std::string name;
    int numChannels;
    int hostBlock;
    Settings start;
    std::vector<Change> changes;
    std::uint64_t expected;
};

std::uint64_t render (const Scenario& s)
{
    juce::String error;
    auto plugin = HostedPlugin::load (builtBundle(), sampleRate, s.hostBlock, error);
    EXPECT_NE (plugin, nullptr) << error;

    if (plugin == nullptr)
        return 0;

    EXPECT_TRUE (plugin->setChannels (s.numChannels));

    const auto apply = [&] (const Settings& values) {
        for (const auto& [id, value] : values)
            EXPECT_TRUE (plugin->setPlainValue (id, value, error)) << id << ": " << error;
    };

    apply ({ { "bypass", 0.0f },
             { "type", 0.0f },
             { "drive", 12.0f },
             { "tone", 0.0f },
             { "output", 0.0f },
             { "mix", 1.0f },
             { "oversampling", 1.0f },
             { "tubeHarm", 0.6f } });
    apply (s.start);
    plugin->prepare (sampleRate, s.hostBlock);

    auto buffer = fixedInput (s.numChannels);
    auto& instance = plugin->getInstance();
    juce::MidiBuffer midi;
    size_t nextChange = 0;

    for (int start = 0; start < kLength; start += s.hostBlock)
    {
        while (nextChange < s.changes.size() && s.changes[nextChange].atSample <= start)
            apply (s.changes[nextChange++].values);

        const int length = juce::jmin (s.hostBlock, kLength - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), s.numChannels, start, length);
        instance.processBlock (view, midi);
    }

    return hashOf (buffer);
}

// Drive swept in steps across the file with the model switched half-way, the
// oversampling switched at three quarters; tone, mix, output and tube harmonics
// moving on the way, and a bypass in and out.
std::vector<Change> automation (int model)
{
    std::vector<Change> changes;

    for (int step = 1; step < 12; ++step)
        changes.push_back ({ step * 2000, { { "drive", 30.0f * (float) ((step * 7) % 12) / 11.0f } } });

    changes.push_back ({ 5000, { { "tone", 0.7f }, { "tubeHarm", 0.2f } } });
    changes.push_back ({ 9000, { { "mix", 0.55f }, { "output", 4.5f } } });
    changes.push_back ({ 12000, { { "type", (float) ((model + 1) % kNumModelTypes) } } });
    changes.push_back ({ 15000, { { "bypass", 1.0f } } });
    changes.push_back ({ 16500, { { "bypass", 0.0f }, { "tone", -0.4f } } });
    changes.push_back ({ 18000, { { "oversampling", (float) ((model + 2) % 3) } } });
    changes.push_back ({ 21000, { { "mix", 1.0f }, { "output", -3.0f } } });

    std::stable_sort (changes.begin(), changes.end(), [] (auto& a, auto& b) { return a.atSample < b.atSample; });
    return changes;
}

const auto& kModels = Parameters::kModelChoices;

std::vector<Scenario> scenarios()
{
    // Hashes of the renders, in the order the scenarios are built below.
    static const std::uint64_t expected[] = {
#include "RenderHashes.inc"
    };

    std::vector<Scenario> list;

    for (int model = 0; model < kNumModelTypes; ++model)
        for (int os = 0; os < 3; ++os)
            for (const float tone : { 0.0f, 0.5f, -0.3f })
                for (const int block : { 77, 512, 1024 })
                    list.push_back ({ juce::String (kModels[model]).toStdString() + "_" + std::to_string (2 << os)
                                          + "x_tone"
                                          + juce::String (tone, 1)
                                                .replaceCharacter ('-', 'm')
                                                .replaceCharacter ('.', 'p')
                                                .toStdString()
                                          + "_block" + std::to_string (block),
                                      2,
                                      block,
                                      { { "type", (float) model }, { "oversampling", (float) os }, { "tone", tone } },
                                      {},
                                      0 });

    for (int model = 0; model < kNumModelTypes; ++model)
        for (int os = 0; os < 3; ++os)
            for (const int channels : { 2, 1 })
                for (const int block : { 77, 512 })
                    list.push_back ({ juce::String (kModels[model]).toStdString() + "_" + std::to_string (2 << os)
                                          + "x_automated_" + (channels == 2 ? "stereo" : "mono") + "_block"
                                          + std::to_string (block),
                                      channels,
                                      block,
                                      { { "type", (float) model }, { "oversampling", (float) os }, { "drive", 0.0f } },
                                      automation (model),
                                      0 });

    for (size_t i = 0; i < list.size(); ++i)
        list[i].expected = i < std::size (expected) ? expected[i] : 0;

    return list;
}

void PrintTo (const Scenario& s, std::ostream* os) { *os << s.name; }

class RenderHash : public ::testing::TestWithParam<Scenario>
{
};
} // namespace

TEST_P (RenderHash, OutputIsBitIdentical)
{
    const auto actual = render (GetParam());
    EXPECT_EQ (actual, GetParam().expected) << "render hash 0x" << std::hex << actual << "ull of " << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P (FixedRenders, RenderHash, ::testing::ValuesIn (scenarios()),
                          [] (const auto& info) { return info.param.name; });
} // namespace emberline::hosttest
