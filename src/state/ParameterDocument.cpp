#include "state/ParameterDocument.h"
#include "state/NumberText.h"
#include "state/SafeXmlReader.h"

#include "ParameterIds.h"
#include "Parameters.h"

#include <cmath>

namespace ParameterDocument
{
namespace
{
const juce::Identifier parameterType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

// A saved value that is not a number (a damaged project) counts as missing.
void dropValuesThatAreNoNumbers (juce::ValueTree& tree)
{
    for (auto child : tree)
        if (child.hasType (parameterType) && child.hasProperty (valueProperty)
            && ! std::isfinite ((double) child[valueProperty]))
            child.removeProperty (valueProperty, nullptr);
}

// A value in a preset file that is not a number reads as 0: "nan" must not reach the audio path.
float presetValue (const juce::XmlElement& child)
{
    const auto value = (float) NumberText::read (child.getStringAttribute (valueProperty));
    return std::isnan (value) ? 0.0f : value;
}
} // namespace

std::optional<State> readState (const void* data, int sizeInBytes, const juce::Identifier& treeType)
{
    // Project files come from anywhere: read with limits, and only a whole document counts.
    const auto xml = SafeXmlReader::parseBinary (data, sizeInBytes);

    if (xml == nullptr)
        return std::nullopt;

    NumberText::boundValueExponents (*xml);

    // Exact match: the framework's tag test ignores case, and a "params" root
    // would otherwise replace the tree with one of another type.
    if (xml->getTagName() != treeType.toString())
        return std::nullopt;

    State state { juce::ValueTree::fromXml (*xml), std::nullopt };
    dropValuesThatAreNoNumbers (state.tree);

    if (state.tree.hasProperty (presetNameProperty))
        state.presetName = state.tree[presetNameProperty].toString();

    state.tree.removeProperty (presetNameProperty, nullptr);
    return state;
}

std::unique_ptr<juce::XmlElement> writeState (juce::ValueTree tree, const std::optional<juce::String>& presetName)
{
    if (presetName.has_value())
        tree.setProperty (presetNameProperty, *presetName, nullptr);
    else
        tree.removeProperty (presetNameProperty, nullptr);

    return tree.createXml();
}

std::optional<std::vector<Value>> readPreset (const void* data, size_t numBytes)
{
    // Strict UTF-8, no DTD and limits on nesting and element count: a damaged or hostile
    // file can neither hang this thread nor set parameters thousands of times.
    const auto xml = SafeXmlReader::parse (data, numBytes);

    if (xml == nullptr)
        return std::nullopt;

    std::vector<Value> values;
    bool sawTubeHarm = false;

    for (const auto* child : xml->getChildIterator())
    {
        if (! child->hasAttribute (idProperty) || ! child->hasAttribute (valueProperty))
            continue;

        const auto id = child->getStringAttribute (idProperty);
        values.push_back ({ id, presetValue (*child) });
        sawTubeHarm = sawTubeHarm || id == ParameterIds::tubeHarm;
    }

    if (! sawTubeHarm)
        values.push_back ({ ParameterIds::tubeHarm, Parameters::defaultOf (ParameterIds::tubeHarm) });

    return values;
}

std::unique_ptr<juce::XmlElement> writePreset (const juce::ValueTree& tree)
{
    auto xml = tree.createXml();

    if (xml != nullptr)
        xml->removeAttribute (presetNameProperty);

    return xml;
}
} // namespace ParameterDocument
