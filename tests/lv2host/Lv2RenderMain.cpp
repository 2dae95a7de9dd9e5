// emberline-lv2-render: renders a 32-bit float WAV file through an LV2 plug-in
// with the lilv test host, the plug-in's latency removed.

#include "Lv2Render.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

using namespace emberline::lv2host;

namespace
{
constexpr const char* kUsage = "Usage: emberline-lv2-render [options] IN.wav OUT.wav\n"
                               "Renders a 32-bit float WAV file through an LV2 plug-in found on LV2_PATH, with\n"
                               "the plug-in's latency removed.\n\n"
                               "Options:\n"
                               "  --uri URI              the plug-in (default https://halvex.audio/plugins/emberline)\n"
                               "  --preset LABEL         apply the plug-in's preset with this label first\n"
                               "  --set ID=VALUE         set a parameter to a plain value; repeatable\n"
                               "  --restore-state FILE   restore a state saved with --save-state first\n"
                               "  --save-state FILE      save the state after the render\n";

// Returns the exit code as well, so main can report and leave in one statement.
int fail (const std::string& message)
{
    std::cerr << "emberline-lv2-render: " << message << "\n";
    return 1;
}
} // namespace

int main (int argc, char* argv[])
{
    std::string uri = "https://halvex.audio/plugins/emberline", preset, restorePath, savePath;
    std::vector<std::pair<std::string, float>> sets;
    std::vector<std::string> files;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // The next argument counts as the value whatever it looks like: in "--preset --help" the
        // label is "--help".
        const bool hasValue = i + 1 < argc;

        if (arg == "--help")
        {
            std::cout << kUsage;
            return 0;
        }

        // Tested before the branches below, which read argv[++i]: after the last argument that is
        // a null pointer, and no string can be made from it.
        if ((arg == "--uri" || arg == "--preset" || arg == "--set" || arg == "--restore-state" || arg == "--save-state")
            && ! hasValue)
            return fail (arg + " needs a value");

        if (arg == "--uri")
            uri = argv[++i];
        else if (arg == "--preset")
            preset = argv[++i];
        else if (arg == "--restore-state")
            restorePath = argv[++i];
        else if (arg == "--save-state")
            savePath = argv[++i];
        else if (arg == "--set")
        {
            const std::string setting = argv[++i];
            const auto equals = setting.find ('=');
            char* end = nullptr;
            const float value = equals == std::string::npos ? 0.0f : std::strtof (setting.c_str() + equals + 1, &end);

            // end shows how far strtof got: "drive=12" ends on the terminator and passes, "drive="
            // leaves end where the number should begin, and "drive=12x" stops at the x. Without an
            // equals sign end is still null, and the first test keeps it from being read.
            if (equals == std::string::npos || end == setting.c_str() + equals + 1 || *end != '\0')
                return fail ("--set needs ID=VALUE with a number, not \"" + setting + "\"");

            sets.emplace_back (setting.substr (0, equals), value);
        }
        else if (arg.rfind ("--", 0) == 0)
            return fail ("unknown option " + arg + "\n" + kUsage);
        else
            files.push_back (arg);
    }

    // File names are gathered wherever they stand among the options; the first is read and the
    // second written.
    if (files.size() != 2)
        return fail (std::string ("needs IN.wav and OUT.wav\n") + kUsage);

    std::string error;
    FloatAudio input;

    if (! readFloatWav (files[0], input, error))
        return fail (error);

    // The plug-in runs at the file's own rate, so the input has to be read first.
    auto host = Lv2Host::load (uri, input.sampleRate, error);

    if (host == nullptr)
        return fail (error);

    // State, preset, then single settings: the calls keep this order however the command line
    // mixed the options.
    if (! restorePath.empty())
    {
        std::ifstream file (restorePath, std::ios::binary);
        const std::string text ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());

        // Reading through the buffer iterators leaves the stream's flags alone, so a failed stream
        // here means the file did not open. An empty file still reaches restoreState.
        if (! file || ! host->restoreState (text, error))
            return fail (error.empty() ? "cannot read " + restorePath : error);
    }

    if (! preset.empty() && ! host->applyPreset (preset, error))
        return fail (error);

    for (const auto& [id, value] : sets)
        if (! host->setParameter (id, value, error))
            return fail (error);

    const auto output = renderAligned (*host, input);

    if (! writeFloatWav (files[1], output, error))
        return fail (error);

    // Saved only now because setParameter's values travel with the next block, and the render has
    // processed that block.
    if (! savePath.empty())
    {
        std::ofstream file (savePath, std::ios::binary | std::ios::trunc);
        file << host->saveState();

        // A stream that failed to open ignores the write and stays failed, so this test covers
        // that case too.
        if (! file)
            return fail ("cannot write " + savePath);
    }

    std::cout << "latency " << host->latency() << " samples (removed)\n";
    return 0;
}
