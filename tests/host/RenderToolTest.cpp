// emberline-render as a user runs it: refusals leave nothing behind, renders keep the format.

#include "HostTestSupport.h"
#include "Parameters.h"

#include <functional>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace emberline::hosttest
{
namespace
{

// Drives the render tool from its command line and checks exit code, messages, output samples and
// the files left in a scratch folder. The fixture first writes good and bad inputs and a fake
// bundle, then lists the folder; a refusal must leave that list as it was, so a test that adds
// files takes a new list before it renders. Refusals run from tables that pair arguments or a
// crafted WAV with a part of the expected message. Successful renders are read back and compared
// with the input's format, with a second render or with a known impulse position. The last tests
// read the text that the tool prints about itself, its parameters and its presets.
juce::AudioBuffer<float> sine (int numChannels, int numSamples, double rate, float level = 0.5f)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (
                ch, i, level * (float) std::sin (juce::MathConstants<double>::twoPi * (440.0 + 110.0 * ch) * i / rate));

    return buffer;
}

// The final newline is required and a break inside the text is refused, so a message spread over
// two lines fails just as an empty one does.
bool isOneLine (const juce::String& text)
{
    return text.endsWithChar ('\n') && text.trim().isNotEmpty() && ! text.trim().containsAnyOf ("\r\n");
}

// Writes the lowest byte first and drops what does not fit in numBytes: 44100 is 0xAC44, so in 4
// bytes it becomes 44 AC 00 00.
void appendLittleEndian (juce::MemoryBlock& bytes, juce::uint64 value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
    {
        const auto byte = (char) ((value >> (8 * i)) & 0xff);
        bytes.append (&byte, 1);
    }
}

// A WAV file made byte by byte, so its header can say what the framework's writer never would.
struct WavBytes
{
    int formatTag = 1;
    int numChannels = 2;
    juce::uint32 sampleRate = 44100;
    int bitsPerSample = 16;
    int numFrames = 441;
    juce::int64 claimedDataBytes = -1; // -1: the data actually written
    bool extensible = false;

    juce::MemoryBlock make() const
    {
        // 2 channels of 16 bits give 4 bytes a frame, so the default 441 frames make 1764 bytes of
        // data.
        const auto frameBytes = numChannels * bitsPerSample / 8;
        const auto dataBytes = (juce::uint32) (numFrames * frameBytes);
        // The plain format chunk has 16 bytes; the extensible one adds a 2-byte length and the 22
        // bytes it announces.
        const auto fmtBytes = extensible ? 40u : 16u;
        juce::MemoryBlock bytes;

        bytes.append ("RIFF", 4);
        // Counts all that follows these first 8 bytes: "WAVE", the format chunk and the data
        // chunk, each chunk with its 8-byte head. By default that is 4 + 24 + 1772 = 1800. It uses
        // the real data size even when the data chunk claims another, so only that one field is
        // wrong.
        appendLittleEndian (bytes, 4 + (8 + fmtBytes) + (8 + dataBytes), 4);
        // Two fields in one: the form type "WAVE" and the ID of the first chunk, whose trailing
        // space belongs to it.
        bytes.append ("WAVEfmt ", 8);
        appendLittleEndian (bytes, fmtBytes, 4);
        // An extensible header carries 0xFFFE here, and the real tag moves into the sub-format
        // below. A reader that looks only at this field cannot tell integer from float.
        appendLittleEndian (bytes, extensible ? 0xFFFEu : (juce::uint32) formatTag, 2);
        appendLittleEndian (bytes, (juce::uint32) numChannels, 2);
        appendLittleEndian (bytes, sampleRate, 4);
        appendLittleEndian (bytes, sampleRate * (juce::uint32) frameBytes, 4);
        appendLittleEndian (bytes, (juce::uint32) frameBytes, 2);
        appendLittleEndian (bytes, (juce::uint32) bitsPerSample, 2);

        if (extensible)
        {
            // The 22 bytes are 2 for the valid bits, 4 for the channel mask and 16 for the
            // sub-format.
            appendLittleEndian (bytes, 22, 2);
            appendLittleEndian (bytes, (juce::uint32) bitsPerSample, 2);
            // The speaker mask: front centre for mono, front left and right otherwise.
            appendLittleEndian (bytes, numChannels == 1 ? 4u : 3u, 4);
            appendLittleEndian (bytes, (juce::uint32) formatTag, 2);
            // These 14 bytes follow the 2-byte tag and complete the 16-byte sub-format.
            const unsigned char guidTail[] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                               0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
            bytes.append (guidTail, sizeof (guidTail));
        }

        bytes.append ("data", 4);
        // The only field that claimedDataBytes changes. The samples below follow numFrames, so a
        // larger claim looks like a file that was cut short.
        appendLittleEndian (bytes, claimedDataBytes < 0 ? dataBytes : (juce::uint32) claimedDataBytes, 4);

        // A quiet ramp, whatever the format: small positive integers or floats near zero.
        for (int i = 0; i < numFrames * numChannels; ++i)
            appendLittleEndian (bytes, bitsPerSample == 8 ? 128u : (juce::uint32) (i % 64), bitsPerSample / 8);

        return bytes;
    }

    // A failed assertion here returns from this function only; the test is marked as failed but
    // goes on.
    void writeTo (const juce::File& file) const
    {
        const auto bytes = make();
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    }
};

// What is at a path, without following a link.
mode_t fileType (const juce::File& file)
{
    struct stat status
    {
    };
    // Only the type bits are kept, so the result compares directly with S_IFCHR and its like. 0
    // means that nothing is there or that it cannot be looked at.
    return lstat (file.getFullPathName().toRawUTF8(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}

class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // input.wav is the one input here that the tool accepts. The 8-bit file, the one with
        // three channels and the text file each serve a refusal, and the folder is also used to
        // spell a path through "..".
        writeWav (scratch.file ("input.wav"), sine (2, 4410, 44100.0), 44100.0, 16);
        writeWav (scratch.file ("eight.wav"), sine (1, 100, 44100.0), 44100.0, 8);
        writeWav (scratch.file ("three.wav"), sine (3, 100, 44100.0), 44100.0, 16);
        scratch.file ("text.wav").replaceWithText ("RIFF? no, just words\n");
        scratch.file ("folder").createDirectory();

        // The folders are laid out as in a real bundle, so the search finds a module, and it is
        // the loading that has to fail.
        auto fakeModule = scratch.file ("Fake.vst3/Contents/x86_64-linux/Fake.so");
        fakeModule.getParentDirectory().createDirectory();
        fakeModule.replaceWithText ("not a shared library");

        // Must come last: what is written after this line would count as left behind by the tool.
        filesBefore = scratch.fileNames();
    }

    juce::String path (const juce::String& name) const { return scratch.file (name).getFullPathName(); }

    // The bundle under test, unless the arguments name another.
    ProcessResult render (juce::StringArray args) const
    {
        // Arguments that name a bundle go through unchanged, so the tool never gets --plugin
        // twice.
        if (args.contains ("--plugin"))
            return runRenderTool (args);

        juce::StringArray all { "--plugin", builtBundle().getFullPathName() };
        all.addArray (args);
        return runRenderTool (all);
    }

    ScratchFolder scratch;
    juce::StringArray filesBefore;
};

struct FailureCase
{
    const char* description;
    std::vector<std::string> args; // "@name" stands for a file in the scratch folder
    std::string messagePart;
};

// The model table's items as the tool lists them for a "type" that is none:
// "0, 1, 2, 3" and "Tube, Tape, Transformer, Transistor".
std::string typeIndices()
{
    // Built from the model count, so the expected message follows when a type is added or removed.
    std::string text;

    for (int i = 0; i < kNumModelTypes; ++i)
        text += (i == 0 ? "" : ", ") + std::to_string (i);

    return text;
}

// Takes the names from the table the plugin's parameter uses, in table order, so a renamed type
// needs no change here.
std::string typeNames()
{
    std::string text;

    for (int i = 0; i < kNumModelTypes; ++i)
        text += (i == 0 ? "" : ", ") + std::string (Parameters::kModelChoices[(size_t) i]);

    return text;
}

// Half a step above the highest index, "3.5" when there are four types. It must be defined before
// the table below: objects in one file are initialised in the order they are defined, and the
// table reads this string.
const std::string lastTypeAndAHalf = juce::String (kNumModelTypes - 0.5, 1).toStdString();

// Built before any test runs, when there is no scratch folder yet, hence the "@" names that are
// resolved later. Each message part only has to occur somewhere in the error line. A new case
// needs arguments that are wrong in one way only, or it may be refused for another reason than the
// one it describes.
const FailureCase failureCases[] = {
    { "missing input", { "@missing.wav", "@out.wav" }, "not found" },
    { "input is a folder", { "@folder", "@out.wav" }, "folder" },
    { "input is not a WAV", { "@text.wav", "@out.wav" }, "not a WAV" },
    { "8-bit WAV", { "@eight.wav", "@out.wav" }, "8-bit" },
    { "three channels", { "@three.wav", "@out.wav" }, "channel" },
    { "unknown preset", { "--preset", "No Such Preset", "@input.wav", "@out.wav" }, "unknown preset" },
    { "preset name in other case", { "--preset", "init (clean)", "@input.wav", "@out.wav" }, "unknown preset" },
    { "unknown parameter ID", { "--set", "warmth=1", "@input.wav", "@out.wav" }, "unknown parameter ID" },
    { "drive above its range", { "--set", "drive=30.5", "@input.wav", "@out.wav" }, "out of range" },
    { "output below its range", { "--set", "output=-12.5", "@input.wav", "@out.wav" }, "out of range" },
    { "type past the last item",
      { "--set", "type=" + std::to_string (kNumModelTypes), "@input.wav", "@out.wav" },
      "must be one of " + typeIndices() + " or a name" },
    { "type between items",
      { "--set", "type=1.5", "@input.wav", "@out.wav" },
      "must be one of " + typeIndices() + " or a name" },
    { "type between the last items",
      { "--set", "type=" + lastTypeAndAHalf, "@input.wav", "@out.wav" },
      "must be one of " + typeIndices() + " or a name (" + typeNames() + ")" },
    { "type below the first item",
      { "--set", "type=-0.4", "@input.wav", "@out.wav" },
      "must be one of " + typeIndices() },
    { "bypass between its states",
      { "--set", "bypass=0.5", "@input.wav", "@out.wav" },
      "must be one of 0, 1 or a name" },
    { "value not a number", { "--set", "drive=loud", "@input.wav", "@out.wav" }, "not a number" },
    { "hexadecimal value", { "--set", "drive=0x10", "@input.wav", "@out.wav" }, "not a number" },
    { "value with an exponent", { "--set", "drive=1e1", "@input.wav", "@out.wav" }, "not a number" },
    { "infinite value", { "--set", "mix=inf", "@input.wav", "@out.wav" }, "not a number" },
    { "NaN value", { "--set", "mix=nan", "@input.wav", "@out.wav" }, "not a number" },
    { "value with a trailing word", { "--set", "drive=12dB", "@input.wav", "@out.wav" }, "not a number" },
    { "hexadecimal choice", { "--set", "type=0x1", "@input.wav", "@out.wav" }, "not a number" },
    { "hexadecimal block size", { "--block-size", "0x100", "@input.wav", "@out.wav" }, "--block-size" },
    { "set without a value", { "--set", "drive", "@input.wav", "@out.wav" }, "ID=VALUE" },
    { "unknown option", { "--frobnicate", "@input.wav", "@out.wav" }, "unknown option" },
    { "block size zero", { "--block-size", "0", "@input.wav", "@out.wav" }, "--block-size" },
    { "no output named", { "@input.wav" }, "expected an input and an output" },
    { "output folder missing", { "@input.wav", "@nowhere/out.wav" }, "does not exist" },
    { "bundle missing", { "--plugin", "@Nothing.vst3", "@input.wav", "@out.wav" }, "not found" },
    { "bundle does not load", { "--plugin", "@Fake.vst3", "@input.wav", "@out.wav" }, "could not load" },
};

TEST_F (RenderTool, RefusesBadInputWithOneLineAndNoOutput)
{
    for (const auto& c : failureCases)
    {
        SCOPED_TRACE (c.description);
        juce::StringArray args;

        // Replaces "@input.wav" by the full path of input.wav in this test's folder; other
        // arguments go through as they are.
        for (const auto& arg : c.args)
            args.add (arg[0] == '@' ? path (arg.c_str() + 1) : juce::String (arg));

        const auto result = render (args);

        EXPECT_NE (result.exitCode, 0);
        EXPECT_TRUE (isOneLine (result.err)) << result.err;
        EXPECT_TRUE (result.err.contains (juce::String (c.messagePart))) << result.err;
        EXPECT_TRUE (result.out.isEmpty()) << result.out;
        // Compares the whole folder and not just out.wav, so a temporary file under another name
        // is noticed too.
        EXPECT_EQ (scratch.fileNames(), filesBefore);
    }
}

TEST_F (RenderTool, RefusesAnUnreadableInput)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not stop root";

    ASSERT_TRUE (scratch.file ("input.wav").setReadOnly (true));
    // Mode 0 takes away reading as well; the call before it only removes the right to write.
    ASSERT_EQ (chmod (path ("input.wav").toRawUTF8(), 0), 0);

    const auto result = render ({ path ("input.wav"), path ("out.wav") });
    EXPECT_NE (result.exitCode, 0);
    EXPECT_TRUE (isOneLine (result.err)) << result.err;
    EXPECT_FALSE (scratch.file ("out.wav").exists());
}

