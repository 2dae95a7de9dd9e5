#include "PluginProcessor.h"

#include <cmath>

#include "dsp/CurveTables.h"
#include "editor/PluginEditor.h"

namespace
{
constexpr float kFadeThreshold = 1.0e-4f;

int toChoiceIndex (float rawValue, int highest) noexcept
{
    return juce::jlimit (0, highest, (int) rawValue);
}

// The parameters' defaults, in their own units.
namespace Defaults
{
constexpr float bypass = 0.0f;
constexpr int type = 0;
constexpr float drive = 8.0f;
constexpr float tone = 0.0f;
constexpr float output = 0.0f;
constexpr float mix = 1.0f;
constexpr int oversampling = 1;
constexpr float tubeHarm = 1.0f;
} // namespace Defaults

float finiteOr (const std::atomic<float>* raw, float fallback) noexcept
{
    if (raw == nullptr)
        return fallback;

    const float value = raw->load();
    return std::isfinite (value) ? value : fallback;
}

// The rates the engine is designed for. Far below, the 5 Hz output DC blocker's pole
// passes -1 (under about 16 Hz) and the ramps divide by zero (at 0 Hz); far above, the
// ramp lengths overflow. A host rate outside is served as the nearest rate inside.
constexpr double kLowestSampleRate = 8000.0;
constexpr double kHighestSampleRate = 768000.0;

double servableSampleRate (double hostRate) noexcept
{
    if (! (hostRate >= kLowestSampleRate)) // NaN too
        return kLowestSampleRate;

    return juce::jmin (hostRate, kHighestSampleRate);
}
} // namespace

SaturatorProcessor::SaturatorProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMS", createParameterLayout()),
      presetManager (apvts)
{
    bypassParam = apvts.getRawParameterValue ("bypass");
    typeParam = apvts.getRawParameterValue ("type");
    driveParam = apvts.getRawParameterValue ("drive");
    toneParam = apvts.getRawParameterValue ("tone");
    outputParam = apvts.getRawParameterValue ("output");
    mixParam = apvts.getRawParameterValue ("mix");
    oversamplingParam = apvts.getRawParameterValue ("oversampling");
    tubeHarmParam = apvts.getRawParameterValue ("tubeHarm");

    CurveTables::ensureCompLutsBuilt();

    if (! PresetManager::factory().empty())
        presetManager.applyFactory (0);

    latencyPoll->add (latencyPollClient);
}

SaturatorProcessor::~SaturatorProcessor()
{
    // No latency report may run against a dying processor.
    latencyPoll->remove (latencyPollClient);
    cancelPendingUpdate();
}

juce::AudioProcessorValueTreeState::ParameterLayout SaturatorProcessor::createParameterLayout()
{
    using Range = juce::NormalisableRange<float>;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass",
                                                            Defaults::bypass >= 0.5f));
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { "type", 1 }, "Type",
        juce::StringArray { "Tube", "Tape", "Transformer", "Transistor" }, Defaults::type));
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "drive", 1 }, "Drive", Range (0.0f, 30.0f, 0.1f), Defaults::drive,
        juce::AudioParameterFloatAttributes().withLabel ("dB")));
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "tone", 1 }, "Tone", Range (-1.0f, 1.0f, 0.01f), Defaults::tone));
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "output", 1 }, "Output", Range (-12.0f, 12.0f, 0.1f), Defaults::output,
        juce::AudioParameterFloatAttributes().withLabel ("dB")));
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "mix", 1 }, "Mix", Range (0.0f, 1.0f, 0.01f), Defaults::mix));
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { "oversampling", 1 }, "Oversampling", juce::StringArray { "2x", "4x", "8x" },
        Defaults::oversampling));
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "tubeHarm", 1 }, "Tube Harm", Range (0.0f, 1.0f, 0.01f), Defaults::tubeHarm,
        juce::AudioParameterFloatAttributes().withLabel ("")));

    return layout;
}

