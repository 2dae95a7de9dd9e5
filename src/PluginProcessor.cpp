#include "PluginProcessor.h"

#include <cmath>

#include "ParameterIds.h"
#include "dsp/CurveTables.h"
#include "dsp/Drive.h"
#include "editor/PluginEditor.h"

namespace
{
int toChoiceIndex (float rawValue, int highest) noexcept
{
    return juce::jlimit (0, highest, (int) rawValue);
}

constexpr int kLatencyPollMilliseconds = 10;
} // namespace

SaturatorProcessor::SaturatorProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMS", createParameterLayout()),
      presetManager (apvts),
      latencyPoll (*this)
{
    bypassParam = apvts.getRawParameterValue (ParameterIds::bypass);
    typeParam = apvts.getRawParameterValue (ParameterIds::type);
    driveParam = apvts.getRawParameterValue (ParameterIds::drive);
    toneParam = apvts.getRawParameterValue (ParameterIds::tone);
    outputParam = apvts.getRawParameterValue (ParameterIds::output);
    mixParam = apvts.getRawParameterValue (ParameterIds::mix);
    oversamplingParam = apvts.getRawParameterValue (ParameterIds::oversampling);
    tubeHarmParam = apvts.getRawParameterValue (ParameterIds::tubeHarm);

    CurveTables::ensureCompLutsBuilt();

    if (! PresetManager::factory().empty())
        presetManager.applyFactory (0);

    latencyPoll.startTimer (kLatencyPollMilliseconds);
}

SaturatorProcessor::~SaturatorProcessor()
{
    // No latency report may run against a dying processor.
    latencyPoll.stopTimer();
    cancelPendingUpdate();
}

juce::AudioProcessorValueTreeState::ParameterLayout SaturatorProcessor::createParameterLayout()
{
    using Range = juce::NormalisableRange<float>;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParameterIds::bypass, 1 }, "Bypass", false));
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { ParameterIds::type, 1 }, "Type",
        juce::StringArray { "Tube", "Tape", "Transformer", "Transistor" }, 0));
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ParameterIds::drive, 1 }, "Drive", Range (0.0f, kMaxDriveDb, 0.1f), 8.0f,
        juce::AudioParameterFloatAttributes().withLabel ("dB")));
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ParameterIds::tone, 1 }, "Tone", Range (-1.0f, 1.0f, 0.01f), 0.0f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ParameterIds::output, 1 }, "Output", Range (-12.0f, 12.0f, 0.1f), 0.0f,
        juce::AudioParameterFloatAttributes().withLabel ("dB")));
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ParameterIds::mix, 1 }, "Mix", Range (0.0f, 1.0f, 0.01f), 1.0f));
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { ParameterIds::oversampling, 1 }, "Oversampling", juce::StringArray { "2x", "4x", "8x" }, 1));
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ParameterIds::tubeHarm, 1 }, "Tube Harm", Range (0.0f, 1.0f, 0.01f), 1.0f,
        juce::AudioParameterFloatAttributes().withLabel ("")));

    return layout;
}

const juce::String SaturatorProcessor::getName() const { return "Emberline"; }

double SaturatorProcessor::getTailLengthSeconds() const { return 0.0; }
bool SaturatorProcessor::acceptsMidi() const { return false; }
bool SaturatorProcessor::producesMidi() const { return false; }

juce::AudioProcessorParameter* SaturatorProcessor::getBypassParameter() const
{
    return apvts.getParameter (ParameterIds::bypass);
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

EngineTargets SaturatorProcessor::parameterSnapshot() const noexcept
{
    EngineTargets targets;
    targets.bypassed = bypassParam != nullptr && bypassParam->load() >= 0.5f;
    targets.type = toChoiceIndex (typeParam->load(), 3);
    targets.oversampling = toChoiceIndex (oversamplingParam->load(), 2);
    targets.driveDb = driveParam->load();
    targets.tone = toneParam->load();
    targets.outputGain = juce::Decibels::decibelsToGain (outputParam->load());
    targets.mix = mixParam->load();
    targets.tubeHarm = tubeHarmParam->load();
    return targets;
}

void SaturatorProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    engine.prepare (sampleRate, samplesPerBlock, parameterSnapshot());

    // This report is the one in force: a switch report still queued from before is stale.
    pendingLatency.store (-1);
    cancelPendingUpdate();
    setLatencySamples (engine.getLatency());
}

void SaturatorProcessor::updateConfiguration()
{
    engine.updateConfiguration();
    publishLatencyChange();
}

void SaturatorProcessor::applyOversamplingChange (int index)
{
    engine.applyOversamplingChange (index);
    publishLatencyChange();
}

void SaturatorProcessor::publishLatencyChange() noexcept
{
    const int latency = engine.takeLatencyChange();

    if (latency >= 0)
        pendingLatency.store (latency);
}

void SaturatorProcessor::LatencyPoll::timerCallback()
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
    const auto state = apvts.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void SaturatorProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    // Exact match: the framework's tag test ignores case, and a "params" root
    // would otherwise replace the tree with one of another type.
    if (xml != nullptr && xml->getTagName() == apvts.state.getType().toString())
        apvts.replaceState (juce::ValueTree::fromXml (*xml));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SaturatorProcessor();
}