TEST_F (RenderTool, ExistingOutputIsUntouchedOnFailure)
{
    const juce::String precious = "an earlier render";
    scratch.file ("out.wav").replaceWithText (precious);
    // The earlier render now belongs to the expected files, so the list is taken again.
    filesBefore = scratch.fileNames();

    // The four fail for different reasons: a preset, a value above its range, a bundle that does
    // not load and an input that is no WAV. The old output has to survive each of them.
    const juce::StringArray failing[] = {
        { "--preset", "No Such Preset", path ("input.wav"), path ("out.wav") },
        { "--set", "mix=2", path ("input.wav"), path ("out.wav") },
        { "--plugin", path ("Fake.vst3"), path ("input.wav"), path ("out.wav") },
        { path ("text.wav"), path ("out.wav") },
    };

    for (const auto& args : failing)
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto result = render (args);
        EXPECT_NE (result.exitCode, 0);
        EXPECT_EQ (scratch.file ("out.wav").loadFileAsString(), precious);
        EXPECT_EQ (scratch.fileNames(), filesBefore);
    }
}

//==============================================================================
struct WavCase
{
    const char* description;
    WavBytes wav;
    const char* messagePart;
};

TEST_F (RenderTool, RefusesWavFilesItCannotRenderFaithfully)
{
    // Changes only the format fields and leaves the other defaults, so the format is the one
    // reason for a refusal.
    auto withFormat = [] (int tag, int bits, bool extensible = false) {
        WavBytes w;
        w.formatTag = tag;
        w.bitsPerSample = bits;
        w.extensible = extensible;
        return w;
    };

    // Sets the frames present apart from the bytes claimed. With 4 bytes a frame, a claim of
    // 0x7FFFFFFF bytes is 2147483647 / 4, which the tool must report as 536870911 whole frames.
    auto claiming = [] (int framesPresent, juce::int64 claimedBytes) {
        WavBytes w;
        w.numFrames = framesPresent;
        w.claimedDataBytes = claimedBytes;
        return w;
    };

    // The refused rates 7999 and 768001 lie one step outside the range; the test for accepted
    // rates uses its two ends, 8000 and 768000. Change both tests together if the limits move.
    auto atRate = [] (juce::uint32 rate) {
        WavBytes w;
        w.sampleRate = rate;
        return w;
    };

    // 16-bit stereo: 4 bytes a frame.
    const WavCase cases[] = {
        { "data cut short", claiming (1000, 4410 * 4), "1000 frames found, 4410 claimed" },
        { "data size of 0x7FFFFFFF", claiming (1000, 0x7FFFFFFF), "1000 frames found, 536870911 claimed" },
        { "no data at all", claiming (0, 4), "0 frames found, 1 claimed" },
        { "64-bit float", withFormat (3, 64), "64-bit float" },
        { "64-bit float, extensible", withFormat (3, 64, true), "64-bit float" },
        { "32-bit integer", withFormat (1, 32), "32-bit integer" },
        { "A-law", withFormat (6, 8), "A-law" },
        { "mu-law", withFormat (7, 8), "mu-law" },
        { "ADPCM", withFormat (2, 4), "format tag 0x0002" },
        { "rate of 4 Hz", atRate (4), "sample rate 4 Hz" },
        { "rate just under 8 kHz", atRate (7999), "sample rate 7999 Hz" },
        { "rate just over 768 kHz", atRate (768001), "sample rate 768001 Hz" },
        { "rate of 0 Hz", atRate (0), "sample rate 0 Hz" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        c.wav.writeTo (scratch.file ("crafted.wav"));

        const auto result = render ({ path ("crafted.wav"), path ("out.wav") });

        EXPECT_NE (result.exitCode, 0);
        EXPECT_TRUE (isOneLine (result.err)) << result.err;
        EXPECT_TRUE (result.err.contains (c.messagePart)) << result.err;
        EXPECT_TRUE (result.out.isEmpty()) << result.out;
        // No case may succeed, so no earlier case can have left an output that would blur this
        // check.
        EXPECT_FALSE (scratch.file ("out.wav").exists());
    }
}

// Appends a chunk (claiming its real size unless told otherwise) and keeps the RIFF size whole.
void appendChunk (juce::MemoryBlock& wav, const char* id, const juce::MemoryBlock& payload, juce::int64 claimed = -1)
{
    // Adds no padding byte, so the payload must have an even length, as RIFF starts chunks on even
    // offsets.
    wav.append (id, 4);
    appendLittleEndian (wav, claimed < 0 ? (juce::uint64) payload.getSize() : (juce::uint64) claimed, 4);
    wav.append (payload.getData(), payload.getSize());

    juce::MemoryBlock riffSize;
    // Done after the append, because the size covers the new chunk. A file of 1808 bytes that
    // gains 8 + 1764 has 3580, and 3572 goes into the 4 bytes at offset 4.
    appendLittleEndian (riffSize, wav.getSize() - 8, 4);
    wav.copyFrom (riffSize.getData(), 4, 4);
}

TEST_F (RenderTool, OnlyTheFirstDataChunkIsRendered)
{
    // The framework's reader takes the last data chunk; sox and the header check take the first.
    WavBytes first; // a quiet ramp, 441 frames
    const auto single = first.make();
    ASSERT_TRUE (scratch.file ("single.wav").replaceWithData (single.getData(), single.getSize()));
    // The tool's own render of the file with one data chunk is the reference, so the test does not
    // depend on what the processing does to the sound.
    ASSERT_EQ (render ({ path ("single.wav"), path ("expected.wav") }).exitCode, 0);
    juce::MemoryBlock expected;
    ASSERT_TRUE (scratch.file ("expected.wav").loadFileAsData (expected));

    // As long as the first chunk's data, so a render of the wrong chunk would have the right
    // length and only its samples would give it away.
    const juce::MemoryBlock silence (441 * 4, true);
    const juce::MemoryBlock someSilence (100 * 4, true);
    // The size is passed because the text holds zero bytes: 4 bytes each for the list type, the
    // entry's ID, its length of 4 and the entry itself.
    const juce::MemoryBlock listing ("INFOISFT\4\0\0\0emb\0", 16);

    struct Case
    {
        const char* description;
        std::function<void (juce::MemoryBlock&)> append;
    };

    // The truncated case claims 176400 bytes where only 400 follow. That must not fail the render,
    // as the first data chunk is complete.
    const Case cases[] = {
        { "a second data chunk of silence", [&] (juce::MemoryBlock& w) { appendChunk (w, "data", silence); } },
        { "a truncated second data chunk",
          [&] (juce::MemoryBlock& w) { appendChunk (w, "data", someSilence, 44100 * 4); } },
        { "another chunk, then a second data chunk",
          [&] (juce::MemoryBlock& w) {
              appendChunk (w, "LIST", listing);
              appendChunk (w, "data", silence);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // A fresh copy for each case, since append changes the block in place.
        auto wav = single;
        c.append (wav);
        ASSERT_TRUE (scratch.file ("two.wav").replaceWithData (wav.getData(), wav.getSize()));

        const auto result = render ({ path ("two.wav"), path ("out.wav") });
        ASSERT_EQ (result.exitCode, 0) << result.err;

        juce::MemoryBlock out;
        ASSERT_TRUE (scratch.file ("out.wav").loadFileAsData (out));
        // Compares whole files, so header and length must match as well as the samples.
        EXPECT_TRUE (out == expected);
    }
}

TEST_F (RenderTool, RendersEveryRateFromEightKilohertzTo768)
{
    // The lowest and the highest accepted rate; the rates one step beyond them are refused in the
    // test above.
    for (const juce::uint32 rate : { 8000u, 768000u })
    {
        SCOPED_TRACE (rate);
        WavBytes wav;
        wav.sampleRate = rate;
        wav.writeTo (scratch.file ("crafted.wav"));

        const auto result = render ({ path ("crafted.wav"), path ("out.wav") });
        ASSERT_EQ (result.exitCode, 0) << result.err;

        WavContents out;
        ASSERT_TRUE (readWav (scratch.file ("out.wav"), out));
        EXPECT_EQ (out.sampleRate, (double) rate);
        EXPECT_EQ (out.samples.getNumSamples(), wav.numFrames);
    }
}

TEST_F (RenderTool, NeverReplacesAnOutputThatIsNotARegularWritableFile)
{
    // Each is something the final rename would replace by a plain file. The device is
    // a node of our own in the scratch folder, never the system's.
    const auto fifo = scratch.file ("fifo.wav");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);

    const auto target = scratch.file ("target.wav");
    target.replaceWithText ("the link's target");
    const auto link = scratch.file ("link.wav");
    // Writing through this link would change the target, and renaming over it would turn the link
    // into a plain file. The checks on the type and on the target's text cover both.
    ASSERT_TRUE (target.createSymbolicLink (link, true));

    const auto linkToNull = scratch.file ("null-link.wav");
    ASSERT_TRUE (juce::File ("/dev/null").createSymbolicLink (linkToNull, true));

    const auto readOnly = scratch.file ("read-only.wav");
    readOnly.replaceWithText ("an earlier render");
    // A rename needs write permission on the folder only, so the file's mode would not stop it.
    // The tool has to look at the mode itself, and must refuse as root too.
    ASSERT_EQ (chmod (readOnly.getFullPathName().toRawUTF8(), 0444), 0);

    juce::Array<juce::File> outputs { fifo, link, linkToNull, readOnly };

    const auto device = scratch.file ("device.wav");

    // Making a device node takes a privilege that ordinary users lack. Without it the case is left
    // out and the others still run.
    if (mknod (device.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev (1, 3)) == 0)
        outputs.add (device);

    const auto before = scratch.fileNames();

    for (const auto& output : outputs)
    {
        SCOPED_TRACE (output.getFileName());
        // Read before the render and without following links, so a link replaced by a plain file
        // is seen as a change.
        const auto type = fileType (output);

        const auto result = render ({ path ("input.wav"), output.getFullPathName() });

        EXPECT_NE (result.exitCode, 0);
        EXPECT_TRUE (isOneLine (result.err)) << result.err;
        EXPECT_TRUE (result.err.contains (output.getFileName())) << result.err;
        EXPECT_EQ (fileType (output), type);
        EXPECT_EQ (scratch.fileNames(), before);
    }

    // The loop compares types and names only; the contents are checked here, once all renders are
    // done.
    EXPECT_EQ (target.loadFileAsString(), "the link's target");
    EXPECT_EQ (readOnly.loadFileAsString(), "an earlier render");
    EXPECT_EQ (fileType (juce::File ("/dev/null")), (mode_t) S_IFCHR);
}

TEST_F (RenderTool, RefusesAnInputThatIsNotARegularFile)
{
    // Opening a FIFO for reading would wait for a writer forever.
    const auto fifo = scratch.file ("fifo-in.wav");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    // Taken after the FIFO is made, so neither an output nor a temporary file may join it.
    const auto before = scratch.fileNames();

    const auto result = render ({ fifo.getFullPathName(), path ("out.wav") });

    EXPECT_NE (result.exitCode, 0);
    EXPECT_TRUE (isOneLine (result.err)) << result.err;
    EXPECT_TRUE (result.err.contains ("not a regular file")) << result.err;
    EXPECT_EQ (scratch.fileNames(), before);
}

TEST_F (RenderTool, RefusesToWriteOverItsOwnInput)
{
    const auto input = scratch.file ("input.wav");
    // Keeps the input's bytes from before the first render, so that any change shows, even one
    // that leaves the length alone.
    const auto original = [&] {
        juce::MemoryBlock m;
        input.loadFileAsData (m);
        return m;
    }();

    const auto hardLink = scratch.file ("hard-link.wav");
    // A hard link has a path of its own and shares only the file itself, so comparing paths, even
    // cleaned ones, cannot find it. Device and inode numbers can.
    ASSERT_EQ (link (input.getFullPathName().toRawUTF8(), hardLink.getFullPathName().toRawUTF8()), 0);

    // The same file named another way: the same path, through "..", and a hard link.
    const juce::String outputs[] = { input.getFullPathName(), scratch.get().getFullPathName() + "/folder/../input.wav",
                                     hardLink.getFullPathName() };
    const auto before = scratch.fileNames();

    for (const auto& output : outputs)
    {
        SCOPED_TRACE (output);
        const auto result = render ({ input.getFullPathName(), output });

        EXPECT_NE (result.exitCode, 0);
        EXPECT_TRUE (isOneLine (result.err)) << result.err;
        EXPECT_TRUE (result.err.contains ("is the input")) << result.err;
        EXPECT_EQ (scratch.fileNames(), before);

        // Read again after each render, so a failure is reported for the spelling that caused it.
        juce::MemoryBlock now;
        ASSERT_TRUE (input.loadFileAsData (now));
        EXPECT_EQ (now, original);
    }
}

TEST_F (RenderTool, TruncatedBundleGetsAMessageNotACrash)
{
    const auto copy = scratch.file ("Emberline.vst3");
    // The cuts are made in a copy, as the built bundle serves the other tests.
    ASSERT_TRUE (builtBundle().copyDirectoryTo (copy));
    const auto module = copy.getChildFile ("Contents/x86_64-linux/Emberline.so");
    const auto size = builtModule().getSize();
    // Shows that the copy is whole before it is cut, so the lengths below really are shorter than
    // the file.
    ASSERT_EQ (module.getSize(), size);
    filesBefore = scratch.fileNames();

    struct Cut
    {
        juce::int64 length;
        const char* messagePart;
    };

    // Most of the file, half of it, the ELF header alone, less than the header.
    for (const auto& cut : { Cut { size - 100, "truncated" }, Cut { size / 2, "truncated" }, Cut { 64, "truncated" },
                             Cut { 20, "not an ELF" } })
    {
        SCOPED_TRACE (cut.length);
        // All cuts are made in the same file, so the lengths must go down. Going up, truncate
        // would fill the file with zeros instead of shortening it.
        ASSERT_EQ (truncate (module.getFullPathName().toRawUTF8(), (off_t) cut.length), 0);

        const auto result = render ({ "--plugin", copy.getFullPathName(), path ("input.wav"), path ("out.wav") });

        // Exactly 1, as a crash in the loader would also give a code other than 0.
        EXPECT_EQ (result.exitCode, 1) << result.err;
        EXPECT_TRUE (isOneLine (result.err)) << result.err;
        EXPECT_TRUE (result.err.contains ("could not load")) << result.err;
        EXPECT_TRUE (result.err.contains (cut.messagePart)) << result.err;
        EXPECT_EQ (scratch.fileNames(), filesBefore);
    }
}

TEST_F (RenderTool, BundleWhoseLibraryIsAFifoIsRefusedAtOnce)
{
    // Reading a FIFO waits for a writer for ever; the check must look at what it opened.
    const auto copy = scratch.file ("Emberline.vst3");
    ASSERT_TRUE (builtBundle().copyDirectoryTo (copy));
    const auto module = copy.getChildFile ("Contents/x86_64-linux/Emberline.so");
    // mkfifo fails if the name exists, so the real library has to go first.
    ASSERT_TRUE (module.deleteFile());
    ASSERT_EQ (mkfifo (module.getFullPathName().toRawUTF8(), 0644), 0);
    filesBefore = scratch.fileNames();

    ProcessOptions deadline;
    // Turns a tool that hangs on the FIFO into a failure after 20 seconds.
    deadline.timeoutMs = 20000;

    // Asking for information loads the bundle too, so it has to meet the same check as a render.
    for (const auto& args :
         { juce::StringArray { "--plugin", copy.getFullPathName(), path ("input.wav"), path ("out.wav") },
           juce::StringArray { "--plugin", copy.getFullPathName(), "--info" } })
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto result = runRenderTool (args, deadline);

        EXPECT_EQ (result.exitCode, 1) << result.err;
        EXPECT_TRUE (isOneLine (result.err)) << result.err;
        EXPECT_TRUE (result.err.contains ("Emberline.so is not a regular file")) << result.err;
        EXPECT_EQ (scratch.fileNames(), filesBefore);
    }
}

//==============================================================================
struct FormatCase
{
    int bits;
    int channels;
    double rate;
};

TEST_F (RenderTool, RenderKeepsLengthChannelsRateAndFormat)
{
    // 16 and 24 bits are integer files and 32 bits is float, which the isFloat check below relies
    // on.
    const FormatCase cases[] = { { 16, 2, 44100.0 }, { 24, 1, 48000.0 }, { 32, 2, 96000.0 }, { 32, 1, 22050.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bits) + " bit, " + juce::String (c.channels) + " channel(s), "
                      + juce::String (c.rate));
        const auto numSamples = 10007; // not a whole number of blocks
        writeWav (scratch.file ("in.wav"), sine (c.channels, numSamples, c.rate), c.rate, c.bits);

        // The empty string stands for a run without the option and is not passed on, since the
        // tool would take it for an argument.
        for (const auto* align : { "", "--align" })
        {
            juce::StringArray args { path ("in.wav"), path ("out.wav") };

            if (*align != 0)
                args.insert (0, align);

            const auto result = render (args);
            ASSERT_EQ (result.exitCode, 0) << result.err;
            EXPECT_TRUE (result.err.isEmpty()) << result.err;
            EXPECT_TRUE (isOneLine (result.out)) << result.out;
            // The sine has a level of 0.5, and 20 * log10 (0.5) is -6.02, shown as -6.0.
            EXPECT_TRUE (result.out.contains ("input peak -6.0 dBFS")) << result.out;
            // The latency at the default 4x oversampling. It is reported with and without --align.
            EXPECT_TRUE (result.out.contains ("latency 6 samples")) << result.out;

            WavContents out;
            ASSERT_TRUE (readWav (scratch.file ("out.wav"), out));
            // Holds for the aligned run too: dropping the latency at the start must not shorten
            // the file.
            EXPECT_EQ (out.samples.getNumSamples(), numSamples);
            EXPECT_EQ (out.numChannels, c.channels);
            EXPECT_EQ (out.sampleRate, c.rate);
            EXPECT_EQ (out.bitsPerSample, c.bits);
            EXPECT_EQ (out.isFloat, c.bits == 32);
        }

        // Only what the user asked for is left in the folder.
        auto expected = filesBefore;
        expected.addArray ({ "in.wav", "out.wav" });
        // The comparison depends on the order, so the added names have to be sorted in among the
        // others.
        expected.sort (false);
        EXPECT_EQ (scratch.fileNames(), expected);
    }
}

