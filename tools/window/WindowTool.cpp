/*
 * Brackets a tool's body with its set-up and clean-up: a temporary configuration folder, then the
 * display, then JUCE, then the plug-in, released in reverse order.
 */
#include "WindowTool.h"

#include <cstdlib>
#include <iostream>

namespace WindowTool
{
juce::File builtBundle()
{
#ifdef EMBERLINE_BUILT_VST3_BINARY_DIR
    // Two levels up from the binary's folder: /b/X.vst3/Contents/arch gives /b/X.vst3.
    return juce::File (EMBERLINE_BUILT_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
#else
    return {};
#endif
}

int fail (const char* tool, const juce::String& message)
{
    std::cerr << tool << ": " << message << "\n";
    return 1;
}

int run (const char* tool, const juce::File& bundle, int displayWidth, int displayHeight,
         const std::function<int (emberline::VirtualDisplay&, juce::AudioPluginInstance&)>& body)
{
    const auto configHome = juce::File::createTempFile (tool);
    configHome.createDirectory();
    // Set before JUCE starts and the plug-in loads, so that neither reads the variable's old
    // value; the 1 overwrites one already set.
    setenv ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        emberline::VirtualDisplay display (displayWidth, displayHeight);

        if (! display.isReady())
        {
            configHome.deleteRecursively();
            return fail (tool, display.getError());
        }

        juce::ScopedJuceInitialiser_GUI juce;
        // The lambda's end destroys the plug-in on each return path, while JUCE and the display
        // still exist.
        result = [&] {
            juce::String error;
            auto plugin = emberline::HostedPlugin::load (bundle, kSampleRate, kBlockSize, error);

            if (plugin == nullptr)
                return fail (tool, error);

            plugin->setChannels (2);
            plugin->prepare (kSampleRate, kBlockSize);
            return body (display, plugin->getInstance());
        }();
    }

    configHome.deleteRecursively();
    return result;
}
} // namespace WindowTool
