#include "PluginProcessor.h"
#include "FloatParameter.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "ParameterIds.h"
#include "Parameters.h"
#include "dsp/CurveTables.h"
#include "editor/PluginEditor.h"
#include "state/ParameterDocument.h"

namespace
{
int toChoiceIndex (float rawValue, int highest) noexcept { return juce::jlimit (0, highest, (int) rawValue); }

float finiteOr (float value, float fallback) noexcept { return std::isfinite (value) ? value : fallback; }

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
    for (int i = 0; i < Parameters::kNumParameters; ++i)
        rawValues[(size_t) i] = apvts.getRawParameterValue (Parameters::kAll[i].id);

    // Built here rather than at their first use, which would be on the audio thread.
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
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& p : Parameters::kAll)
    {
        const juce::ParameterID id { p.id, 1 };

        switch (p.kind)
        {
            case Parameters::Kind::toggle:
                layout.add (std::make_unique<juce::AudioParameterBool> (id, p.name, p.defaultValue >= 0.5f));
                break;
            case Parameters::Kind::choice:
                layout.add (std::make_unique<juce::AudioParameterChoice> (id, p.name,
                                                                          juce::StringArray (p.choices, p.numChoices),
                                                                          (int) p.defaultValue));
                break;
            case Parameters::Kind::number:
            {
                auto attributes = juce::AudioParameterFloatAttributes();

                if (p.unitLabel != nullptr)
                    attributes = attributes.withLabel (p.unitLabel);

                layout.add (std::make_unique<FloatParameter> (id, p.name,
                                                              juce::NormalisableRange<float> (p.start, p.end, p.step),
                                                              p.defaultValue, attributes));
                break;
            }
        }
    }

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

// The raw value of a parameter in a reading, or its default where it is not finite;
// the table is searched when compiling, not on the audio thread.
template <const char* const& id>
float SaturatorProcessor::rawValue (const RawReading& reading) noexcept
{
    constexpr int index = Parameters::indexOf (id);
    static_assert (index >= 0, "a parameter of the table");
    return finiteOr (reading[(size_t) index], Parameters::kAll[index].defaultValue);
}

SaturatorProcessor::RawReading SaturatorProcessor::readRawValues() const noexcept
{
    RawReading reading;

    for (size_t i = 0; i < reading.size(); ++i)
        reading[i] = rawValues[i] != nullptr ? rawValues[i]->load() : std::numeric_limits<float>::quiet_NaN();

    return reading;
}

bool SaturatorProcessor::readingChanged (const RawReading& reading) noexcept
{
    if (lastReadingValid && std::memcmp (reading.data(), lastReading.data(), sizeof (reading)) == 0)
        return false;

    lastReading = reading;
    lastReadingValid = true;
    return true;
}

EngineTargets SaturatorProcessor::parameterSnapshot() const noexcept { return targetsFrom (readRawValues()); }

EngineTargets SaturatorProcessor::targetsFrom (const RawReading& raw) noexcept
{
    using namespace ParameterIds;
    constexpr int highestType = Parameters::find (type).highestChoice();
    constexpr int highestOversampling = Parameters::find (oversampling).highestChoice();
    EngineTargets targets;
    targets.bypassed = rawValue<bypass> (raw) >= 0.5f;
    targets.type = toChoiceIndex (rawValue<type> (raw), highestType);
    targets.driveDb = rawValue<drive> (raw);
    targets.tone = rawValue<tone> (raw);
    targets.outputGain = juce::Decibels::decibelsToGain (rawValue<output> (raw));
    targets.mix = rawValue<mix> (raw);
    targets.oversampling = toChoiceIndex (rawValue<oversampling> (raw), highestOversampling);
    targets.tubeHarm = rawValue<tubeHarm> (raw);
    return targets;
}

void SaturatorProcessor::prepareToPlay (double hostSampleRate, int samplesPerBlock)
{
    engine.prepare (servableSampleRate (hostSampleRate), samplesPerBlock, parameterSnapshot());
    lastReadingValid = false;

    // This report is the one in force: a switch report still queued from before is stale.
    pendingLatency.store (-1);
    cancelPendingUpdate();
    setLatencySamples (engine.getLatency());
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
    if (const auto xml = ParameterDocument::writeState (apvts.copyState(), presetManager.presetNameToSave()))
        copyXmlToBinary (*xml, destData);
}

void SaturatorProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto state = ParameterDocument::readState (data, sizeInBytes, apvts.state.getType());

    if (! state.has_value())
        return;

    presetManager.restorePresetName (std::move (state->presetName));
    apvts.replaceState (state->tree);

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
