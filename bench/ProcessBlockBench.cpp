#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <time.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "ParameterIds.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "dsp/InstructionSet.h"
#include "dsp/oversampling/HalfBandOversampler.h"

// The cost of a processBlock, and of our oversampler alone, against the
// framework's half-band oversampler's up- plus down-sampling of the same audio.
// Both sides are timed in the same iteration, in batches, so that a busy
// machine moves both figures together and the ratio stays meaningful.
namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512; // prepared, and the rows' block unless they say
constexpr int kSmallBlock = 32; // the small-block rows
constexpr int kNumChannels = 2; // of the programme, and the rows' unless they say
constexpr int kBatchSamples = 16 * kBlockSize;
constexpr int kSignalBlocks = 94; // about one second of audio, then it repeats

const auto& kModelNames = Parameters::kModelChoices;

double threadCpuSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// A sum of three sines, different per channel, peaking near -6 dBFS.
juce::AudioBuffer<float> makeProgramme()
{
    const int length = kSignalBlocks * kBlockSize;
    juce::AudioBuffer<float> signal (kNumChannels, length);
    const double twoPi = juce::MathConstants<double>::twoPi;

    for (int c = 0; c < kNumChannels; ++c)
    {
        auto* out = signal.getWritePointer (c);
        const double detune = 1.0 + 0.013 * c;

        for (int i = 0; i < length; ++i)
        {
            const double t = (double) i / kSampleRate;
            out[i] = (float) (0.25 * std::sin (twoPi * 110.0 * detune * t)
                              + 0.15 * std::sin (twoPi * 587.0 * detune * t + 0.3)
                              + 0.10 * std::sin (twoPi * 2730.0 * detune * t + 1.1));
        }
    }

    return signal;
}

// The engine picks its kernel table when it is prepared, from the CPU check or
// EMBERLINE_FORCE_SSE2; each row sets that override for its own preparation only,
// so one run measures both tables.
void prepareWithTable (SaturatorProcessor& processor, InstructionSet table)
{
    const char* const name = "EMBERLINE_FORCE_SSE2";
    const char* const outer = std::getenv (name);
    const std::string previous = outer != nullptr ? outer : "";

    if (table == InstructionSet::sse2)
        setenv (name, "1", 1);
    else
        unsetenv (name);

    processor.prepareToPlay (kSampleRate, kBlockSize);

    if (outer != nullptr)
        setenv (name, previous.c_str(), 1);
    else
        unsetenv (name);
}

