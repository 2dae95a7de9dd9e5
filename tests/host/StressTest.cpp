// The built bundle under a careless and hostile host, through VST 3 hosting: random
// block sizes up to the prepared one, automation of every parameter on every
// block, re-preparation at random rates, block sizes and channel counts, and input
// from silence to NaN. After every block the output must be finite and within the
// bound of support/OutputBounds.h, processBlock must not have touched the heap, and
// the host must hold the latency of the oversampler in use.
//
// EMBERLINE_STRESS_BLOCKS sets the number of blocks per seed (default 2000);
// EMBERLINE_STRESS_SEED runs that one seed instead of the default ones.

#include "HostTestSupport.h"
#include "ParameterIds.h"

#include "processor/AllocationCounter.h"
#include "support/OutputBounds.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace emberline::hosttest
{
namespace
{
namespace allocations = emberline::test::allocations;
namespace bounds = emberline::test::outputBounds;

constexpr int largestHostBlock = 8192;
constexpr int defaultBlocksPerSeed = 2000;
constexpr std::uint64_t defaultSeeds[] = { 1, 2, 3 };

// The plug-in serves rates from 8 kHz to 768 kHz; its switch fade lasts 6 ms.
constexpr double switchFadeSeconds = 0.006;

int environmentInteger (const char* name, int fallback)
{
    if (const char* text = std::getenv (name))
    {
        char* end = nullptr;
        const auto value = std::strtol (text, &end, 10);

        if (end != text && *end == '\0' && value > 0 && value <= std::numeric_limits<int>::max())
            return (int) value;
    }

    return fallback;
}

// SplitMix64: the same sequence from a seed with any standard library.
class Random
{
public:
    explicit Random (std::uint64_t seed)
        : state (seed)
    {
    }

    std::uint64_t next()
    {
        auto z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    double uniform() { return (double) (next() >> 11) * 0x1.0p-53; } // [0, 1)
    double uniform (double low, double high) { return low + (high - low) * uniform(); }
    int integer (int low, int high) { return low + (int) (next() % (std::uint64_t) (high - low + 1)); }
    bool chance (double p) { return uniform() < p; }
    double logUniform (double low, double high) { return low * std::pow (high / low, uniform()); }
    float sign() { return chance (0.5) ? 1.0f : -1.0f; }

private:
    std::uint64_t state;
};

enum class Signal
{
    silence,
    denormals,
    square,
    spikes,
    nonFinite,
    noise,
    sine
};

const char* signalName (Signal s)
{
    switch (s)
    {
        case Signal::silence: return "silence";
        case Signal::denormals: return "denormal-range noise";
        case Signal::square: return "full-scale square";
        case Signal::spikes: return "+-1e6 spikes";
        case Signal::nonFinite: return "NaN and infinities";
        case Signal::noise: return "full-scale noise";
        case Signal::sine: return "sine";
    }

    return "?";
}

// The item a normalised host value selects: the plug-in snaps it to the nearest one.
int itemOf (float normalised, int numItems) { return juce::roundToInt (normalised * (float) (numItems - 1)); }

// A normalised value inside an item's cell, never near the boundary between two items.
float valueInItem (Random& random, int item, int numItems)
{
    const auto cell = 1.0 / (numItems - 1);
    return (float) juce::jlimit (0.0, 1.0, (item + random.uniform (-0.45, 0.45)) * cell);
}

class HostedStress
{
public:
    // Host values outside 0 to 1 are sent with the given chance per parameter and block.
    HostedStress (HostedPlugin& p, std::uint64_t s, const int (&latencies)[3], std::vector<float> wildHostValues = {},
                  double wildChance = 0.0)
        : plugin (p),
          instance (p.getInstance()),
          seed (s),
          random (s),
          latencyFor (latencies),
          wildValues (std::move (wildHostValues)),
          wildValueChance (wildChance)
    {
        for (const auto* id : ParameterIds::all)
            if (auto* parameter = plugin.findParameter (id))
                parameters.push_back (parameter);
    }

    // Runs the blocks; false after the first failure, which has been reported with the seed.
    bool run (int numBlocks)
    {
        if (parameters.size() != std::size (ParameterIds::all))
            return fail ("the plug-in does not show all its parameters");

        for (auto* p : parameters)
            items[p] = p->discrete ? itemOf (p->parameter->getValue(), p->numItems) : 0;

        if (! reprepare())
            return false;

        for (block = 0; block < numBlocks; ++block)
        {
            if (random.chance (1.0 / 150.0) && ! reprepare())
                return false;

            automateEveryParameter();

            if (! processOneBlock())
                return false;
        }

        return true;
    }

private:
    bool fail (const juce::String& what)
    {
        ADD_FAILURE() << what << "\n  seed " << seed << " (rerun with EMBERLINE_STRESS_SEED=" << seed << "), block "
                      << block << ": " << rate << " Hz prepared for " << preparedBlockSize << " samples, "
                      << numChannels << " channel(s), host block of " << numSamples << " samples of "
                      << signalName (signal);
        return false;
    }

    bool reprepare()
    {
        const double commonRates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 };
        rate = random.chance (0.5) ? commonRates[random.integer (0, 7)]
                                   : std::round (random.logUniform (8000.0, 384000.0));
        preparedBlockSize = random.chance (0.15)  ? random.integer (1, 16)
                            : random.chance (0.1) ? largestHostBlock
                                                  : (int) random.logUniform (16.0, (double) largestHostBlock + 1.0);
        numChannels = random.chance (0.3) ? 1 : 2;

        if (! plugin.setChannels (numChannels))
            return fail ("the plug-in refused " + juce::String (numChannels) + " channel(s)");

        const auto latency = plugin.prepare (rate, preparedBlockSize);
        activeOversampling = items[oversampling()];
        candidates = 1 << activeOversampling;
        requestHeldFor = std::numeric_limits<juce::int64>::max() / 2;

        channelBounds.clear();

        for (int ch = 0; ch < numChannels; ++ch)
            channelBounds.emplace_back (rate);

        if (latency != latencyFor[activeOversampling])
            return fail ("after preparation the host holds latency " + juce::String (latency) + ", the "
                         + juce::String (2 << activeOversampling) + "x oversampler's is "
                         + juce::String (latencyFor[activeOversampling]));

        return measureFrameworkCost();
    }

    allocations::Counts countedProcessBlock (juce::AudioBuffer<float>& hostBlock)
    {
        allocations::Scope scope;
        instance.processBlock (hostBlock, midi);
        return scope.counts();
    }

    // What the framework's VST 3 wrappers allocate around a block by themselves, seen
    // on an empty block, which the processor returns from at once. JUCE 7.0.5's client
    // copies a channel mapping, vector and all, on every call; both wrappers also
    // grow their channel lists on the first call after an activation. Every block
    // must cost exactly this: anything more is the processor's.
    bool measureFrameworkCost()
    {
        juce::AudioBuffer<float> empty (buffer.getArrayOfWritePointers(), numChannels, 0);
        countedProcessBlock (empty);
        frameworkCost = countedProcessBlock (empty);

        if (frameworkCost.allocations > 2 || frameworkCost.allocations != frameworkCost.releases)
            return fail ("an empty block made " + juce::String (frameworkCost.allocations) + " allocation(s) and "
                         + juce::String (frameworkCost.releases) + " release(s)");

        return true;
    }

    const HostedParameter* oversampling() const { return parameters[6]; }

    // Every parameter gets a new host value on every block: anywhere in the range for
    // the continuous ones, anywhere inside an item's cell for the choices, which move
    // to another item now and then.
    void automateEveryParameter()
    {
        for (auto* p : parameters)
        {
            float value = 0.0f;

            if (p->discrete)
            {
                const double changeChance = p == oversampling() ? 0.03 : (p->id == "bypass" ? 0.02 : 0.05);

                if (items[p] == unknownItem || random.chance (changeChance))
                    items[p] = random.integer (0, p->numItems - 1);

                value = valueInItem (random, items[p], p->numItems);
            }
            else
            {
                value = random.chance (0.1) ? (random.chance (0.5) ? 0.0f : 1.0f) : (float) random.uniform();
            }

            // Now and then what a broken host sends, if this run allows it.
            if (! wildValues.empty() && random.chance (wildValueChance))
            {
                value = wildValues[(size_t) random.integer (0, (int) wildValues.size() - 1)];

                // The plug-in takes the nearest end of the range; what it makes of NaN is its own affair.
                if (p->discrete)
                    items[p] = std::isnan (value) ? unknownItem
                                                  : itemOf (juce::jlimit (0.0f, 1.0f, value), p->numItems);
            }

            p->parameter->setValueNotifyingHost (value);
        }
    }

    void chooseSignal()
    {
        if (--signalBlocksLeft > 0)
            return;

        const Signal kinds[] = { Signal::silence,   Signal::denormals, Signal::square, Signal::spikes,
                                 Signal::nonFinite, Signal::noise,     Signal::sine };
        signal = kinds[random.integer (0, 6)];
        signalBlocksLeft = random.integer (1, 8); // silence comes in bursts
        squarePeriod = random.integer (2, 400);
        sineStep = random.uniform (0.001, 3.0);
    }

    float nextSample (int index)
    {
        ++phase;

        switch (signal)
        {
            case Signal::silence: return 0.0f;

            case Signal::denormals:
                return random.sign() * (float) random.uniform (0.0, 1.0) * std::numeric_limits<float>::min();

            case Signal::square: return (phase / squarePeriod) % 2 == 0 ? 1.0f : -1.0f;

            case Signal::spikes:
                return random.chance (0.01) ? random.sign() * 1.0e6f : (float) random.uniform (-0.1, 0.1);

            case Signal::nonFinite:
                if (random.chance (0.05))
                {
                    const float specials[] = { std::numeric_limits<float>::quiet_NaN(),
                                               std::numeric_limits<float>::infinity(),
                                               -std::numeric_limits<float>::infinity() };
                    return specials[random.integer (0, 2)];
                }

                return (float) random.uniform (-1.0, 1.0);

            case Signal::noise: return (float) random.uniform (-1.0, 1.0);

            case Signal::sine: return (float) std::sin (sineStep * (double) (phase + index));
        }

        return 0.0f;
    }

    // Up to the size announced at preparation, which is itself anywhere from 1 to 8192.
    // A longer block breaks the VST 3 contract, and JUCE 7.0.5's client copies it into a
    // scratch buffer of the announced size, overrunning the heap before the processor
    // is reached; the processor's own chunking of longer blocks is tested directly in
    // tests/processor.
    int chooseBlockSize()
    {
        switch (random.integer (0, 9))
        {
            case 0: return 1;
            case 1:
            case 2:
            case 3: return preparedBlockSize;
            default: return juce::jlimit (1, preparedBlockSize, (int) random.logUniform (1.0, preparedBlockSize + 1.0));
        }
    }

    bool processOneBlock()
    {
        chooseSignal();
        numSamples = chooseBlockSize();

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
            {
                const auto x = nextSample (i);
                input.setSample (ch, i, x);
                buffer.setSample (ch, i, x);
            }

        juce::AudioBuffer<float> hostBlock (buffer.getArrayOfWritePointers(), numChannels, numSamples);

        if (std::getenv ("STRESS_TRACE"))
            std::fprintf (stderr, "block %d rate %f prep %d ch %d n %d sig %s os %d type %d\n", block, rate,
                          preparedBlockSize, numChannels, numSamples, signalName (signal), items[oversampling()],
                          items[parameters[1]]);
        const auto counts = countedProcessBlock (hostBlock);

        if (counts.allocations != frameworkCost.allocations || counts.releases != frameworkCost.releases)
            return fail ("processBlock made " + juce::String (counts.allocations) + " allocation(s) and "
                         + juce::String (counts.releases) + " release(s); the framework's wrappers alone make "
                         + juce::String (frameworkCost.allocations) + " and " + juce::String (frameworkCost.releases));

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& bound = channelBounds[(size_t) ch];

            for (int i = 0; i < numSamples; ++i)
            {
                const auto out = buffer.getSample (ch, i);
                const auto limit = bound.next (input.getSample (ch, i));

                if (! std::isfinite (out))
                    return fail ("output sample " + juce::String (i) + " of channel " + juce::String (ch) + " is "
                                 + juce::String (out));

                if (std::abs ((double) out) > limit)
                    return fail ("output sample " + juce::String (i) + " of channel " + juce::String (ch) + " is "
                                 + juce::String (out) + ", beyond the bound " + juce::String (limit));
            }
        }

        return checkLatency();
    }

    // The plug-in switches oversampling at a chunk start once the processed signal
    // has faded out; while that may still be under way, the host may hold the latency
    // of any choice requested since the last certain one. Once a choice has been
    // requested for longer than the fade and a chunk, it is in use, and its latency
    // must reach the host through the message loop.
    bool checkLatency()
    {
        const auto requested = items[oversampling()];

        if (requested == unknownItem)
        {
            candidates = 0b111;
            lastRequested = unknownItem;
            return true;
        }

        if (requested == lastRequested)
            requestHeldFor += numSamples;
        else
            requestHeldFor = numSamples;

        lastRequested = requested;
        candidates |= 1 << requested;

        const auto settled = (double) requestHeldFor > std::ceil (switchFadeSeconds * rate) + preparedBlockSize + 2.0;

        if (settled)
        {
            activeOversampling = requested;
            candidates = 1 << requested;
            const auto expected = latencyFor[requested];

            if (! pumpMessagesUntil ([&] { return instance.getLatencySamples() == expected; }))
                return fail ("the host holds latency " + juce::String (instance.getLatencySamples()) + "; the "
                             + juce::String (2 << requested) + "x oversampler in use has " + juce::String (expected));

            return true;
        }

        const auto held = instance.getLatencySamples();

        for (int choice = 0; choice < 3; ++choice)
            if ((candidates & (1 << choice)) != 0 && latencyFor[choice] == held)
                return true;

        return fail ("the host holds latency " + juce::String (held)
                     + ", which no oversampler in use since "
                       "the last settled one has");
    }

    HostedPlugin& plugin;
    juce::AudioPluginInstance& instance;
    const std::uint64_t seed;
    Random random;
    const int (&latencyFor)[3];
    const std::vector<float> wildValues;
    const double wildValueChance;
    static constexpr int unknownItem = -1;

    std::vector<const HostedParameter*> parameters;
    std::map<const HostedParameter*, int> items;

    double rate = 48000.0;
    int preparedBlockSize = 512;
    int numChannels = 2;
    int block = -1;
    int numSamples = 0;
    allocations::Counts frameworkCost;

    int activeOversampling = 1;
    int lastRequested = -1;
    int candidates = 0;
    juce::int64 requestHeldFor = 0;

    Signal signal = Signal::silence;
    int signalBlocksLeft = 0;
    int squarePeriod = 2;
    double sineStep = 0.1;
    juce::int64 phase = 0;

    std::vector<bounds::ChannelBound> channelBounds;
    juce::AudioBuffer<float> input { 2, largestHostBlock };
    juce::AudioBuffer<float> buffer { 2, largestHostBlock };
    juce::MidiBuffer midi;
};

// The latency each oversampling choice gives, as the host learns it after preparation.
bool measureLatencies (HostedPlugin& plugin, int (&latencies)[3])
{
    juce::String error;

    for (int choice = 0; choice < 3; ++choice)
    {
        if (! plugin.setPlainValue ("oversampling", (float) choice, error))
            return false;

        latencies[choice] = plugin.prepare (sampleRate, blockSize);
    }

    return true;
}

TEST (HostedStress, AllocationCounterSeesTheModulesHeap)
{
    // The counter replaces malloc in this executable; the dlopened plug-in resolves
    // malloc and operator new to it too, so its audio thread is watched as well.
    if (! allocations::countsMalloc())
        GTEST_SKIP() << "the heap belongs to a sanitizer in this build";

    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    auto* module = dlopen (builtModule().getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE (module, nullptr) << "the plug-in's module is not loaded";
    using GetFactory = Steinberg::IPluginFactory* (*) ();
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));
    ASSERT_NE (getFactory, nullptr);

    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);
    Steinberg::PClassInfo info {};
    ASSERT_EQ (factory->getClassInfo (0, &info), Steinberg::kResultOk);

    // Only the module's code runs inside the scope: it builds a whole processor.
    void* object = nullptr;
    allocations::Counts counts;
    {
        allocations::Scope scope;
        factory->createInstance (info.cid, Steinberg::FUnknown::iid, &object);
        counts = scope.counts();
    }

    ASSERT_NE (object, nullptr);
    static_cast<Steinberg::FUnknown*> (object)->release();
    factory->release();
    dlclose (module);

    EXPECT_GT (counts.allocations, 10);
}

