#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

#include "support/XDisplay.h"

int main (int argc, char** argv)
{
    // Keep every instance's preset folder out of the real user configuration.
    const auto configHome = juce::File::createTempFile ("emberline-config");
    configHome.createDirectory();
    setenv ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8(), 1);

    emberline::test::internWindowManagerAtoms();

    int result = 0;
    {
        // Parameters, async updates and the editor all expect a live message manager.
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    configHome.deleteRecursively();
    return result;
}
