// Writes a screenshot of the plug-in's real window: the bundle's editor on a private X
// server, a factory preset chosen with the preset bar's ">" button, and audio running
// so that both meters show it. The README's picture is made with it:
//
//   build/tools/window/emberline-screenshot docs/emberline-window.png
//   build/tools/window/emberline-screenshot docs/emberline-window-2x.png --scale 2

#include "AudioFeeder.h"
#include "PluginWindow.h"
#include "WindowTool.h"

#include <iostream>

namespace
{
constexpr const char* tool = "emberline-screenshot";
const juce::Point<int> nextPresetButton { 777, 100 }; // centre of ">" in the layout

juce::String presetNameOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    const auto* component = head != nullptr ? head->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock state;

    if (component == nullptr || ! state.fromBase64Encoding (component->getAllSubText()))
        return {};

    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    return xml != nullptr ? xml->getStringAttribute ("presetName") : juce::String();
}

int fail (const juce::String& message) { return WindowTool::fail (tool, message); }
} // namespace

int main (int argc, char** argv)
{
    juce::String output, preset ("Psy Bass Rolling");
    float scale = 1.0f;
    auto bundle = WindowTool::builtBundle();

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--bundle" && i + 1 < argc)
            bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--preset" && i + 1 < argc)
            preset = argv[++i];
        else if (arg == "--scale" && i + 1 < argc)
            scale = juce::jlimit (1.0f, 2.0f, juce::String (argv[++i]).getFloatValue());
        else if (output.isEmpty() && ! arg.startsWith ("-"))
            output = arg;
        else
            return fail ("usage: emberline-screenshot <output.png> [--bundle <Emberline.vst3>] [--preset <name>] "
                         "[--scale <1..2>]");
    }

    if (output.isEmpty())
        return fail ("usage: emberline-screenshot <output.png> [--bundle <Emberline.vst3>] [--preset <name>]");

    const auto outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (output);

    return WindowTool::run (
        tool, bundle, 2100, 1200, [&] (emberline::VirtualDisplay& display, juce::AudioPluginInstance& instance) {
            emberline::PluginWindow window (instance, { 40, 30 }, scale);

            if (! window.hasEditor())
                return fail ("the plug-in has no editor");

            emberline::pumpMessagesFor (500);

            // Step through the factory presets as a user would, to the one asked for.
            for (int step = 0; step < 64 && presetNameOf (instance) != preset; ++step)
            {
                display.click (window.toScreen (nextPresetButton));
                emberline::pumpMessagesFor (150);
            }

            if (presetNameOf (instance) != preset)
                return fail ("no factory preset called \"" + preset + "\"");

            display.moveTo (window.getScreenBounds().getBottomRight() + juce::Point<int> (100, 100));

            {
                // A sine at -8 dBFS, long enough for the meters to settle.
                emberline::AudioFeeder audio (instance, WindowTool::kSampleRate, WindowTool::kBlockSize, 0.4f);
                emberline::pumpMessagesFor (1500);

                const auto shot = display.capture (window.getScreenBounds());
                outputFile.deleteFile();
                juce::FileOutputStream out (outputFile);
                juce::PNGImageFormat png;

                if (! out.openedOk() || ! png.writeImageToStream (shot, out))
                    return fail ("cannot write " + outputFile.getFullPathName());
            }

            std::cout << outputFile.getFullPathName() << "  " << window.getScreenBounds().getWidth() << " x "
                      << window.getScreenBounds().getHeight() << ", preset \"" << preset << "\"\n";
            return 0;
        });
}
