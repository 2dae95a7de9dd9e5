/*
 * Loads a VST 3 plug-in bundle and lets its parameters be read and set in plain units such as item
 * numbers or displayed figures, rather than the host's 0 to 1 scale. Loading checks the bundle,
 * creates the instance and then scans its parameters into a table that the lookups, setters and
 * text methods work from. Setters check a plain value against that table before converting it to
 * normalised form, and getters convert back. The table's entries point into the live instance, so
 * they are usable only while it exists. A layout change leaves the plug-in released, so
 * preparation has to follow it.
 */
#include "HostedPlugin.h"

#include "ModuleFile.h"

#include <cmath>
#include <cstdlib>

namespace emberline
{

namespace
{
// Slack for float rounding: absolute around a choice's item number, but scaled by the span for a
// continuous range.
constexpr float rangeTolerance = 1.0e-4f;

// Keeps a multi-line creation error to one line. Text that is empty, or starts with a line break,
// becomes "unknown reason".
juce::String firstLine (const juce::String& text)
{
    auto line = text.upToFirstOccurrenceOf ("\n", false, false).trim();
    return line.isEmpty() ? juce::String ("unknown reason") : line;
}
} // namespace

// Accepts an optional sign, digits and at most one point, and nothing after them: "-3.5", ".5" and
// "5." pass, while "1e3" stops at the "e" and fails.
bool isPlainDecimal (const juce::String& text)
{
    auto p = text.getCharPointer();

    if (*p == '+' || *p == '-')
        ++p;

    int digits = 0;

    while (p.isDigit())
        ++p, ++digits;

    if (*p == '.')
    {
        ++p;

        while (p.isDigit())
            ++p, ++digits;
    }

    // Without the digit count, a lone "-" or "." would pass, as both reach the end of the text.
    return digits > 0 && p.isEmpty();
}

// On failure the result is left untouched, so callers keep the value they put there.
bool parseNumber (const juce::String& text, double& result)
{
    const auto trimmed = text.trim();

    // strtod alone would also take hexadecimal ("0x10"), exponents, "inf" and "nan".
    if (! isPlainDecimal (trimmed))
        return false;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const auto value = std::strtod (utf8.c_str(), &end);

    // A plain decimal can still be too long for a double; strtod then gives infinity, which is
    // refused here.
    if (end == utf8.c_str() || *end != '\0' || ! std::isfinite (value))
        return false;

    result = value;
    return true;
}

//==============================================================================
HostedPlugin::~HostedPlugin()
{
    // The instance is null when load gives up after creating the object but before the plug-in
    // itself.
    if (instance != nullptr)
        instance->releaseResources();
}

// Returns null with the error filled in on each failure. On success the error text is not written.
std::unique_ptr<HostedPlugin> HostedPlugin::load (const juce::File& bundle, double sampleRate, int blockSize,
                                                  juce::String& error)
{
    if (! bundle.exists())
    {
        error = "plug-in bundle not found: " + bundle.getFullPathName();
        return {};
    }

    // A damaged library would be mapped without complaint and crash on first touch.
    const auto module = moduleFileInBundle (bundle);
    juce::String reason;

    // This has to come before the format scans the bundle, because scanning may map the library. A
    // bundle that is a single file, or has no module where expected, skips the check and is left
    // to the format to judge.
    if (bundle.isDirectory() && module.existsAsFile() && ! checkElfFileIsComplete (module, reason))
    {
        error = "could not load a VST 3 plug-in from " + bundle.getFullPathName() + ": " + reason;
        return {};
    }

    std::unique_ptr<HostedPlugin> hosted (new HostedPlugin());
    auto* format = new juce::VST3PluginFormat();
    // The format manager takes ownership; the raw pointer stays usable below because hosted keeps
    // the manager alive.
    hosted->formatManager.addFormat (format);

    juce::OwnedArray<juce::PluginDescription> types;
    format->findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        error = "could not load a VST 3 plug-in from " + bundle.getFullPathName();
        return {};
    }

    // Copied, because the list of types dies with this function. Only the first plug-in of a
    // bundle with several is used.
    hosted->description = *types.getFirst();

    juce::String creationError;
    hosted->instance = hosted->formatManager.createPluginInstance (hosted->description, sampleRate,
                                                                   juce::jmax (1, blockSize), creationError);

    if (hosted->instance == nullptr)
    {
        error = "could not create an instance of " + hosted->description.name + ": " + firstLine (creationError);
        return {};
    }

    hosted->scanParameters();
    return hosted;
}