TEST_F (RenderTool, AlignDropsExactlyTheLatency)
{
    const auto rate = 48000.0;
    const auto numSamples = 3000;
    // Stored as 32-bit float, so no rounding to integers comes between the two renders compared
    // below.
    writeWav (scratch.file ("in.wav"), sine (2, numSamples, rate), rate, 32);

    struct Case
    {
        const char* oversampling;
        int latency;
    };

    // The latencies are part of what is tested: if the oversampling filters change, these numbers
    // change with them.
    for (const auto& c : { Case { "2x", 4 }, Case { "4x", 6 }, Case { "8x", 6 } })
    {
        SCOPED_TRACE (c.oversampling);
        const juce::String setting = juce::String ("oversampling=") + c.oversampling;

        // Both renders use the same settings and block size, so --align is the only difference and
        // the samples can be compared for equality.
        const auto plain = render ({ "--set", setting, "--block-size", "256", path ("in.wav"), path ("plain.wav") });
        const auto aligned = render (
            { "--set", setting, "--block-size", "256", "--align", path ("in.wav"), path ("aligned.wav") });
        ASSERT_EQ (plain.exitCode, 0) << plain.err;
        ASSERT_EQ (aligned.exitCode, 0) << aligned.err;
        EXPECT_TRUE (aligned.out.contains ("latency " + juce::String (c.latency) + " samples")) << aligned.out;

        WavContents a, b;
        ASSERT_TRUE (readWav (scratch.file ("plain.wav"), a));
        ASSERT_TRUE (readWav (scratch.file ("aligned.wav"), b));
        ASSERT_EQ (a.samples.getNumSamples(), numSamples);
        ASSERT_EQ (b.samples.getNumSamples(), numSamples);

        // At 2x the latency is 4, so aligned sample 0 must equal plain sample 4, and the last pair
        // is 2995 and 2999. The final 4 aligned samples have no partner in the plain render and
        // are not compared.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i + c.latency < numSamples; ++i)
                ASSERT_EQ (b.samples.getSample (ch, i), a.samples.getSample (ch, i + c.latency))
                    << "channel " << ch << " sample " << i;
    }
}