const juce::String SaturatorProcessor::getName() const { return "Emberline"; }

double SaturatorProcessor::getTailLengthSeconds() const { return 0.0; }
bool SaturatorProcessor::acceptsMidi() const { return false; }
bool SaturatorProcessor::producesMidi() const { return false; }

juce::AudioProcessorParameter* SaturatorProcessor::getBypassParameter() const
{
    return apvts.getParameter ("bypass");
}

juce::AudioProcessorEditor* SaturatorProcessor::createEditor() { return new SaturatorEditor (*this); }
bool SaturatorProcessor::hasEditor() const { return true; }

// Presets live in the editor; the host sees one program.
int SaturatorProcessor::getNumPrograms() { return 1; }
int SaturatorProcessor::getCurrentProgram() { return 0; }
void SaturatorProcessor::setCurrentProgram (int) {}
void SaturatorProcessor::changeProgramName (int, const juce::String&) {}

// VST 3 hosts reject a program list whose one program has no name.
const juce::String SaturatorProcessor::getProgramName (int) { return "Default"; }

bool SaturatorProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

void SaturatorProcessor::releaseResources() {}

SaturatorProcessor::ParameterSnapshot SaturatorProcessor::readParameters() const noexcept
{
    return { finiteOr (bypassParam, Defaults::bypass),
             finiteOr (typeParam, (float) Defaults::type),
             finiteOr (driveParam, Defaults::drive),
             finiteOr (toneParam, Defaults::tone),
             finiteOr (outputParam, Defaults::output),
             finiteOr (mixParam, Defaults::mix),
             finiteOr (oversamplingParam, (float) Defaults::oversampling),
             finiteOr (tubeHarmParam, Defaults::tubeHarm) };
}

void SaturatorProcessor::updateRateDependentValues()
{
    oversampledRate = currentSampleRate * oversamplingFactor;
    dcCoeffOversampled = 1.0 - 2.0 * juce::MathConstants<double>::pi * 10.0 / oversampledRate;
    slewRateScale = (float) (176400.0 / oversampledRate);
}

void SaturatorProcessor::prepareToPlay (double hostSampleRate, int samplesPerBlock)
{
    const double sampleRate = servableSampleRate (hostSampleRate);
    currentSampleRate = sampleRate;
    maxBlockSize = juce::jmax (1, samplesPerBlock);

    for (int stages = 1; stages <= 3; ++stages)
    {
        auto oversampler = std::make_unique<Oversampler> (2, (size_t) stages);
        oversampler->initProcessing ((size_t) maxBlockSize);
        oversampler->reset();
        oversamplingLatency[stages - 1] = juce::roundToInt (oversampler->getLatencyInSamples());
        oversamplers[(size_t) stages - 1] = std::move (oversampler);
    }

    const auto parameters = readParameters();
    const int index = toChoiceIndex (parameters.oversampling, 2);
    oversamplingIndex = index;
    oversamplingFactor = 1 << (index + 1);
    currentOversampler = oversamplers[(size_t) index].get();
    requestedOversampling = index;

    updateRateDependentValues();
    dcCoeffOutput = 1.0 - 2.0 * juce::MathConstants<double>::pi * 5.0 / currentSampleRate;

    // This report is the one in force: a switch report still queued from before is stale.
    pendingLatency.store (-1);
    cancelPendingUpdate();
    setLatencySamples (oversamplingLatency[index]);

    dryDelay.prepare (2, maxBlockSize);
    dryDelay.reset();
    dryDelay.setDelay (oversamplingLatency[index]);

    dryBuffer.setSize (2, maxBlockSize, false, true, true);
    dryBuffer.clear();
    outputGainBuffer.assign ((size_t) maxBlockSize, 1.0f);

    for (auto& state : channelStates)
        state.reset();

    configureFilters();

    const int shortRamp = (int) std::floor (0.03 * sampleRate);
    driveSmoothed.reset (shortRamp);
    toneSmoothed.reset ((int) std::floor (0.05 * sampleRate));
    outputGainSmoothed.reset (shortRamp);
    mixSmoothed.reset (shortRamp);
    tubeHarmSmoothed.reset (shortRamp);

    driveSmoothed.setCurrentAndTargetValue (parameters.drive);
    toneSmoothed.setCurrentAndTargetValue (parameters.tone);
    outputGainSmoothed.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (parameters.output));
    mixSmoothed.setCurrentAndTargetValue (parameters.mix);
    tubeHarmSmoothed.setCurrentAndTargetValue (parameters.tubeHarm);

    lastTone = 1e9f;
    updateTilt (parameters.tone);

    lastDynamicDrive = -1.0f;
    updateDynamicFilters (parameters.drive / 30.0f);

    activeType = requestedType = toChoiceIndex (parameters.type, 3);

    switchFade = switchFadeTarget = 1.0f;
    switchFadeStep = (float) (1.0 / (0.006 * sampleRate));

    // A bypassed instance starts bypassed, without a crossfade.
    effectGain = effectGainTarget = parameters.bypass >= 0.5f ? 0.0f : 1.0f;
    effectGainCoeff = std::exp (-1.0f / (0.005f * (float) sampleRate));
}