//==============================================================================
juce::String HostedPlugin::identifierFromName (const juce::String& name)
{
    // The first word goes to lower case and later words only have their first letter raised, so
    // "Tube Harm" gives "tubeHarm" and "Mix dB" gives "mixDB". Empty tokens from repeated spaces
    // are dropped, or the first real word might not be at index 0.
    auto words = juce::StringArray::fromTokens (name, " \t", "");
    words.removeEmptyStrings();

    juce::String id;

    for (int i = 0; i < words.size(); ++i)
    {
        const auto& word = words[i];
        id << (i == 0 ? word.toLowerCase() : word.substring (0, 1).toUpperCase() + word.substring (1));
    }

    return id;
}

bool HostedPlugin::identifierMatchesParameterNumber (const juce::String& id, juce::uint32 number)
{
    // The VST 3 client numbers each parameter by the hash of its identifier, with the
    // top bit cleared unless the plug-in was built without that compatibility setting.
    const auto hash = static_cast<juce::uint32> (id.hashCode());
    // For example, a hash of 0x80000005 matches both 0x80000005 and 0x00000005.
    return number == hash || number == (hash & 0x7fffffffu);
}

// Needs a live instance. It rebuilds the table, so pointers from findParameter do not survive
// another scan.
void HostedPlugin::scanParameters()
{
    parameters.clear();

    for (auto* parameter : instance->getParameters())
    {
        HostedParameter p;
        p.parameter = parameter;
        p.name = parameter->getName (1024);
        p.label = parameter->getLabel();

        const auto candidate = identifierFromName (p.name);
        juce::String numberText;

        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            numberText = withId->getParameterID();

        // Read as 64 bits first, since a number with the top bit set does not fit a signed 32-bit
        // integer.
        const auto number = static_cast<juce::uint32> (numberText.getLargeIntValue());
        // The readable identifier is a guess from the display name, so it is used only when its
        // hash confirms it; otherwise the number's text serves as the ID.
        p.id = identifierMatchesParameterNumber (candidate, number) ? candidate : numberText;

        const auto numSteps = parameter->getNumSteps();
        // At least two steps are required because item numbers are divided by the item count minus
        // one. A count at the framework's default is treated as continuous.
        p.discrete = parameter->isDiscrete() && numSteps >= 2
                     && numSteps < juce::AudioProcessor::getDefaultNumParameterSteps();

        if (p.discrete)
        {
            p.numItems = numSteps;
            p.minimum = 0.0f;
            p.maximum = (float) (numSteps - 1);
        }
        else
        {
            double low = 0.0, high = 1.0;

            // A plug-in that shows no numbers at its ends is driven in normalised units.
            if (parseNumber (parameter->getText (0.0f, 1024), low)
                && parseNumber (parameter->getText (1.0f, 1024), high))
            {
                // The ends are ordered because a plug-in's displayed figure may fall as the
                // normalised value rises.
                p.minimum = (float) juce::jmin (low, high);
                p.maximum = (float) juce::jmax (low, high);
            }
            else
            {
                // Even if the low end did parse, the minimum and maximum keep their initial
                // values, since they are copied only when both ends are numbers.
                p.numericText = false;
            }
        }

        parameters.push_back (p);
    }
}

// If two parameters share an ID, the first scanned wins. Null means no match.
const HostedParameter* HostedPlugin::findParameter (const juce::String& id) const
{
    for (const auto& p : parameters)
        if (p.id == id)
            return &p;

    return nullptr;
}

//==============================================================================
bool HostedPlugin::setPlainValue (const HostedParameter& p, const juce::String& valueText, juce::String& error)
{
    double number = 0.0;

    // Numbers are tried before names, so a choice whose item is called "2" is set by item number
    // 2, not by that name.
    if (parseNumber (valueText, number))
        return setPlainValue (p, (float) number, error);

    if (p.discrete)
    {
        for (int i = 0; i < p.numItems; ++i)
        {
            const auto normalised = (float) i / (float) (p.numItems - 1);

            // Asking for the text at each item's normalised position does not move the parameter.
            // With items Off and On, "on" matches at 1.0 and is set as item 1.
            if (p.parameter->getText (normalised, 1024).equalsIgnoreCase (valueText.trim()))
                return setPlainValue (p, (float) i, error);
        }
    }

    error = "value for \"" + p.id + "\" is not a number: \"" + valueText + "\"";
    return false;
}

juce::String HostedPlugin::describeChoices (const HostedParameter& p) const
{
    juce::StringArray numbers, names;

    for (int i = 0; i < p.numItems; ++i)
    {
        numbers.add (juce::String (i));
        names.add (p.parameter->getText ((float) i / (float) (p.numItems - 1), 1024));
    }

    return "must be one of " + numbers.joinIntoString (", ") + " or a name (" + names.joinIntoString (", ") + ")";
}

