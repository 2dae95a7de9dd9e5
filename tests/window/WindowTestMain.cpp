#include "WindowTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main (int argc, char** argv)
{
    // Listing the tests (as the build does) needs no display.
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strncmp (argv[i], "--gtest_list_tests", 18) == 0;

    // Each run gets a screen of its own, so parallel runs never share a pointer or focus.
    std::unique_ptr<emberline::VirtualDisplay> display;

    if (! listing)
    {
        // Room for the window at twice its size.
        display = std::make_unique<emberline::VirtualDisplay> (2100, 1200);

        if (! display->isReady())
        {
            std::fprintf (stderr, "no virtual display: %s\n", display->getError().toRawUTF8());
            return 1;
        }
    }

    emberline::windowtest::display = display.get();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    return result;
}
