// The built module loads in a strict host: nothing left to resolve later.

#include "HostTestSupport.h"

namespace emberline::hosttest
{
namespace
{

TEST (BuiltModule, BundleHasTheLinuxLayout)
{
    EXPECT_TRUE (builtBundle().isDirectory()) << builtBundle().getFullPathName();
    EXPECT_EQ (builtBundle().getFileName(), "Emberline.vst3");
    EXPECT_TRUE (builtModule().existsAsFile()) << builtModule().getFullPathName();
}

TEST (BuiltModule, LoadsWithEverySymbolBoundAndExportsTheEntryPoints)
{
    // In a fresh process: a missing symbol must fail dlopen with RTLD_NOW.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto result = runProcess ({ self.getFullPathName(), "--dlopen-now", builtModule().getFullPathName() });

    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.err.isEmpty()) << result.err;
}

TEST (BuiltModule, LinkerFindsNoUndefinedSymbol)
{
#if EMBERLINE_SANITIZED_MODULE
    GTEST_SKIP() << "a sanitized module takes the sanitizer's run-time from the host program";
#endif
    const auto result = runProcess ({ "/usr/bin/ldd", "-r", builtModule().getFullPathName() });

    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_FALSE ((result.out + result.err).contains ("undefined symbol")) << result.out << result.err;
}

} // namespace
} // namespace emberline::hosttest
