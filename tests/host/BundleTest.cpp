// Each bundle carries what few desktops have, so it loads wherever it is copied,
// and shows hosts nothing but its format's entry points.

#include "HostTestSupport.h"

namespace emberline::hosttest
{
namespace
{

// What every Linux desktop has: the C and C++ runtimes (the dynamic loader is
// part of the C library) and the image, font and compression libraries.
const char* const kLibrariesEveryDesktopHas[] = { "libc.so.",      "ld-linux-x86-64.so.", "libm.so.",
                                                  "libstdc++.so.", "libgcc_s.so.",        "libpng",
                                                  "libjpeg.so.",   "libfreetype.so.",     "libz.so.",
                                                  "libbrotli" };

bool everyDesktopHas (const juce::String& library)
{
    for (const auto* prefix : kLibrariesEveryDesktopHas)
        if (library.startsWith (prefix))
            return true;

    return false;
}

juce::StringArray neededLibraries (const juce::File& sharedObject)
{
    const auto result = runProcess ({ "/usr/bin/readelf", "--dynamic", sharedObject.getFullPathName() });
    EXPECT_EQ (result.exitCode, 0) << result.err;

    juce::StringArray needed;

    for (const auto& line : juce::StringArray::fromLines (result.out))
        if (line.contains ("(NEEDED)"))
            needed.add (line.fromFirstOccurrenceOf ("[", false, false).upToLastOccurrenceOf ("]", false, false));

    return needed;
}

juce::StringArray exportedSymbols (const juce::File& sharedObject)
{
    const auto result = runProcess ({ "/usr/bin/nm", "--dynamic", "--defined-only", sharedObject.getFullPathName() });
    EXPECT_EQ (result.exitCode, 0) << result.err;

    juce::StringArray names;

    for (const auto& line : juce::StringArray::fromLines (result.out))
        if (line.isNotEmpty())
            names.add (line.fromLastOccurrenceOf (" ", false, false));

    names.sort (false);
    return names;
}

juce::Array<juce::File> sharedObjectsIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, false, "*.so*");
}

struct BuiltBundle
{
    const char* format;
    juce::File (*location)();
    const char* module;  // inside the bundle
    const char* licence; // inside the bundle
    std::vector<const char*> entryPoints;
};

juce::File builtVst3Bundle() { return builtBundle(); }

#ifdef EMBERLINE_LV2_PATH
juce::File builtLv2Bundle() { return juce::File (EMBERLINE_LV2_PATH); }
#endif

const BuiltBundle kBuiltBundles[] = {
    { "VST3",
      builtVst3Bundle,
      "Contents/x86_64-linux/Emberline.so",
      "Contents/Resources/Licenses/sleef.txt",
      { "GetPluginFactory", "ModuleEntry", "ModuleExit" } },
#ifdef EMBERLINE_LV2_PATH
    // The framework's LV2 client exports the plug-in's and its window's descriptors.
    { "LV2", builtLv2Bundle, "libEmberline.so", "Licenses/sleef.txt", { "lv2_descriptor", "lv2ui_descriptor" } },
#endif
};

class SelfContainedBundle : public testing::TestWithParam<BuiltBundle>
{
protected:
    juce::File bundle() const { return GetParam().location(); }
    juce::File module() const { return bundle().getChildFile (GetParam().module); }
};

TEST_P (SelfContainedBundle, NeedsOnlyWhatEveryDesktopHasOrWhatItCarries)
{
    const auto folder = module().getParentDirectory();
    const auto carried = sharedObjectsIn (folder);
    ASSERT_TRUE (folder.getChildFile ("libsleef.so.3").existsAsFile());

    for (const auto& object : carried)
    {
        const auto needed = neededLibraries (object);
        EXPECT_FALSE (needed.isEmpty()) << object.getFileName();

        for (const auto& library : needed)
            EXPECT_TRUE (everyDesktopHas (library) || folder.getChildFile (library).existsAsFile())
                << object.getFileName() << " needs " << library;
    }

    EXPECT_TRUE (neededLibraries (module()).contains ("libsleef.so.3"));
}

