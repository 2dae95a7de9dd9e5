/*
 * Gives the host tests their common tools: finding and loading the built plug-in, running the
 * render tool, and exchanging state and audio with both. Paths come from build-time macros and are
 * normalised before use. State is unwrapped from the host's XML to the plug-in's own bytes, and
 * can be wrapped again to feed altered bytes back. Failures show up as GoogleTest failures or as
 * empty, null or false results, so callers have to check what they get.
 */
#include "HostTestSupport.h"

#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace emberline::hosttest
{

namespace
{
// Resolves links and ".." in the part of the path that exists and accepts a tail that does not, so
// /build/tests/../x becomes /build/x.
juce::File normalised (const char* path)
{
    return juce::File (juce::String (std::filesystem::weakly_canonical (std::filesystem::path (path)).string()));
}
} // namespace

juce::File builtBundle() { return normalised (EMBERLINE_VST3_PATH); }

juce::File builtModule() { return builtBundle().getChildFile ("Contents/x86_64-linux/Emberline.so"); }

juce::File renderTool() { return normalised (EMBERLINE_RENDER_PATH); }

std::unique_ptr<HostedPlugin> loadBuiltPlugin()
{
    juce::String error;
    auto plugin = HostedPlugin::load (builtBundle(), sampleRate, blockSize, error);
    // A fatal assertion cannot be used in a function that returns a value, so after a failed load
    // the caller still receives null and must check for it.
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

// Whole blocks are sent, so the total is rounded up: 1000 samples in blocks of 512 make two calls
// and 1024 samples. The block size must be above zero or the loop never ends.
void processSilence (juce::AudioPluginInstance& instance, int numChannels, int numSamples, int hostBlockSize)
{
    juce::AudioBuffer<float> buffer (numChannels, hostBlockSize);
    juce::MidiBuffer midi;

    for (int done = 0; done < numSamples; done += hostBlockSize)
    {
        // The plug-in writes its output into the same buffer, which would otherwise be the next
        // block's input.
        buffer.clear();
        instance.processBlock (buffer, midi);
    }
}

// An empty block stands for every failure: host state that is not XML, no IComponent element, or
// text that does not decode.
juce::MemoryBlock pluginStateData (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);

    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (head == nullptr)
        return {};

    auto* component = head->getChildByName ("IComponent");
    juce::MemoryBlock data;

    if (component == nullptr || ! data.fromBase64Encoding (component->getAllSubText()))
        return {};

    // The framework's client appends its own data: a zero, the data, their size and a
    // marker at the very end.
    const juce::String marker ("JUCEPrivateData");
    const auto markerSize = (size_t) marker.length();
    const auto* bytes = static_cast<const char*> (data.getData());

    // The 16 bytes are the 8 of the leading zero and the 8 of the size, which sits just before the
    // 15-character marker. With 20 private bytes, 20 + 15 + 16 = 51 bytes are cut. The length
    // check comes first so that neither read starts before the data.
    if (data.getSize() >= markerSize + 16 && juce::String (bytes + data.getSize() - markerSize, markerSize) == marker)
    {
        juce::uint64 privateSize = 0;
        std::memcpy (&privateSize, bytes + data.getSize() - markerSize - 8, 8);
        const auto appended = (size_t) juce::ByteOrder::swapIfBigEndian (privateSize) + markerSize + 16;

        // If the computed length exceeds the block nothing is cut, because the subtraction would
        // wrap around.
        if (appended <= data.getSize())
            data.setSize (data.getSize() - appended);
    }

    return data;
}

std::unique_ptr<juce::XmlElement> pluginStateXml (juce::AudioPluginInstance& instance)
{
    const auto data = pluginStateData (instance);
    return juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
}

// The reverse of pluginStateData, without the framework's trailer. The text must be in JUCE's own
// base64 form, which starts with the size and is what fromBase64Encoding expects.
juce::MemoryBlock hostStateWithComponentData (const juce::MemoryBlock& componentData)
{
    juce::XmlElement head ("VST3PluginState");
    head.createNewChildElement ("IComponent")->addTextElement (componentData.toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (head, hostState);
    return hostState;
}

//==============================================================================
ProcessResult runRenderTool (const juce::StringArray& args, const ProcessOptions& options)
{
    juce::StringArray all (renderTool().getFullPathName());
    all.addArray (args);
    return runProcess (all, options);
}

// Watches the links in /proc for a file the process holds open in the folder, which also finds
// unnamed files that no directory listing shows. If the process ends first, this returns false
// only after the full timeout.
bool waitUntilRendering (pid_t pid, const juce::File& folder, int timeoutMs)
{
    const auto fds = juce::File ("/proc/" + juce::String (pid) + "/fd");
    // The closing slash keeps a folder "out" from matching files in "out2". Link targets are real
    // paths, so a folder reached through a symbolic link would not match.
    const auto prefix = folder.getFullPathName() + "/";
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        for (const auto& fd : fds.findChildFiles (juce::File::findFiles, false))
        {
            const auto target = fd.getLinkedTarget().getFullPathName();

            // An unnamed file shows as "folder/#inode (deleted)", the named one by its name.
            if (target.startsWith (prefix)
                && (target.endsWith (" (deleted)")
                    || target.fromLastOccurrenceOf ("/", false, false).startsWith ("emberline-render-")))
                return true;
        }

        juce::Thread::sleep (2);
    }

    return false;
}

//==============================================================================
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double rate, int bitsPerSample)
{
    // JUCE opens an existing file for appending, so without this the new audio would follow the
    // old.
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);

    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) samples.getNumChannels(), bitsPerSample, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream only once it has been created; releasing earlier would leak the
    // stream on failure. Destroying the writer completes the header.
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
}

bool readWav (const juce::File& file, WavContents& contents)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return false;

    contents.sampleRate = reader->sampleRate;
    contents.numChannels = (int) reader->numChannels;
    contents.bitsPerSample = (int) reader->bitsPerSample;
    contents.isFloat = reader->usesFloatingPointData;
    // Samples are read as floats whatever the file's format, so the original format is kept in the
    // fields above.
    contents.samples.setSize (contents.numChannels, (int) reader->lengthInSamples);
    return reader->read (&contents.samples, 0, (int) reader->lengthInSamples, 0, true, true);
}

//==============================================================================
ScratchFolder::ScratchFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("emberline-host-test-" + juce::String (getpid()), "", false))
{
    // The process id separates test programs running at once. Creating the folder right away makes
    // the next ScratchFolder in this process pick another name.
    folder.createDirectory();
}

ScratchFolder::~ScratchFolder() { folder.deleteRecursively(); }

juce::StringArray ScratchFolder::fileNames() const
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());

    // Directory order is unspecified, so sorting, with case respected, lets tests compare the list
    // directly.
    names.sort (false);
    return names;
}

} // namespace emberline::hosttest
