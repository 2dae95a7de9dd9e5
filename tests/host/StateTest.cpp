// Saving and restoring an instance through the host, as a DAW does with a project: the
// cases of instance/InstanceStateTests.h, which the unit tests run against the processor
// in process, and what only the host's own state wraps.

#include "HostedInstance.h"
#include "instance/InstanceStateTests.h"

namespace emberline::hosttest
{
using test::InstanceState;

INSTANTIATE_TEST_SUITE_P (Hosted, InstanceState, ::testing::Values (hostedInstance), test::instanceKindName);

namespace
{
// An instance with every value changed, and the host's state of it.
struct SavedInstance
{
    SavedInstance()
    {
        test::setAll (instance, test::instancestate::distinctValues);
        instance.plugin->getInstance().getStateInformation (hostState);
    }

    HostedInstance instance;
    juce::MemoryBlock hostState;
};

// The restored choice takes effect in an instance already running, and the host
// learns its latency: 6 samples at the 4x a new instance has, 4 at the 2x restored.
TEST (HostedState, RestoreIntoAPreparedInstanceSwitchesOversampling)
{
    SavedInstance source;
    ASSERT_EQ (test::instancestate::distinctValues.at ("oversampling"), 0.0f);

    HostedInstance target;
    ASSERT_TRUE (target.loaded());
    auto& instance = target.plugin->getInstance();
    ASSERT_EQ (target.plugin->prepare (sampleRate, blockSize), 6);

    target.restoreState (source.instance.saveState());
    processSilence (instance, 2, (int) (0.05 * sampleRate));

    EXPECT_TRUE (pumpMessagesUntil ([&] { return instance.getLatencySamples() == 4; }))
        << "latency seen by the host: " << instance.getLatencySamples();
    test::instancestate::expectPlainValues (target, test::instancestate::distinctValues);
}

// The host's own state of an instance, whole, into another instance.
TEST (HostedState, HostStateRestoresAnotherInstance)
{
    SavedInstance source;

    HostedInstance target;
    ASSERT_TRUE (target.loaded());
    target.plugin->getInstance().setStateInformation (source.hostState.getData(), (int) source.hostState.getSize());

    test::instancestate::expectPlainValues (target, test::instancestate::distinctValues);
    EXPECT_EQ (target.saveState(), source.instance.saveState());
}

// Garbage in the host's state around the plug-in's (the plug-in's own in the table).
TEST (HostedState, GarbageHostStateChangesNothing)
{
    juce::MemoryBlock random (997);
    juce::Random rng (7);

    for (size_t i = 0; i < random.getSize(); ++i)
        random[i] = (char) rng.nextInt (256);

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty host state", {} },
        { "random host state", random },
    };

    for (const auto& [what, hostState] : cases)
    {
        SCOPED_TRACE (what);
        SavedInstance plugin;
        const auto before = plugin.instance.saveState();

        plugin.instance.plugin->getInstance().setStateInformation (hostState.getData(), (int) hostState.getSize());

        test::instancestate::expectPlainValues (plugin.instance, test::instancestate::distinctValues);
        EXPECT_EQ (plugin.instance.saveState(), before);
    }
}
} // namespace
} // namespace emberline::hosttest