TEST_P (SelfContainedBundle, CopyElsewhereLoadsTheLibsleefItCarries)
{
    ScratchFolder scratch;
    const auto copy = scratch.file ("elsewhere").getChildFile (bundle().getFileName());
    ASSERT_TRUE (copy.getParentDirectory().createDirectory());
    ASSERT_TRUE (bundle().copyDirectoryTo (copy));

    const auto copiedModule = copy.getChildFile (GetParam().module);
    const auto carried = copiedModule.getParentDirectory().getChildFile ("libsleef.so.3");

    const auto resolved = runProcess (
        { "/usr/bin/env", "LD_LIBRARY_PATH=", "/usr/bin/ldd", copiedModule.getFullPathName() });
    ASSERT_EQ (resolved.exitCode, 0) << resolved.err;
    EXPECT_FALSE (resolved.out.contains ("not found")) << resolved.out;
    EXPECT_TRUE (resolved.out.contains ("libsleef.so.3 => " + carried.getFullPathName() + " ")) << resolved.out;

    // And it really loads from there, every symbol bound, in a fresh process.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::StringArray load { "/usr/bin/env", "LD_LIBRARY_PATH=", self.getFullPathName(), "--dlopen-now",
                             copiedModule.getFullPathName() };

    for (const auto* entry : GetParam().entryPoints)
        load.add (entry);

    const auto loaded = runProcess (load);
    EXPECT_EQ (loaded.exitCode, 0) << loaded.err;
}

TEST_P (SelfContainedBundle, CarriesTheLicenceOfWhatItShips)
{
    const auto licence = bundle().getChildFile (GetParam().licence);
    ASSERT_TRUE (licence.existsAsFile());
    EXPECT_TRUE (licence.loadFileAsString().contains ("Boost Software License - Version 1.0"));
    EXPECT_TRUE (licence.loadFileAsString().contains ("Copyright 2010-2018 Naoki Shibata"));
}

// A sanitized module exports the sanitizer's hooks as well.
#ifndef EMBERLINE_SANITIZED_MODULE
TEST_P (SelfContainedBundle, ExportsOnlyItsFormatsEntryPoints)
{
    juce::StringArray expected;

    for (const auto* entry : GetParam().entryPoints)
        expected.add (entry);

    expected.sort (false);
    EXPECT_EQ (exportedSymbols (module()).joinIntoString ("\n"), expected.joinIntoString ("\n"));
}
#endif

INSTANTIATE_TEST_SUITE_P (Formats, SelfContainedBundle, testing::ValuesIn (kBuiltBundles),
                          [] (const auto& info) { return std::string (info.param.format); });

#ifdef EMBERLINE_LV2_PATH
// A relative URI would be resolved against the bundle's folder, so a session
// would lose the plug-in once the bundle moved: the copy elsewhere still lists
// the one absolute URI, with the factory presets applying to it.
TEST (Lv2Manifest, NamesThePluginByItsAbsoluteUriWhereverTheBundleIs)
{
    ScratchFolder scratch;
    const auto copy = scratch.file ("moved").getChildFile ("Emberline.lv2");
    ASSERT_TRUE (copy.getParentDirectory().createDirectory());
    ASSERT_TRUE (builtLv2Bundle().copyDirectoryTo (copy));

    const auto listed = runProcess (
        { "/usr/bin/env", "LV2_PATH=" + copy.getParentDirectory().getFullPathName(), "/usr/bin/lv2ls" });
    ASSERT_EQ (listed.exitCode, 0) << listed.err;
    EXPECT_EQ (listed.out.trim(), "https://halvex.audio/plugins/emberline");

    const auto manifest = copy.getChildFile ("manifest.ttl").loadFileAsString();
    EXPECT_TRUE (manifest.contains ("<https://halvex.audio/plugins/emberline>\n\ta lv2:Plugin"));

    int presets = 0;

    for (const auto& line : juce::StringArray::fromLines (manifest))
        if (line.contains ("lv2:appliesTo"))
        {
            ++presets;
            EXPECT_EQ (line.trim(), "lv2:appliesTo <https://halvex.audio/plugins/emberline> ;");
        }

    EXPECT_EQ (presets, 58);

    // No empty IRI either: it would resolve to the file it is written in.
    for (const auto* name : { "manifest.ttl", "dsp.ttl", "ui.ttl" })
        EXPECT_EQ (copy.getChildFile (name).loadFileAsString().indexOf ("<>"), -1) << name;
}
#endif

} // namespace
} // namespace emberline::hosttest
