#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <optional>
#include <vector>

// Saved states and user preset files hold the same document: a root whose children
// carry a parameter's "id" and its plain "value". One reader turns either into
// parameter values; where the two uses differ, side by side:
//
//                         saved state                         preset file
//   root element          exactly the tree's type             any name
//   child element         matched by its "id"                 any name, with both attributes
//   value not a number    counts as missing                   reads as 0
//   parameter left out    takes its default                   stays as it is, but "tubeHarm"
//                                                             takes its default (files older
//                                                             than the parameter)
//   unknown id            kept in the tree, affects nothing   ignored
//   "presetName"          the root's; absent means none       never read: the file's name is
//                                                             the preset's name
namespace ParameterDocument
{
// The root's property naming the preset last applied or saved.
inline const juce::Identifier presetNameProperty { "presetName" };

struct State
{
    // Adopted whole, so that unknown children and the order of the saved ones come back on
    // saving. A child without a value gives its parameter the default when adopted.
    juce::ValueTree tree;
    std::optional<juce::String> presetName;
};

// The framework's XML-in-binary state form, or nothing when the data is no state of a tree
// of this type.
std::optional<State> readState (const void* data, int sizeInBytes, const juce::Identifier& treeType);

// The document a host saves: the tree with the preset name on its root.
std::unique_ptr<juce::XmlElement> writeState (juce::ValueTree tree, const std::optional<juce::String>& presetName);

struct Value
{
    juce::String id;
    float plain;
};

// The values to set, in the file's order, or nothing when the bytes are no document.
std::optional<std::vector<Value>> readPreset (const void* data, size_t numBytes);

// The document a preset file holds: the tree without the preset name.
std::unique_ptr<juce::XmlElement> writePreset (const juce::ValueTree& tree);
} // namespace ParameterDocument
