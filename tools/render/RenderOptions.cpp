/*
 * Turns the command line into a RenderOptions and finds the plug-in bundle to load. Parsing makes
 * one pass over the arguments, storing option values as they come and setting file arguments
 * aside, and only then decides which mode was asked for and whether the files fit it. Since that
 * decision waits for the end, options and files may be mixed in any order. The bundle search and
 * the help text share one candidate list, so the help shows the places that are really searched.
 */
#include "RenderOptions.h"

#include "HostedPlugin.h"

namespace emberline
{

bool parseRenderOptions (const juce::StringArray& args, RenderOptions& options, juce::String& error)
{
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        // Captures the loop index by reference, so taking a value also makes the loop skip it. The
        // next argument is taken whatever it looks like: in "--preset --align" the preset name
        // becomes "--align" and alignment stays off. The arg reference still names the option
        // after the index moves, and a false return leaves the error already set.
        auto takeValue = [&] (juce::String& value) {
            if (i + 1 >= args.size())
            {
                error = "option " + arg + " needs a value";
                return false;
            }

            value = args[++i];
            return true;
        };

        if (arg == "--help" || arg == "-h")
        {
            options.help = true;
        }
        else if (arg == "--info")
        {
            options.info = true;
        }
        else if (arg == "--list-presets")
        {
            options.listPresets = true;
        }
        else if (arg == "--align")
        {
            options.align = true;
        }
        else if (arg == "--preset")
        {
            if (! takeValue (options.preset))
                return false;

            if (options.preset.isEmpty())
            {
                error = "option --preset needs a preset name";
                return false;
            }
        }
        else if (arg == "--plugin")
        {
            if (! takeValue (options.pluginPath))
                return false;
        }
        else if (arg == "--set")
        {
            juce::String assignment;

            if (! takeValue (assignment))
                return false;

            // Splits at the first "=" only, so later ones stay in the value: "a=b=c" gives ID "a"
            // and value "b=c". Both sides are trimmed, so "drive = 6" gives "drive" and "6".
            const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto value = assignment.fromFirstOccurrenceOf ("=", false, false).trim();

            if (! assignment.contains ("=") || id.isEmpty() || value.isEmpty())
            {
                error = "option --set needs ID=VALUE, got \"" + assignment + "\"";
                return false;
            }

            // Whether the ID exists and the value fits it is not known here, as no plug-in is
            // loaded yet. Repeated IDs are all kept, in command-line order.
            options.sets.emplace_back (id, value);
        }
        else if (arg == "--block-size")
        {
            juce::String text;

            if (! takeValue (text))
                return false;

            // Parsed as a double so that a fraction shows up when cast to int and back: 512.5
            // becomes 512, no longer matches and is refused instead of being cut short.
            double size = 0.0;

            if (! parseNumber (text, size) || size != (double) (int) size || size < 1.0 || size > 65536.0)
            {
                error = "option --block-size needs a whole number from 1 to 65536, got \"" + text + "\"";
                return false;
            }

            options.blockSize = (int) size;
        }
        else if (arg == "--out-dir")
        {
            if (! takeValue (options.outDir))
                return false;

            if (options.outDir.isEmpty())
            {
                error = "option --out-dir needs a folder";
                return false;
            }
        }
        else if (arg == "--jobs")
        {
            juce::String text;

            if (! takeValue (text))
                return false;

            double jobs = 0.0;

            // The limit in the message is built from maximumJobs, so changing the constant keeps
            // the check and its wording in step.
            if (! parseNumber (text, jobs) || jobs != (double) (int) jobs || jobs < 1.0 || jobs > (double) maximumJobs)
            {
                error = "option --jobs needs a whole number from 1 to " + juce::String (maximumJobs) + ", got \"" + text
                        + "\"";
                return false;
            }

            options.jobs = (int) jobs;
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
        {
            // Reached only after the known options above have failed to match, so a new option
            // needs its branch before this one. A lone "-" is one character long, does not get
            // here and counts as a file.
            error = "unknown option " + arg + " (see --help)";
            return false;
        }
        else
        {
            positional.add (arg);
        }
    }

    // These two modes use no files, so any positional arguments are ignored rather than refused. A
    // bad option anywhere on the line has still failed in the loop above, even next to --help.
    if (options.help || options.listPresets)
        return true;

    if (options.info)
    {
        // Tested before the --out-dir mode below, so --info combined with --out-dir is an error
        // and not a batch render.
        if (! positional.isEmpty() || options.outDir.isNotEmpty())
        {
            error = "--info takes no files and no --out-dir";
            return false;
        }

        return true;
    }

    if (options.outDir.isNotEmpty())
    {
        if (positional.isEmpty())
        {
            error = "missing input files or folders for --out-dir (see --help)";
            return false;
        }

        // Stored as typed, with files and folders still mixed; relative paths are not resolved
        // here.
        options.inputPaths = positional;
        return true;
    }

    // Without --out-dir there must be exactly one input and one output, in that order. The message
    // tells "none given" apart from a wrong count, such as a third path left by an unquoted space
    // in a name.
    if (positional.size() != 2)
    {
        error = positional.isEmpty()
                    ? juce::String ("missing input and output files (see --help)")
                    : "expected an input and an output file, got " + juce::String (positional.size()) + " (see --help)";
        return false;
    }

    options.inputPath = positional[0];
    options.outputPath = positional[1];
    return true;
}

juce::Array<juce::File> defaultBundleCandidates()
{
    // Order matters: locateBundle() takes the first entry that exists, so the user's own folder
    // wins over /usr/local, and that over /usr.
    juce::Array<juce::File> candidates;

#if defined(EMBERLINE_BUILT_VST3_BINARY_DIR) && defined(EMBERLINE_RENDER_BUILD_DIR)
    // The bundle of the build this tool came from (.../Emberline.vst3/Contents/<arch>-linux),
    // while it runs from that build; an installed copy takes the installed bundles.
    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    if (executable.getParentDirectory() == juce::File (EMBERLINE_RENDER_BUILD_DIR))
        candidates.add (juce::File (EMBERLINE_BUILT_VST3_BINARY_DIR).getParentDirectory().getParentDirectory());
#endif

    candidates.add (
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Emberline.vst3"));
    candidates.add (juce::File ("/usr/local/lib/vst3/Emberline.vst3"));
    candidates.add (juce::File ("/usr/lib/vst3/Emberline.vst3"));
    return candidates;
}

juce::File locateBundle (const RenderOptions& options)
{
    // An explicit path is returned without checking that it exists, and the search below is not
    // used as a fallback. A relative path is resolved against the working directory;
    // getChildFile() returns an absolute one unchanged.
    if (options.pluginPath.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile (options.pluginPath);

    for (const auto& candidate : defaultBundleCandidates())
        if (candidate.isDirectory())
            return candidate;

    // Callers compare the result with a default juce::File to detect that nothing was found.
    return {};
}

juce::String helpText()
{
    // The defaults quoted in this text, such as 512 for the block size, are typed by hand and must
    // be kept equal to the initial values in RenderOptions.
    juce::String text;
    text << "Usage: emberline-render [options] IN.wav OUT.wav\n"
            "       emberline-render [options] --out-dir DIR IN.wav|FOLDER...\n"
            "       emberline-render --info [--plugin PATH] [--preset NAME] [--set ID=VALUE]...\n"
            "       emberline-render --list-presets\n"
            "\n"
            "Renders a WAV file (16-bit, 24-bit or 32-bit float; mono or stereo; 8 kHz to 768 kHz)\n"
            "through the Emberline VST 3 plug-in into a WAV file of the same format.\n"
            "\n"
            "Options:\n"
            "  --preset NAME      start from the factory preset NAME (see --list-presets)\n"
            "  --set ID=VALUE     set a parameter to a plain value, after the preset; repeatable\n"
            "                     (IDs and ranges: see --info; choices also take their text, e.g. type=Tape)\n"
            "  --block-size N     host block size in samples (default 512)\n"
            "  --align            remove the plug-in's latency so the output lines up with the input\n"
            "  --out-dir DIR      render every input file, and every .wav file of each input folder\n"
            "                     (in natural order), into DIR under its own name; DIR is created\n"
            "  --jobs N           render N files at once (default: one per core; 1: one after another)\n"
            "  --plugin PATH      the Emberline.vst3 bundle to load\n"
            "  --info             print identity, parameters and latency at 2x, 4x and 8x\n"
            "  --list-presets     print the factory preset names\n"
            "  --help             print this text\n"
            "\n"
            "Without --plugin the first existing bundle of these is loaded:\n";

    // Listed at run time because the paths depend on the user's home folder and, in some builds,
    // on where the executable runs from. Candidates are listed whether or not they exist.
    for (const auto& candidate : defaultBundleCandidates())
        text << "  " << candidate.getFullPathName() << "\n";

    text << "\n"
            "Values are plain decimal numbers (12, -0.5); choices also take their text.\n"
            "The output is written to a temporary file beside it and renamed on success;\n"
            "an existing output must be a regular writable file other than the input.\n"
            "On any error nothing is written and the exit status is non-zero.\n"
            "With --out-dir, a file that cannot be rendered is reported and skipped, the others\n"
            "are rendered, and the exit status is non-zero if any file failed; inputs whose\n"
            "names would collide in DIR are refused before anything is rendered.\n";
    return text;
}

} // namespace emberline
