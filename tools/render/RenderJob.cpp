/*
 * Renders one WAV file through a hosted plug-in into a new WAV file. openWavInput() accepts or
 * refuses the input; then a RenderJob goes through begin(), run() and finish() in that order, as
 * renderWav() does. begin() prepares the plug-in and opens the output, run() moves the audio block
 * by block, and finish() completes the header and commits the file. Any failure leaves a one-line
 * reason and an uncommitted file, which is removed with the job.
 */
#include "RenderJob.h"

#include "InputFile.h"
#include "OutputFile.h"
#include "ProgressBar.h"
#include "WavHeader.h"

#include <atomic>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace emberline
{

namespace
{
// Set from signal handlers, where only a lock-free atomic may be touched; the assertion below
// guards that. Nothing clears it, so once set it also stops a later run() before its first block.
std::atomic<bool> stopRequested { false };
static_assert (std::atomic<bool>::is_always_lock_free);

constexpr int wavFormatPcm = 0x0001;
constexpr int wavFormatFloat = 0x0003;
} // namespace

void requestRenderStop() noexcept { stopRequested.store (true); }

bool renderStopRequested() noexcept { return stopRequested.load(); }

juce::String formatDecibels (float gain)
{
    if (gain <= 0.0f)
        return "-inf";

    // The low floor lets very quiet peaks show their real level instead of the default limit of
    // -100 dB. A gain of 0.5 gives -6.0.
    return juce::String (juce::Decibels::gainToDecibels (gain, -1000.0f), 1);
}

juce::String RenderSummary::describe() const
{
    return "input peak " + formatDecibels (inputPeak) + " dBFS, output peak " + formatDecibels (outputPeak)
           + " dBFS, latency " + juce::String (latencySamples) + " samples" + (aligned ? " (removed)" : "") + ", "
           + juce::String (realTimeFactor, 1) + "x real time";
}

//==============================================================================
std::unique_ptr<juce::AudioFormatReader> openWavInput (const juce::File& file, juce::String& error)
{
    if (! file.exists())
    {
        error = "input file not found: " + file.getFullPathName();
        return {};
    }

    if (file.isDirectory())
    {
        error = "input is a folder, not a WAV file: " + file.getFullPathName();
        return {};
    }

    // Opened first and the open file checked: a FIFO or device would block the reader or
    // never end, and a name checked before opening may name something else by then.
    InputFile opened;

    if (! opened.open (file))
    {
        error = (errno == EINVAL ? "input is not a regular file: " : "cannot read input file: ")
                + file.getFullPathName();
        return {};
    }

    // This stream only borrows the descriptor, so an early return from the checks below leaves
    // opened to close it.
    auto stream = std::make_unique<DescriptorInputStream> (opened.descriptor(), opened.size(), false);

    const auto path = file.getFullPathName();
    WavHeader header;

    switch (readWavHeader (*stream, header))
    {
        case WavHeaderResult::notWav: error = "input is not a WAV file: " + path; return {};

        case WavHeaderResult::damaged: error = "damaged WAV header (no usable fmt or data chunk): " + path; return {};

        case WavHeaderResult::ok: break;
    }

    const auto bits = header.bitsPerSample;
    // The tag and the depth must fit together: 32-bit integer and 64-bit float samples are
    // refused.
    const bool supported = (header.formatTag == wavFormatPcm && (bits == 16 || bits == 24))
                           || (header.formatTag == wavFormatFloat && bits == 32);

    if (! supported)
    {
        error = "unsupported WAV sample format (" + header.describeFormat()
                + "); use 16-bit, 24-bit or 32-bit float: " + path;
        return {};
    }

    if (header.numChannels != 1 && header.numChannels != 2)
    {
        error = "unsupported channel count " + juce::String (header.numChannels) + "; use mono or stereo: " + path;
        return {};
    }

    // Both limits are themselves accepted.
    if (! (header.sampleRate >= minimumSampleRate && header.sampleRate <= maximumSampleRate))
    {
        error = "unsupported sample rate " + juce::String (header.sampleRate, 0) + " Hz; use "
                + juce::String (minimumSampleRate, 0) + " to " + juce::String (maximumSampleRate, 0) + " Hz: " + path;
        return {};
    }

    // The reader would pad the missing part with silence.
    if (header.framesFound < header.framesClaimed)
    {
        error = "WAV data is shorter than its header says: " + juce::String (header.framesFound) + " frames found, "
                + juce::String (header.framesClaimed) + " claimed: " + path;
        return {};
    }

    // The reader sees the file up to the end of its first data chunk and no further: it
    // would take the last data chunk, after what was checked here.
    auto* firstData = new DescriptorInputStream (opened.release(), header.endOfFirstData(), true);
    juce::WavAudioFormat wav;
    // With true the stream is deleted when no reader can be made, and otherwise belongs to the
    // reader. firstData may therefore be used only after the null check.
    std::unique_ptr<juce::AudioFormatReader> wavReader (wav.createReaderFor (firstData, true));

    if (wavReader == nullptr)
    {
        error = "input is not a WAV file: " + path;
        return {};
    }

    // A file that shrinks while it is read must fail the render, not end in silence.
    auto reader = std::make_unique<ShortReadCheckingReader> (std::move (wavReader), *firstData);

    // What the reader makes of the file must be what its chunks say.
    if ((int) reader->bitsPerSample != bits || (int) reader->numChannels != header.numChannels
        || reader->sampleRate != header.sampleRate || reader->lengthInSamples != header.framesClaimed)
    {
        error = "damaged WAV header: " + path;
        return {};
    }

    // The returned reader owns the whole chain: the WAV reader, its stream and the descriptor. The
    // stream reference it holds stays valid as long as it does.
    return reader;
}

bool checkOutputLocation (const juce::File& file, juce::String& error)
{
    const auto path = file.getFullPathName();

    if (file.isDirectory())
    {
        error = "output is a folder: " + path;
        return false;
    }

    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory())
    {
        error = "output folder does not exist: " + folder.getFullPathName();
        return false;
    }

    if (! folder.hasWriteAccess())
    {
        error = "output folder is not writable: " + folder.getFullPathName();
        return false;
    }

    // The finished render is renamed over the output, which would replace a device,
    // a FIFO or a link itself rather than write into it: only a plain file may go.
    struct stat status
    {
    };

    // lstat() describes a link itself; stat() would describe the link's target, and the test for
    // links below could not succeed.
    if (lstat (path.toRawUTF8(), &status) != 0)
        return true; // nothing there yet

    if (S_ISLNK (status.st_mode))
    {
        error = "output is a symbolic link; give the file it points to: " + path;
        return false;
    }

    if (! S_ISREG (status.st_mode))
    {
        error = "output exists and is not a regular file: " + path;
        return false;
    }

    // Root may write anywhere, but a file nobody may write is not ours to replace.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access (path.toRawUTF8(), W_OK) != 0)
    {
        error = "output exists and is not writable: " + path;
        return false;
    }

    return true;
}