void SaturatorProcessor::updateConfiguration()
{
    const bool pending = requestedType != activeType || requestedOversampling != oversamplingIndex;

    if (! pending)
    {
        switchFadeTarget = 1.0f;
        return;
    }

    if (switchFade > kFadeThreshold)
    {
        switchFadeTarget = 0.0f;
        return;
    }

    // The processed signal has left the mix: safe to change the structure now.
    if (requestedOversampling != oversamplingIndex)
        applyOversamplingChange (requestedOversampling);

    activeType = requestedType;

    for (auto& state : channelStates)
        state.clearOversampledPath();

    switchFade = 0.0f;
    switchFadeTarget = 1.0f;
}

void SaturatorProcessor::applyOversamplingChange (int index)
{
    oversamplingIndex = index;
    oversamplingFactor = 1 << (index + 1);
    currentOversampler = oversamplers[(size_t) index].get();
    currentOversampler->reset();

    updateRateDependentValues();
    dryDelay.setDelay (oversamplingLatency[index]);

    configureFilters();
    lastDynamicDrive = -1.0f;
    updateDynamicFilters (driveSmoothed.getCurrentValue() / 30.0f);

    pendingLatency.store (oversamplingLatency[index]);
}

void SaturatorProcessor::LatencyPollClient::pollFromMessageThread()
{
    if (owner.pendingLatency.load() >= 0)
        owner.triggerAsyncUpdate();
}

void SaturatorProcessor::handleAsyncUpdate()
{
    const int latency = pendingLatency.exchange (-1);

    if (latency < 0)
        return;

    const juce::ScopedTryLock lock (getCallbackLock());

    if (lock.isLocked())
    {
        setLatencySamples (latency);
        return;
    }

    // The audio callback holds the lock: keep the value, unless a newer one has
    // arrived meanwhile; the next poll tries again, so the host always ends up told.
    int expected = -1;
    pendingLatency.compare_exchange_strong (expected, latency);
}

void SaturatorProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    presetManager.writePresetName (state);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void SaturatorProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    // Exact match: the framework's tag test ignores case, and a "params" root
    // would otherwise replace the tree with one of another type.
    if (xml == nullptr || xml->getTagName() != apvts.state.getType().toString())
        return;

    auto state = juce::ValueTree::fromXml (*xml);

    // A value that is not a number (a damaged project) counts as missing: that
    // parameter loads at its default.
    for (auto child : state)
        if (child.hasType ("PARAM") && child.hasProperty ("value") && ! std::isfinite ((double) child["value"]))
            child.removeProperty ("value", nullptr);

    presetManager.takePresetName (state);
    apvts.replaceState (state);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SaturatorProcessor();
}