TEST_F (RenderTool, AlignedDryOutputLinesUpWithTheInput)
{
    // The dry share is delayed by exactly the reported latency, so once that is
    // removed an impulse comes out where it went in.
    const auto rate = 48000.0;
    const auto position = 1000;
    juce::AudioBuffer<float> impulse (1, 4000);
    impulse.clear();
    // A single sample in silence, so the place of the loudest output sample gives the remaining
    // delay directly.
    impulse.setSample (0, position, 0.5f);
    writeWav (scratch.file ("impulse.wav"), impulse, rate, 32);

    for (const auto* oversampling : { "2x", "4x", "8x" })
    {
        SCOPED_TRACE (oversampling);
        // mix=0 leaves only the dry share, which the comment above speaks of; the processed share
        // would spread the peak.
        const auto result = render ({ "--set", "mix=0", "--set", juce::String ("oversampling=") + oversampling,
                                      "--align", path ("impulse.wav"), path ("out.wav") });
        ASSERT_EQ (result.exitCode, 0) << result.err;

        WavContents out;
        ASSERT_TRUE (readWav (scratch.file ("out.wav"), out));
        const auto* samples = out.samples.getReadPointer (0);
        // Compares magnitudes, so a peak of either sign is found. The distance from the first
        // sample is its index and must be 1000.
        const auto peak = std::max_element (samples, samples + out.samples.getNumSamples(),
                                            [] (float x, float y) { return std::abs (x) < std::abs (y); });
        EXPECT_EQ (peak - samples, position);
    }
}

