#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace emberline
{

// One parameter of the hosted plug-in, with what a host can learn about it.
struct HostedParameter
{
    juce::AudioProcessorParameter* parameter = nullptr;

    // The plug-in's own identifier ("drive"); the VST 3 parameter number as text when
    // no identifier derived from the name matches that number.
    juce::String id;
    juce::String name;
    juce::String label;

    // Discrete parameters (switches and choices) take the item index 0 .. numItems - 1.
    bool discrete = false;
    int numItems = 0;

    // Plain range: the item indices for a discrete parameter, otherwise the values the
    // plug-in shows at both ends of its normalised range.
    float minimum = 0.0f;
    float maximum = 1.0f;

    // False when a continuous parameter shows no numbers at its ends; its plain value
    // is then the normalised one.
    bool numericText = true;
};

// A plug-in instance loaded from a .vst3 bundle through the module's factory, the
// same path a DAW takes. Everything here runs on the message thread, except that the
// instance's processBlock may be called from the thread that renders.
//
// Plain values: a discrete parameter is set by item index (or item text), normalised
// as index / (numItems - 1); a continuous one is converted by the plug-in itself
// (getValueForText on the number), and validated against the range its end texts show.
class HostedPlugin
{
public:
    ~HostedPlugin();

    // Loads the first plug-in of the bundle; on failure returns null and a one-line reason.
    static std::unique_ptr<HostedPlugin> load (const juce::File& bundle, double sampleRate, int blockSize,
                                               juce::String& error);

    juce::AudioPluginInstance& getInstance() noexcept { return *instance; }
    const juce::PluginDescription& getDescription() const noexcept { return description; }

    // The parameters in the order the plug-in lists them.
    const std::vector<HostedParameter>& getParameters() const noexcept { return parameters; }
    const HostedParameter* findParameter (const juce::String& id) const;

    // Sets a plain value given as a number (or, for a discrete parameter, an item's text).
    // Returns false with a one-line reason if the value is not a number or out of range.
    bool setPlainValue (const HostedParameter&, const juce::String& valueText, juce::String& error);
    bool setPlainValue (const HostedParameter&, float plainValue, juce::String& error);
    bool setPlainValue (const juce::String& id, float plainValue, juce::String& error);

    float getPlainValue (const HostedParameter&) const;
    juce::String getValueText (const HostedParameter&) const;
    juce::String getDefaultText (const HostedParameter&) const;
    juce::String getRangeText (const HostedParameter&) const;

    // "must be one of 0, 1, 2, 3 or a name (Tube, Tape, ...)", for a discrete parameter.
    juce::String describeChoices (const HostedParameter&) const;

    // Mono or stereo, the same on input and output. Call before prepare().
    bool setChannels (int numChannels);
    bool setLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output);

    // (Re-)prepares the instance and returns the latency in force for the current
    // parameter values. The plug-in reports its latency while it is being activated,
    // after the host has read it, and the report travels through both message loops;
    // activating a second time makes the host read the value the first activation set.
    int prepare (double sampleRate, int blockSize);

    // The identifier the VST 3 client derives its parameter number from.
    static juce::String identifierFromName (const juce::String& name);
    static bool identifierMatchesParameterNumber (const juce::String& id, juce::uint32 number);

private:
    HostedPlugin() = default;
    void scanParameters();

    juce::AudioPluginFormatManager formatManager;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::vector<HostedParameter> parameters;
};

// True for an optional sign, digits and an optional decimal point: "12", "-0.5", ".5".
// No exponent, no hexadecimal, no "inf" or "nan".
bool isPlainDecimal (const juce::String& text);

// Strict number parsing: the whole text (spaces around it aside) must be a plain
// decimal number.
bool parseNumber (const juce::String& text, double& result);

} // namespace emberline