void setParameter (SaturatorProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Block index of the programme, in blocks of the buffer's size (which divides kBlockSize).
void loadBlock (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& programme, int index)
{
    const int size = block.getNumSamples();
    const int start = (int) (((int64_t) index * size) % programme.getNumSamples());

    for (int c = 0; c < block.getNumChannels(); ++c)
        block.copyFrom (c, 0, programme, c, start, size);
}

// Each batch of blocks goes through the measured work, then the same blocks, in
// frameworkChannels channels, through the framework's bare up- plus down-sampling;
// reports both rates and their ratio.
template <typename Measured>
void timeAgainstFramework (benchmark::State& state, const juce::AudioBuffer<float>& programme,
                           juce::AudioBuffer<float>& block, int firstBlock, juce::dsp::Oversampling<float>& framework,
                           int frameworkChannels, Measured&& measured)
{
    double measuredSeconds = 0.0, frameworkSeconds = 0.0;
    int64_t blocks = 0;
    int blockIndex = firstBlock;
    const int blockSize = block.getNumSamples();
    const int blocksPerBatch = kBatchSamples / blockSize;
    juce::AudioBuffer<float> frameworkBlock (frameworkChannels, blockSize);

    for (auto _ : state)
    {
        const int first = blockIndex;
        const double t0 = threadCpuSeconds();

        for (int b = 0; b < blocksPerBatch; ++b)
        {
            loadBlock (block, programme, blockIndex++);
            measured (block);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        const double t1 = threadCpuSeconds();

        for (int b = 0; b < blocksPerBatch; ++b)
        {
            loadBlock (frameworkBlock, programme, first + b);
            juce::dsp::AudioBlock<float> audio (frameworkBlock);
            framework.processSamplesUp (audio);
            framework.processSamplesDown (audio);
            benchmark::DoNotOptimize (frameworkBlock.getReadPointer (0));
        }

        const double t2 = threadCpuSeconds();
        state.SetIterationTime (t1 - t0);
        measuredSeconds += t1 - t0;
        frameworkSeconds += t2 - t1;
        blocks += blocksPerBatch;
    }

    const double audioSeconds = (double) (blocks * blockSize) / kSampleRate;
    state.counters["rtf"] = audioSeconds / measuredSeconds;
    state.counters["bareRtf"] = audioSeconds / frameworkSeconds;
    state.counters["ratio"] = measuredSeconds / frameworkSeconds;
    state.SetItemsProcessed (blocks * blockSize);
}

// The host's blocks of a row: stereo 512-sample blocks unless it says.
struct Shape
{
    int numChannels = kNumChannels;
    int blockSize = kBlockSize;
};

// stages 1, 2, 3 = 2x, 4x, 8x. The processor is prepared for 512-sample blocks
// and gets blocks of the row's shape; the framework's bare oversampler always
// runs stereo, in blocks of the row's size, so that a mono row's ratio over
// the stereo row's is the mono share of the stereo cost.
void processBlockAgainstOversampler (benchmark::State& state, int model, int stages, float tone, InstructionSet table,
                                     Shape shape)
{
    const auto programme = makeProgramme();
    juce::AudioBuffer<float> block (shape.numChannels, shape.blockSize);
    juce::MidiBuffer midi;

    SaturatorProcessor processor;
    setParameter (processor, ParameterIds::type, (float) model);
    setParameter (processor, ParameterIds::oversampling, (float) (stages - 1));
    setParameter (processor, ParameterIds::drive, 15.0f);
    setParameter (processor, ParameterIds::tone, tone);
    setParameter (processor, ParameterIds::output, 0.0f);
    setParameter (processor, ParameterIds::mix, 0.5f);
    setParameter (processor, ParameterIds::tubeHarm, 0.5f);
    setParameter (processor, ParameterIds::bypass, 0.0f);
    processor.setPlayConfigDetails (shape.numChannels, shape.numChannels, kSampleRate, kBlockSize);
    prepareWithTable (processor, table);

    juce::dsp::Oversampling<float> oversampler (kNumChannels, (size_t) stages,
                                                juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    oversampler.initProcessing ((size_t) kBlockSize);
    oversampler.reset();

    // Past the start-up glides of the filters, so the steady state is measured.
    int blockIndex = 0;

    for (int i = 0; i < 64 * kBlockSize / shape.blockSize; ++i)
    {
        loadBlock (block, programme, blockIndex++);
        processor.processBlock (block, midi);
    }

    timeAgainstFramework (state, programme, block, blockIndex, oversampler, kNumChannels,
                          [&] (juce::AudioBuffer<float>& audio) { processor.processBlock (audio, midi); });

    state.SetLabel (std::string (kModelNames[model]) + " " + std::to_string (1 << stages) + "x"
                    + (tone != 0.0f ? " tone " + juce::String (tone, 1).toStdString() : std::string())
                    + (shape.numChannels == 1 ? " mono" : "")
                    + (shape.blockSize != kBlockSize ? " block " + std::to_string (shape.blockSize) : "") + " "
                    + nameOf (chooseInstructionSet()));
}

// Our oversampler alone against the framework's alone, on the same audio.
void oversamplerAgainstFramework (benchmark::State& state, int stages, HalfBandOversampler::Path path)
{
    const auto programme = makeProgramme();
    juce::AudioBuffer<float> block (kNumChannels, kBlockSize);
    juce::ScopedNoDenormals noDenormals;

    HalfBandOversampler ours (kNumChannels, (size_t) stages, path);
    ours.initProcessing ((size_t) kBlockSize);

    juce::dsp::Oversampling<float> framework (kNumChannels, (size_t) stages,
                                              juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    framework.initProcessing ((size_t) kBlockSize);

    timeAgainstFramework (state, programme, block, 0, framework, kNumChannels, [&] (juce::AudioBuffer<float>& buffer) {
        juce::dsp::AudioBlock<float> audio (buffer);
        ours.processSamplesUp (audio);
        ours.processSamplesDown (audio);
    });

    state.SetLabel (std::string (path == HalfBandOversampler::Path::scalar ? "scalar " : "sse2 ")
                    + std::to_string (1 << stages) + "x");
}

void registerBenchmarks()
{
    for (int stages = 1; stages <= 3; ++stages)
        for (const auto path : { HalfBandOversampler::Path::sse2, HalfBandOversampler::Path::scalar })
        {
            const auto name = std::string ("Oversampler/") + std::to_string (1 << stages) + "x/"
                              + (path == HalfBandOversampler::Path::scalar ? "scalar" : "sse2");
            benchmark::RegisterBenchmark (name.c_str(), oversamplerAgainstFramework, stages, path)
                ->UseManualTime()
                ->Unit (benchmark::kMicrosecond);
        }

    const auto add = [] (int model, int stages, float tone, const std::string& suffix, InstructionSet table,
                         Shape shape = {}) {
        const auto name = std::string ("ProcessBlock/") + kModelNames[model] + "/" + std::to_string (1 << stages) + "x"
                          + suffix + (table == InstructionSet::avx2 ? "/avx2" : "/sse2");
        benchmark::RegisterBenchmark (name.c_str(), processBlockAgainstOversampler, model, stages, tone, table, shape)
            ->UseManualTime()
            ->Unit (benchmark::kMicrosecond);
    };

    // Every parameter mid-range: tone 0, where the tilt is flat; then the same
    // with the tilt at work. The AVX2 rows run the SSE2 table where the
    // processor lacks AVX2 (the label names the table in use).
    for (const auto table : { InstructionSet::avx2, InstructionSet::sse2 })
        for (const auto& [tone, suffix] : { std::pair { 0.0f, "" }, std::pair { 0.5f, "/tone0.5" } })
            for (int stages = 1; stages <= 3; ++stages)
                for (int model = 0; model < kNumModelTypes; ++model)
                    add (model, stages, tone, suffix, table);

    // The cost of each block, where hosts send small ones; and mono, on the
    // AVX2 table at tone 0.
    for (int stages = 1; stages <= 3; ++stages)
        for (int model = 0; model < kNumModelTypes; ++model)
        {
            add (model, stages, 0.0f, "/block32", InstructionSet::avx2, { kNumChannels, kSmallBlock });
            add (model, stages, 0.0f, "/mono", InstructionSet::avx2, { 1, kBlockSize });
        }
}
} // namespace

int main (int argc, char** argv)
{
    // The processor's parameters and latency reports expect a message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    registerBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
