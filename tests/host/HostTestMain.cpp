#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <cstdio>
#include <cstring>

int main (int argc, char** argv)
{
    // Loads a module the way a strict host does, in a fresh process: every symbol
    // must resolve now. Used by the module test, which runs this program again.
    if (argc == 3 && std::strcmp (argv[1], "--dlopen-now") == 0)
    {
        auto* module = dlopen (argv[2], RTLD_NOW | RTLD_LOCAL);

        if (module == nullptr)
        {
            std::fprintf (stderr, "%s\n", dlerror());
            return 1;
        }

        int missing = 0;

        for (const auto* entry : { "GetPluginFactory", "ModuleEntry", "ModuleExit" })
        {
            if (dlsym (module, entry) == nullptr)
            {
                std::fprintf (stderr, "entry point %s is not exported\n", entry);
                ++missing;
            }
        }

        return missing == 0 ? 0 : 2;
    }

    // The hosted instances need a live message manager, as in a DAW.
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