void runSeeds (const std::vector<float>& wildHostValues = {}, double wildChance = 0.0)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    int latencies[3] = {};
    ASSERT_TRUE (measureLatencies (*plugin, latencies));

    const auto blocks = environmentInteger ("EMBERLINE_STRESS_BLOCKS", defaultBlocksPerSeed);
    std::vector<std::uint64_t> seeds (std::begin (defaultSeeds), std::end (defaultSeeds));

    if (const auto chosen = environmentInteger ("EMBERLINE_STRESS_SEED", 0); chosen > 0)
        seeds = { (std::uint64_t) chosen };

    for (const auto seed : seeds)
    {
        HostedStress stress (*plugin, seed, latencies, wildHostValues, wildChance);

        if (! stress.run (blocks))
            break;
    }
}

TEST (HostedStress, EveryBlockStaysFiniteBoundedAllocationFreeAndReportsItsLatency) { runSeeds(); }

TEST (HostedStress, HostValuesBeyondTheRangeAreTakenAsItsEnds)
{
    runSeeds ({ -0.5f, 1.5f, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity() }, 0.01);
}

// A NaN "drive" once indexed the compensation table with NaN and took the host down.
TEST (HostedStress, NaNHostValuesAreSurvived) { runSeeds ({ std::numeric_limits<float>::quiet_NaN() }, 0.005); }

} // namespace
} // namespace emberline::hosttest
