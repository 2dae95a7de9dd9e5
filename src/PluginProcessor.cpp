#include "PluginProcessor.h"
#include "FloatParameter.h"

#include <cmath>

#include "ParameterIds.h"
#include "dsp/CurveTables.h"
#include "dsp/Drive.h"
#include "editor/PluginEditor.h"
#include "state/NumberText.h"
#include "state/SafeXmlReader.h"

namespace
{
int toChoiceIndex (float rawValue, int highest) noexcept { return juce::jlimit (0, highest, (int) rawValue); }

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

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParameterIds::bypass, 1 }, "Bypass",
                                                            Defaults::bypass >= 0.5f));
    layout.add (
        std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ParameterIds::type, 1 }, "Type",
                                                      juce::StringArray { "Tube", "Tape", "Transformer", "Transistor" },
                                                      Defaults::type));
    layout.add (std::make_unique<FloatParameter> (juce::ParameterID { ParameterIds::drive, 1 }, "Drive",
                                                  Range (0.0f, kMaxDriveDb, 0.1f), Defaults::drive,
                                                  juce::AudioParameterFloatAttributes().withLabel ("dB")));
    layout.add (std::make_unique<FloatParameter> (juce::ParameterID { ParameterIds::tone, 1 }, "Tone",
                                                  Range (-1.0f, 1.0f, 0.01f), Defaults::tone));
    layout.add (std::make_unique<FloatParameter> (juce::ParameterID { ParameterIds::output, 1 }, "Output",
                                                  Range (-12.0f, 12.0f, 0.1f), Defaults::output,
                                                  juce::AudioParameterFloatAttributes().withLabel ("dB")));
    layout.add (std::make_unique<FloatParameter> (juce::ParameterID { ParameterIds::mix, 1 }, "Mix",
                                                  Range (0.0f, 1.0f, 0.01f), Defaults::mix));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ParameterIds::oversampling, 1 },
                                                              "Oversampling", juce::StringArray { "2x", "4x", "8x" },
                                                              Defaults::oversampling));
    layout.add (std::make_unique<FloatParameter> (juce::ParameterID { ParameterIds::tubeHarm, 1 }, "Tube Harm",
                                                  Range (0.0f, 1.0f, 0.01f), Defaults::tubeHarm,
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

// LV2 hosts list the plug-in's programs as its presets, so there the programs are
// the factory presets. Everywhere else presets live in the editor and the host
// sees one program.
bool SaturatorProcessor::hostedAsLv2() const noexcept { return wrapperType == wrapperType_LV2; }

int SaturatorProcessor::getNumPrograms() { return hostedAsLv2() ? (int) PresetManager::factory().size() : 1; }

int SaturatorProcessor::getCurrentProgram() { return hostedAsLv2() ? currentFactoryProgram.load() : 0; }

void SaturatorProcessor::setCurrentProgram (int index)
{
    if (! hostedAsLv2() || ! juce::isPositiveAndBelow (index, getNumPrograms()))
        return;

    presetManager.applyFactory (index);
    currentFactoryProgram = index;
}

void SaturatorProcessor::changeProgramName (int, const juce::String&) {}

// VST 3 hosts reject a program list whose one program has no name.
const juce::String SaturatorProcessor::getProgramName (int index)
{
    if (! hostedAsLv2())
        return "Default";

    return juce::isPositiveAndBelow (index, getNumPrograms())
               ? juce::String (PresetManager::factory()[(size_t) index].name)
               : juce::String();
}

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
    targets.bypassed = finiteOr (bypassParam, Defaults::bypass) >= 0.5f;
    targets.type = toChoiceIndex (finiteOr (typeParam, (float) Defaults::type), 3);
    targets.driveDb = finiteOr (driveParam, Defaults::drive);
    targets.tone = finiteOr (toneParam, Defaults::tone);
    targets.outputGain = juce::Decibels::decibelsToGain (finiteOr (outputParam, Defaults::output));
    targets.mix = finiteOr (mixParam, Defaults::mix);
    targets.oversampling = toChoiceIndex (finiteOr (oversamplingParam, (float) Defaults::oversampling), 2);
    targets.tubeHarm = finiteOr (tubeHarmParam, Defaults::tubeHarm);
    return targets;
}

void SaturatorProcessor::prepareToPlay (double hostSampleRate, int samplesPerBlock)
{
    engine.prepare (servableSampleRate (hostSampleRate), samplesPerBlock, parameterSnapshot());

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
    // Project files come from anywhere: read with limits, and only a whole document counts.
    const auto xml = SafeXmlReader::parseBinary (data, sizeInBytes);

    if (xml != nullptr)
        NumberText::boundValueExponents (*xml);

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

    if (hostedAsLv2())
        announceAllParameters();
}

// The framework's LV2 client tells the host only the parameters that change, so
// after a restore a host would not learn the values that happen to equal the
// ones before; each parameter's listeners hear its value once more.
void SaturatorProcessor::announceAllParameters()
{
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new SaturatorProcessor(); }
