// The bundle carries what few desktops have, so it loads wherever it is copied.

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

juce::Array<juce::File> sharedObjectsIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, false, "*.so*");
}

TEST (SelfContainedBundle, NeedsOnlyWhatEveryDesktopHasOrWhatItCarries)
{
    const auto folder = builtModule().getParentDirectory();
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

    EXPECT_TRUE (neededLibraries (builtModule()).contains ("libsleef.so.3"));
}

TEST (SelfContainedBundle, CopyElsewhereLoadsTheLibsleefItCarries)
{
    ScratchFolder scratch;
    const auto copy = scratch.file ("elsewhere").getChildFile ("Emberline.vst3");
    ASSERT_TRUE (copy.getParentDirectory().createDirectory());
    ASSERT_TRUE (builtBundle().copyDirectoryTo (copy));

    const auto module = copy.getChildFile ("Contents/x86_64-linux/Emberline.so");
    const auto carried = module.getParentDirectory().getChildFile ("libsleef.so.3");

    const auto resolved = runProcess ({ "/usr/bin/env", "LD_LIBRARY_PATH=", "/usr/bin/ldd", module.getFullPathName() });
    ASSERT_EQ (resolved.exitCode, 0) << resolved.err;
    EXPECT_FALSE (resolved.out.contains ("not found")) << resolved.out;
    EXPECT_TRUE (resolved.out.contains ("libsleef.so.3 => " + carried.getFullPathName() + " ")) << resolved.out;

    // And it really loads from there, every symbol bound, in a fresh process.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto loaded = runProcess (
        { "/usr/bin/env", "LD_LIBRARY_PATH=", self.getFullPathName(), "--dlopen-now", module.getFullPathName() });
    EXPECT_EQ (loaded.exitCode, 0) << loaded.err;
}

TEST (SelfContainedBundle, CarriesTheLicenceOfWhatItShips)
{
    const auto licence = builtBundle().getChildFile ("Contents/Resources/Licenses/sleef.txt");
    ASSERT_TRUE (licence.existsAsFile());
    EXPECT_TRUE (licence.loadFileAsString().contains ("Boost Software License - Version 1.0"));
    EXPECT_TRUE (licence.loadFileAsString().contains ("Copyright 2010-2018 Naoki Shibata"));
}

} // namespace
} // namespace emberline::hosttest