bool checkOutputIsNotInput (const juce::File& output, const juce::File& input, juce::String& error)
{
    struct stat in
    {
    }, out {};

    // An output that does not exist yet cannot be the input, so a failed lookup passes.
    if (stat (input.getFullPathName().toRawUTF8(), &in) != 0 || stat (output.getFullPathName().toRawUTF8(), &out) != 0)
        return true;

    // Device and inode numbers identify the file itself, so another spelling of the path, a hard
    // link or a symbolic link to the input is caught too.
    if (in.st_dev == out.st_dev && in.st_ino == out.st_ino)
    {
        error = "output is the input file (same file on disk): " + output.getFullPathName();
        return false;
    }

    return true;
}

//==============================================================================
bool RenderJob::begin (HostedPlugin& plugin, juce::AudioFormatReader& inputReader, const juce::File& outputFile,
                       int blockSizeToUse, bool alignOutput, juce::String& error)
{
    hosted = &plugin;
    input = &inputReader;
    output = outputFile;
    numChannels = (int) input->numChannels;
    // A block size of zero would keep position from advancing in run(), and its loop would not
    // end.
    blockSize = juce::jmax (1, blockSizeToUse);
    align = alignOutput;

    auto& instance = plugin.getInstance();
    // Set before prepare(), so that the plug-in already knows it is rendering offline when it sets
    // itself up.
    instance.setNonRealtime (true);

    if (! plugin.setChannels (numChannels))
    {
        error = "the plug-in does not accept " + juce::String (numChannels) + " channel(s)";
        return false;
    }

    // The channel layout has to be settled by now, because preparing depends on it, and the
    // latency is known only from this call.
    latency = plugin.prepare (input->sampleRate, blockSize);

    // Created after the plug-in has accepted the channels, so a refusal there creates no file.
    if (! file.create (output, error))
        return false;

    juce::WavAudioFormat wav;
    auto stream = file.createStream();
    // The output takes the sample rate, channel count and bit depth of the input. The writer gets
    // a plain pointer and owns the stream only if it is created; until the release below, the
    // unique_ptr still deletes it.
    writer.reset (wav.createWriterFor (stream.get(), input->sampleRate, (unsigned int) numChannels,
                                       (int) input->bitsPerSample, {}, 0));

    if (writer == nullptr)
    {
        error = "cannot write a WAV file with these settings";
        return false;
    }

    stream.release(); // now owned by the writer
    return true;
}