TEST_F (RenderTool, SuccessReplacesAnExistingOutput)
{
    scratch.file ("out.wav").replaceWithText ("an earlier render");
    const auto result = render ({ path ("input.wav"), path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    WavContents out;
    ASSERT_TRUE (readWav (scratch.file ("out.wav"), out));
    // The length of input.wav from SetUp; the old text could not be read as a WAV at all.
    EXPECT_EQ (out.samples.getNumSamples(), 4410);
}

//==============================================================================
TEST_F (RenderTool, InfoShowsIdentityParametersAndLatencies)
{
    const auto result = render ({ "--info" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    auto lines = juce::StringArray::fromLines (result.out.trimEnd());
    // One identity line, one line not checked here, the heading, 8 parameters at indices 3 to 10
    // and the latencies at 11. A new parameter moves the last line and changes this count.
    ASSERT_EQ (lines.size(), 12) << result.out;
    EXPECT_EQ (lines[0], "Emberline by Halvex, version 1.3.0");
    EXPECT_EQ (lines[2], "parameters:");

    const char* expectedStarts[] = {
        "  1. Bypass (\"bypass\")",
        "  2. Type (\"type\")",
        "  3. Drive (\"drive\")",
        "  4. Tone (\"tone\")",
        "  5. Output (\"output\")",
        "  6. Mix (\"mix\")",
        "  7. Oversampling (\"oversampling\")",
        "  8. Tube Harm (\"tubeHarm\")",
    };

    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE (lines[3 + i].startsWith (expectedStarts[i])) << lines[3 + i];

    // Default and current value differ here, so a tool that printed one of them twice would be
    // caught.
    EXPECT_TRUE (lines[5].endsWith ("default: 8.0 dB  value: 0.0 dB")) << lines[5];
    EXPECT_TRUE (lines[9].endsWith ("default: 4x  value: 4x")) << lines[9];
    EXPECT_EQ (lines[11], "latency at 48000 Hz: 2x 4 samples, 4x 6 samples, 8x 6 samples");
}

TEST_F (RenderTool, PresetThenSetsAreAppliedThroughTheHost)
{
    // The preset also sets the output level, and --set has to win over it. The other values
    // checked below must still be the preset's.
    const auto result = render ({ "--preset", "Uplifting Bass Grit", "--set", "output=-1.5", "--info" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    auto lines = juce::StringArray::fromLines (result.out.trimEnd());
    // The checks below read up to index 10, so at least 11 lines are needed.
    ASSERT_GE (lines.size(), 11);
    EXPECT_TRUE (lines[4].endsWith ("value: Transistor")) << lines[4];
    EXPECT_TRUE (lines[5].endsWith ("value: 12.0 dB")) << lines[5];
    EXPECT_TRUE (lines[6].endsWith ("value: 0.15")) << lines[6];
    EXPECT_TRUE (lines[7].endsWith ("value: -1.5 dB")) << lines[7];
    EXPECT_TRUE (lines[8].endsWith ("value: 0.80")) << lines[8];
    EXPECT_TRUE (lines[10].endsWith ("value: 1.00")) << lines[10];
}

TEST_F (RenderTool, ListsTheFactoryPresets)
{
    // Calls the tool without --plugin, unlike the fixture's render, so the list must come without
    // a bundle being named.
    const auto result = runRenderTool ({ "--list-presets" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto names = juce::StringArray::fromLines (result.out.trimEnd());
    // Adding or removing a factory preset changes this count. The first name is matched with its
    // case, as --preset does when it refuses "init (clean)".
    EXPECT_EQ (names.size(), 58);
    EXPECT_EQ (names[0], "Init (Clean)");
}

TEST_F (RenderTool, HelpNamesTheBundleLookupOrder)
{
    // Also runs without --plugin: the help must show the built bundle's full path and the user's
    // plugin folder among the places searched.
    const auto result = runRenderTool ({ "--help" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.out.contains (builtBundle().getFullPathName())) << result.out;
    EXPECT_TRUE (result.out.contains (".vst3/Emberline.vst3"));
}

} // namespace
} // namespace emberline::hosttest
