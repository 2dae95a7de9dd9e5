// emberline-render --out-dir: many files at once, each exactly as if rendered alone.

#include "HostTestSupport.h"

#include <csignal>
#include <thread>

namespace emberline::hosttest
{
namespace
{

// Channel ch sounds at 1 + 0.5 * ch times the given frequency, so for 220 Hz the first channel
// carries 220 Hz and the second 330 Hz. The peak of 0.6 stays below full scale, so integer WAV
// formats hold it without clipping.
juce::AudioBuffer<float> tone (int numChannels, int numSamples, double rate, double frequency)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (
                ch, i,
                0.6f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (1.0 + 0.5 * ch) * i / rate));

    return buffer;
}

// Lines of nothing but white space are dropped too, so the size of the result counts real messages
// and a trailing newline adds none.
juce::StringArray nonEmptyLines (const juce::String& text)
{
    auto lines = juce::StringArray::fromLines (text);
    lines.removeEmptyStrings();
    return lines;
}

// GoogleTest builds a new fixture object for each test, so no test sees the files of another: the
// scratch folder goes, with its contents, when the test ends.
class BatchRender : public ::testing::Test
{
protected:
    // Files of every format the tool takes, named so that plain sorting would misorder them.
    void writeMixedFolder (const juce::File& folder)
    {
        folder.createDirectory();
        writeWav (folder.getChildFile ("track10.wav"), tone (2, 9000, 44100.0, 220.0), 44100.0, 16);
        writeWav (folder.getChildFile ("track2.wav"), tone (1, 7000, 48000.0, 110.0), 48000.0, 24);
        writeWav (folder.getChildFile ("track1.wav"), tone (2, 20000, 96000.0, 55.0), 96000.0, 32);
        writeWav (folder.getChildFile ("Track3.WAV"), tone (1, 3000, 22050.0, 440.0), 22050.0, 16);
        folder.getChildFile ("notes.txt").replaceWithText ("not audio");

        // A WAV whose data stops long before its header says.
        writeWav (folder.getChildFile ("broken.wav"), tone (2, 4000, 44100.0, 220.0), 44100.0, 16);
        auto broken = folder.getChildFile ("broken.wav");
        juce::MemoryBlock bytes;
        broken.loadFileAsData (bytes);
        // The header still announces 4000 frames of two 16-bit channels, 16000 bytes of audio,
        // while the whole file is now 200 bytes long.
        bytes.setSize (200);
        broken.replaceWithData (bytes.getData(), bytes.getSize());
    }

    ProcessResult render (const juce::StringArray& args) const
    {
        juce::StringArray all { "--plugin", builtBundle().getFullPathName() };
        all.addArray (args);
        return runRenderTool (all);
    }

    ScratchFolder scratch;
};

TEST_F (BatchRender, EveryOutputIsTheFileRenderedAloneAndABadFileIsSkipped)
{
    const auto in = scratch.file ("in");
    writeMixedFolder (in);
    // The batch and the single renders must share these settings, since their outputs are compared
    // byte for byte.
    const juce::StringArray settings { "--preset",        "Fat Sub", "--set",        "drive=21", "--set",
                                       "oversampling=8x", "--align", "--block-size", "300" };
    // Natural order puts 2 before 10 and ignores case; plain sorting would give Track3.WAV,
    // track1.wav, track10.wav, track2.wav. The summary lines are matched against this list by
    // index.
    const juce::StringArray rendered { "track1.wav", "track2.wav", "Track3.WAV", "track10.wav" };

    for (const auto* jobs : { "4", "1" })
    {
        SCOPED_TRACE (juce::String ("--jobs ") + jobs);
        // Each pass has its own output folder, so files from the run with four jobs cannot satisfy
        // the checks of the run with one.
        const auto out = scratch.file (juce::String ("out-") + jobs);

        auto args = settings;
        args.addArray ({ "--jobs", jobs, "--out-dir", out.getFullPathName(), in.getFullPathName() });
        const auto batch = render (args);

        // One bad input makes the exit code 1 although the other files are rendered. The text file
        // causes no error line of its own, hence exactly one line below.
        EXPECT_EQ (batch.exitCode, 1) << batch.err;

        const auto errors = nonEmptyLines (batch.err);
        ASSERT_EQ (errors.size(), 1) << batch.err;
        EXPECT_TRUE (errors[0].contains ("broken.wav") && errors[0].contains ("shorter")) << batch.err;

        // One summary line per rendered file; one after another they come in natural order.
        const auto lines = nonEmptyLines (batch.out);
        ASSERT_EQ (lines.size(), rendered.size()) << batch.out;

        for (int i = 0; i < rendered.size(); ++i)
        {
            const auto expected = rendered[i] + ": input peak ";

            // With several jobs a short file may finish before a longer one that started earlier,
            // so only the presence of each line is checked; a single job must also keep the order.
            if (juce::String (jobs) == "1")
                EXPECT_TRUE (lines[i].startsWith (expected)) << batch.out;
            else
                EXPECT_TRUE (batch.out.contains (expected)) << batch.out;
        }

        EXPECT_FALSE (out.getChildFile ("broken.wav").exists());
        EXPECT_FALSE (out.getChildFile ("notes.txt").exists());
        // Counting folders and files of any name also catches temporary files left next to the
        // four outputs.
        EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), rendered.size());

        for (const auto& name : rendered)
        {
            SCOPED_TRACE (name);
            // The second pass renders to the same names again, so the tool must also accept an
            // output file that already exists.
            const auto alone = scratch.file ("alone-" + name);
            auto single = settings;
            single.addArray ({ in.getChildFile (name).getFullPathName(), alone.getFullPathName() });
            ASSERT_EQ (render (single).exitCode, 0);

            juce::MemoryBlock expected, actual;
            ASSERT_TRUE (alone.loadFileAsData (expected));
            ASSERT_TRUE (out.getChildFile (name).loadFileAsData (actual));
            EXPECT_TRUE (actual == expected) << "the batch output differs from the file rendered alone";
        }
    }
}

