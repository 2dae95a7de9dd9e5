// Any bytes as a preset file in the user folder, loaded as the preset box loads it.

#include "FuzzSupport.h"

using namespace emberline::fuzz;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = processor();
    auto& presets = p.presetManager;
    const auto file = presets.presetDirectory.getChildFile ("Fuzz.hxsat");

    if (! file.replaceWithData (data, size))
        fail ("could not write the preset file");

    const auto nameBefore = presets.currentPresetName();
    const auto loaded = presets.loadUserPreset (presets.findUserPresetFile ("Fuzz"));
    checkParametersAndName (p);

    const auto name = presets.currentPresetName();

    if (loaded ? name != "Fuzz" : name != nameBefore)
        fail ("presetName is not what the load left:", name);

    return 0;
}