bool RenderJob::run (juce::String& error, const std::function<void (double)>& onProgress)
{
    auto& instance = hosted->getInstance();
    const auto length = input->lengthInSamples;

    // Everything the block loop touches is allocated here.
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    // To remove the latency, as many samples of silence are fed after the input as are dropped
    // from the start of the output, which keeps the length. With 1,000 samples, a latency of 100
    // and blocks of 512, total is 1,100: the blocks take 512, 512 and 76 samples and write 412,
    // 512 and 76, together 1,000.
    const juce::int64 toSkip = align ? latency : 0;
    const juce::int64 total = length + toSkip;
    juce::int64 position = 0;
    const auto startTicks = juce::Time::getHighResolutionTicks();

    while (position < total)
    {
        // Looked at once per block, so a stop takes effect after the current block at the latest.
        if (stopRequested.load())
        {
            error = "interrupted; nothing written";
            return false;
        }

        const auto numSamples = (int) juce::jmin ((juce::int64) blockSize, total - position);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, numSamples);
        // The block is a view into buffer, which still holds the previous output. Clearing it
        // makes whatever lies past the end of the input silence.
        block.clear();

        // Once position has passed the end of the input this is 0, and the plug-in gets silence
        // only.
        const auto numToRead = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, length - position);

        if (numToRead > 0)
        {
            if (! input->read (&block, 0, numToRead, position, true, true))
            {
                error = "read error in the input file";
                return false;
            }

            for (int ch = 0; ch < numChannels; ++ch)
                inputPeak = juce::jmax (inputPeak, block.getMagnitude (ch, 0, numToRead));
        }

        // Processing happens in place, so the input peak had to be taken before this call.
        instance.processBlock (block, midi);

        // The skip may span several blocks: a latency of 700 with blocks of 512 drops 512 samples
        // from the first and 188 from the second.
        const auto skipHere = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, toSkip - position);
        const auto numToWrite = (int) juce::jmin ((juce::int64) (numSamples - skipHere), length - written);

        if (numToWrite > 0)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                outputPeak = juce::jmax (outputPeak, block.getMagnitude (ch, skipHere, numToWrite));

            if (! writer->writeFromAudioSampleBuffer (block, skipHere, numToWrite))
            {
                // The writer reports only success or failure; the reason was recorded by the
                // OutputFile.
                error = file.writeErrorText();
                return false;
            }

            written += numToWrite;
        }

        position += numSamples;
        // Capped at the input's length, because position also counts the silence fed after it.
        samplesDone.store (juce::jmin (position, length));

        // An empty input with nothing to skip never enters the loop, so total is not zero here.
        if (onProgress)
            onProgress ((double) position / (double) total);
    }

    seconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);
    return true;
}

bool RenderJob::finish (RenderSummary& summary, juce::String& error)
{
    hosted->getInstance().releaseResources();

    // Has to come before commit(), which closes the descriptor that the writer's stream still
    // uses. A write that fails here is remembered by the OutputFile and reported by commit().
    writer.reset(); // completes the header and hands the last bytes to the file

    // The output may have become something else while the render ran.
    if (! checkOutputLocation (output, error) || ! file.commit (error))
        return false;

    summary.inputPeak = inputPeak;
    summary.outputPeak = outputPeak;
    summary.latencySamples = latency;
    summary.aligned = align;
    summary.lengthInSamples = written;
    // Seconds of audio per second of work: 60 s rendered in 1.5 s gives 40. The lower limit avoids
    // a division by zero when the loop took no measurable time.
    summary.realTimeFactor = ((double) input->lengthInSamples / input->sampleRate) / juce::jmax (1.0e-6, seconds);
    return true;
}

RenderJob::~RenderJob()
{
    writer.reset(); // done with the file before it removes what was written
}

bool renderWav (HostedPlugin& plugin, juce::AudioFormatReader& input, const juce::File& output, int blockSize,
                bool align, RenderSummary& summary, juce::String& error)
{
    RenderJob job;

    if (! job.begin (plugin, input, output, blockSize, align, error))
        return false;

    bool ok = false;

    {
        // The inner scope clears the bar from the terminal before finish() starts or the caller
        // can print an error.
        ProgressBar progress;
        ok = job.run (error, [&] (double fraction) { progress.update (fraction); });
    }

    // After a failed run() the job is destroyed without a commit, so an existing output stays as
    // it was.
    return ok && job.finish (summary, error);
}

} // namespace emberline