bool HostedPlugin::setPlainValue (const HostedParameter& p, float plainValue, juce::String& error)
{
    // A choice has items, not a range: 3.5 is no item, whichever end it lies nearest.
    if (p.discrete
        && (! std::isfinite (plainValue) || std::abs (plainValue - std::round (plainValue)) > rangeTolerance
            || std::round (plainValue) < 0.0f || std::round (plainValue) > (float) (p.numItems - 1)))
    {
        error = "value " + juce::String (plainValue) + " for \"" + p.id + "\" " + describeChoices (p);
        return false;
    }

    const auto span = p.maximum - p.minimum;
    // With a range of -60 to 12 the span is 72 and the tolerance 0.0072, so 12.005 is accepted and
    // later clamped to 12, while 12.01 is refused.
    const auto tolerance = rangeTolerance * juce::jmax (1.0f, std::abs (span));

    if (! std::isfinite (plainValue) || plainValue < p.minimum - tolerance || plainValue > p.maximum + tolerance)
    {
        error = "value " + juce::String (plainValue) + " for \"" + p.id + "\" is out of range "
                + juce::String (p.minimum) + " to " + juce::String (p.maximum);
        return false;
    }

    float normalised = 0.0f;

    if (p.discrete)
    {
        const auto index = std::round (plainValue);
        // Item 1 of 5 becomes 1 / 4 = 0.25.
        normalised = (float) index / (float) (p.numItems - 1);
    }
    else
    {
        const auto clamped = juce::jlimit (p.minimum, p.maximum, plainValue);

        // The plug-in's own text conversion maps the plain value, whatever its curve.
        normalised = p.numericText ? p.parameter->getValueForText (juce::String (clamped, 6)) : clamped;
    }

    // The gesture calls bracket the change so that listeners see it as one complete edit.
    p.parameter->beginChangeGesture();
    p.parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
    p.parameter->endChangeGesture();
    return true;
}

bool HostedPlugin::setPlainValue (const juce::String& id, float plainValue, juce::String& error)
{
    if (auto* p = findParameter (id))
        return setPlainValue (*p, plainValue, error);

    error = "unknown parameter ID \"" + id + "\"";
    return false;
}

float HostedPlugin::getPlainValue (const HostedParameter& p) const
{
    const auto normalised = p.parameter->getValue();

    // Rounding undoes the division made when setting: with 5 items, 0.25 * 4 gives item 1.
    if (p.discrete)
        return (float) juce::roundToInt (normalised * (float) (p.numItems - 1));

    double shown = 0.0;

    // The shown text follows the plug-in's own curve, which the straight line below cannot, but
    // the result is only as precise as the displayed digits.
    if (p.numericText && parseNumber (p.parameter->getText (normalised, 1024), shown))
        return (float) shown;

    return p.minimum + normalised * (p.maximum - p.minimum);
}

juce::String HostedPlugin::getValueText (const HostedParameter& p) const
{
    auto text = p.parameter->getText (p.parameter->getValue(), 1024);
    return p.label.isNotEmpty() ? text + " " + p.label : text;
}

juce::String HostedPlugin::getDefaultText (const HostedParameter& p) const
{
    auto text = p.parameter->getText (p.parameter->getDefaultValue(), 1024);
    return p.label.isNotEmpty() ? text + " " + p.label : text;
}

// Choices are listed with their numbers, as in "0 Off, 1 On"; other parameters show the texts of
// their two ends in normalised order, so the larger figure can come first.
juce::String HostedPlugin::getRangeText (const HostedParameter& p) const
{
    if (p.discrete)
    {
        juce::StringArray items;

        for (int i = 0; i < p.numItems; ++i)
            items.add (juce::String (i) + " " + p.parameter->getText ((float) i / (float) (p.numItems - 1), 1024));

        return items.joinIntoString (", ");
    }

    auto text = p.parameter->getText (0.0f, 1024) + " to " + p.parameter->getText (1.0f, 1024);
    return p.label.isNotEmpty() ? text + " " + p.label : text;
}

//==============================================================================
bool HostedPlugin::setLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    // Buses may only be rearranged while the plug-in is not prepared. It stays released
    // afterwards, even if the layout is refused.
    instance->releaseResources();

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return instance->setBusesLayout (layout);
}

bool HostedPlugin::setChannels (int numChannels)
{
    // Refused before the layout is touched, so a bad count leaves a prepared plug-in prepared.
    if (numChannels != 1 && numChannels != 2)
        return false;

    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    return setLayout (set, set);
}

int HostedPlugin::prepare (double sampleRate, int blockSize)
{
    blockSize = juce::jmax (1, blockSize);

    instance->releaseResources();
    instance->prepareToPlay (sampleRate, blockSize);
    instance->releaseResources();
    instance->prepareToPlay (sampleRate, blockSize);
    // Read after the last preparation, because a plug-in may set its latency while preparing.
    return instance->getLatencySamples();
}

} // namespace emberline
