#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <cstdio>
#include <cstring>

int main (int argc, char** argv)
{
    // Loads a module the way a strict host does, in a fresh process: every symbol
    // must resolve now, and the entry points named after it (the VST 3 ones when
    // none are) must be there. Used by the module and bundle tests, which run this
    // program again.
    if (argc >= 3 && std::strcmp (argv[1], "--dlopen-now") == 0)
    {
        auto* module = dlopen (argv[2], RTLD_NOW | RTLD_LOCAL);

        if (module == nullptr)
        {
            std::fprintf (stderr, "%s\n", dlerror());
            return 1;
        }

        static const char* const vst3EntryPoints[] = { "GetPluginFactory", "ModuleEntry", "ModuleExit" };
        const char* const* entries = argc > 3 ? argv + 3 : vst3EntryPoints;
        const int numEntries = argc > 3 ? argc - 3 : 3;
        int missing = 0;

        for (int i = 0; i < numEntries; ++i)
        {
            if (dlsym (module, entries[i]) == nullptr)
            {
                std::fprintf (stderr, "entry point %s is not exported\n", entries[i]);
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
