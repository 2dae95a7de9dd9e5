/*
 * Runs the same kind of XML text through the two uses of a parameter document, a framed plugin
 * state and a plain preset, and pins where they differ. A state yields a tree plus an optional
 * name, while a preset yields an ordered list of ids with plain values. The last test goes the
 * other way and checks what each writer puts into its XML.
 */
#include <gtest/gtest.h>

#include "state/ParameterDocument.h"
#include "support/StateBlob.h"

#include <string>

using emberline::test::framedStateText;

namespace
{
// The marker keeps an absent child or property apart from one that holds an empty value.
juce::String valueOf (const juce::ValueTree& tree, const char* id)
{
    const auto child = tree.getChildWithProperty ("id", id);
    return child.isValid() && child.hasProperty ("value") ? child["value"].toString() : "<missing>";
}

std::optional<std::vector<ParameterDocument::Value>> readPreset (const std::string& text)
{
    return ParameterDocument::readPreset (text.data(), text.size());
}

std::optional<ParameterDocument::State> readState (const std::string& text)
{
    // The blob is a named local because readState gets only a raw pointer into it, which must stay
    // valid during the call.
    const auto blob = framedStateText (text);
    return ParameterDocument::readState (blob.getData(), (int) blob.getSize(), "PARAMS");
}
} // namespace

// The same text read by both uses, where their rules differ.
TEST (ParameterDocument, ReadsOneDocumentByEachUsesRules)
{
    const std::string text = R"(<PARAMS presetName="Warm"><PARAM id="drive" value="nan"/>)"
                             R"(<PARAM id="mix" value="0.5"/><PARAM id="future" value="3"/></PARAMS>)";

    const auto state = readState (text);
    ASSERT_TRUE (state.has_value());
    EXPECT_EQ (state->presetName, juce::String ("Warm"));
    EXPECT_FALSE (state->tree.hasProperty (ParameterDocument::presetNameProperty));
    EXPECT_EQ (valueOf (state->tree, "drive"), "<missing>"); // so it takes its default
    EXPECT_EQ (valueOf (state->tree, "mix"), "0.5");
    EXPECT_EQ (valueOf (state->tree, "future"), "3"); // kept, to be saved again
    EXPECT_EQ (valueOf (state->tree, "tubeHarm"), "<missing>");

    const auto preset = readPreset (text);
    ASSERT_TRUE (preset.has_value());
    // An assertion rather than an expectation, because the loop below indexes a table of exactly
    // four entries by the preset's size.
    ASSERT_EQ (preset->size(), 4u);
    // "nan" becomes 0 here instead of being dropped, and tubeHarm, absent from the text, is
    // appended last with 1.
    const std::pair<const char*, float> expected[] = {
        { "drive", 0.0f }, { "mix", 0.5f }, { "future", 3.0f }, { "tubeHarm", 1.0f }
    };

    for (size_t i = 0; i < preset->size(); ++i)
    {
        EXPECT_EQ ((*preset)[i].id, expected[i].first) << i;
        EXPECT_EQ ((*preset)[i].plain, expected[i].second) << i;
    }
}

TEST (ParameterDocument, OnlyAStateInsistsOnItsRootName)
{
    // Differs from a state in the case of the root and in the tag of the first child; a preset
    // accepts both.
    const std::string text = R"(<params><VALUE id="drive" value="6"/><PARAM id="tubeHarm"/></params>)";

    EXPECT_FALSE (readState (text).has_value());

    const auto preset = readPreset (text);
    ASSERT_TRUE (preset.has_value());
    ASSERT_EQ (preset->size(), 2u);
    EXPECT_EQ ((*preset)[0].id, "drive");
    EXPECT_EQ ((*preset)[0].plain, 6.0f);
    EXPECT_EQ ((*preset)[1].id, "tubeHarm"); // a child without a value counts as absent
    EXPECT_EQ ((*preset)[1].plain, 1.0f);
}

TEST (ParameterDocument, WritesTheNameIntoAStateOnly)
{
    juce::ValueTree tree ("PARAMS");
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "drive" }, { "value", 6.0 } }), nullptr);

    const auto named = ParameterDocument::writeState (tree, juce::String ("Warm"));
    ASSERT_NE (named, nullptr);
    EXPECT_EQ (named->getStringAttribute ("presetName"), "Warm");

    const auto unnamed = ParameterDocument::writeState (tree, std::nullopt);
    ASSERT_NE (unnamed, nullptr);
    EXPECT_FALSE (unnamed->hasAttribute ("presetName"));

    // A name already on the tree must not leak into a preset, so one is planted first.
    tree.setProperty (ParameterDocument::presetNameProperty, "Stale", nullptr);
    const auto preset = ParameterDocument::writePreset (tree);
    ASSERT_NE (preset, nullptr);
    EXPECT_FALSE (preset->hasAttribute ("presetName"));
    // The property is the double 6.0, and its text form keeps the decimal.
    EXPECT_EQ (preset->getChildElement (0)->getStringAttribute ("value"), "6.0");
}