// Outputs land side by side in one folder, so a/kick.wav and b/kick.wav would both become
// out/kick.wav. The snare collides with nothing, yet it must not be rendered either, and even the
// output folder must not appear.
TEST_F (BatchRender, NamesThatWouldCollideAreRefusedBeforeAnythingIsRendered)
{
    scratch.file ("a").createDirectory();
    writeWav (scratch.file ("a/kick.wav"), tone (1, 2000, 48000.0, 60.0), 48000.0, 16);
    writeWav (scratch.file ("a/snare.wav"), tone (1, 2000, 48000.0, 200.0), 48000.0, 16);
    scratch.file ("b").createDirectory();
    writeWav (scratch.file ("b/kick.wav"), tone (1, 2000, 48000.0, 70.0), 48000.0, 16);

    const auto out = scratch.file ("out");
    const auto result = render ({ "--out-dir", out.getFullPathName(), scratch.file ("a").getFullPathName(),
                                  scratch.file ("b").getFullPathName() });

    EXPECT_NE (result.exitCode, 0);
    EXPECT_EQ (nonEmptyLines (result.err).size(), 1) << result.err;
    EXPECT_TRUE (result.err.contains ("kick.wav")) << result.err;
    EXPECT_TRUE (result.out.isEmpty()) << result.out;
    EXPECT_FALSE (out.exists());
}

TEST_F (BatchRender, RefusalsThatConcernEveryFileComeBeforeAnyOutput)
{
    scratch.file ("in").createDirectory();
    writeWav (scratch.file ("in/one.wav"), tone (1, 2000, 48000.0, 60.0), 48000.0, 16);
    scratch.file ("empty").createDirectory();
    scratch.file ("plain-file").replaceWithText ("x");

    // The message part is matched as a substring, so the rest of the wording can change without
    // touching the table.
    struct Case
    {
        const char* description;
        juce::StringArray args;
        const char* messagePart;
    };

    const auto out = scratch.file ("out").getFullPathName();
    const auto input = scratch.file ("in").getFullPathName();
    const Case cases[] = {
        { "value out of range", { "--set", "drive=31", "--out-dir", out, input }, "out of range" },
        { "unknown preset", { "--preset", "Nope", "--out-dir", out, input }, "unknown preset" },
        { "folder without WAV files", { "--out-dir", out, scratch.file ("empty").getFullPathName() }, "no .wav" },
        { "out-dir is a file", { "--out-dir", scratch.file ("plain-file").getFullPathName(), input }, "not a folder" },
        { "no inputs", { "--out-dir", out }, "missing input" },
        { "jobs zero", { "--jobs", "0", "--out-dir", out, input }, "--jobs" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto result = render (c.args);
        EXPECT_NE (result.exitCode, 0);
        EXPECT_EQ (nonEmptyLines (result.err).size(), 1) << result.err;
        EXPECT_TRUE (result.err.contains (c.messagePart)) << result.err;
        // The cases share this folder and nothing removes it between them, so one that creates it
        // makes the following ones fail here as well.
        EXPECT_FALSE (scratch.file ("out").exists());
    }
}

TEST_F (BatchRender, InterruptStopsEveryJobAndLeavesNoTemporaryFile)
{
    const auto in = scratch.file ("in");
    in.createDirectory();

    // Twelve files of ten seconds each, at 8x oversampling with two jobs, keep the tool busy long
    // enough for the signal to arrive in mid-batch.
    for (int i = 1; i <= 12; ++i)
        writeWav (in.getChildFile ("song" + juce::String (i) + ".wav"), tone (2, 480000, 48000.0, 100.0), 48000.0, 16);

    const auto out = scratch.file ("out");
    ProcessOptions options;
    options.whileRunning = [&out] (pid_t pid) {
        // As soon as anything shows in the folder: a finished file, or a named temporary one
        // where the file system has no unnamed files.
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;

        // The folder need not exist yet: a missing one counts as zero files. After 60 seconds the
        // signal is sent even if nothing has shown up, so the test cannot wait here forever.
        while (out.getNumberOfChildFiles (juce::File::findFiles) == 0 && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        ASSERT_EQ (kill (pid, SIGINT), 0);
    };
    const auto result = runProcess ({ renderTool().getFullPathName(), "--plugin", builtBundle().getFullPathName(),
                                      "--set", "oversampling=8x", "--jobs", "2", "--out-dir", out.getFullPathName(),
                                      in.getFullPathName() },
                                    options);
    // A process's own exit status lies between 0 and 255, so a negative value cannot come from the
    // tool and the checks below would mean nothing.
    ASSERT_GE (result.exitCode, 0) << result.err;
    EXPECT_NE (result.exitCode, 0) << "the batch ran to its end";

    // What is left are whole renders under their own names, nothing else.
    int complete = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (out, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto name = entry.getFile().getFileName();
        // A name without a matching input is a leftover, such as a temporary file.
        EXPECT_TRUE (in.getChildFile (name).existsAsFile()) << "left behind: " << name;

        WavContents contents;
        ASSERT_TRUE (readWav (entry.getFile(), contents)) << name;
        // The full length tells a finished render from one cut short by the signal.
        EXPECT_EQ (contents.samples.getNumSamples(), 480000) << name;
        ++complete;
    }

    // Twelve would mean that the signal came too late to stop anything. Zero is fine, as the file
    // that triggered it may have been a temporary one.
    EXPECT_LT (complete, 12);
}

} // namespace
} // namespace emberline::hosttest
